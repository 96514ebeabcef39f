// Shielding the host from processor faults inside plug-in code.
//
// A fault inside `fn` (Windows: access violation, illegal instruction, ...
// that no handler of the plug-in takes; Linux: SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT, SIGTRAP, SIGSYS raised on the guarded thread) is turned
// into the result false: the stack is cut back to the guard. A fault
// outside every guard stays fatal as before (Linux: the handler installed
// before the first guard, or the default action). C++ exceptions from `fn`
// pass through unchanged. Guards nest and are per thread; any thread may
// use them.
#pragma once

#include <string>

// Runs fn(context). True when it returned normally, false after a fault.
bool RunFaultGuarded(void (*fn)(void* context), void* context);

// The fault that last made RunFaultGuarded return false on this thread:
// "signal 11" (Linux) or "exception 0xC0000005" (Windows).
std::string LastFaultText();
