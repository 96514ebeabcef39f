// Offline-task wrappers: what each property stores in which record field,
// the clamping of the writers, the fixed-size text fields, borrowed and
// owned records, and sharing a record through assignment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Components.h"
#include "Exceptions.h"
#include "SLV_VSTHost.h"
#include "SLV_VSTOfflineTask.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Not zero, so a stray clearing of neighbouring bytes is seen as well. A stray write of this same
// value would go unnoticed.
constexpr unsigned char kPattern = 0xA5;

// A record on the heap with every byte set to a pattern, so that a write
// outside the addressed field shows up.
std::unique_ptr<VstOfflineTask> PatternRecord()
{
    // The memset covers padding bytes too, which lets TouchedOutside look at the record as plain
    // bytes.
    auto record = std::make_unique<VstOfflineTask>();
    std::memset(record.get(), kPattern, sizeof(VstOfflineTask));
    return record;
}

// The offsets in [begin, end) whose byte is no longer the pattern, outside
// the field [fieldBegin, fieldEnd).
std::vector<size_t> TouchedOutside(const VstOfflineTask& record, size_t fieldBegin, size_t fieldEnd)
{
    // Offsets are collected instead of a yes or no, so a failed comparison with an empty vector
    // prints where the stray bytes are.
    std::vector<size_t> touched;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = 0; i < sizeof(VstOfflineTask); ++i)
        if ((i < fieldBegin || i >= fieldEnd) && bytes[i] != kPattern)
            touched.push_back(i);
    return touched;
}

// ---------------------------------------------------------------------------
// Numeric properties

struct TNumericProperty {
    const char* name;
    // Offset and size mark the bytes a write may change; everything else in the record must keep
    // the pattern.
    size_t offset;
    size_t size;
    // Integer and floating-point properties share this signature, which works because a double
    // holds every int32_t exactly.
    std::function<void(TVstOfflineTask&, double)> write;
    // Goes through the public reader, while `field` looks at the record directly. Comparing both
    // catches a writer and a reader that agree with each other on the wrong field.
    std::function<double(const TVstOfflineTask&)> read;
    std::function<double(const VstOfflineTask&)> field; // the raw record field
    // (written, stored) pairs
    std::vector<std::pair<double, double>> cases;
};

// The int32_t limits as doubles, so that they fit the (written, stored) pairs; the cast back in
// the integer macro loses nothing.
constexpr double kIntMin = std::numeric_limits<int32_t>::min();
constexpr double kIntMax = std::numeric_limits<int32_t>::max();

