// Processor faults inside plug-in code become a return to the innermost
// guard of the faulting thread. A top-level (unhandled) exception filter is
// used rather than a vectored handler, so that a plug-in's own exception
// handlers still get the first chance at faults they raise on purpose.
#include "FaultGuard.h"

#include <windows.h>

#include <csetjmp>
#include <cstdio>
#include <mutex>

namespace {
struct TGuardFrame {
    std::jmp_buf jump;
    TGuardFrame* previous;
};

thread_local TGuardFrame* tlInnermost = nullptr;
thread_local DWORD tlLastCode = 0;
LPTOP_LEVEL_EXCEPTION_FILTER gPreviousFilter = nullptr;
std::once_flag gInstalled;

LONG WINAPI GuardFilter(EXCEPTION_POINTERS* info)
{
    if (TGuardFrame* frame = tlInnermost) {
        tlLastCode = info->ExceptionRecord->ExceptionCode;
        std::longjmp(frame->jump, 1);
    }
    return gPreviousFilter ? gPreviousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}
} // namespace

bool RunFaultGuarded(void (*fn)(void* context), void* context)
{
    std::call_once(gInstalled, [] { gPreviousFilter = SetUnhandledExceptionFilter(GuardFilter); });
    TGuardFrame frame;
    frame.previous = tlInnermost;
    if (setjmp(frame.jump) == 0) {
        tlInnermost = &frame;
        try {
            fn(context);
        } catch (...) {
            tlInnermost = frame.previous;
            throw;
        }
        tlInnermost = frame.previous;
        return true;
    }
    // Back from a fault: the frames above were cut away.
    tlInnermost = frame.previous;
    return false;
}

std::string LastFaultText()
{
    char text[40];
    std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(tlLastCode));
    return text;
}
