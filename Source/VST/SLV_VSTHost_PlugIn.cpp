// The plug-in wrapper: construction, loading, the open sequence, closing,
// unloading, assignment and the dispatcher gate.
#include <bit>
#include <mutex>
#include <unordered_set>

#include "Capture.h"
#include "FaultGuard.h"
#include "Files.h"
#include "SLV_VSTHost.h"
#include "SLV_VSTOfflineTask.h"

namespace {
// The wrappers alive in this process. The host callback serves a caller as
// a known wrapper only when its effect pointer is one of theirs and resvd1
// names that wrapper: a plug-in may overwrite resvd1 or call with a stale
// or foreign pointer.
// The callback may run on an audio thread, hence the lock.
std::mutex& RegistryLock()
{
    // A function-local static is built at first use, so a wrapper constructed during static
    // initialisation of another unit still finds a working lock.
    static std::mutex lock;
    return lock;
}
std::unordered_set<const TCustomVstPlugIn*>& LiveWrappers()
{
    // Touch this set only while holding RegistryLock. The same lock covers writes to a wrapper's
    // FEffect, because LiveWrapperOfEffect reads that field while walking the set.
    static std::unordered_set<const TCustomVstPlugIn*> wrappers;
    return wrappers;
}

// The pan-law gain of the open sequence: the Single sqrt(2), bits 0x3FB504F3.
const float kSqrt2Gain = std::bit_cast<float>(0x3FB504F3u);

// A plug-in whose shell enumeration never ends must not hang the host.
constexpr int kMaxShellPlugIns = 65536;

// The arguments of one dispatcher call and the place for its result, packed together because
// RunFaultGuarded passes only one pointer to the function it runs.
struct TDispatch {
    AEffect* effect;
    int32_t opcode;
    int32_t index;
    VstIntPtr value;
    void* ptr;
    float opt;
    VstIntPtr result;
};

void RunDispatch(void* context)
{
    auto* d = static_cast<TDispatch*>(context);
    d->result = d->effect->dispatcher(d->effect, d->opcode, d->index, d->value, d->ptr, d->opt);
}

struct TEntry {
    TMainProc main;
    AEffect* effect;
};

void RunEntry(void* context)
{
    auto* e = static_cast<TEntry*>(context);
    // The effect field stays null if the entry point faults before it returns.
    e->effect = e->main(GHostCallbackAddress);
}

// Gives readable names for fault messages. An opcode not listed yields null, and CallDispatcher
// then reports it by number.
const char* OpcodeName(int32_t opcode)
{
    switch (opcode) {
    case effOpen: return "effOpen";
    case effClose: return "effClose";
    case effGetParamLabel: return "effGetParamLabel";
    case effGetParamDisplay: return "effGetParamDisplay";
    case effGetParamName: return "effGetParamName";
    case effMainsChanged: return "effMainsChanged";
    case effEditGetRect: return "effEditGetRect";
    case effEditOpen: return "effEditOpen";
    case effEditClose: return "effEditClose";
    case effEditIdle: return "effEditIdle";
    case effIdle: return "effIdle";
    default: return nullptr;
    }
}
} // namespace

