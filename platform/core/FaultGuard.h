// Shielding the host from processor faults inside plug-in code.
//
// On Windows a fault (access violation, illegal instruction, ...) inside
// `fn` that no handler of the plug-in takes is turned into the result false:
// the stack is cut back to the guard. On Linux `fn` runs unguarded (faults
// stay fatal; batch runs isolate crashing plug-ins in their own process).
// C++ exceptions from `fn` pass through unchanged. Guards nest and are per
// thread; any thread may use them.
#pragma once

// Runs fn(context). True when it returned normally, false after a fault.
bool RunFaultGuarded(void (*fn)(void* context), void* context);
