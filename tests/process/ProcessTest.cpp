// Audio processing calls of the plug-in wrapper, driven against the
// recording fixture plug-in (2 inputs, 2 outputs; see ProcessRecorder.h):
// which entry point each call reaches, with which channel arrays and frame
// counts, the checks of the block calls and their order, and that nothing is
// called without an effect or through an entry point the effect left 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "ProcessRecorder.h"
#include "SLV_SampleBlocks.h"
#include "SLV_VSTHost.h"
#include "TestSupport.h"

namespace {

using namespace ProcessRecorder;

// The SDK enumerators are used here as bit positions, so each has to be shifted into a mask before
// it can be stored in the flags of an effect.
constexpr int32_t kCanReplacing = 1 << effFlagsCanReplacing;
constexpr int32_t kCanDoubleReplacing = 1 << effFlagsCanDoubleReplacing;

// Channel c, sample i holds base + 100 c + i.
template <typename TBlock>
TBlock Filled(int32_t channels, int32_t frames, double base)
{
    // With base 1, channel 1 holds 101, 102 and so on. The tests use at most 64 frames, fewer than
    // the step of 100 between channels, so no value occurs in two channels and a swapped channel
    // shows up in a comparison. All values are small whole numbers, which a float holds exactly.
    TBlock block(channels, frames);
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            block.ChannelData(c)[i] = static_cast<typename TBlock::SampleType>(base + 100 * c + i);
    return block;
}

// Copies one channel into doubles, so that 32-bit and 64-bit blocks can be compared through the
// same vector type.
template <typename TBlock>
std::vector<double> Samples(const TBlock& block, int32_t channel)
{
    // A channel without storage yields an empty vector instead of a read through null; a block of
    // 0 frames yields an empty vector as well.
    const auto* data = block.ChannelData(channel);
    return data ? std::vector<double>(data, data + block.SampleFrames()) : std::vector<double>{};
}

// Builds the expected output from an input block. The product is formed in double, yet exact
// equality holds for float blocks too, because whole numbers of this size times 1, 2 or 3 stay
// exact in both types.
template <typename TBlock>
std::vector<double> Scaled(const TBlock& block, int32_t channel, double factor)
{
    std::vector<double> v = Samples(block, channel);
    for (double& x : v)
        x *= factor;
    return v;
}

// "Assertion fehlges (SLV_VSTHost, Zeile N)": the message of a failed check
// of the block calls, or "" when the call raised nothing.
std::string FailureOf(const std::function<void()>& call)
{
    // Only EAssertionFailed is turned into a text. Any other exception leaves this function and
    // fails the running test, so it cannot be mistaken for a failed check.
    try {
        call();
    } catch (const EAssertionFailed& e) {
        return e.Message();
    }
    return "";
}

// Each test gets a fresh fixture object and loads the plug-in anew. The effect and log pointers
// are borrowed: they are usable only while plugIn keeps the effect loaded.
class ProcessCalls : public testing::Test {
protected:
    // A failed ASSERT in here makes googletest skip the test body, so the tests use effect and log
    // without checking them for null again. The call count must start at 0 because one test
    // compares it with an absolute total at its end.
    void SetUp() override
    {
        plugIn = std::make_unique<TVstPlugIn>(nullptr);
        plugIn->LoadFromFile(vltest::Fixture("proc_recorder"));
        ASSERT_NE(nullptr, plugIn->Effect());
        effect = plugIn->Effect();
        log = LogOf(effect);
        ASSERT_NE(nullptr, log);
        ASSERT_EQ(0, log->callCount);
    }

    // Makes the plug-in read `count` entries of each array it gets.
    void Probe(int32_t count) { log->probeInputs = log->probeOutputs = count; }

    // Compares addresses, not samples, so a call that handed the plug-in copies of the channels
    // would fail here. Call Probe with at least the channel count of the block before the
    // processing call, since only the probed entries are recorded in the arrays given as seen.
    template <typename TBlock>
    void ExpectChannels(void* const* seen, TBlock& block, const std::string& what)
    {
        for (int32_t c = 0; c < block.ChannelCount(); ++c)
            EXPECT_EQ(static_cast<void*>(block.ChannelData(c)), seen[c]) << what << ", channel " << c;
    }

