// Processor faults (and abort) inside plug-in code become a return to the
// innermost guard of the faulting thread, as on Windows. The handlers run
// on an alternate stack, so a plug-in's stack overflow is caught too;
// SA_NODEFER leaves the signal unblocked after the jump, so the guard needs
// no signal-mask system call per call. A fault outside every guard goes to
// the handler that was installed before (a sanitizer's, or the default
// action), so faults of the program itself stay fatal and reported.
#include "FaultGuard.h"

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

struct TGuardFrame {
    sigjmp_buf jump;
    TGuardFrame* previous;
};

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr size_t kAltStackSize = 64 * 1024;

thread_local TGuardFrame* tlInnermost = nullptr;
thread_local volatile sig_atomic_t tlLastSignal = 0;
thread_local std::unique_ptr<char[]> tlAltStack;
struct sigaction gPrevious[NSIG];
std::once_flag gInstalled;
// Set once a sanitizer has found an error and ends the process: its abort
// is never taken for the plug-in's.
volatile sig_atomic_t gSanitizerDying = 0;

void OnFault(int signal, siginfo_t* info, void* context)
{
    if (TGuardFrame* frame = tlInnermost; frame != nullptr && gSanitizerDying == 0) {
        tlLastSignal = signal;
        siglongjmp(frame->jump, 1);
    }
    const struct sigaction& previous = gPrevious[signal];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    // The default action: put it back and let the signal happen again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void Install()
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback([] { gSanitizerDying = 1; });
#endif
    for (int signal : kFaultSignals) {
        struct sigaction action {};
        action.sa_sigaction = &OnFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &gPrevious[signal]);
    }
}

// A thread that has no alternate signal stack gets one of its own.
thread_local bool tlAltStackChecked = false;

void EnsureAltStack()
{
    // Looked at once per thread: a system call per guarded call would cost
    // more than the guard.
    if (tlAltStackChecked)
        return;
    tlAltStackChecked = true;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
        return;
    tlAltStack = std::make_unique<char[]>(kAltStackSize);
    stack_t stack{};
    stack.ss_sp = tlAltStack.get();
    stack.ss_size = kAltStackSize;
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);
}

} // namespace

bool RunFaultGuarded(void (*fn)(void* context), void* context)
{
    std::call_once(gInstalled, &Install);
    EnsureAltStack();
    TGuardFrame frame;
    frame.previous = tlInnermost;
    if (sigsetjmp(frame.jump, 0) == 0) {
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
    return "signal " + std::to_string(static_cast<int>(tlLastSignal));
}
