/*
 * The portable part of TChildProcess: waiting and ending are built on Poll, RequestEnd and Kill,
 * timed by a steady clock that changes to the system time cannot disturb.
 */
#include "Process.h"

#include <chrono>
#include <thread>

namespace vl {

double SteadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(int32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 0));
}

bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error,
                          bool mergeStdErr)
{
    TChildOptions options;
    options.StdErr = mergeStdErr ? TChildStdErr::ceMerged : TChildStdErr::ceShared;
    return Start(program, args, error, options);
}

void TChildProcess::Terminate(int32_t graceMs)
{
    if (Poll().Ended)
        return;
    // Where no request to end can be made, Kill follows at once without the grace period.
    if (!RequestEnd() || !Wait(graceMs).Ended)
        Kill();
}

TProcessExit TChildProcess::Wait(int32_t ms)
{
    const double end = SteadyMs() + ms;
    for (;;) {
        // Polling comes before the clock check, so Wait(0) still looks once.
        const TProcessExit e = Poll();
        if (e.Ended || SteadyMs() >= end)
            return e;
        SleepMs(2);
    }
}

} // namespace vl
