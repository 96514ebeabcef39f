#include "Sweep.h"

#include <string>

#include "Exceptions.h"

namespace vl {

namespace {
// volatile keeps the compiler from folding the step into a double constant
// on targets where it would narrow long double arithmetic.
volatile long double gSweepIncrement = 0.001L;
} // namespace

float FirstSweepValue()
{
    return 0.001f;
}

float NextSweepValue(float v)
{
    const long double sum = static_cast<long double>(v) + gSweepIncrement;
    return static_cast<float>(sum);
}

bool InSweep(float v)
{
    return v <= 1.0f;
}

const std::vector<float>& SweepValues()
{
    static const std::vector<float> values = [] {
        std::vector<float> out;
        out.reserve(kSweepSteps);
        for (float v = FirstSweepValue(); InSweep(v); v = NextSweepValue(v))
            out.push_back(v);
        return out;
    }();
    return values;
}

int32_t CheckedParameterCount(int32_t count)
{
    if (count < 0 || count > kMaxParameterCount)
        throw Exception("The plug-in reports " + std::to_string(count) + " parameters; a count from 0 to " +
                        std::to_string(kMaxParameterCount) + " is expected");
    return count;
}

} // namespace vl