    std::unique_ptr<TVstPlugIn> plugIn;
    AEffect* effect = nullptr;
    TLog* log = nullptr;
};

// ---------------------------------------------------------------------------
// Raw calls and ProcessAudio

TEST_F(ProcessCalls, RawCallsPassTheirArgumentsUnchangedToTheirOwnEntryPoint)
{
    // One raw call with the entry point it has to reach and the gain by which the recorder marks
    // that entry point. The three gains differ, so the samples alone already tell which function
    // ran.
    struct TCase {
        const char* name;
        TEntry entry;
        double factor; // output = factor * input, the output starting at 0
        bool isDouble;
    };
    const TCase cases[] = {
        {"CallProcess", kProcess, 1.0, false},
        {"CallProcessReplacing", kProcessReplacing, 2.0, false},
        {"CallProcessDoubleReplacing", kProcessDoubleReplacing, 3.0, true},
    };
    // The raw calls do not look at the flags.
    for (int32_t flags : {kCanReplacing | kCanDoubleReplacing, 0}) {
        effect->flags = flags;
        for (const TCase& c : cases) {
            const std::string what = std::string(c.name) + " with flags " + std::to_string(flags);
            // The log keeps counting through all rounds of the loops, so each round compares with
            // the count just before its own call.
            const int before = log->callCount;
            auto in32 = Filled<TSampleBlock32>(2, 37, 1);
            // The output block must not be filled: the accumulating entry adds to it, and the
            // factor of 1.0 for CallProcess only fits when it adds to zeros.
            TSampleBlock32 out32(2, 37);
            auto in64 = Filled<TSampleBlock64>(2, 37, 1);
            TSampleBlock64 out64(2, 37);
            float* i32[] = {in32.ChannelData(0), in32.ChannelData(1)};
            float* o32[] = {out32.ChannelData(0), out32.ChannelData(1)};
            double* i64[] = {in64.ChannelData(0), in64.ChannelData(1)};
            double* o64[] = {out64.ChannelData(0), out64.ChannelData(1)};
            // The log stores the array arguments untyped. These are the addresses of the pointer
            // arrays themselves, so the later checks show that the caller's own array arrives and
            // not a rebuilt one.
            void* inputs = c.isDouble ? static_cast<void*>(i64) : static_cast<void*>(i32);
            void* outputs = c.isDouble ? static_cast<void*>(o64) : static_cast<void*>(o32);

            switch (c.entry) {
            case kProcess: plugIn->CallProcess(i32, o32, 37); break;
            case kProcessReplacing: plugIn->CallProcessReplacing(i32, o32, 37); break;
            default: plugIn->CallProcessDoubleReplacing(i64, o64, 37); break;
            }

            // This has to be an ASSERT: without a new record, Last() would not describe this call
            // and the checks below would judge the wrong one.
            ASSERT_EQ(before + 1, log->callCount) << what;
            const TCall& call = log->Last();
            EXPECT_EQ(c.entry, call.entry) << what;
            EXPECT_EQ(effect, call.effect) << what;
            EXPECT_EQ(inputs, call.inputs) << what;
            EXPECT_EQ(outputs, call.outputs) << what;
            EXPECT_EQ(37, call.sampleFrames) << what;
            for (int32_t ch = 0; ch < 2; ++ch) {
                if (c.isDouble)
                    EXPECT_EQ(Scaled(in64, ch, c.factor), Samples(out64, ch)) << what;
                else
                    EXPECT_EQ(Scaled(in32, ch, c.factor), Samples(out32, ch)) << what;
            }
        }
    }
}

// Neither the double-replacing bit nor any other bit may influence the choice: with only the
// double-replacing bit set, the accumulating entry is still the expected one.
TEST_F(ProcessCalls, ProcessAudioChoosesByTheReplacingFlagReadOnEveryCall)
{
    struct TCase {
        int32_t flags;
        TEntry entry;
    };
    // The order matters. The first entries switch from replacing to accumulating and back, so a
    // choice remembered from an earlier call would fail at the second entry, and the last entry
    // repeats the first after all the others.
    const TCase cases[] = {
        {kCanReplacing, kProcessReplacing},
        {0, kProcess},
        {kCanReplacing | kCanDoubleReplacing, kProcessReplacing},
        {kCanDoubleReplacing, kProcess},
        {static_cast<int32_t>(~0u & ~static_cast<uint32_t>(kCanReplacing)), kProcess}, // every other bit
        {static_cast<int32_t>(0xFFFF0000u) | kCanReplacing, kProcessReplacing},
        {kCanReplacing, kProcessReplacing},
    };
    // Two pointers are needed because the effect works on 2 channels, but both may lead to the
    // same sample, as this test looks at the entry point, the array and the frame count and not at
    // the resulting value.
    float sample = 1;
    float* channels[] = {&sample, &sample};
    for (const TCase& c : cases) {
        effect->flags = c.flags; // the plug-in changes its flags between calls
        const int before = log->callCount;
        plugIn->ProcessAudio(channels, channels, 1);
        ASSERT_EQ(before + 1, log->callCount) << "flags " << c.flags;
        EXPECT_EQ(c.entry, log->Last().entry) << "flags " << c.flags;
        EXPECT_EQ(static_cast<void*>(channels), log->Last().inputs);
        EXPECT_EQ(1, log->Last().sampleFrames);
    }
}

// ---------------------------------------------------------------------------
// Block calls

TEST_F(ProcessCalls, Blocks32PassEveryChannelOfBothBlocksToProcessAudio)
{
    // More channels than the effect has are passed whole, also beyond the
    // channels the call keeps on the stack.
    for (int32_t channels : {2, 4, 32, 33, 40}) {
        for (int32_t flags : {kCanReplacing, 0}) {
            for (int32_t frames : {0, 1, 64}) {
                const std::string what = std::to_string(channels) + " channels, " + std::to_string(frames) +
                                         " frames, flags " + std::to_string(flags);
                effect->flags = flags;
                // The probe count follows the block, so every channel pointer is recorded, while
                // no entry past the block's own channels is read.
                Probe(channels);
                auto in = Filled<TSampleBlock32>(channels, frames, 1);
                // The base of 5000 keeps old output apart from input. For the first sample of
                // channel 0, replacing gives 2 * 1 = 2, whereas accumulating gives 5000 + 1 =
                // 5001.
                auto out = Filled<TSampleBlock32>(channels, frames, 5000);
                // This has to be a copy with its own samples. If it shared storage with out, the
                // check for untouched channels would compare each channel with itself.
                const auto outBefore = out;
                const int before = log->callCount;

                plugIn->ProcessBlocks32(in, out);

                // A block of 0 frames is expected to reach the plug-in as well, once and with a
                // frame count of 0; the sample vectors compared below are then empty.
                ASSERT_EQ(before + 1, log->callCount) << what;
                const TCall& call = log->Last();
                EXPECT_EQ(flags ? kProcessReplacing : kProcess, call.entry) << what;
                EXPECT_EQ(frames, call.sampleFrames) << what;
                EXPECT_NE(call.inputs, call.outputs) << what;
                ExpectChannels(call.inputChannels, in, what + ", inputs");
                ExpectChannels(call.outputChannels, out, what + ", outputs");
                // The recorder processes just the 2 channels of the effect, although it is handed
                // pointers for all of them. The remaining channels have to keep their earlier
                // content, which the last loop checks.
                for (int32_t c = 0; c < 2; ++c) {
                    std::vector<double> expected = Scaled(in, c, 2.0);
                    if (!flags) // accumulating: added to what the output held
                        for (size_t i = 0; i < expected.size(); ++i)
                            expected[i] = Samples(outBefore, c)[i] + Samples(in, c)[i];
                    EXPECT_EQ(expected, Samples(out, c)) << what << ", channel " << c;
                }
                for (int32_t c = 2; c < channels; ++c)
                    EXPECT_EQ(Samples(outBefore, c), Samples(out, c)) << what << ", channel " << c;
            }
        }
    }
}

// There is no fallback by flags for 64-bit blocks: even with flags 0, or with only the 32-bit
// replacing bit set, the call goes to the double entry point.
TEST_F(ProcessCalls, Blocks64AlwaysCallDoubleReplacing)
{
    for (int32_t flags : {0, kCanReplacing, kCanDoubleReplacing, kCanReplacing | kCanDoubleReplacing}) {
        for (int32_t channels : {2, 4, 40}) {
            const std::string what = std::to_string(channels) + " channels, flags " + std::to_string(flags);
            effect->flags = flags;
            Probe(channels);
            auto in = Filled<TSampleBlock64>(channels, 16, 1);
            TSampleBlock64 out(channels, 16);
            const int before = log->callCount;

            plugIn->ProcessBlocks64(in, out);

            ASSERT_EQ(before + 1, log->callCount) << what;
            const TCall& call = log->Last();
            EXPECT_EQ(kProcessDoubleReplacing, call.entry) << what;
            EXPECT_EQ(16, call.sampleFrames) << what;
            ExpectChannels(call.inputChannels, in, what + ", inputs");
            ExpectChannels(call.outputChannels, out, what + ", outputs");
            // Channel 1 starts at 101, so its first output sample has to be 303.
            EXPECT_EQ(Scaled(in, 1, 3.0), Samples(out, 1)) << what;
        }
    }
}

TEST_F(ProcessCalls, InPlaceCallsPassOneArrayAsInputsAndOutputs)
{
    // One in-place call under given flags. Here isDouble selects both the method to call and which
    // of the two prepared blocks is examined.
    struct TCase {
        const char* name;
        bool isDouble;
        int32_t flags;
        TEntry entry;
        double factor; // every processed sample ends as factor * its value
    };
    // For 32 bits both modes end at the same value: a sample of 1 becomes 2 * 1 = 2 when replacing
    // and 1 + 1 = 2 when accumulating. Only the check of the entry point tells these two rows
    // apart.
    const TCase cases[] = {
        {"ProcessInPlace32, replacing", false, kCanReplacing, kProcessReplacing, 2.0},
        // Accumulating onto the same samples: out += in doubles them.
        {"ProcessInPlace32, accumulating", false, 0, kProcess, 2.0},
        {"ProcessInPlace64, no flags", true, 0, kProcessDoubleReplacing, 3.0},
        {"ProcessInPlace64, replacing", true, kCanReplacing | kCanDoubleReplacing, kProcessDoubleReplacing, 3.0},
    };
    for (const TCase& c : cases) {
        for (int32_t channels : {2, 3, 40}) {
            const std::string what = std::string(c.name) + ", " + std::to_string(channels) + " channels";
            effect->flags = c.flags;
            Probe(channels);
            auto b32 = Filled<TSampleBlock32>(channels, 8, 1);
            auto b64 = Filled<TSampleBlock64>(channels, 8, 1);
            // The call overwrites its own input, so the expected values have to be taken from
            // copies made beforehand.
            const auto before32 = b32;
            const auto before64 = b64;
            const int before = log->callCount;

            if (c.isDouble)
                plugIn->ProcessInPlace64(b64);
            else
                plugIn->ProcessInPlace32(b32);

            ASSERT_EQ(before + 1, log->callCount) << what;
            const TCall& call = log->Last();
            EXPECT_EQ(c.entry, call.entry) << what;
            // Since both arguments are the same pointer array, checking the recorded input
            // channels below covers the output channels too.
            EXPECT_EQ(call.inputs, call.outputs) << what;
            EXPECT_EQ(8, call.sampleFrames) << what;
            if (c.isDouble) {
                ExpectChannels(call.inputChannels, b64, what);
                EXPECT_EQ(Scaled(before64, 0, c.factor), Samples(b64, 0)) << what;
                if (channels > 2) { // beyond the effect's channels: untouched
                    EXPECT_EQ(Samples(before64, channels - 1), Samples(b64, channels - 1)) << what;
                }
            } else {
                ExpectChannels(call.inputChannels, b32, what);
                EXPECT_EQ(Scaled(before32, 0, c.factor), Samples(b32, 0)) << what;
                if (channels > 2) { // beyond the effect's channels: untouched
                    EXPECT_EQ(Samples(before32, channels - 1), Samples(b32, channels - 1)) << what;
                }
            }
        }
    }
}

TEST_F(ProcessCalls, ChannelsWithoutStorageArePassedAsNull)
{
    // A null entry must keep its place in the array; dropping it would shift the later channels to
    // wrong indexes. The released input channel lies within the 2 channels of the effect, the
    // released output channel beyond them.
    Probe(3);
    auto in = Filled<TSampleBlock32>(3, 4, 1);
    auto out = Filled<TSampleBlock32>(3, 4, 1);
    in.ReleaseChannel(1);
    out.ReleaseChannel(2);
    plugIn->ProcessBlocks32(in, out);
    const TCall& call = log->Last();
    EXPECT_NE(nullptr, call.inputChannels[0]);
    EXPECT_EQ(nullptr, call.inputChannels[1]);
    EXPECT_EQ(nullptr, call.outputChannels[2]);
    EXPECT_EQ(static_cast<void*>(out.ChannelData(1)), call.outputChannels[1]);
}

// The checks of the block calls, each failure before any call, the first
// failing check reported.
TEST_F(ProcessCalls, BlockChecksFailInTheirOrderWithoutCallingTheEffect)
{
    // The line number in the message is left open, so the checks are told apart by comparing
    // messages with one another. An empty text, meaning that nothing was raised, does not match
    // this form either.
    const std::regex form(R"(Assertion fehlges \(SLV_VSTHost, Zeile [0-9]+\))");
    // Sizes of an input and an output block, in the order channels then frames for each.
    struct TShape {
        int32_t inChannels, inFrames, outChannels, outFrames;
    };
    auto blocks32 = [this](TShape s) {
        return FailureOf([&] {
            TSampleBlock32 in(s.inChannels, s.inFrames), out(s.outChannels, s.outFrames);
            plugIn->ProcessBlocks32(in, out);
        });
    };
    auto blocks64 = [this](TShape s) {
        return FailureOf([&] {
            TSampleBlock64 in(s.inChannels, s.inFrames), out(s.outChannels, s.outFrames);
            plugIn->ProcessBlocks64(in, out);
        });
    };
    for (const auto& run :
         {std::function<std::string(TShape)>(blocks32), std::function<std::string(TShape)>(blocks64)}) {
        // Each of these shapes breaks exactly one rule: unequal frame counts, 1 input channel
        // where the effect has 2, and 1 output channel where it has 2. That yields one reference
        // message per check.
        const std::string frames = run({2, 512, 2, 256});
        const std::string inputs = run({1, 64, 2, 64});
        const std::string outputs = run({2, 64, 1, 64});
        for (const std::string& m : {frames, inputs, outputs})
            EXPECT_TRUE(std::regex_match(m, form)) << m;
        // Three different checks.
        EXPECT_NE(frames, inputs);
        EXPECT_NE(inputs, outputs);
        EXPECT_NE(frames, outputs);
        // The first failing one is reported.
        EXPECT_EQ(frames, run({1, 512, 0, 256}));
        EXPECT_EQ(frames, run({2, 512, 0, 256}));
        // Both channel bounds are broken here, and the input bound has to win.
        EXPECT_EQ(inputs, run({1, 64, 0, 64}));
        // Equal frame counts of 0 pass the frame check, so an empty block still runs into the
        // input bound. The 4 output channels are more than needed, which is allowed.
        EXPECT_EQ(inputs, run({0, 0, 4, 0}));
        // The only shape in this loop that passes every check, so it reaches the plug-in once for
        // each sample type.
        EXPECT_EQ("", run({2, 64, 2, 64}));
    }

    // In place: the input bound first, then the output bound. The plug-in
    // announces 3 outputs, so the two differ.
    effect->numOutputs = 3;
    auto inPlace32 = [this](int32_t channels) {
        return FailureOf([&] {
            TSampleBlock32 b(channels, 8);
            plugIn->ProcessInPlace32(b);
        });
    };
    auto inPlace64 = [this](int32_t channels) {
        return FailureOf([&] {
            TSampleBlock64 b(channels, 8);
            plugIn->ProcessInPlace64(b);
        });
    };
    for (const auto& run :
         {std::function<std::string(int32_t)>(inPlace32), std::function<std::string(int32_t)>(inPlace64)}) {
        // One channel is too few for the 2 inputs and also for the 3 outputs, and the input
        // message is expected. Two channels satisfy the inputs and miss only the outputs, which
        // isolates the second message.
        const std::string inputs = run(1);
        const std::string outputs = run(2);
        EXPECT_TRUE(std::regex_match(inputs, form)) << inputs;
        EXPECT_TRUE(std::regex_match(outputs, form)) << outputs;
        EXPECT_NE(inputs, outputs);
        EXPECT_EQ(inputs, run(0));
        // Three channels meet both bounds. With one such call for each sample type here and the
        // two passing calls of the first loop, the total comes to 4.
        EXPECT_EQ("", run(3));
    }
    // Only the passing calls reached the plug-in.
    EXPECT_EQ(4, log->callCount);
}

// A subclass that sees what reaches the virtual double-replacing slot.
class TSlotWatcher : public TVstPlugIn {
public:
    using TVstPlugIn::TVstPlugIn;
    // Records the arguments before passing them on, so the fields describe the latest call while
    // the counter adds up over all of them.
    void CallProcessDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames) override
    {
        ++calls;
        // Compares the pointer arrays, which is how an in-place call differs from one with two
        // blocks.
        sameArray = inputs == outputs;
        frames = sampleFrames;
        // The qualified name is required: an unqualified call would dispatch to this override
        // again and recurse without end.
        TVstPlugIn::CallProcessDoubleReplacing(inputs, outputs, sampleFrames);
    }
    int calls = 0;
    bool sameArray = false;
    int32_t frames = 0;
};

