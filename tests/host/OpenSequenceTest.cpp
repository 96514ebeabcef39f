// Opening and closing an effect and the dispatcher gate.
#include "HostTestSupport.h"

namespace {
// The order in which opening must send its opcodes. The bypass call has its place between the
// sample rate and the version query, and is sent only if the plug-in says that it can do it.
const std::vector<int32_t> kWithBypass = {effOpen,          effCanDo,           effSetPanLaw,
                                          effSetBlockSize,  effSetSampleRate,   effSetBypass,
                                          effGetVstVersion, effGetPlugCategory, effMainsChanged};
const std::vector<int32_t> kWithoutBypass = {effOpen,          effCanDo,         effSetPanLaw,       effSetBlockSize,
                                             effSetSampleRate, effGetVstVersion, effGetPlugCategory, effMainsChanged};
} // namespace

class OpenSequenceTest : public HostTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OpenSequenceTest, SendsTheFixedSequenceWithItsArguments)
{
    const bool bypass = GetParam();
    Load("fixture_plugin");
    fx->Control().canDoBypass = bypass ? 1 : 0;
    // The fixture returns these prepared values for the matching opcodes; the wrapper must store
    // them while opening.
    fx->Control().answers[effGetVstVersion] = 2400;
    fx->Control().answers[effGetPlugCategory] = vpcSynth;
    host->SetBlockSize(512);
    // Needed because setting the block size has already sent effSetBlockSize to the loaded effect,
    // which would show up as an extra first call.
    fx->ClearLog();

    plugIn->SetActive(true);
    EXPECT_TRUE(plugIn->Active());
    // Must stop the test on a mismatch, since the checks below pick calls by their position in the
    // sequence.
    ASSERT_EQ(fx->Opcodes(), bypass ? kWithBypass : kWithoutBypass);

    auto calls = fx->Events(fkDispatcher);
    for (const FixtureEvent& e : calls) {
        EXPECT_EQ(e.index, 0) << "opcode " << e.opcode;
        EXPECT_EQ(e.effect, reinterpret_cast<uintptr_t>(plugIn->Effect()));
        // The capability query is the one call here that passes a pointer: the text of the
        // question.
        if (e.opcode != effCanDo) {
            EXPECT_EQ(e.ptr, 0u) << "opcode " << e.opcode;
        }
        if (e.opcode != effSetPanLaw && e.opcode != effSetSampleRate) {
            // Compared as bits, so that a negative zero, which equals 0.0f as a number, would be
            // noticed.
            EXPECT_EQ(Bits(e.opt), 0u);
        }
    }
    EXPECT_STREQ(calls[1].text, "bypass");
    EXPECT_EQ(calls[2].value, 0);
    EXPECT_EQ(Bits(calls[2].opt), 0x3FB504F3u); // the Single sqrt(2)
    EXPECT_EQ(calls[3].value, 512);
    EXPECT_EQ(calls[4].opt, 44100.0f);
    if (bypass) {
        // Bypass is switched off explicitly when the effect opens.
        EXPECT_EQ(calls[5].value, 0);
    }
    EXPECT_EQ(calls.back().value, 1);

    EXPECT_EQ(plugIn->PluginVstVersion(), 2400);
    EXPECT_EQ(plugIn->PlugCategory(), vpcSynth);
    // A positive answer to "bypass" sets bit 26 of the capability mask, 0x04000000. It was the
    // only question asked, so the mask is otherwise 0.
    EXPECT_EQ(plugIn->PlugCanDos(), bypass ? (1u << 26) : 0u);
}

INSTANTIATE_TEST_SUITE_P(Bypass, OpenSequenceTest, ::testing::Bool());

