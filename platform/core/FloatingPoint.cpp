// x87 and SSE control through GCC inline assembly: the same on Linux and
// mingw-w64, so this file is portable between the backends.
#include "FloatingPoint.h"

#if !defined(__i386__) && !defined(__x86_64__)
#error "the floating-point layer supports x86 and x86_64 only"
#endif

uint16_t FpuGetControlWord() noexcept
{
    uint16_t word = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

void FpuSetControlWord(uint16_t word) noexcept
{
    __asm__ __volatile__("fldcw %0" : : "m"(word));
}

uint16_t FpuGetStatusWord() noexcept
{
    uint16_t word = 0;
    __asm__ __volatile__("fnstsw %0" : "=m"(word));
    return word;
}

void FpuClearExceptions() noexcept
{
    __asm__ __volatile__("fnclex");
}

uint32_t SseGetControlStatus() noexcept
{
#if defined(__x86_64__)
    uint32_t value = 0;
    __asm__ __volatile__("stmxcsr %0" : "=m"(value));
    return value;
#else
    return 0;
#endif
}

void SseSetControlStatus(uint32_t value) noexcept
{
#if defined(__x86_64__)
    __asm__ __volatile__("ldmxcsr %0" : : "m"(value));
#else
    (void)value;
#endif
}