TCustomVstPlugIn* TCustomVstPlugIn::LiveWrapperOfEffect(const AEffect* effect) noexcept
{
    // An unloaded wrapper has a null FEffect, so without this test a null argument would match the
    // first such wrapper.
    if (effect == nullptr)
        return nullptr;
    try {
        std::lock_guard<std::mutex> guard(RegistryLock());
        for (const TCustomVstPlugIn* wrapper : LiveWrappers())
            if (wrapper->FEffect == effect)
                return const_cast<TCustomVstPlugIn*>(wrapper);
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

TCustomVstPlugIn::TCustomVstPlugIn(TCollection* collection) : TCollectionItem(collection)
{
    FDisplayName = "TCustomVstPlugIn";
    FVstOfflineTasks = std::make_unique<TOwnedCollection>(this, &TVstOfflineTaskCollectionItem::Create);
    // Registration comes last: if an earlier step throws, the destructor does not run, and an
    // entry made before it would stay behind as a dangling pointer.
    std::lock_guard<std::mutex> guard(RegistryLock());
    LiveWrappers().insert(this);
}

TVstPlugIn::TVstPlugIn(TCollection* collection) : TCustomVstPlugIn(collection)
{
    SetDisplayName("TVstPlugIn");
}

TCustomVstPlugIn::~TCustomVstPlugIn()
{
    // Nothing may leave a destructor; each step runs even when the one
    // before it failed.
    try {
        if (FActive)
            CloseEffect();
    } catch (...) {
    }
    FVstOfflineTasks.reset();
    // Only a wrapper with a file name goes through Unload here. One filled by LoadFromEffect alone
    // holds no library and merely drops its pointer below.
    if (!FDLLFileName.empty()) {
        try {
            if (FEditVisible)
                DismissEditor();
        } catch (...) {
        }
        try {
            Unload();
        } catch (...) {
        }
    }
    // Removal and the reset of FEffect happen under one lock, so a callback on another thread sees
    // the wrapper either registered with its effect or not at all.
    std::lock_guard<std::mutex> guard(RegistryLock());
    LiveWrappers().erase(this);
    FEffect = nullptr;
}

TCustomVstHost* TCustomVstPlugIn::Host() const
{
    // Null when the wrapper sits in no collection or in one of another type; callers must expect
    // that.
    auto* plugIns = dynamic_cast<TVstPlugIns*>(Collection());
    return plugIns ? plugIns->Host() : nullptr;
}

// The gate for all opcodes. It never throws: a missing effect, a missing dispatcher, a fault and
// an exception all come back as 0, so 0 alone does not prove that the plug-in answered. Only a
// fault leaves a text for TakeFault.
VstIntPtr TCustomVstPlugIn::CallDispatcher(int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                           float opt) noexcept
{
    try {
        ResetFPU();
        // A local copy makes the null test and the call use the same pointer, even if FEffect
        // changes in between.
        AEffect* effect = FEffect;
        if (!effect || !effect->dispatcher)
            return 0;
        TDispatch call{effect, opcode, index, value, ptr, opt, 0};
        const bool ran = RunFaultGuarded(&RunDispatch, &call);
        // Editor calls (user-interface thread only) may have replaced the
        // process-wide X error handler: put the non-fatal guard back.
        if (opcode == effOpen || (opcode >= effEditGetRect && opcode <= effEditIdle))
            GuardWindowSystemErrors();
        if (!ran) {
            const char* name = OpcodeName(opcode);
            const std::string where = name ? std::string(name) : "dispatcher opcode " + std::to_string(opcode);
            NoteFault(where.c_str());
            return 0;
        }
        return call.result;
    } catch (...) {
        return 0;
    }
}

void TCustomVstPlugIn::NoteFault(const char* where) noexcept
{
    try {
        std::lock_guard<std::mutex> guard(FFaultLock);
        // The first fault is kept until TakeFault collects it; later ones, often consequences of
        // the first, do not overwrite it.
        if (FFault.empty())
            FFault = "The plug-in crashed (" + LastFaultText() + ") in " + where;
    } catch (...) {
    }
}

std::string TCustomVstPlugIn::TakeFault()
{
    std::lock_guard<std::mutex> guard(FFaultLock);
    std::string fault;
    // Reading and clearing happen in one locked step, so each noted fault is handed out once.
    fault.swap(FFault);
    return fault;
}

void TCustomVstPlugIn::SetActive(bool value)
{
    // Setting the current state again sends nothing to the plug-in. Activating an unloaded wrapper
    // also has no effect, because OpenEffect returns early and FActive stays false.
    if (value == FActive)
        return;
    if (value)
        OpenEffect();
    else
        CloseEffect();
}

void TCustomVstPlugIn::OpenEffect()
{
    if (!FLoaded)
        return;
    if (FActive)
        CloseEffect();
    // Set before the first opcode, since ShellGetNextPlugin, SetPanLaw, GetVstVersion and
    // GetPlugCategory do nothing while FActive is false. Both catch blocks below take it back.
    FActive = true;
    FEditVisible = false;
    FNeedIdle = false;
    if (FEffect->uniqueID == 0) {
        // A shell: enumerate its sub-plug-ins first (names are not kept).
        // A failure here (an over-long name with length checks on) must not
        // leave the wrapper claiming an open effect.
        try {
            std::string name;
            // The condition does all the work: each pass asks for the next sub-plug-in until the
            // result is 0. A faulting call also returns 0 and so ends the loop.
            for (int i = 0; i < kMaxShellPlugIns && ShellGetNextPlugin(name) != 0; ++i) {
            }
        } catch (...) {
            FActive = false;
            throw;
        }
    }
    try {
        // effOpen goes first and MainsChanged(true) last, so the plug-in knows block size and
        // sample rate before it is switched on. A fault in these calls does not reach the catch
        // below: CallDispatcher turns it into 0 and a noted text.
        CallDispatcher(effOpen, 0, 0, nullptr, 0.0f);
        FPlugCanDos = CanDo("bypass") != 0 ? (1u << kPlugCanDoBypassBit) : 0u;
        SetPanLaw(0, kSqrt2Gain);
        SetBlockSize(GProcessBlockSize.load(std::memory_order_relaxed));
        SetSampleRate(GProcessSampleRate.load(std::memory_order_relaxed));
        if (FPlugCanDos & (1u << kPlugCanDoBypassBit))
            SetBypass(false);
        FPluginVstVersion = static_cast<int32_t>(GetVstVersion());
        FPlugCategory = static_cast<TVstPluginCategory>(static_cast<int32_t>(GetPlugCategory()));
        MainsChanged(true);
    } catch (...) {
        FActive = false;
    }
}

void TCustomVstPlugIn::CloseEffect()
{
    // The editor goes before effClose, because it belongs to the effect being closed. The flag is
    // then forced to false, so the wrapper counts the editor as gone even if DismissEditor left it
    // set.
    if (FEditVisible) {
        DismissEditor();
        if (FEditVisible)
            FEditVisible = false;
    }
    if (FActive)
        CallDispatcher(effClose, 0, 0, nullptr, 0.0f);
    FActive = false;
    FPlugCategory = vpcUnknown;
}

void TCustomVstPlugIn::SetDLLFileName(const std::string& value)
{
    if (value == FDLLFileName)
        return;
    // A name without an existing file unloads the current plug-in and raises no error; call
    // LoadFromFile directly to get an exception.
    if (FileExists(value))
        LoadFromFile(value);
    else
        Unload();
}

void TCustomVstPlugIn::LoadFromFile(const std::string& fileName)
{
    // Only a regular file is opened: opening a named pipe or a device
    // could block or read forever.
    const std::string problem = PlugInPathProblem(fileName);
    if (!problem.empty())
        throw Exception(problem);
    if (!FileExists(fileName))
        throw Exception("File " + fileName + " does not exists");
    // The path checks come before this, so a bad path throws and leaves the plug-in already loaded
    // untouched.
    if (FLoaded)
        Unload();
    // A fault while the old plug-in went was that plug-in's.
    TakeFault();
    FDLLFileName = fileName;
    try {
        ResetFPU();
        std::string error;
        if (!FLibrary.Load(FDLLFileName, error))
            throw Exception(error);
        const bool vst3 = LowerCase(ExtractFileExt(FDLLFileName)) == ".vst3";
        FMainFunction = reinterpret_cast<TMainProc>(FLibrary.Symbol(vst3 ? "GetPluginFactory" : "main"));
        // The second name is tried only when the library does not export the first.
        if (!FMainFunction)
            FMainFunction = reinterpret_cast<TMainProc>(FLibrary.Symbol("VSTPluginMain"));
        if (!FMainFunction)
            throw Exception("DLL entry point could not be detected");
        CallEntryPoint();
    } catch (...) {
        // Whatever step failed, the library is released and FEffect reset before the original
        // exception goes on. FLoaded becomes true only after every step has succeeded.
        Unload();
        throw;
    }
    FLoaded = true;
}

void TCustomVstPlugIn::CallEntryPoint()
{
    if (!FMainFunction)
        throw Exception("DLL entry point could not be detected");
    TEntry entry{FMainFunction, nullptr};
    // While the entry point runs, FEffect does not yet hold the new effect, so LiveWrapperOfEffect
    // cannot find this wrapper for callbacks made from inside it.
    if (!RunFaultGuarded(&RunEntry, &entry)) {
        NoteFault("its entry point");
        // TakeFault moves the text into the exception, so the same crash is not reported a second
        // time later.
        throw Exception(TakeFault());
    }
    AEffect* effect = entry.effect;
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        FEffect = effect;
    }
    if (!effect)
        throw Exception("Loading failed!");
    // Checked before the two writes below, so that nothing is written into a structure that does
    // not identify itself as an effect.
    if (effect->magic != kEffectMagic)
        throw Exception("This is not a valid Vst Plugin!");
    effect->resvd1 = reinterpret_cast<VstIntPtr>(this);
    effect->resvd2 = reinterpret_cast<VstIntPtr>(Host());
    ResetFPU();
    // The handler runs before FLoaded is set, so activating the plug-in from inside it does
    // nothing. An exception from it makes LoadFromFile unload again.
    if (OnAfterLoad)
        OnAfterLoad(this);
}

void TCustomVstPlugIn::LoadFromEffect(AEffect* effect)
{
    // Takes over an effect created elsewhere. No library is attached to the wrapper, so a later
    // Unload closes the effect if it is active and forgets the pointer, but releases no code.
    if (FLoaded)
        Unload();
    try {
        if (!effect || effect->magic != kEffectMagic)
            throw Exception("This is not a valid Vst Plugin!");
        {
            std::lock_guard<std::mutex> guard(RegistryLock());
            FEffect = effect;
        }
        ResetFPU();
    } catch (...) {
        Unload();
        throw;
    }
    FLoaded = true;
}

void TCustomVstPlugIn::Unload()
{
    // Closing must come first: effClose runs code inside the library that is released next.
    SetActive(false);
    if (FLibrary.Loaded()) {
        FLibrary.Release();
        FDLLFileName.clear();
    }
    FMainFunction = nullptr;
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        FEffect = nullptr;
    }
    FLoaded = false;
}