TEST_F(HostTest, ShellEnumeratesItsSubPlugInsBeforeOpening)
{
    Load("fixture_shell");
    fx->ClearLog();
    plugIn->SetActive(true);
    std::vector<int32_t> expected = {effShellGetNextPlugin, effShellGetNextPlugin, effShellGetNextPlugin,
                                     effShellGetNextPlugin};
    // The sub-plug-in queries come in full before effOpen, and the usual sequence then follows
    // unchanged.
    expected.insert(expected.end(), kWithoutBypass.begin(), kWithoutBypass.end());
    EXPECT_EQ(fx->Opcodes(), expected);
    EXPECT_TRUE(plugIn->Active());
}

TEST_F(HostTest, EndlessShellEnumerationIsBounded)
{
    Load("fixture_shell");
    // Makes the fixture keep naming further sub-plug-ins, so that only a limit on the host's side
    // can end the loop.
    fx->Control().shellEndless = 1;
    fx->ClearLog();
    plugIn->SetActive(true);
    EXPECT_TRUE(plugIn->Active());
    // The limit is 65536 queries. Reaching it is no error: the effect is still opened, once.
    EXPECT_EQ(fx->Log().opcodeCounts[effShellGetNextPlugin], 65536);
    EXPECT_EQ(fx->Log().opcodeCounts[effOpen], 1);
}

TEST_F(HostTest, CloseSendsEffCloseAndReopenRepeatsTheSequence)
{
    Load("fixture_plugin");
    plugIn->SetActive(true);
    AEffect* effect = plugIn->Effect();
    fx->ClearLog();

    plugIn->SetActive(false);
    EXPECT_EQ(fx->Opcodes(), (std::vector<int32_t>{effClose}));
    EXPECT_FALSE(plugIn->Active());
    // The category goes back to unknown on closing, while the version beside it is kept.
    EXPECT_EQ(plugIn->PlugCategory(), vpcUnknown);
    EXPECT_EQ(plugIn->PluginVstVersion(), 2400); // kept from the last open
    EXPECT_TRUE(plugIn->Loaded());

    fx->ClearLog();
    plugIn->SetActive(true);
    EXPECT_EQ(fx->Opcodes(), kWithoutBypass);
    EXPECT_EQ(plugIn->Effect(), effect);
    // Reopening works on the effect already loaded, so the entry point is not called again.
    EXPECT_TRUE(fx->Events(fkEntry).empty());
}

TEST_F(HostTest, ActiveWriterIgnoresUnchangedValues)
{
    Open("fixture_plugin");
    plugIn->SetActive(true);
    // The wrapper was already active and its log empty, so setting the same state must not send
    // anything.
    EXPECT_TRUE(fx->Opcodes().empty());
    plugIn->SetActive(false);
    plugIn->SetActive(false);
    EXPECT_EQ(fx->Opcodes(), (std::vector<int32_t>{effClose}));
}

TEST_F(HostTest, OpenEffectOnAnOpenEffectClosesFirst)
{
    Open("fixture_plugin");
    // A direct call does not compare states as SetActive does: it closes the open effect and runs
    // the whole sequence again.
    plugIn->OpenEffect();
    std::vector<int32_t> expected = {effClose};
    expected.insert(expected.end(), kWithoutBypass.begin(), kWithoutBypass.end());
    EXPECT_EQ(fx->Opcodes(), expected);
}

TEST_F(HostTest, EmptyWrapperStaysInactiveAndItsGateAnswersZero)
{
    plugIn->SetActive(true);
    // Activation without an effect raises nothing and simply does not take hold, so callers have
    // to read the state back.
    EXPECT_FALSE(plugIn->Active());
    EXPECT_TRUE(plugIn->EffectOptions().Empty());
    // Includes numbers outside the opcode range, as the gate must answer 0 before it looks for an
    // effect to call.
    for (int32_t opcode : {int32_t(effOpen), int32_t(effGetVstVersion), int32_t(effCanDo), int32_t(effEditOpen),
                           int32_t(effShellGetNextPlugin), 9999, -1})
        EXPECT_EQ(plugIn->CallDispatcher(opcode, 1, 2, nullptr, 3.0f), 0) << "opcode " << opcode;
}

