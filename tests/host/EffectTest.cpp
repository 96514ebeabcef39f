// The floating-point preparation and the small helpers of the binary
// interface.
#include <gtest/gtest.h>

#include <cstring>

#include "FixtureAccess.h"
#include "FloatingPoint.h"
#include "SLV_VSTEffect.h"
#include "SLV_VSTHost.h"

namespace {
// Leaves an x87 exception flag pending (precision: 1/3 is inexact).
void RaiseX87Inexact()
{
    // volatile keeps the compiler from folding the division, which would raise no flag at run
    // time; long double keeps it on the x87 unit where that type is the 80-bit one.
    volatile long double one = 1.0L, three = 3.0L;
    volatile long double third = one / three;
    (void)third;
}
} // namespace

TEST(ResetFPU, ClearsPendingFlagsAndLoadsThePlugInControlWord)
{
    // Both control words are thread state that outlives the test, so they are saved here and put
    // back before the expectations run.
    const uint16_t before = FpuGetControlWord();
    const uint32_t mxcsrBefore = SseGetControlStatus();
    // Double precision, round toward zero, all masked; then a pending flag.
    FpuSetControlWord(0x0E7F);
    RaiseX87Inexact();
    // Without a pending flag the later status check would pass even if ResetFPU cleared nothing.
    // The mask 0x3F covers the six exception flags.
    ASSERT_NE(FpuGetStatusWord() & 0x3F, 0) << "no x87 flag pending before the reset";
#if defined(__x86_64__)
    SseSetControlStatus(0x1F80 | 0x6000 | 0x3F); // toward zero, every flag pending
#endif
    ResetFPU();
    const uint16_t control = FpuGetControlWord();
    const uint16_t status = FpuGetStatusWord();
    const uint32_t mxcsr = SseGetControlStatus();
    FpuSetControlWord(before);
    SseSetControlStatus(mxcsrBefore);

    // 0x133F reads back with the reserved bit 6 set.
    EXPECT_EQ(control, 0x137F);
    EXPECT_EQ(status & 0x3F, 0);
#if defined(__x86_64__)
    EXPECT_EQ(mxcsr, 0x1F80u);
#else
    (void)mxcsr;
#endif
}

TEST(ResetFPU, HostCallbackResetsButTheNamedFunctionQueryDoesNot)
{
    const uint16_t before = FpuGetControlWord();
    char name[] = "anyFunction";
    FpuSetControlWord(0x0E7F);
    // The query carries 0xDEADBEEF as both opcode and index; the casts are needed because the
    // value exceeds the int32_t range. It must leave 0x0E7F loaded, which the version call then
    // replaces.
    HostCallback(nullptr, static_cast<int32_t>(0xDEADBEEFu), static_cast<int32_t>(0xDEADBEEFu), 0, name, 0.0f);
    const uint16_t afterQuery = FpuGetControlWord();
    HostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
    const uint16_t afterVersion = FpuGetControlWord();
    FpuSetControlWord(before);
    EXPECT_EQ(afterQuery, 0x0E7F);
    EXPECT_EQ(afterVersion, 0x137F);
}

TEST(BinaryInterface, MakeERectStoresTopLeftBottomRight)
{
    // The arguments run left, top, right, bottom, unlike the stored order. Four different values
    // expose any swap, and -300 shows that the sign survives.
    const ERect e = MakeERect(20, 10, 400, -300);
    int16_t raw[4];
    std::memcpy(raw, &e, sizeof raw);
    EXPECT_EQ(raw[0], 10);   // top
    EXPECT_EQ(raw[1], 20);   // left
    EXPECT_EQ(raw[2], -300); // bottom
    EXPECT_EQ(raw[3], 400);  // right
}

TEST(BinaryInterface, MagicIsPtsVInMemoryOrder)
{
    // The fifth byte stays zero and ends the string.
    char text[5] = {};
    std::memcpy(text, &kEffectMagic, 4);
    EXPECT_STREQ(text, "PtsV");
}

TEST(BinaryInterface, SetsUseMemberNAsBitN)
{
    TEffFlags flags{effFlagsHasEditor, effFlagsCanReplacing, effFlagsCanDoubleReplacing};
    // Bits 0, 4 and 12 give 0x1011; dropping bit 4 and adding bit 8 then gives 0x1101.
    EXPECT_EQ(flags.Bits(), 0x1011);
    flags.Exclude(effFlagsCanReplacing).Include(effFlagsIsSynth);
    EXPECT_EQ(flags.Bits(), 0x1101);
    EXPECT_TRUE(flags.Contains(effFlagsIsSynth));
    EXPECT_FALSE(flags.Contains(effFlagsHasClip));
    EXPECT_EQ((THostCanDos{hcdStartStopProcess}.Bits()), 1u << 17);
}

TEST(ResetFPU, LoadingALibraryLeavesTheControlWordsAsTheyWere)
{
    const uint16_t before = FpuGetControlWord();
    const uint32_t mxcsrBefore = SseGetControlStatus();
    // Bit 12 is clear in this word, so the 0x137F that ResetFPU loads would also show up as a
    // change.
    FpuSetControlWord(0x037F);
    SseSetControlStatus(0x1F80);
    std::string error;
    TDynamicLibrary library;
    const bool loaded = library.Load(fixture::Path("fixture_fpu"), error);
    const uint16_t control = FpuGetControlWord();
    const uint32_t mxcsr = SseGetControlStatus();
    FpuSetControlWord(before);
    SseSetControlStatus(mxcsrBefore);
    // Checked only after the control words are restored, because a failed ASSERT leaves the test
    // at once.
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(control, 0x037F);
#if defined(__x86_64__)
    EXPECT_EQ(mxcsr, 0x1F80u);
#else
    (void)mxcsr;
#endif
}
