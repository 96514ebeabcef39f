// The floating-point state of the calling thread (x87 control word and, on
// x86_64, the SSE control/status register MXCSR). Plug-ins share the host's
// FPU, so the host library prepares it before calling into them and keeps
// the control word across library loading. Every call acts on the calling
// thread only; nothing is locked.
#pragma once

#include <cstdint>

// The x87 control word of the calling thread.
uint16_t FpuGetControlWord() noexcept;
// Loads `word` into the x87 control word.
void FpuSetControlWord(uint16_t word) noexcept;
// The x87 status word (exception flags in its low 6 bits).
uint16_t FpuGetStatusWord() noexcept;
// Clears pending x87 exception flags (FNCLEX).
void FpuClearExceptions() noexcept;

// MXCSR on x86_64; 0 and no effect on 32-bit x86, where the host leaves SSE
// alone.
uint32_t SseGetControlStatus() noexcept;
void SseSetControlStatus(uint32_t value) noexcept;

// Saves the control words on construction and restores them on
// destruction (used around loading a library, whose start-up code may
// change them).
class TFpuControlGuard {
public:
    TFpuControlGuard() noexcept : FX87(FpuGetControlWord()), FSse(SseGetControlStatus()) {}
    ~TFpuControlGuard()
    {
        FpuSetControlWord(FX87);
#if defined(__x86_64__)
        SseSetControlStatus(FSse);
#endif
    }
    TFpuControlGuard(const TFpuControlGuard&) = delete;
    TFpuControlGuard& operator=(const TFpuControlGuard&) = delete;

private:
    uint16_t FX87;
    uint32_t FSse;
};
