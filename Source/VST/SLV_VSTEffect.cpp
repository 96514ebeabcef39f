#include "SLV_VSTEffect.h"

#include "FloatingPoint.h"

namespace {
// MXCSR with every exception masked (bits 7-12), no flag pending, round to
// nearest, no flush-to-zero.
constexpr uint32_t kPlugInMxcsr = 0x1F80;
} // namespace

void ResetFPU() noexcept
{
    FpuClearExceptions();
    FpuSetControlWord(kPlugInFpuControlWord);
#if defined(__x86_64__)
    SseSetControlStatus(kPlugInMxcsr);
#endif
}
