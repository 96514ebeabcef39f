// The host component, its slot collection and the process-wide values.
#include "Files.h"
#include "SLV_VSTHost.h"
#include "Settings.h"

// Keeps the block size, sample rate, tempo, VST version and can-do bits in process-wide atomics,
// so the host component's getters and setters act on values that all hosts in the process share. A
// host itself owns its collection of plug-in slots and a list of time-information objects, of
// which FVstTimeInfo points to the current one. A new block size is passed on to the loaded
// plug-ins, and a new tempo to the current time information.
std::atomic<int32_t> GProcessBlockSize{2048};
std::atomic<float> GProcessSampleRate{44100.0f};
std::atomic<float> GProcessTempo{120.0f};
std::atomic<int32_t> GProcessVstVersion{2300};
std::atomic<uint32_t> GProcessHostCanDos{0};

const char* const kHostCanDoTexts[18] = {
    "sendVstEvents",
    "sendVstMidiEvent",
    "sendVstTimeInfo",
    "receiveVstEvents",
    "receiveVstMidiEvent",
    "receiveVstTimeInfo",
    "reportConnectionChanges",
    "acceptIOChanges",
    "sizeWindow",
    "asyncProcessing",
    "offline",
    "supplyIdle",
    "supportShell",
    "openFileSelector",
    "closeFileSelector",
    "editFile",
    "shellCategory",
    "startStopProcess",
};

// ---------------------------------------------------------------------------

TVstPlugIns::TVstPlugIns(TCustomVstHost* host)
    : TOwnedCollection(host, [](TCollection* c) -> TCollectionItem* { return new TVstPlugIn(c); }), FHost(host)
{}

TCustomVstPlugIn* TVstPlugIns::Items(int index) const
{
    // The unchecked cast holds because the factory given to the collection's constructor makes
    // TVstPlugIn items.
    return static_cast<TCustomVstPlugIn*>(TCollection::Items(index));
}

// ---------------------------------------------------------------------------

TCustomVstHost::TCustomVstHost(TComponent* owner) : TComponent(owner)
{
    // Creating a further host puts these shared values back to their defaults for existing hosts
    // too; tempo and VST version keep what was last set.
    GProcessSampleRate.store(44100.0f, std::memory_order_relaxed);
    GProcessBlockSize.store(2048, std::memory_order_relaxed);
    FLanguage = kVstLangEnglish;
    GProcessHostCanDos.store(kDefaultHostCanDos.Bits(), std::memory_order_relaxed);
    FCheckStringLengths = false;
    std::optional<std::string> machineDir = MachineDefaultPlugInDir();
    FPlugInDir = machineDir ? *machineDir : ExtractFileDir(ExeName());
    try {
        FVstPlugIns = std::make_unique<TVstPlugIns>(this);
        auto timeInfo = std::make_unique<TVstTimeInformation>();
        timeInfo->OnChanged = [](TPersistent*) {};
        // The list owns the object and FVstTimeInfo only borrows it, so the address is taken
        // before the move empties the pointer.
        FVstTimeInfo = timeInfo.get();
        FTimeInfos.push_back(std::move(timeInfo));
    } catch (...) {
        if (OnCreate)
            OnCreate(this);
        throw;
    }
    if (OnCreate)
        OnCreate(this);
}

TCustomVstHost::~TCustomVstHost()
{
    // A destructor cannot pass an exception on; a failing handler or
    // wrapper does not stop the rest of the teardown.
    try {
        if (OnDestroy)
            OnDestroy(this);
    } catch (...) {
    }
    // The loop ends because a deleted slot takes itself out of the collection; index 0 is then the
    // next one.
    while (FVstPlugIns && FVstPlugIns->Count() > 0)
        delete FVstPlugIns->Items(0);
    // The slots go first, so the time information still exists while the wrappers are destroyed.
    FVstPlugIns.reset();
    FVstTimeInfo = nullptr;
    FTimeInfos.clear();
}