// Builds a table entry from two names: Name gives the label, the reader Name() and the writer
// SetName(), member gives the record field. They may differ, as with DataIndex and `index`. The
// trailing arguments are the case table. A renamed accessor or field therefore fails to compile
// here.
#define VL_INT_PROPERTY(Name, member, ...)                                                                             \
    TNumericProperty                                                                                                   \
    {                                                                                                                  \
#Name, offsetof(VstOfflineTask, member), sizeof(VstOfflineTask::member),            \
            [](TVstOfflineTask& t, double v) { t.Set##Name(static_cast<int32_t>(v)); },      \
            [](const TVstOfflineTask& t) { return static_cast<double>(t.Name()); },          \
            [](const VstOfflineTask& r) { return static_cast<double>(r.member); }, __VA_ARGS__                                  \
    }
// The same for double fields, without casts, so NaN and infinities reach the writer unchanged.
#define VL_FLOAT_PROPERTY(Name, member, ...)                                                                           \
    TNumericProperty                                                                                                   \
    {                                                                                                                  \
#Name, offsetof(VstOfflineTask, member), sizeof(VstOfflineTask::member),                                       \
            [](TVstOfflineTask & t,                                                                                    \
               double v) { t.Set##Name(v); }, [](const TVstOfflineTask&                                                \
                                                     t) { return t.Name(); }, [](const VstOfflineTask&                 \
                                                                                     r) { return r.member; },          \
                                                                                                           __VA_ARGS__ \
    }

// Writers that do not clamp: negative values and both int32_t limits come back as written.
const std::vector<std::pair<double, double>> kIntStored = {
    {0, 0}, {-7, -7}, {kIntMin, kIntMin}, {kIntMax, kIntMax}, {123456, 123456}};
// Writers with a floor of -1: -2 and the smallest int32_t become -1, while -1 itself and
// everything above stay.
const std::vector<std::pair<double, double>> kIntAtLeastMinusOne = {{-7, -1},      {-2, -1},           {-1, -1}, {0, 0},
                                                                    {kIntMin, -1}, {kIntMax, kIntMax}, {64, 64}};
// Unclamped doubles: even NaN and negative infinity must arrive in the field as they are.
const std::vector<std::pair<double, double>> kFloatStored = {{0.0, 0.0},   {-3.5, -3.5},   {-1e300, -1e300},
                                                             {kNaN, kNaN}, {-kInf, -kInf}, {1234.5678, 1234.5678}};
// The floor is -1.0, not "negative means -1": -0.5 stays, -1.0000001 does not. NaN must become
// -1.0, which depends on how the clamp is written, since every ordered comparison with NaN is
// false. Positive infinity passes.
const std::vector<std::pair<double, double>> kFloatAtLeastMinusOne = {{-3.5, -1.0},       {-1.0, -1.0}, {-0.5, -0.5},
                                                                      {-1.0000001, -1.0}, {kNaN, -1.0}, {-kInf, -1.0},
                                                                      {kInf, kInf},       {0.0, 0.0},   {1e9, 1e9}};
// Sample rates have a floor of 0. Even -1e-300 and NaN become 0, while positive infinity is kept.
// The comparison treats 0.0 and -0.0 as equal, so the sign of a stored zero is not tested.
const std::vector<std::pair<double, double>> kRate = {{-5.0, 0.0}, {kNaN, 0.0},        {-1e-300, 0.0}, {-kInf, 0.0},
                                                      {0.0, 0.0},  {44100.0, 44100.0}, {kInf, kInf}};

// The table drives both the storing test and EveryAccess. A property added here adds two accesses
// there, so the count expected by the test without a record has to grow by two.
std::vector<TNumericProperty> NumericProperties()
{
    return {
        VL_FLOAT_PROPERTY(ReadPosition, readPosition, kFloatStored),
        VL_FLOAT_PROPERTY(WritePosition, writePosition, kFloatStored),
        VL_INT_PROPERTY(ReadCount, readCount, kIntStored),
        VL_INT_PROPERTY(WriteCount, writeCount, kIntStored),
        VL_INT_PROPERTY(SizeInputBuffer, sizeInputBuffer, kIntAtLeastMinusOne),
        VL_INT_PROPERTY(SizeOutputBuffer, sizeOutputBuffer, kIntAtLeastMinusOne),
        VL_FLOAT_PROPERTY(PositionToProcessFrom, positionToProcessFrom, kFloatStored),
        VL_FLOAT_PROPERTY(NumFramesToProcess, numFramesToProcess, kFloatAtLeastMinusOne),
        VL_FLOAT_PROPERTY(MaxFramesToWrite, maxFramesToWrite, kFloatAtLeastMinusOne),
        VL_INT_PROPERTY(Value, value, kIntStored),
        VL_INT_PROPERTY(DataIndex, index, kIntStored),
        VL_FLOAT_PROPERTY(NumFramesInSourceFile, numFramesInSourceFile, kFloatAtLeastMinusOne),
        VL_FLOAT_PROPERTY(SourceSampleRate, sourceSampleRate, kRate),
        VL_FLOAT_PROPERTY(DestinationSampleRate, destinationSampleRate, kRate),
        VL_INT_PROPERTY(NumSourceChannels, numSourceChannels, kIntAtLeastMinusOne),
        VL_INT_PROPERTY(NumDestinationChannels, numDestinationChannels, kIntAtLeastMinusOne),
        VL_INT_PROPERTY(SourceFormat, sourceFormat, kIntStored),
        VL_INT_PROPERTY(DestinationFormat, destinationFormat, kIntStored),
        VL_FLOAT_PROPERTY(Progress, progress, kFloatStored),
        VL_INT_PROPERTY(ProgressMode, progressMode, kIntStored),
    };
}

void ExpectSame(double expected, double actual, const std::string& what)
{
    // NaN differs from itself, so EXPECT_EQ would fail on a correctly stored NaN.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << ": got " << actual;
    else
        EXPECT_EQ(expected, actual) << what;
}

TEST(OfflineTaskProperties, EachWriterStoresItsValueInItsOwnFieldOnly)
{
    for (const TNumericProperty& p : NumericProperties()) {
        for (const auto& [written, stored] : p.cases) {
            // A new record for each pair: leftovers of the previous value could hide a writer that
            // stores nothing.
            auto record = PatternRecord();
            TVstOfflineTask task(record.get());
            const std::string what = std::string(p.name) + " := " + std::to_string(written);
            p.write(task, written);
            ExpectSame(stored, p.field(*record), what + " (record field)");
            ExpectSame(stored, p.read(task), what + " (reader)");
            // Comparing with an empty list checks all bytes before and behind the field, not just
            // its neighbours.
            EXPECT_EQ(TouchedOutside(*record, p.offset, p.offset + p.size), std::vector<size_t>{}) << what;
        }
    }
}

TEST(OfflineTaskProperties, ReadersReturnWhatThePlugInStoredWithoutClamping)
{
    // Clamping belongs to the writers: a field filled by a plug-in is read as it is.
    VstOfflineTask record{};
    // Each value here lies below what the matching writer lets through: SetMaxFramesToWrite would
    // store -1, SetSourceSampleRate 0, the two integer writers -1. Storing them directly in the
    // record shows that the readers do not repeat the clamp.
    record.maxFramesToWrite = -3.5;
    record.sourceSampleRate = -5.0;
    record.numSourceChannels = -7;
    record.sizeInputBuffer = std::numeric_limits<int32_t>::min();
    TVstOfflineTask task(&record);
    EXPECT_EQ(-3.5, task.MaxFramesToWrite());
    EXPECT_EQ(-5.0, task.SourceSampleRate());
    EXPECT_EQ(-7, task.NumSourceChannels());
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), task.SizeInputBuffer());
}