TEST(ProcessSlots, DoubleBlockCallsGoThroughTheOverridableSlot)
{
    TSlotWatcher watcher(nullptr);
    watcher.LoadFromFile(vltest::Fixture("proc_recorder"));
    ASSERT_NE(nullptr, watcher.Effect());
    // The samples stay unfilled because only the route of the call matters here.
    TSampleBlock64 in(2, 12), out(2, 12);
    watcher.ProcessBlocks64(in, out);
    EXPECT_EQ(1, watcher.calls);
    EXPECT_FALSE(watcher.sameArray);
    EXPECT_EQ(12, watcher.frames);
    // The block from the first call is used again, now as both input and output. The counter is
    // not reset, hence the expected 2.
    watcher.ProcessInPlace64(in);
    EXPECT_EQ(2, watcher.calls);
    EXPECT_TRUE(watcher.sameArray);
    // The override passed on, so the plug-in saw both calls.
    EXPECT_EQ(2, LogOf(watcher.Effect())->callCount);
}

// ---------------------------------------------------------------------------
// No effect, no entry point

TEST(ProcessWithoutEffect, NothingIsCalledAndBlocksOfAnyShapePassTheChecks)
{
    // The owner keeps the fixture loaded; the borrower takes over its
    // effect and gives it up again, so the plug-in's record shows whether
    // anything still reached it.
    TVstPlugIn owner(nullptr);
    owner.LoadFromFile(vltest::Fixture("proc_recorder"));
    ASSERT_NE(nullptr, owner.Effect());
    const TLog* log = LogOf(owner.Effect());
    // Declared after owner, so it is destroyed first, while the effect it had taken over is still
    // loaded. The log is reached through owner and therefore stays readable after the borrower has
    // unloaded.
    TVstPlugIn borrower(nullptr);
    borrower.LoadFromEffect(owner.Effect());
    borrower.Unload();
    ASSERT_EQ(nullptr, borrower.Effect());
    // With 0 inputs reported, the input bound lets even a block without channels through, which
    // the loop over 0, 1 and 40 channels relies on.
    EXPECT_EQ(0, borrower.numInputs());

    // One channel is enough, since none of these calls may touch the arrays.
    float sample = 0;
    float* channels[] = {&sample};
    borrower.CallProcess(channels, channels, 1);
    borrower.CallProcessReplacing(channels, channels, 1);
    borrower.ProcessAudio(channels, channels, 1);
    double dsample = 0;
    double* dchannels[] = {&dsample};
    borrower.CallProcessDoubleReplacing(dchannels, dchannels, 1);

    for (int32_t n : {0, 1, 40}) {
        TSampleBlock32 in32(n, 8), out32(n, 8);
        TSampleBlock64 in64(n, 8), out64(n, 8);
        EXPECT_NO_THROW(borrower.ProcessBlocks32(in32, out32)) << n;
        EXPECT_NO_THROW(borrower.ProcessBlocks64(in64, out64)) << n;
        EXPECT_NO_THROW(borrower.ProcessInPlace32(in32)) << n;
        EXPECT_NO_THROW(borrower.ProcessInPlace64(in64)) << n;
    }
    // The frame check compares the two blocks with each other and needs no effect, so 512 against
    // 256 frames still has to raise.
    TSampleBlock32 a32(2, 512), b32(2, 256);
    TSampleBlock64 a64(2, 512), b64(2, 256);
    EXPECT_THROW(borrower.ProcessBlocks32(a32, b32), EAssertionFailed);
    EXPECT_THROW(borrower.ProcessBlocks64(a64, b64), EAssertionFailed);

    EXPECT_EQ(0, log->callCount);
    EXPECT_EQ(0.0f, sample);
    EXPECT_EQ(0.0, dsample);
}