TEST_F(HostTest, GatePassesArgumentsAndResultUnchanged)
{
    Load("fixture_plugin");
    fx->Control().answers[99] = -123456;
    char buffer[4] = {};
    // Negative numbers show that the sign of index, value and result survives the conversions on
    // the way in and out.
    EXPECT_EQ(plugIn->CallDispatcher(99, -7, static_cast<VstIntPtr>(-5), buffer, 2.5f), -123456);
    auto calls = fx->Events(fkDispatcher);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, 99);
    EXPECT_EQ(calls[0].index, -7);
    EXPECT_EQ(calls[0].value, -5);
    EXPECT_EQ(calls[0].ptr, reinterpret_cast<uintptr_t>(buffer));
    EXPECT_EQ(calls[0].opt, 2.5f);
}

TEST_F(HostTest, EffectOptionsAreTheLowSixteenBitsOfTheFlags)
{
    Load("fixture_plugin");
    // The upper half is filled with ones to show that it is cut off: 0xFFFF0011 leaves 0x0011,
    // which is bit 0 for the editor and bit 4 for replacing.
    plugIn->Effect()->flags = static_cast<int32_t>(0xFFFF0011u);
    EXPECT_EQ(plugIn->EffectOptions().Bits(), 0x0011);
    EXPECT_TRUE(plugIn->EffectOptions().Contains(effFlagsHasEditor));
    EXPECT_TRUE(plugIn->EffectOptions().Contains(effFlagsCanReplacing));
}

TEST_F(HostTest, ThrowingDispatcherGivesZeroAndTheSequenceGoesOn)
{
    Load("fixture_plugin");
    fx->Control().throwOnOpcode = effGetVstVersion;
    fx->ClearLog();
    plugIn->SetActive(true);
    EXPECT_TRUE(plugIn->Active());
    // The failing query is still in the log, and the category query and effMainsChanged after it
    // are sent as usual.
    EXPECT_EQ(fx->Opcodes(), kWithoutBypass);
    EXPECT_EQ(plugIn->PluginVstVersion(), 0);
    EXPECT_EQ(plugIn->CallDispatcher(effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
}

TEST_F(HostTest, ProcessorFaultInsideThePlugInGivesZero)
{
    Load("fixture_plugin");
    // Unlike the thrown exception in the test before, this is a memory fault raised by the
    // processor, which an ordinary C++ catch does not handle on Linux.
    fx->Control().faultOnOpcode = effGetVstVersion;
    fx->ClearLog();
    plugIn->SetActive(true);
    EXPECT_TRUE(plugIn->Active());
    EXPECT_EQ(fx->Opcodes(), kWithoutBypass);
    EXPECT_EQ(plugIn->PluginVstVersion(), 0);
    // Recovers again and again, and C++ exceptions still work afterwards.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(plugIn->CallDispatcher(effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    // Checks the two kinds of failure one after the other: recovering from a fault must leave
    // normal exception handling intact, both inside the gate and in the test itself.
    fx->Control().throwOnOpcode = effGetVendorVersion;
    EXPECT_EQ(plugIn->CallDispatcher(effGetVendorVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(VL_MESSAGE_OF(throw Exception("still fine")), "still fine");
    fx->Control().answers[effIdentify] = 77;
    EXPECT_EQ(plugIn->Identify(), 77);
    // The first fault is kept for the caller to report, once.
#if defined(_WIN32)
    EXPECT_EQ(plugIn->TakeFault(), "The plug-in crashed (exception 0xC0000005) in dispatcher opcode 58");
#else
    // Signal 11 is a segmentation fault, and 58 is the number of the version query that was set to
    // fail.
    EXPECT_EQ(plugIn->TakeFault(), "The plug-in crashed (signal 11) in dispatcher opcode 58");
#endif
    // Taking the text clears it. The query faulted four times, once on opening and three times in
    // the loop, yet the later faults leave no message behind.
    EXPECT_EQ(plugIn->TakeFault(), "");
}