TEST(OfflineTaskProperties, FlagsMapMemberNToBitN)
{
    auto record = PatternRecord();
    TVstOfflineTask task(record.get());
    task.SetFlags(TVstOfflineTaskFlags{votNewFile, votPlugError, votNoThread});
    // Bits 1, 10 and 16 give 0x00010402. The field held the pattern before, so equality also shows
    // that SetFlags replaces the old bits instead of adding to them.
    EXPECT_EQ(static_cast<int32_t>((1u << 1) | (1u << 10) | (1u << 16)), record->flags);
    const size_t at = offsetof(VstOfflineTask, flags);
    EXPECT_EQ(TouchedOutside(*record, at, at + 4), std::vector<size_t>{});

    // All 32 bits pass both ways, also those without a member.
    record->flags = static_cast<int32_t>(0x80000001u);
    // Bit 31 is the sign bit of the int32_t field; Bits() has to hand it back as an unsigned
    // value.
    EXPECT_EQ(0x80000001u, task.Flags().Bits());
    EXPECT_TRUE(task.Flags().Contains(votUnvalidParameter));
    // Bit 1 is clear in 0x80000001, so a mapping shifted by one would show here or in the line
    // above.
    EXPECT_FALSE(task.Flags().Contains(votNewFile));
}

// ---------------------------------------------------------------------------
// Text properties

struct TTextProperty {
    const char* name;
    size_t offset;
    // The capacity of the character array. A text of exactly this length is stored without a
    // terminating zero.
    size_t size;
    std::function<void(TVstOfflineTask&, const std::string&)> write;
    std::function<std::string(const TVstOfflineTask&)> read;
};