TEST(ProcessWithoutEntryPoints, ZeroEntryPointsAreNeverCalled)
{
    TVstPlugIn plugIn(nullptr);
    plugIn.LoadFromFile(vltest::Fixture("proc_recorder_noentries"));
    AEffect* effect = plugIn.Effect();
    ASSERT_NE(nullptr, effect);
    // These three are preconditions of the test: with an entry point present, the calls below
    // would be ordinary processing and prove nothing about the null case.
    ASSERT_EQ(nullptr, effect->process);
    ASSERT_EQ(nullptr, effect->processReplacing);
    ASSERT_EQ(nullptr, effect->processDoubleReplacing);

    // Calling any of them would crash the test; the samples stay as they are.
    for (int32_t flags : {0, kCanReplacing | kCanDoubleReplacing}) {
        // Both settings are needed because ProcessAudio chooses by flag: 0 leads it to the missing
        // accumulating entry, the set bits to the missing replacing one.
        effect->flags = flags;
        auto in32 = Filled<TSampleBlock32>(2, 4, 1);
        // Base 9 makes channel 1 hold 109 to 112, while the input holds 101 to 104 there. A mere
        // copy of the input to the output would therefore be noticed as well.
        auto out32 = Filled<TSampleBlock32>(2, 4, 9);
        auto in64 = Filled<TSampleBlock64>(2, 4, 1);
        auto out64 = Filled<TSampleBlock64>(2, 4, 9);
        float* i32[] = {in32.ChannelData(0), in32.ChannelData(1)};
        float* o32[] = {out32.ChannelData(0), out32.ChannelData(1)};
        double* i64[] = {in64.ChannelData(0), in64.ChannelData(1)};
        double* o64[] = {out64.ChannelData(0), out64.ChannelData(1)};
        plugIn.CallProcess(i32, o32, 4);
        plugIn.CallProcessReplacing(i32, o32, 4);
        plugIn.CallProcessDoubleReplacing(i64, o64, 4);
        plugIn.ProcessAudio(i32, o32, 4);
        plugIn.ProcessBlocks32(in32, out32);
        plugIn.ProcessBlocks64(in64, out64);
        // The in-place calls work on the output blocks, so the single comparison at the end covers
        // them together with the calls before.
        plugIn.ProcessInPlace32(out32);
        plugIn.ProcessInPlace64(out64);
        // A freshly filled block serves as the expected value, so no copy has to be kept from
        // before the calls.
        EXPECT_EQ(Samples(Filled<TSampleBlock32>(2, 4, 9), 1), Samples(out32, 1));
        EXPECT_EQ(Samples(Filled<TSampleBlock64>(2, 4, 9), 1), Samples(out64, 1));
    }
    EXPECT_EQ(0, LogOf(effect)->callCount);
}

} // namespace
