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

TProcessExit TChildProcess::Wait(int32_t ms)
{
    const double end = SteadyMs() + ms;
    for (;;) {
        const TProcessExit e = Poll();
        if (e.Ended || SteadyMs() >= end)
            return e;
        SleepMs(2);
    }
}

} // namespace vl
