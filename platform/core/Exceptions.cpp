/*
 * Completes the assertion text before the base class stores it, so Message() and what() return the
 * same full wording.
 */
#include "Exceptions.h"

std::string FormatAssertion(const std::string& message, const char* unit, int line)
{
    return message + " (" + unit + ", Zeile " + std::to_string(line) + ")";
}

EAssertionFailed::EAssertionFailed(const std::string& message, const char* unit, int line)
    : Exception(FormatAssertion(message, unit, line))
{}
