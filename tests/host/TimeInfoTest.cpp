// The time information object.
#include <cstring>

#include "HostTestSupport.h"

namespace {
// Counts change notifications and checks that the object names itself as the sender. The callback
// captures `this`, so a copy would still count into the original; the tests construct each object
// in place.
struct TCountingTime : TVstTimeInformation {
    TCountingTime()
    {
        OnChanged = [this](TPersistent* sender) {
            ++changes;
            EXPECT_EQ(sender, this);
        };
    }
    int changes = 0;
};
} // namespace

TEST(TimeInformation, StartsWithTheDocumentedRecord)
{
    TVstTimeInformation t;
    const VstTimeInfo& r = t.TimeInfo();
    EXPECT_EQ(r.sampleRate, 44100.0);
    EXPECT_EQ(r.timeSigNumerator, 4);
    EXPECT_EQ(r.timeSigDenominator, 4);
    EXPECT_EQ(r.smpteFrameRate, 1);
    // Bits 8 to 15 are set and the low byte is clear, which is why the tempo counts as valid while
    // the transport does not play.
    EXPECT_EQ(r.flags, 0xFF00);
    for (double v : {r.samplePos, r.nanoSeconds, r.ppqPos, r.tempo, r.barStartPos, r.cycleStartPos, r.cycleEndPos})
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(r.smpteOffset, 0);
    EXPECT_EQ(r.samplesToNextClock, 0);
    EXPECT_TRUE(t.Flags().Contains(vtiTempoValid));
    EXPECT_FALSE(t.Flags().Contains(vtiTransportPlaying));
}

// Pairs each setter with the offset of its field. A first write must notify once, and repeating
// the same value must not notify again.
TEST(TimeInformation, EachPropertyWritesItsOwnFieldAndNotifiesOnChange)
{
    struct Case {
        void (TCustomVstTimeInformation::*set)(double);
        size_t offset;
    };
    const Case doubles[] = {{&TCustomVstTimeInformation::SetSamplePos, offsetof(VstTimeInfo, samplePos)},
                            {&TCustomVstTimeInformation::SetNanoSeconds, offsetof(VstTimeInfo, nanoSeconds)},
                            {&TCustomVstTimeInformation::SetPpqPos, offsetof(VstTimeInfo, ppqPos)},
                            {&TCustomVstTimeInformation::SetTempo, offsetof(VstTimeInfo, tempo)},
                            {&TCustomVstTimeInformation::SetBarStartPos, offsetof(VstTimeInfo, barStartPos)},
                            {&TCustomVstTimeInformation::SetCycleStartPos, offsetof(VstTimeInfo, cycleStartPos)},
                            {&TCustomVstTimeInformation::SetCycleEndPos, offsetof(VstTimeInfo, cycleEndPos)}};
    for (const Case& c : doubles) {
        TCountingTime t;
        // The snapshot is later patched with the new value at the one expected offset. If the
        // whole records then match, the setter touched nothing else.
        VstTimeInfo before = t.TimeInfo();
        (t.*c.set)(7.5);
        EXPECT_EQ(t.changes, 1);
        (t.*c.set)(7.5);
        EXPECT_EQ(t.changes, 1);
        double stored;
        std::memcpy(&stored, reinterpret_cast<const char*>(&t.TimeInfo()) + c.offset, 8);
        EXPECT_EQ(stored, 7.5);
        // No other byte of the record moved.
        std::memcpy(reinterpret_cast<char*>(&before) + c.offset, &stored, 8);
        EXPECT_EQ(std::memcmp(&before, &t.TimeInfo(), sizeof before), 0) << "offset " << c.offset;
    }
    struct IntCase {
        void (TCustomVstTimeInformation::*set)(int32_t);
        size_t offset;
    };
    const IntCase ints[] = {
        {&TCustomVstTimeInformation::SetTimeSigNumerator, offsetof(VstTimeInfo, timeSigNumerator)},
        {&TCustomVstTimeInformation::SetTimeSigDenominator, offsetof(VstTimeInfo, timeSigDenominator)},
        {&TCustomVstTimeInformation::SetSmpteOffset, offsetof(VstTimeInfo, smpteOffset)},
        {&TCustomVstTimeInformation::SetSmpteFrameRate, offsetof(VstTimeInfo, smpteFrameRate)},
        {&TCustomVstTimeInformation::SetSamplesToNextClock, offsetof(VstTimeInfo, samplesToNextClock)}};
    // The value 3 differs from every starting value of these fields (4, 4, 0, 1 and 0), so the
    // first write is always a change.
    for (const IntCase& c : ints) {
        TCountingTime t;
        VstTimeInfo before = t.TimeInfo();
        (t.*c.set)(3);
        (t.*c.set)(3);
        EXPECT_EQ(t.changes, 1);
        int32_t stored;
        std::memcpy(&stored, reinterpret_cast<const char*>(&t.TimeInfo()) + c.offset, 4);
        EXPECT_EQ(stored, 3);
        std::memcpy(reinterpret_cast<char*>(&before) + c.offset, &stored, 4);
        EXPECT_EQ(std::memcmp(&before, &t.TimeInfo(), sizeof before), 0) << "offset " << c.offset;
    }
}