TCustomVstPlugIn* TCustomVstHost::VstPlugIn(int index) const
{
    VL_ASSERT(FVstPlugIns != nullptr, "SLV_VSTHost");
    return FVstPlugIns->Items(index);
}

void TCustomVstHost::AssignTo(TPersistent* dest)
{
    auto* d = dynamic_cast<TCustomVstHost*>(dest);
    if (!d) {
        TComponent::AssignTo(dest);
        return;
    }
    d->FManageIdleAutomaticly = FManageIdleAutomaticly;
    d->FCheckStringLengths = FCheckStringLengths;
    d->FLatencyInput = FLatencyInput;
    d->FLanguage = FLanguage;
    d->FNumAutomatableParameters = FNumAutomatableParameters;
    d->OnCreate = OnCreate;
    d->OnDestroy = OnDestroy;
    d->FLatencyOutput = FLatencyOutput;
    d->FParameterQuantization = FParameterQuantization;
    d->FPlugInDir = FPlugInDir;
    d->FProductString = FProductString;
    d->FVendorString = FVendorString;
    d->FVendorVersion = FVendorVersion;
    // Copies the contents, not the pointer: each host's list owns its own objects.
    if (d->FVstTimeInfo && FVstTimeInfo)
        d->FVstTimeInfo->Assign(FVstTimeInfo);
    d->SetVstPlugIns(FVstPlugIns.get());
}

void TCustomVstHost::SetVstPlugIns(TVstPlugIns* plugIns)
{
    VL_ASSERT(FVstPlugIns != nullptr, "SLV_VSTHost");
    // Reached with the same collection when a host is assigned to itself.
    if (plugIns == FVstPlugIns.get())
        return;
    FVstPlugIns->Assign(plugIns);
}

void TCustomVstHost::SetVstTimeInfo(std::unique_ptr<TCustomVstTimeInformation> timeInfo)
{
    // Replaced objects stay in the list until the host is destroyed, so older pointers to them
    // remain valid. Null leaves no current object, which SetTempo and AssignTo check for.
    FVstTimeInfo = timeInfo.get();
    if (timeInfo)
        FTimeInfos.push_back(std::move(timeInfo));
}

int32_t TCustomVstHost::BlockSize() const
{
    // Relaxed order is enough, as the number stands alone and announces no other data.
    return GProcessBlockSize.load(std::memory_order_relaxed);
}

void TCustomVstHost::SetBlockSize(int32_t size)
{
    // Stored before the loop, so a plug-in that asks for the block size while being told already
    // gets the new one.
    GProcessBlockSize.store(size, std::memory_order_relaxed);
    VL_ASSERT(FVstPlugIns != nullptr, "SLV_VSTHost");
    for (int i = 0; i < FVstPlugIns->Count(); ++i) {
        TCustomVstPlugIn* plugIn = FVstPlugIns->Items(i);
        if (plugIn->Effect())
            plugIn->SetBlockSize(size);
    }
}

float TCustomVstHost::Tempo() const
{
    return GProcessTempo.load(std::memory_order_relaxed);
}

void TCustomVstHost::SetTempo(float tempo)
{
    GProcessTempo.store(tempo, std::memory_order_relaxed);
    // Time information installed later keeps its own tempo until the next call.
    if (FVstTimeInfo)
        FVstTimeInfo->SetTempo(static_cast<double>(tempo));
}

THostCanDos TCustomVstHost::CanDos() const
{
    return THostCanDos(GProcessHostCanDos.load(std::memory_order_relaxed));
}

void TCustomVstHost::SetCanDos(THostCanDos canDos)
{
    GProcessHostCanDos.store(canDos.Bits(), std::memory_order_relaxed);
}

int32_t TCustomVstHost::VstVersion() const
{
    return GProcessVstVersion.load(std::memory_order_relaxed);
}

void TCustomVstHost::SetVstVersion(int32_t version)
{
    // Only stores the number; loaded plug-ins are not told.
    GProcessVstVersion.store(version, std::memory_order_relaxed);
}
