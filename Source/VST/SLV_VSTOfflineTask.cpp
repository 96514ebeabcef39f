/*
 * Reads and writes the fields of an offline-task record through a raw pointer, while a separate
 * shared pointer keeps the record alive if it was allocated here. Two macros generate nearly all
 * the accessors: numbers pass through a clamp on writing, texts through a pair of helpers that
 * work on fixed-size arrays. Assigning one task to another shares the record instead of copying
 * its fields, so a later write through either shows in both. Collection items hold one task each
 * and pass assignment on to it.
 */
#include "SLV_VSTOfflineTask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Exceptions.h"

namespace {

constexpr const char* kUnit = "SLV_VSTOfflineTask";

int32_t AtLeastMinusOne(int32_t value)
{
    // For example, -5 becomes -1, while -1, 0 and 48 pass unchanged.
    return value < -1 ? -1 : value;
}

double AtLeastMinusOne(double value)
{
    // NaN compares false with everything, so the range test alone would let it through; the isnan
    // check turns it into -1. Negative infinity also becomes -1, but positive infinity is stored
    // as it is.
    return (std::isnan(value) || value < -1.0) ? -1.0 : value;
}

double NotNegative(double value)
{
    return (std::isnan(value) || value < 0.0) ? 0.0 : value;
}

template <size_t N>
std::string ReadText(const char (&field)[N])
{
    // The search is limited to N bytes because a full field has no terminating zero; a plain
    // C-string read would then run on into the next field of the record.
    const void* zero = std::memchr(field, 0, N);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : N;
    return std::string(field, length);
}

template <size_t N>
void WriteText(char (&field)[N], const std::string& value)
{
    // Text longer than the field is cut by bytes. A 120-byte string for a 100-byte field copies
    // 100 and leaves nothing to zero; a 30-byte one copies 30, and the memset below clears the
    // other 70, so no remains of an earlier, longer text stay behind.
    const size_t length = std::min(value.size(), N);
    std::memcpy(field, value.data(), length);
    std::memset(field + length, 0, N - length);
}

} // namespace

TCustomVstOfflineTask::TCustomVstOfflineTask() : FOwnedRecord(std::make_shared<::VstOfflineTask>())
{
    // make_shared value-initialises the record: it starts all zero.
    FVstOfflineTask = FOwnedRecord.get();
    // The member's default is true, so the allocating constructor has to clear it.
    FIsBorrowed = false;
}

TCustomVstOfflineTask::TCustomVstOfflineTask(PVstOfflineTaskRecord record) : FVstOfflineTask(record), FIsBorrowed(true)
{}

// An owned record goes with the last task that shares it (FOwnedRecord);
// a borrowed one is never freed here.
TCustomVstOfflineTask::~TCustomVstOfflineTask() = default;

void TCustomVstOfflineTask::AssignTo(TPersistent* dest)
{
    auto* task = dynamic_cast<TCustomVstOfflineTask*>(dest);
    if (!task) {
        TPersistent::AssignTo(dest);
        return;
    }
    // Copy the holder first: on self-assignment it is the same object.
    task->FOwnedRecord = FOwnedRecord;
    // The raw pointer is copied separately because a borrowed record has an empty holder. In that
    // case the line above has already dropped the destination's share in its former record, and
    // this one replaces the pointer to it.
    task->FVstOfflineTask = FVstOfflineTask;
}

// Each accessor checks for a record on its own line, so the assertion's line
// names the property that was reached without one.
#define VL_TASK_VALUE(Type, Name, field, clamp)                                                                        \
    Type TCustomVstOfflineTask::Name() const                                                                           \
    {                                                                                                                  \
        VL_ASSERT(FVstOfflineTask != nullptr, kUnit);                                                                  \
        return FVstOfflineTask->field;                                                                                 \
    }                                                                                                                  \
    void TCustomVstOfflineTask::Set##Name(Type value)                                                                  \
    {                                                                                                                  \
        VL_ASSERT(FVstOfflineTask != nullptr, kUnit);                                                                  \
        FVstOfflineTask->field = clamp(value);                                                                         \
    }

// The field is passed on as an array, not as a pointer, so the helpers deduce N from the record's
// own declaration and no length has to be repeated here.
#define VL_TASK_TEXT(Name, field)                                                                                      \
    std::string TCustomVstOfflineTask::Name() const                                                                    \
    {                                                                                                                  \
        VL_ASSERT(FVstOfflineTask != nullptr, kUnit);                                                                  \
        return ReadText(FVstOfflineTask->field);                                                                       \
    }                                                                                                                  \
    void TCustomVstOfflineTask::Set##Name(const std::string& value)                                                    \
    {                                                                                                                  \
        VL_ASSERT(FVstOfflineTask != nullptr, kUnit);                                                                  \
        WriteText(FVstOfflineTask->field, value);                                                                      \
    }

// Stands in the clamp position for fields stored unchanged, so that negative values and NaN go
// into the record as given.
#define VL_STORE(value) (value)