// Indexes just past the end and below zero are ignored without an exception, a notification or a
// changed byte.
TEST(TimeInformation, UnknownIndexesReadZeroAndWriteNothing)
{
    TCountingTime t;
    const VstTimeInfo before = t.TimeInfo();
    t.SetDouble(8, 1.0);
    t.SetDouble(-1, 1.0);
    t.SetInteger(5, 1);
    EXPECT_EQ(t.GetDouble(8), 0.0);
    EXPECT_EQ(t.GetInteger(5), 0);
    EXPECT_EQ(t.changes, 0);
    EXPECT_EQ(std::memcmp(&before, &t.TimeInfo(), sizeof before), 0);
}

TEST(TimeInformation, SampleRateAlsoBecomesTheProcessWideRate)
{
    // Creating a host sets the process-wide rate to 44100, so the 48000 read back through the
    // callback must come from SetSampleRate.
    TVstHost host(nullptr);
    TCountingTime t;
    t.SetSampleRate(48000.0);
    EXPECT_EQ(t.changes, 1);
    EXPECT_EQ(HostCallback(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0), 48000);
    t.SetSampleRate(48000.0);
    EXPECT_EQ(t.changes, 1);
}

// Flags replace the whole set instead of adding to it: after 0xFFFF, writing only the playing flag
// leaves 2. Unlike the other setters, this one does not notify.
TEST(TimeInformation, FlagsWriteKeepsTheHighHalfZeroAndNotifiesNothing)
{
    TCountingTime t;
    t.SetFlags(TVstTimeInfoFlags(0xFFFF));
    EXPECT_EQ(t.TimeInfo().flags, 0xFFFF);
    t.SetFlags(TVstTimeInfoFlags{vtiTransportPlaying});
    EXPECT_EQ(t.TimeInfo().flags, 2);
    EXPECT_EQ(t.changes, 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&t.TimeInfo());
    // Eight doubles and five 32-bit integers put the flags at offset 84, so on a little-endian
    // machine bytes 86 and 87 are their high half.
    EXPECT_EQ(bytes[86], 0);
    EXPECT_EQ(bytes[87], 0);
}

// Assign copies the record as a block: one notification for all fields, and no call of
// SetSampleRate, which would change the process-wide rate.
TEST(TimeInformation, AssignmentCopiesTheRecordWithoutTheWriters)
{
    TVstHost host(nullptr); // process-wide sample rate 44100
    TCountingTime source;
    source.OnChanged = nullptr;
    source.SetSamplePos(1);
    source.SetSampleRate(96000.0);
    source.SetPpqPos(3);
    source.SetTimeSigNumerator(7);
    source.SetSamplesToNextClock(9);
    source.SetFlags(TVstTimeInfoFlags{vtiTransportPlaying, vtiPpqPosValid});
    // The source's SetSampleRate had moved the process-wide rate to 96000. Resetting it makes a
    // hidden writer call in Assign visible, since the callback would then report 96000 again.
    TVstHost resetRate(nullptr); // back to 44100 before the copy

    TCountingTime dest;
    dest.Assign(&source);
    EXPECT_EQ(std::memcmp(&dest.TimeInfo(), &source.TimeInfo(), sizeof(VstTimeInfo)), 0);
    EXPECT_EQ(dest.changes, 1);
    EXPECT_EQ(HostCallback(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0), 44100);

    // An object of an unrelated class is refused with an exception, and no change is reported.
    TVstHost notTime(nullptr);
    EXPECT_THROW(dest.Assign(&notTime), EConvertError);
    EXPECT_EQ(dest.changes, 1);
}
