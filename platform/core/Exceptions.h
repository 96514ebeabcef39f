// The platform's exception classes. Every failure of the host library, the
// PNG writer and the application is one of these; each carries only a message.
#pragma once

#include <exception>
#include <string>

// The general exception class: a message and nothing else.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// An internal invariant failed. The message is completed with the source unit
// and line in the form "%s (%s, Zeile %d)".
class EAssertionFailed : public Exception {
public:
    EAssertionFailed(const std::string& message, const char* unit, int line);
};

// An index outside a list or collection ("List index out of bounds (%d)").
class EListError : public Exception {
public:
    using Exception::Exception;
};

// Assign/AssignTo between unrelated classes ("Cannot assign a %s to a %s").
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be created, opened or written; the message names the path.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// The text of an assertion failure as the platform forms it.
std::string FormatAssertion(const std::string& message, const char* unit, int line);

// Raise the platform's assertion failure for `unit` at the caller's line when
// `cond` is false. `unit` is the host-library unit's name, e.g. "SLV_VSTHost".
#define VL_ASSERT(cond, unit)                                                                                          \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            throw EAssertionFailed("Assertion fehlges", unit, __LINE__);                                               \
    } while (0)