// Text counterpart of the numeric macros; it has no case table because the tests derive their
// texts from the field size.
#define VL_TEXT_PROPERTY(Name, member)                                                                                 \
    TTextProperty                                                                                                      \
    {                                                                                                                  \
#Name, offsetof(VstOfflineTask, member), sizeof(VstOfflineTask::member),                                       \
            [](TVstOfflineTask & t,                                                                                    \
               const std::string& v) { t.Set##Name(v); }, [](const TVstOfflineTask& t) { return t.Name(); }            \
    }

// FieldSizesAreTheRecordLayouts addresses the entries by position, so keep this order or change
// that test along with it.
const std::vector<TTextProperty> kTextProperties = {
    VL_TEXT_PROPERTY(ProcessName, processName),
    VL_TEXT_PROPERTY(OutputText, outputText),
    VL_TEXT_PROPERTY(ProgressText, progressText),
};

// The letters repeat after 26, so 28 characters end in "AB". Neighbouring characters differ and
// none is zero, so a shifted copy shows and a reader cannot stop early inside the text.
std::string Letters(size_t length)
{
    std::string s(length, ' ');
    for (size_t i = 0; i < length; ++i)
        s[i] = static_cast<char>('A' + i % 26);
    return s;
}

TEST(OfflineTaskTexts, FieldSizesAreTheRecordLayouts)
{
    // The expected sizes are written out as numbers because offset and size in the table come from
    // the struct itself and would follow a changed declaration silently.
    EXPECT_EQ(96u, kTextProperties[0].size);
    EXPECT_EQ(512u, kTextProperties[1].size);
    EXPECT_EQ(100u, kTextProperties[2].size);
}

TEST(OfflineTaskTexts, WriterFillsTheFieldAndNeverTouchesTheNextOne)
{
    for (const TTextProperty& p : kTextProperties) {
        const size_t n = p.size;
        // The lengths surround the field size n. For the 96-byte name, 95 leaves one zero, 96
        // fills the field with no terminator, and 97, 100 and 288 are cut to 96.
        for (size_t length : {size_t(0), size_t(1), n - 1, n, n + 1, n + 4, 3 * n}) {
            auto record = PatternRecord();
            TVstOfflineTask task(record.get());
            const std::string text = Letters(length);
            const std::string what = std::string(p.name) + " with " + std::to_string(length) + " characters";
            p.write(task, text);

            // The number of characters expected to survive: the whole text if it fits, otherwise
            // the first n.
            const size_t kept = std::min(length, n);
            const char* field = reinterpret_cast<const char*>(record.get()) + p.offset;
            // The length is passed explicitly because a full field has no terminator, and a plain
            // C string read would run on into the next field.
            EXPECT_EQ(text.substr(0, kept), std::string(field, kept)) << what;
            // The rest of the field must be zeros, not the old pattern; a writer that adds just
            // one terminator would fail for short texts.
            EXPECT_EQ(std::string(n - kept, '\0'), std::string(field + kept, n - kept)) << what;
            EXPECT_EQ(TouchedOutside(*record, p.offset, p.offset + n), std::vector<size_t>{}) << what;
            // Without a terminating zero the reader stops at the field's end.
            EXPECT_EQ(text.substr(0, kept), p.read(task)) << what;
        }
    }
}

TEST(OfflineTaskTexts, BytesAreCopiedAsTheyAreAndTheReaderStopsAtTheFirstZero)
{
    for (const TTextProperty& p : kTextProperties) {
        auto record = PatternRecord();
        TVstOfflineTask task(record.get());
        // The explicit length keeps the zero in the middle; without it the string would end after
        // "ab". The last two bytes lie above 0x7F and would change under any character set
        // conversion.
        const std::string text("ab\0c\xE4\xFF", 6);
        p.write(task, text);
        const char* field = reinterpret_cast<const char*>(record.get()) + p.offset;
        // All six bytes are in the field, although the reader below returns just the two before
        // the zero.
        EXPECT_EQ(text, std::string(field, 6)) << p.name;
        EXPECT_EQ("ab", p.read(task)) << p.name;

        // A text a plug-in wrote into the field is read up to its zero.
        std::memcpy(reinterpret_cast<char*>(record.get()) + p.offset, "done\0xyz", 8);
        EXPECT_EQ("done", p.read(task)) << p.name;
    }
}

TEST(OfflineTaskTexts, EmptyTextClearsTheWholeField)
{
    for (const TTextProperty& p : kTextProperties) {
        auto record = PatternRecord();
        TVstOfflineTask task(record.get());
        // Fills the field to its last byte first, so the zeros found afterwards must come from
        // writing the empty text.
        p.write(task, Letters(p.size));
        p.write(task, "");
        const char* field = reinterpret_cast<const char*>(record.get()) + p.offset;
        EXPECT_EQ(std::string(p.size, '\0'), std::string(field, p.size)) << p.name;
        EXPECT_EQ("", p.read(task)) << p.name;
    }
}

// ---------------------------------------------------------------------------
// Records: owned, borrowed, missing

TEST(OfflineTaskRecords, OwnRecordStartsZeroed)
{
    TVstOfflineTask task;
    // An assertion that ends the test, because the record is read through this pointer below.
    ASSERT_NE(nullptr, task.VstOfflineTaskRecord());
    EXPECT_FALSE(task.IsBorrowed());
    // Compared as raw bytes, so padding and fields without a property count as well.
    const auto* bytes = reinterpret_cast<const unsigned char*>(task.VstOfflineTaskRecord());
    EXPECT_EQ(std::vector<unsigned char>(sizeof(VstOfflineTask), 0),
              std::vector<unsigned char>(bytes, bytes + sizeof(VstOfflineTask)));
}

TEST(OfflineTaskRecords, WrappedRecordIsReadInPlaceAndOutlivesTheTask)
{
    auto record = PatternRecord();
    record->readCount = 17;
    record->destinationSampleRate = 96000.0;
    // Ten bytes: nine letters and the terminating zero. Without the zero the reader would go on
    // into the pattern bytes.
    std::memcpy(record->processName, "normalize", 10);
    {
        TVstOfflineTask task(record.get());
        EXPECT_TRUE(task.IsBorrowed());
        // The same address, not an equal copy: writes through the task must reach the caller's
        // record.
        EXPECT_EQ(record.get(), task.VstOfflineTaskRecord());
        EXPECT_EQ(17, task.ReadCount());
        EXPECT_EQ(96000.0, task.DestinationSampleRate());
        EXPECT_EQ("normalize", task.ProcessName());
        task.SetWriteCount(5);
    }
    // The task is gone; the record is still ours (a free here would be a
    // double free when `record` goes).
    EXPECT_EQ(5, record->writeCount);
    EXPECT_EQ(17, record->readCount);
}

// Every reader and writer, by name.
std::vector<std::pair<std::string, std::function<void(TVstOfflineTask&)>>> EveryAccess()
{
    std::vector<std::pair<std::string, std::function<void(TVstOfflineTask&)>>> access;
    for (const TNumericProperty& p : NumericProperties()) {
        // `p` is captured by value because the vector returned by NumericProperties is gone after
        // this loop, while the functions run later in the caller.
        access.emplace_back(std::string("read ") + p.name, [p](TVstOfflineTask& t) { p.read(t); });
        access.emplace_back(std::string("write ") + p.name, [p](TVstOfflineTask& t) { p.write(t, 1); });
    }
    for (const TTextProperty& p : kTextProperties) {
        access.emplace_back(std::string("read ") + p.name, [p](TVstOfflineTask& t) { p.read(t); });
        access.emplace_back(std::string("write ") + p.name, [p](TVstOfflineTask& t) { p.write(t, "x"); });
    }
    // Flags have their own set type and fit neither table, so their two accesses are added by
    // hand.
    access.emplace_back("read Flags", [](TVstOfflineTask& t) { t.Flags(); });
    access.emplace_back("write Flags", [](TVstOfflineTask& t) { t.SetFlags(TVstOfflineTaskFlags{votNewFile}); });
    return access;
}

TEST(OfflineTaskRecords, WithoutRecordEveryAccessFailsWithTheUnitsAssertion)
{
    // A null record is not replaced by an owned one: the task stays without a record, and
    // construction itself does not fail.
    TVstOfflineTask task(nullptr);
    const auto access = EveryAccess();
    // Two accesses for each of 20 numeric and 3 text properties, plus two for the flags: 40 + 6 +
    // 2 = 48.
    ASSERT_EQ(48u, access.size());
    // Callers may see this text, so its wording is fixed. Just the start and the closing bracket
    // are compared, which leaves the part between them free to differ per access.
    const std::string prefix = "Assertion fehlges (SLV_VSTOfflineTask, Zeile ";
    for (const auto& [name, run] : access) {
        try {
            run(task);
            // Records the failure and goes on, so one run lists all accesses that do not fail. An
            // exception of another type is not caught here and ends the test.
            ADD_FAILURE() << name << " did not fail";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(prefix, e.Message().substr(0, prefix.size())) << name << ": " << e.Message();
            EXPECT_EQ(')', e.Message().back()) << name;
        }
    }
}

// ---------------------------------------------------------------------------
// Sharing a record by assignment

TEST(OfflineTaskAssign, DestinationSharesTheSourcesRecord)
{
    // Both tasks begin with a record of their own; after the assignment `b` refers to that of `a`.
    TVstOfflineTask a;
    TVstOfflineTask b;
    b.Assign(&a);
    EXPECT_EQ(a.VstOfflineTaskRecord(), b.VstOfflineTaskRecord());
    EXPECT_FALSE(b.IsBorrowed()); // the flag stays as it was

    b.SetProcessName("through b");
    // Clamping works as usual on a shared record: -3.5 is stored as -1 and is seen as -1 through
    // `a`.
    b.SetMaxFramesToWrite(-3.5);
    EXPECT_EQ("through b", a.ProcessName());
    EXPECT_EQ(-1.0, a.MaxFramesToWrite());
    // The opposite direction: sharing is mutual, the source has no special role after Assign.
    a.SetReadCount(9);
    EXPECT_EQ(9, b.ReadCount());
}

TEST(OfflineTaskAssign, SharedOwnedRecordLivesUntilTheLastTaskGoes)
{
    // Either order of destruction: the sanitizer run shows any use after free
    // or double free.
    for (bool sourceFirst : {true, false}) {
        // Three tasks on one record, so it must survive the end of the first and the second. With
        // sourceFirst the order is a, c, b; otherwise b, c, a.
        auto a = std::make_unique<TVstOfflineTask>();
        auto b = std::make_unique<TVstOfflineTask>();
        auto c = std::make_unique<TVstOfflineTask>();
        b->Assign(a.get());
        c->Assign(b.get()); // a chain shares one record too
        a->SetProgress(0.25);
        if (sourceFirst) {
            a.reset();
            EXPECT_EQ(0.25, b->Progress());
        } else {
            // The middle of the chain goes first here: `c` was assigned from `b` but must not
            // depend on it.
            b.reset();
            EXPECT_EQ(0.25, a->Progress());
        }
        EXPECT_EQ(0.25, c->Progress());
        // One task is left now. It goes at the end of the loop body and has to be the one that
        // frees the record, exactly once.
        c.reset();
    }
}

TEST(OfflineTaskAssign, AssigningAWrappedRecordLeavesItBorrowed)
{
    auto record = PatternRecord();
    {
        // The wrapper borrows the record of the test, so three parties know it and just `record`
        // may free it.
        auto wrapper = std::make_unique<TVstOfflineTask>(record.get());
        TVstOfflineTask owner; // owned its own record until now
        owner.Assign(wrapper.get());
        EXPECT_EQ(record.get(), owner.VstOfflineTaskRecord());
        // The wrapper ends before the write below, so `owner` must hold the record itself and not
        // reach it through the wrapper.
        wrapper.reset();
        owner.SetValue(42);
    }
    // Neither task freed the record.
    EXPECT_EQ(42, record->value);
}

TEST(OfflineTaskAssign, ReassignmentDropsTheEarlierSharedRecord)
{
    TVstOfflineTask a;
    TVstOfflineTask b;
    TVstOfflineTask c;
    // `c` gives up its own record here and the one of `a` in the next line; neither step may free
    // what `a` still uses.
    c.Assign(&a);
    c.Assign(&b);
    c.Assign(&c); // onto itself: nothing changes
    EXPECT_EQ(b.VstOfflineTaskRecord(), c.VstOfflineTaskRecord());
    // Written through `c`, the value must reach `b` and leave `a` at its initial 0, which shows
    // that the first sharing has ended.
    c.SetDataIndex(3);
    EXPECT_EQ(3, b.DataIndex());
    EXPECT_EQ(0, a.DataIndex());
}

TEST(OfflineTaskAssign, OtherClassesGetTheAssignmentError)
{
    TVstOfflineTask task;
    TOwnedCollection collection(nullptr, TVstOfflineTaskCollectionItem::Create);
    // Checked in both directions: a collection does not accept a task, and below a task does not
    // accept a collection.
    EXPECT_THROW(collection.Assign(&task), EConvertError);
    try {
        task.Assign(&collection);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        // The source class comes first in the message, then the destination. Both are run-time
        // class names.
        EXPECT_EQ("Cannot assign a TOwnedCollection to a TVstOfflineTask", e.Message());
    }
}

// ---------------------------------------------------------------------------
// Collection items

TEST(OfflineTaskItems, DisplayNameIsAlwaysTheClassName)
{
    TOwnedCollection collection(nullptr, TVstOfflineTaskCollectionItem::Create);
    // The collection creates its items through the Create function it was given; the cast checks
    // that this yields the expected class.
    auto* item = dynamic_cast<TVstOfflineTaskCollectionItem*>(collection.Add());
    ASSERT_NE(nullptr, item);
    EXPECT_EQ("TVstOfflineTaskCollectionItem", item->DisplayName());
    // Setting a name raises no error and has no effect on what the reader returns.
    item->SetDisplayName("renamed");
    EXPECT_EQ("TVstOfflineTaskCollectionItem", item->DisplayName());
}

TEST(OfflineTaskItems, ItemOwnsItsTaskAndHandsBackAReplacedOne)
{
    TOwnedCollection collection(nullptr, TVstOfflineTaskCollectionItem::Create);
    auto* item = static_cast<TVstOfflineTaskCollectionItem*>(collection.Add());
    // A new item comes with a task already, and that task owns its record.
    TVstOfflineTask* first = item->VstOfflineTask();
    ASSERT_NE(nullptr, first);
    EXPECT_FALSE(first->IsBorrowed());

    auto replacement = std::make_unique<TVstOfflineTask>();
    // The raw pointer is kept because the unique_ptr is empty after the move; it serves for
    // comparing addresses.
    TVstOfflineTask* second = replacement.get();
    std::unique_ptr<TVstOfflineTask> previous = item->SetVstOfflineTask(std::move(replacement));
    EXPECT_EQ(first, previous.get()); // not freed: handed back
    EXPECT_EQ(second, item->VstOfflineTask());
    // A write to the old task shows that it is still usable after the exchange; `previous` frees
    // it at the end of the test.
    previous->SetReadCount(1);

    // Null is accepted and leaves the item without a task. The returned owner is a temporary, so
    // the second task is freed at the end of this statement and `second` must not be used after
    // it.
    EXPECT_EQ(second, item->SetVstOfflineTask(nullptr).get());
    EXPECT_EQ(nullptr, item->VstOfflineTask());
    // The item, now holding nothing, is freed with the collection.
}

TEST(OfflineTaskItems, AssigningACollectionSharesEveryItemsRecord)
{
    auto source = std::make_unique<TOwnedCollection>(nullptr, TVstOfflineTaskCollectionItem::Create);
    TOwnedCollection dest(nullptr, TVstOfflineTaskCollectionItem::Create);
    // The items get 10 and 11, different values, so that a wrong order after the assignment would
    // be noticed.
    for (int i = 0; i < 2; ++i)
        static_cast<TVstOfflineTaskCollectionItem*>(source->Add())->VstOfflineTask()->SetDataIndex(10 + i);
    dest.Add(); // replaced by the assignment

    dest.Assign(source.get());
    // Two items, not three: the one added to `dest` beforehand is gone. The assertion also guards
    // the index access below.
    ASSERT_EQ(2, dest.Count());
    for (int i = 0; i < 2; ++i) {
        auto* from = static_cast<TVstOfflineTaskCollectionItem*>(source->Items(i))->VstOfflineTask();
        auto* to = static_cast<TVstOfflineTaskCollectionItem*>(dest.Items(i))->VstOfflineTask();
        // The items have separate task objects but a common record, so each task can end without
        // taking the other's data along.
        EXPECT_NE(from, to);
        EXPECT_EQ(from->VstOfflineTaskRecord(), to->VstOfflineTaskRecord());
        EXPECT_EQ(10 + i, to->DataIndex());
        // Written through the copy and read through the source, to show that the common record is
        // live in this direction too.
        to->SetProgressText("copy " + std::to_string(i));
        EXPECT_EQ("copy " + std::to_string(i), from->ProgressText());
    }
    source.reset(); // the shared records stay with the destination's tasks
    // Reads what was written before the source ended; the item with index 1 received "copy 1".
    EXPECT_EQ("copy 1", static_cast<TVstOfflineTaskCollectionItem*>(dest.Items(1))->VstOfflineTask()->ProgressText());
}

// ---------------------------------------------------------------------------
// The plug-in wrapper's collection

TEST(OfflineTaskItems, WrapperOwnsItsCollectionAndAssignmentSharesTheRecords)
{
    // Held by pointer so that the source wrapper can be destroyed before the destination.
    auto source = std::make_unique<TVstPlugIn>(nullptr);
    TVstPlugIn dest(nullptr);
    TOwnedCollection* tasks = source->VstOfflineTasks();
    ASSERT_NE(nullptr, tasks);
    // The collection knows the wrapper as its owner, and it exists, empty, from the start without
    // any plug-in being loaded.
    EXPECT_EQ(source.get(), tasks->GetOwner());
    EXPECT_EQ(0, tasks->Count());
    auto* item = dynamic_cast<TVstOfflineTaskCollectionItem*>(tasks->Add());
    ASSERT_NE(nullptr, item);
    item->VstOfflineTask()->SetProcessName("bounce");

    // Assigning one wrapper to another takes the task collection along, with the same sharing as
    // assigning the collections directly.
    dest.Assign(source.get());
    ASSERT_EQ(1, dest.VstOfflineTasks()->Count());
    auto* copy = static_cast<TVstOfflineTaskCollectionItem*>(dest.VstOfflineTasks()->Items(0));
    EXPECT_EQ(item->VstOfflineTask()->VstOfflineTaskRecord(), copy->VstOfflineTask()->VstOfflineTaskRecord());
    // Shared both ways: a change made through the destination's task appears in the source's.
    copy->VstOfflineTask()->SetProgress(0.5);
    EXPECT_EQ(0.5, item->VstOfflineTask()->Progress());

    // From here on `tasks` and `item` point to freed objects; just `copy`, which belongs to
    // `dest`, may still be used.
    source.reset(); // frees its collection; the shared record stays
    EXPECT_EQ("bounce", copy->VstOfflineTask()->ProcessName());
}

} // namespace