TEffFlags TCustomVstPlugIn::EffectOptions() const
{
    if (!FEffect)
        return TEffFlags();
    // Keeps the low 16 bits of the flags: 0x00010011 becomes 0x0011.
    return TEffFlags(static_cast<uint16_t>(static_cast<uint32_t>(FEffect->flags) & 0xFFFFu));
}

void TCustomVstPlugIn::HandleNeedIdle()
{
    // Set before the handler runs, so the handler already finds the request recorded. OpenEffect
    // clears it.
    FNeedIdle = true;
    if (OnAudioMasterNeedIdle)
        OnAudioMasterNeedIdle(this);
}

void TCustomVstPlugIn::HandleIOChanged()
{
    if (OnAudioMasterIOChanged)
        OnAudioMasterIOChanged(this);
}

void TCustomVstPlugIn::SetVstOfflineTasks(TOwnedCollection* tasks)
{
    // The wrapper keeps its own collection object and never stores the pointer passed in. Passing
    // its own collection does nothing.
    if (FVstOfflineTasks && tasks != FVstOfflineTasks.get())
        FVstOfflineTasks->Assign(tasks);
}

void TCustomVstPlugIn::AssignTo(TPersistent* dest)
{
    auto* d = dynamic_cast<TCustomVstPlugIn*>(dest);
    if (!d) {
        TCollectionItem::AssignTo(dest);
        return;
    }
    // Without this test, assigning a loaded wrapper to itself would unload the very plug-in it is
    // copying from.
    if (d == this)
        return;
    d->OnAfterLoad = OnAfterLoad;
    d->OnAudioMasterAutomate = OnAudioMasterAutomate;
    d->OnAudioMasterBeginEdit = OnAudioMasterBeginEdit;
    d->OnAudioMasterEndEdit = OnAudioMasterEndEdit;
    d->OnAudioMasterIdle = OnAudioMasterIdle;
    d->OnAudioMasterIOChanged = OnAudioMasterIOChanged;
    d->OnAudioMasterNeedIdle = OnAudioMasterNeedIdle;
    d->OnAudioMasterOfflineGetCurrentMetaPass = OnAudioMasterOfflineGetCurrentMetaPass;
    d->OnAudioMasterOfflineGetCurrentPass = OnAudioMasterOfflineGetCurrentPass;
    d->OnAudioMasterOfflineRead = OnAudioMasterOfflineRead;
    d->OnAudioMasterOfflineStart = OnAudioMasterOfflineStart;
    d->OnAudioMasterOfflineWrite = OnAudioMasterOfflineWrite;
    d->OnAudioMasterPinConnected = OnAudioMasterPinConnected;
    d->OnAudioMasterSetOutputsampleRate = OnAudioMasterSetOutputsampleRate;
    d->OnAudioMasterUpdateDisplay = OnAudioMasterUpdateDisplay;
    d->OnAudioMasterWantMidi = OnAudioMasterWantMidi;
    d->OnProcessEvents = OnProcessEvents;
    d->OnVendorSpecific = OnVendorSpecific;
    d->OnCloseEdit = OnCloseEdit;
    d->OnShowEdit = OnShowEdit;
    d->FDisplayName = FDisplayName;
    d->FGUIStyle = FGUIStyle;
    if (d->FVstOfflineTasks && FVstOfflineTasks)
        d->FVstOfflineTasks->Assign(FVstOfflineTasks.get());

    if (FLoaded) {
        // The target loads the file for itself and so gets its own effect; only when the file is
        // no longer there is the source's effect pointer passed on.
        if (FileExists(FDLLFileName))
            d->LoadFromFile(FDLLFileName);
        else if (FEffect)
            d->LoadFromEffect(FEffect);
        d->SetActive(FActive);
        if (FEditVisible)
            d->EmbedEditor(FEditorControl);
        try {
            // Only a chunk the plug-in actually handed out is passed on:
            // effSetChunk with no data would make a chunk-aware plug-in read
            // through a null pointer.
            void* chunk = nullptr;
            // Passing false asks for the whole bank and not one preset. This comes after
            // SetActive, so the target of an active source is already open when it receives the
            // data. A failed call gives size 0 and nothing is passed on.
            VstIntPtr size = GetChunk(chunk, false);
            if (chunk && size > 0)
                d->SetChunk(chunk, static_cast<int32_t>(size), false);
        } catch (...) {
        }
    } else {
        // Unload must run before the flags are overwritten: with FActive already false,
        // SetActive(false) would return at once and effClose would never be sent.
        if (d->FLoaded)
            d->Unload();
        d->FLoaded = false;
        d->FActive = false;
        d->FEditVisible = false;
        d->FMainFunction = nullptr;
        d->FAutomationState = FAutomationState;
        d->FNeedIdle = FNeedIdle;
        d->FPlugCategory = FPlugCategory;
        d->FCurrentProcessLevel = FCurrentProcessLevel;
        d->FProgramNr = FProgramNr;
        d->FReplaceOrAccumulate = FReplaceOrAccumulate;
        d->FPluginVstVersion = FPluginVstVersion;
        d->FPlugCanDos = FPlugCanDos;
    }
}