// Each line defines one reader and one writer. Where AtLeastMinusOne is named, the value type
// picks the int32_t or the double overload, and only the double one has to deal with NaN.
VL_TASK_TEXT(ProcessName, processName)
VL_TASK_VALUE(double, ReadPosition, readPosition, VL_STORE)
VL_TASK_VALUE(double, WritePosition, writePosition, VL_STORE)
VL_TASK_VALUE(int32_t, ReadCount, readCount, VL_STORE)
VL_TASK_VALUE(int32_t, WriteCount, writeCount, VL_STORE)
VL_TASK_VALUE(int32_t, SizeInputBuffer, sizeInputBuffer, AtLeastMinusOne)
VL_TASK_VALUE(int32_t, SizeOutputBuffer, sizeOutputBuffer, AtLeastMinusOne)
VL_TASK_VALUE(double, PositionToProcessFrom, positionToProcessFrom, VL_STORE)
VL_TASK_VALUE(double, NumFramesToProcess, numFramesToProcess, AtLeastMinusOne)
VL_TASK_VALUE(double, MaxFramesToWrite, maxFramesToWrite, AtLeastMinusOne)
VL_TASK_VALUE(int32_t, Value, value, VL_STORE)
VL_TASK_VALUE(int32_t, DataIndex, index, VL_STORE)
VL_TASK_VALUE(double, NumFramesInSourceFile, numFramesInSourceFile, AtLeastMinusOne)
VL_TASK_VALUE(double, SourceSampleRate, sourceSampleRate, NotNegative)
VL_TASK_VALUE(double, DestinationSampleRate, destinationSampleRate, NotNegative)
VL_TASK_VALUE(int32_t, NumSourceChannels, numSourceChannels, AtLeastMinusOne)
VL_TASK_VALUE(int32_t, NumDestinationChannels, numDestinationChannels, AtLeastMinusOne)
VL_TASK_VALUE(int32_t, SourceFormat, sourceFormat, VL_STORE)
VL_TASK_VALUE(int32_t, DestinationFormat, destinationFormat, VL_STORE)
VL_TASK_TEXT(OutputText, outputText)
VL_TASK_VALUE(double, Progress, progress, VL_STORE)
VL_TASK_VALUE(int32_t, ProgressMode, progressMode, VL_STORE)
VL_TASK_TEXT(ProgressText, progressText)

#undef VL_STORE
#undef VL_TASK_TEXT
#undef VL_TASK_VALUE

TVstOfflineTaskFlags TCustomVstOfflineTask::Flags() const
{
    VL_ASSERT(FVstOfflineTask != nullptr, kUnit);
    // The record keeps the flags as a signed integer, while the set type works on unsigned bits.
    // The cast keeps the bit pattern, including bit 31, and SetFlags converts it back.
    return TVstOfflineTaskFlags(static_cast<uint32_t>(FVstOfflineTask->flags));
}

void TCustomVstOfflineTask::SetFlags(TVstOfflineTaskFlags value)
{
    VL_ASSERT(FVstOfflineTask != nullptr, kUnit);
    FVstOfflineTask->flags = static_cast<int32_t>(value.Bits());
}

TVstOfflineTaskCollectionItem::TVstOfflineTaskCollectionItem(TCollection* collection)
    : TCollectionItem(collection), FVstOfflineTask(std::make_unique<TVstOfflineTask>())
{}

TVstOfflineTaskCollectionItem::~TVstOfflineTaskCollectionItem() = default;

void TVstOfflineTaskCollectionItem::SetDisplayName(const std::string&)
{
    // Stores nothing: the name stays the class name.
}

std::unique_ptr<TVstOfflineTask> TVstOfflineTaskCollectionItem::SetVstOfflineTask(std::unique_ptr<TVstOfflineTask> task)
{
    // After the swap the parameter holds the former task, which is returned to the caller. Passing
    // null is allowed and leaves the item empty, a state that AssignTo checks for on both sides.
    std::swap(FVstOfflineTask, task);
    return task;
}

TCollectionItem* TVstOfflineTaskCollectionItem::Create(TCollection* collection)
{
    return new TVstOfflineTaskCollectionItem(collection);
}

void TVstOfflineTaskCollectionItem::AssignTo(TPersistent* dest)
{
    auto* item = dynamic_cast<TVstOfflineTaskCollectionItem*>(dest);
    if (!item) {
        TCollectionItem::AssignTo(dest);
        return;
    }
    // An empty source item changes nothing: the destination keeps the task and record it has.
    if (!FVstOfflineTask)
        return;
    if (!item->FVstOfflineTask)
        item->FVstOfflineTask = std::make_unique<TVstOfflineTask>();
    // Shares the record between the two tasks but keeps two separate task objects, so each item
    // still owns its own. A task newly made just above gives up its zeroed record here in favour
    // of the shared one.
    item->FVstOfflineTask->Assign(FVstOfflineTask.get());
}
