// Offline-task wrappers: typed access to the fields of a VstOfflineTask
// record (the 1876-byte description of a VST 2.x file-processing job), and
// the collection item that the plug-in wrapper's `VstOfflineTasks` holds.
//
// Ownership of the record:
// - A task made without a record allocates a zeroed one and owns it.
// - A task made from a record address borrows that record: it never frees it,
//   and the record must outlive every task that wraps it.
// - Assign/AssignTo between tasks makes the destination wrap the source's
//   record (both then read and write the same bytes). An allocated record is
//   held by shared ownership, so it lives as long as any task still wraps it
//   and is freed exactly once, by whichever of them lets go last. A record the
//   destination had allocated before is released then (freed if no other
//   task shares it). A borrowed record stays borrowed in every task.
//
// Every property reader and writer first requires a record; without one it
// raises EAssertionFailed ("Assertion fehlges (SLV_VSTOfflineTask, Zeile N)")
// and reads or stores nothing. Readers return the stored field; writers
// clamp only where the property says so. The record fields that no property
// covers (buffers, return value, host/plug-in owned pointers, reserved bytes)
// are never touched.
//
// Threads: no lock is taken. A record may be shared with a plug-in that
// reads or writes it on another thread; keeping the two apart is the
// caller's matter. Construction, assignment and destruction belong to the
// thread that owns the tasks (the user-interface thread for the wrapper's
// collection).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Components.h"
#include "SLV_VSTEffect.h"

class TCustomVstOfflineTask : public TPersistent {
public:
    // Allocates a zeroed record and owns it.
    TCustomVstOfflineTask();
    // Wraps `record` without owning it. A null record is accepted; every
    // property access of such a task then fails.
    explicit TCustomVstOfflineTask(PVstOfflineTaskRecord record);
    ~TCustomVstOfflineTask() override;
    TCustomVstOfflineTask(const TCustomVstOfflineTask&) = delete;
    TCustomVstOfflineTask& operator=(const TCustomVstOfflineTask&) = delete;

    std::string ClassName() const override { return "TCustomVstOfflineTask"; }

    // The wrapped record (null when none) and whether it was handed in from
    // outside at construction (true) or allocated here (false). Assignment
    // changes the record but never this flag.
    PVstOfflineTaskRecord VstOfflineTaskRecord() const noexcept { return FVstOfflineTask; }
    bool IsBorrowed() const noexcept { return FIsBorrowed; }

    // Texts: the writer copies the first min(length, N) bytes and zeroes the
    // rest of the N-byte field, so N or more bytes leave no terminating zero;
    // the reader returns the bytes up to the first zero, or all N.
    std::string ProcessName() const; // N = 96
    void SetProcessName(const std::string& value);
    double ReadPosition() const;
    void SetReadPosition(double value);
    double WritePosition() const;
    void SetWritePosition(double value);
    int32_t ReadCount() const;
    void SetReadCount(int32_t value);
    int32_t WriteCount() const;
    void SetWriteCount(int32_t value);
    int32_t SizeInputBuffer() const;
    void SetSizeInputBuffer(int32_t value); // below -1 -> -1
    int32_t SizeOutputBuffer() const;
    void SetSizeOutputBuffer(int32_t value); // below -1 -> -1
    double PositionToProcessFrom() const;
    void SetPositionToProcessFrom(double value);
    double NumFramesToProcess() const;
    void SetNumFramesToProcess(double value); // below -1 or NaN -> -1
    double MaxFramesToWrite() const;
    void SetMaxFramesToWrite(double value); // below -1 or NaN -> -1
    int32_t Value() const;
    void SetValue(int32_t value);
    int32_t DataIndex() const;
    void SetDataIndex(int32_t value);
    double NumFramesInSourceFile() const;
    void SetNumFramesInSourceFile(double value); // below -1 or NaN -> -1
    double SourceSampleRate() const;
    void SetSourceSampleRate(double value); // below 0 or NaN -> 0
    double DestinationSampleRate() const;
    void SetDestinationSampleRate(double value); // below 0 or NaN -> 0
    int32_t NumSourceChannels() const;
    void SetNumSourceChannels(int32_t value); // below -1 -> -1
    int32_t NumDestinationChannels() const;
    void SetNumDestinationChannels(int32_t value); // below -1 -> -1
    int32_t SourceFormat() const;
    void SetSourceFormat(int32_t value);
    int32_t DestinationFormat() const;
    void SetDestinationFormat(int32_t value);
    std::string OutputText() const; // N = 512
    void SetOutputText(const std::string& value);
    double Progress() const;
    void SetProgress(double value);
    int32_t ProgressMode() const;
    void SetProgressMode(int32_t value);
    std::string ProgressText() const; // N = 100
    void SetProgressText(const std::string& value);
    TVstOfflineTaskFlags Flags() const;
    void SetFlags(TVstOfflineTaskFlags value);

protected:
    // Onto another offline task: the destination wraps this task's record
    // (see the ownership rules above). Anything else: TPersistent's
    // assignment error.
    void AssignTo(TPersistent* dest) override;

private:
    PVstOfflineTaskRecord FVstOfflineTask = nullptr;
    bool FIsBorrowed = true;
    // Keeps an allocated record alive while any task wraps it; empty for a
    // borrowed record.
    std::shared_ptr<::VstOfflineTask> FOwnedRecord;
};

// Publishes every property of the base; adds no behaviour.
class TVstOfflineTask : public TCustomVstOfflineTask {
public:
    using TCustomVstOfflineTask::TCustomVstOfflineTask;
    std::string ClassName() const override { return "TVstOfflineTask"; }
};

// An item of the wrapper's `VstOfflineTasks` collection. It owns the task it
// holds and frees it with itself.
class TVstOfflineTaskCollectionItem : public TCollectionItem {
public:
    // Joins `collection` (may be null) and creates its own task.
    explicit TVstOfflineTaskCollectionItem(TCollection* collection);
    ~TVstOfflineTaskCollectionItem() override;

    std::string ClassName() const override { return "TVstOfflineTaskCollectionItem"; }
    // The display name is always the class name: writing it stores nothing.
    void SetDisplayName(const std::string& name) override;

    // The held task (null after a null was written); the item keeps owning it.
    TVstOfflineTask* VstOfflineTask() const noexcept { return FVstOfflineTask.get(); }
    // Makes the item hold and own `task` and hands the task held before back
    // to the caller instead of freeing it.
    std::unique_ptr<TVstOfflineTask> SetVstOfflineTask(std::unique_ptr<TVstOfflineTask> task);

    // Item factory for a collection of these items.
    static TCollectionItem* Create(TCollection* collection);

protected:
    // Onto another offline-task item: that item's task shares this item's
    // record (it gets a task first if it holds none). Anything else:
    // TPersistent's assignment error.
    void AssignTo(TPersistent* dest) override;

private:
    std::unique_ptr<TVstOfflineTask> FVstOfflineTask;
};
