// The VST 2.x host library: the host component TCustomVstHost / TVstHost
// with its plug-in slots TVstPlugIns, the plug-in wrapper
// TCustomVstPlugIn / TVstPlugIn, the time information
// TCustomVstTimeInformation / TVstTimeInformation, the process-wide host
// values and the host callback HostCallback.
//
// Threads: the components are created, changed and destroyed on the
// user-interface thread and take no locks. HostCallback may be called by a
// plug-in from any thread, also from inside a call the host made into it;
// the window services it offers are correct only on the user-interface
// thread. CallDispatcher, GetParameter and SetParameter run on the
// caller's thread.
//
// Order of a plug-in's life: LoadFromFile (library, entry point, effect
// checked and linked) -> SetActive(true) (the open sequence) -> editor,
// parameters, processing -> SetActive(false) (effClose) -> Unload. The
// destructor of a wrapper runs whatever of this is still needed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Components.h"
#include "Geometry.h"
#include "Library.h"
#include "SLV_SampleBlocks.h"
#include "SLV_VSTEffect.h"

class TWinControl; // platform/Controls.h
class TBitmap;     // platform/Bitmap.h
class TCustomVstHost;
class TCustomVstPlugIn;

// ---------------------------------------------------------------------------
// Host-side enumerations (one byte each); the ordinals of the first three
// are the callback's answers.

enum TReplaceOrAccumulate : uint8_t { roa0NotSupported, roa1Replace, roa2Accumulate };
enum TCurrentProcessLevel : uint8_t {
    cpl0NotSupported,
    cpl1UserThread,
    cpl2AudioThread,
    cpl3Sequencer,
    cpl4OfflineProcessing
};
enum TAutomationState : uint8_t { as0NotSupported, as1Off, as2Read, as3Write, as4ReadWrite };
enum TGUIStyle : uint8_t { gsDefault, gsOld, gsList };

enum THostCanDo : uint8_t {
    hcdSendVstEvents,
    hcdSendVstMidiEvent,
    hcdSendVstTimeInfo,
    hcdReceiveVstEvents,
    hcdReceiveVstMidiEvent,
    hcdReceiveVstTimeInfo,
    hcdReportConnectionChanges,
    hcdAcceptIOChanges,
    hcdSizeWindow,
    hcdAsyncProcessing,
    hcdOffline,
    hcdSupplyIdle,
    hcdSupportShell,
    hcdOpenFileSelector,
    hcdCloseFileSelector,
    hcdEditFile,
    hcdShellCategory,
    hcdStartStopProcess,
};
using THostCanDos = TSetOf<THostCanDo, uint32_t>;

// The capability set every host constructor installs (the word 0x20FFF).
constexpr THostCanDos kDefaultHostCanDos{0x20FFFu};

// The capability text answered for each member, in member order.
extern const char* const kHostCanDoTexts[18];

// Bit of TCustomVstPlugIn::PlugCanDos set when the plug-in answered yes to
// the capability "bypass".
constexpr int kPlugCanDoBypassBit = 26;

// ---------------------------------------------------------------------------
// Process-wide host values, shared by every host component and read by the
// callback also when it cannot tell which host a plug-in belongs to.
// Atomic (relaxed) because the callback reads them from audio threads.

extern std::atomic<int32_t> GProcessBlockSize;   // 2048
extern std::atomic<float> GProcessSampleRate;    // 44100.0
extern std::atomic<float> GProcessTempo;         // 120.0
extern std::atomic<int32_t> GProcessVstVersion;  // 2300
extern std::atomic<uint32_t> GProcessHostCanDos; // empty until a host is made

// The host callback handed to every plug-in's entry point. noexcept: no
// exception ever reaches the plug-in; any failure answers 0.
VstIntPtr VST_CALLCONV HostCallback(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                    float opt) noexcept;

// The callback's address as the loader passes it to entry points.
extern const TAudioMasterCallbackFunc GHostCallbackAddress;

// Fixed answers to the vendor and product queries while the host is unknown.
extern const char* const kUnknownHostVendor;  // "Selvane Project"
extern const char* const kUnknownHostProduct; // "Pellam VST Host"

// ---------------------------------------------------------------------------
// Event types (methods of an object; the sender is the wrapper).

using TVstAutomateEvent = std::function<void(TPersistent* Sender, int32_t Index, int32_t IntValue, float ParamValue)>;
using TVstAutomationNotifyEvent = std::function<void(TPersistent* Sender, int32_t ParameterIndex)>;
using TVstOfflineEvent = std::function<void(TPersistent* Sender, PVstOfflineTaskRecord VstOfflineTaskPointer)>;
using TVstPinConnectedEvent = std::function<bool(TPersistent* Sender, int32_t PinNr, bool isInput)>;
using TVstSampleRateChangedEvent = std::function<void(TPersistent* Sender, float SampleRate)>;
using TVstProcessEventsEvent = std::function<void(TPersistent* Sender, PVstEvents p)>;
// The vendor-specific event alone has no sender.
using TVendorSpecificEvent =
    std::function<int32_t(TAudioMasterOpcode opcode, int32_t index, int32_t value, void* ptr, float opt)>;
using TVstShowEditEvent = std::function<void(TPersistent* Sender, TWinControl* Control)>;

// ---------------------------------------------------------------------------
// Time information: the host's transport and tempo state in the very record
// plug-ins read through audioMasterGetTime. Written on the user-interface
// thread; plug-ins read the record without synchronisation.

class TCustomVstTimeInformation : public TPersistent {
public:
    // Sample rate 44100, time signature 4/4, SMPTE frame rate 1, flags
    // 0xFF00, every other field 0.
    TCustomVstTimeInformation();
    std::string ClassName() const override { return "TCustomVstTimeInformation"; }

    // Raised by NotifyChanged with this object as sender.
    TNotifyEvent OnChanged;
    virtual void NotifyChanged();

    // The record handed to plug-ins; its address never changes.
    VstTimeInfo* TimeInfoRecord() { return &FTimeInfo; }
    const VstTimeInfo& TimeInfo() const { return FTimeInfo; }

    // Shared readers and writers by property index (floating point 0..7:
    // SamplePos..CycleEndPos; integer 0..4: TimeSigNumerator..
    // SamplesToNextClock). A write of an unchanged value does nothing;
    // otherwise it stores and notifies. A new SampleRate also becomes the
    // process-wide sample rate. Unknown indexes read 0 and write nothing.
    double GetDouble(int index) const;
    void SetDouble(int index, double value);
    int32_t GetInteger(int index) const;
    void SetInteger(int index, int32_t value);

    double SamplePos() const { return GetDouble(0); }
    void SetSamplePos(double v) { SetDouble(0, v); }
    double SampleRate() const { return GetDouble(1); }
    void SetSampleRate(double v) { SetDouble(1, v); }
    double NanoSeconds() const { return GetDouble(2); }
    void SetNanoSeconds(double v) { SetDouble(2, v); }
    double PpqPos() const { return GetDouble(3); }
    void SetPpqPos(double v) { SetDouble(3, v); }
    double Tempo() const { return GetDouble(4); }
    void SetTempo(double v) { SetDouble(4, v); }
    double BarStartPos() const { return GetDouble(5); }
    void SetBarStartPos(double v) { SetDouble(5, v); }
    double CycleStartPos() const { return GetDouble(6); }
    void SetCycleStartPos(double v) { SetDouble(6, v); }
    double CycleEndPos() const { return GetDouble(7); }
    void SetCycleEndPos(double v) { SetDouble(7, v); }
    int32_t TimeSigNumerator() const { return GetInteger(0); }
    void SetTimeSigNumerator(int32_t v) { SetInteger(0, v); }
    int32_t TimeSigDenominator() const { return GetInteger(1); }
    void SetTimeSigDenominator(int32_t v) { SetInteger(1, v); }
    int32_t SmpteOffset() const { return GetInteger(2); }
    void SetSmpteOffset(int32_t v) { SetInteger(2, v); }
    int32_t SmpteFrameRate() const { return GetInteger(3); }
    void SetSmpteFrameRate(int32_t v) { SetInteger(3, v); }
    int32_t SamplesToNextClock() const { return GetInteger(4); }
    void SetSamplesToNextClock(int32_t v) { SetInteger(4, v); }
    // Stores the 16 bits (the high half of the field stays 0); no
    // notification.
    TVstTimeInfoFlags Flags() const { return TVstTimeInfoFlags(static_cast<uint16_t>(FTimeInfo.flags & 0xFFFF)); }
    void SetFlags(TVstTimeInfoFlags flags) { FTimeInfo.flags = flags.Bits(); }

    // Onto another time information: copies the record up to the low half
    // of flags (86 bytes, bypassing the writers), then raises the
    // destination's notification. Anything else: EConvertError.
    void AssignTo(TPersistent* dest) override;

private:
    VstTimeInfo FTimeInfo{};
};

class TVstTimeInformation : public TCustomVstTimeInformation {
public:
    std::string ClassName() const override { return "TVstTimeInformation"; }
};

// ---------------------------------------------------------------------------
// The plug-in wrapper: one slot of a host's collection. It loads one plug-in
// library, obtains and checks its effect, links it to itself and its host,
// opens and closes it, and drives its dispatcher through CallDispatcher.

class TCustomVstPlugIn : public TCollectionItem {
public:
    // Appends itself to `collection` (may be nil).
    explicit TCustomVstPlugIn(TCollection* collection);
    // Closes the effect and the editor and releases the library.
    ~TCustomVstPlugIn() override;

    std::string ClassName() const override { return "TCustomVstPlugIn"; }
    std::string DisplayName() const override { return FDisplayName; }
    void SetDisplayName(const std::string& name) override { FDisplayName = name; }

    // The host component owning this wrapper's collection, or nil.
    TCustomVstHost* Host() const;

    // --- lifecycle -------------------------------------------------------
    bool Active() const { return FActive; }
    // True runs OpenEffect, False CloseEffect; nothing when unchanged.
    void SetActive(bool value);
    // The open sequence (nothing unless Loaded).
    void OpenEffect();
    // effClose when active; the effect and the library stay.
    void CloseEffect();
    // The single gate to the effect's dispatcher: ResetFPU, then the call;
    // 0 without an effect, when the plug-in throws, and (on Windows) when
    // it faults.
    VstIntPtr CallDispatcher(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) noexcept;
    // The first processor fault the guards caught in this plug-in since the
    // last call ("The plug-in crashed (signal 11) in effEditOpen"; the
    // entry point, the dispatcher and setParameter are guarded), or empty;
    // reading clears it. Callers that go on after calls into the plug-in
    // (the window, the grab) raise it so the user learns what happened.
    // Any thread.
    std::string TakeFault();

    const std::string& DLLFileName() const { return FDLLFileName; }
    // Loads the named file when it exists, else unloads (the name is then
    // not stored). Nothing when the name equals the current one.
    void SetDLLFileName(const std::string& value);
    // Raises Exception with the failure's message (see the load failures);
    // a failed load after the file was found leaves the wrapper empty.
    void LoadFromFile(const std::string& fileName);
    // Takes over an effect that another wrapper obtained (no library here).
    void LoadFromEffect(AEffect* effect);
    // Calls the entry point and checks and links its effect.
    void CallEntryPoint();
    void Unload();

    bool Loaded() const { return FLoaded; }
    TLibraryHandle LibraryHandle() const { return FLibrary.Handle(); }
    TMainProc MainFunction() const { return FMainFunction; }
    AEffect* Effect() const { return FEffect; }

    // Low 16 bits of the effect's flags; empty without an effect.
    TEffFlags EffectOptions() const;
    TVstPluginCategory PlugCategory() const { return FPlugCategory; }
    int32_t PluginVstVersion() const { return FPluginVstVersion; }
    // Bit kPlugCanDoBypassBit when the plug-in can bypass; nothing else.
    uint32_t PlugCanDos() const { return FPlugCanDos; }

    TAutomationState AutomationState() const { return FAutomationState; }
    void SetAutomationState(TAutomationState v) { FAutomationState = v; }
    TCurrentProcessLevel CurrentProcessLevel() const { return FCurrentProcessLevel; }
    void SetCurrentProcessLevel(TCurrentProcessLevel v) { FCurrentProcessLevel = v; }
    TReplaceOrAccumulate ReplaceOrAccumulate() const { return FReplaceOrAccumulate; }
    void SetReplaceOrAccumulate(TReplaceOrAccumulate v) { FReplaceOrAccumulate = v; }

    // NeedIdle := True, then OnAudioMasterNeedIdle.
    void HandleNeedIdle();
    // OnAudioMasterIOChanged.
    void HandleIOChanged();
    bool NeedIdle() const { return FNeedIdle; }
    // Set by the host callback (audioMasterIdle).
    void SetNeedIdle(bool value) { FNeedIdle = value; }

    // Copies events, names, style, offline tasks and the loaded plug-in
    // (own effect when the file still exists, else the shared effect) onto
    // another wrapper. Anything else: EConvertError.
    void AssignTo(TPersistent* dest) override;

    // --- fields of the effect record (0 / empty without an effect) --------
    int32_t numPrograms() const;
    int32_t numParams() const;
    int32_t numInputs() const;
    int32_t numOutputs() const;
    int32_t InitialDelay() const;
    int32_t Version() const;
    // Four characters, most significant byte first; NULs kept.
    std::string UniqueID() const;

    // --- parameters: direct calls, no FPU reset; SetParameter is guarded
    // against processor faults (TakeFault), GetParameter is not ---------
    virtual float GetParameter(int32_t index);

    // --- audio processing (SLV_VSTHost_Process.cpp) ------------------------
    // Any thread (an application's audio thread): no lock, no state kept
    // between calls, no FPU reset. Without an effect the raw calls and
    // ProcessAudio return at once; an entry point the effect leaves 0 is
    // never called (the call does nothing). The effect's own failures are
    // not caught. The virtual slots come in this order, between
    // GetParameter and SetParameter.
    // Raw calls: the arrays (one pointer per channel) go to the effect's
    // process / processDoubleReplacing / processReplacing unchanged.
    virtual void CallProcess(float** inputs, float** outputs, int32_t sampleFrames);
    // Block calls, checked in this order, each failure raising
    // EAssertionFailed ("Assertion fehlges (SLV_VSTHost, Zeile N)") before
    // anything is called: equal frame counts (Blocks only), the input
    // channel count at least numInputs, the output channel count at least
    // numOutputs. Then one channel array per block, with every channel of
    // the block, goes to ProcessAudio (32-bit) or through the
    // CallProcessDoubleReplacing slot (64-bit, whatever the flags say); the
    // in-place calls pass one array as inputs and outputs. The arrays live
    // for the call only; up to 32 channels they take no heap memory.
    virtual void ProcessBlocks32(TSampleBlock32& input, TSampleBlock32& output);
    virtual void ProcessBlocks64(TSampleBlock64& input, TSampleBlock64& output);
    virtual void ProcessInPlace32(TSampleBlock32& block);
    virtual void ProcessInPlace64(TSampleBlock64& block);
    virtual void CallProcessDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames);
    virtual void CallProcessReplacing(float** inputs, float** outputs, int32_t sampleFrames);
    // processReplacing when the effect's flags (read on every call) hold
    // effFlagsCanReplacing, else the accumulating process.
    void ProcessAudio(float** inputs, float** outputs, int32_t sampleFrames);

    virtual void SetParameter(int32_t index, float value);

    // --- dispatcher operations -------------------------------------------
    // Active only (else the inactive result):
    int32_t ProgramNr();
    void SetProgramNr(int32_t n);
    std::string ProgramName();
    void SetProgramName(const std::string& name);
    std::string GetParamLabel(int32_t index);
    std::string GetParamDisplay(int32_t index);
    std::string GetParamName(int32_t index);
    std::string VendorString();
    std::string ProductString();
    int32_t VendorVersion();
    VstIntPtr GetVstVersion();
    VstIntPtr GetPlugCategory();
    VstIntPtr ShellGetNextPlugin(std::string& name);
    void SetPanLaw(int32_t type, float gain);
    // Whenever an effect is present:
    VstIntPtr SetSampleRate(float rate);
    VstIntPtr SetBlockSize(int32_t size);
    VstIntPtr MainsChanged(bool on);
    VstIntPtr Identify();
    VstIntPtr GetChunk(void*& p, bool isPreset);
    VstIntPtr SetChunk(void* p, int32_t size, bool isPreset);
    VstIntPtr SetBypass(bool on);
    VstIntPtr CanDo(const std::string& capability);

    // --- texts whatever the plug-in answers ----------------------------------
    // Most plug-ins fill the buffer and return 1 (or anything) for these
    // opcodes, whose result means nothing in the VST 2.x convention; the
    // readers above drop such a text. These take it whatever the result:
    // the same zeroed 256-byte buffer, the text up to its first NUL within
    // the buffer, the same length checks. Active only (else empty). For
    // names shown to people (generic editors, batch messages and files).
    std::string ParamNameText(int32_t index);
    std::string ParamLabelText(int32_t index);
    std::string ParamDisplayText(int32_t index);
    std::string ProgramNameText();
    std::string VendorText();
    std::string ProductText();
    // effGetEffectName; checked against the vendor string's limit.
    std::string EffectNameText();
    // Switches to program `n`: effBeginSetProgram, effSetProgram (sent also
    // when `n` is the kept number), effEndSetProgram; keeps `n`. Active
    // only. The caller checks `n` against numPrograms.
    void SelectProgram(int32_t n);

    // --- editor ------------------------------------------------------------
    bool EditVisible() const { return FEditVisible; }
    TGUIStyle GUIStyle() const { return FGUIStyle; }
    // Raises Exception "Close editor first!" while an editor is open.
    void SetGUIStyle(TGUIStyle style);
    TWinControl* EditorControl() const { return FEditorControl; }
    TObjectList* GenericControls() const { return FGenericControls.get(); }

    // Shows the editor inside `control` (own editor or generic editor).
    void EmbedEditor(TWinControl* control);
    // The editor's rectangle: the plug-in's own (asked anew each time; all
    // zero when it gives none) or the generic editor's 320 x (16 n + 4),
    // cut to the screen's size (at most kMaxControlExtent) from its
    // top-left corner; a negative width or height is left as it is.
    void EditorBounds(TRect& r);
    // EditorBounds, raising Exception "Invalid editor rectangle: ..." for a
    // negative width or height (nothing can be drawn or captured then).
    void CheckedEditorBounds(TRect& r);
    // Copies the editor's current picture into `bitmap`, resizing it;
    // raises what CheckedEditorBounds raises.
    void CaptureEditor(TBitmap* bitmap);
    // effEditIdle while EditVisible, else 0 and nothing sent.
    int32_t IdleEditor();
    // effIdle once the plug-in has asked for idle time, else 0.
    int32_t IdlePlugIn();
    // OnCloseEdit, then closes the own or generic editor (only with an
    // effect loaded).
    void DismissEditor();
    // Internal steps of the editor operations, public for the window layer.
    // QueryEditorRect leaves `e` untouched when the plug-in gives no
    // rectangle or the wrapper is not active.
    void QueryEditorRect(ERect& e);
    // effEditOpen with the parent window handle; EditVisible := result > 0.
    void OpenNativeEditor(void* parentHandle);
    // effEditClose while EditVisible; EditVisible := False.
    void CloseNativeEditor();

    // The offline-task collection, owned by the wrapper.
    TOwnedCollection* VstOfflineTasks() const { return FVstOfflineTasks.get(); }
    void SetVstOfflineTasks(TOwnedCollection* tasks);

    // --- events (raised only when set; sender is this wrapper) -----------
    TNotifyEvent OnAfterLoad;
    TVstAutomateEvent OnAudioMasterAutomate;
    TVstAutomationNotifyEvent OnAudioMasterBeginEdit;
    TVstAutomationNotifyEvent OnAudioMasterEndEdit;
    TNotifyEvent OnAudioMasterIdle;
    TNotifyEvent OnAudioMasterIOChanged;
    TNotifyEvent OnAudioMasterNeedIdle;
    TNotifyEvent OnAudioMasterOfflineGetCurrentMetaPass;
    TNotifyEvent OnAudioMasterOfflineGetCurrentPass;
    TVstOfflineEvent OnAudioMasterOfflineRead;
    TNotifyEvent OnAudioMasterOfflineStart;
    TVstOfflineEvent OnAudioMasterOfflineWrite;
    TVstPinConnectedEvent OnAudioMasterPinConnected;
    TVstSampleRateChangedEvent OnAudioMasterSetOutputsampleRate;
    TNotifyEvent OnAudioMasterUpdateDisplay;
    TNotifyEvent OnAudioMasterWantMidi;
    TVstProcessEventsEvent OnProcessEvents;
    TVendorSpecificEvent OnVendorSpecific;
    TNotifyEvent OnCloseEdit;
    TVstShowEditEvent OnShowEdit;

    // The wrapper alive in this process whose effect is `effect`, or
    // nullptr. Only the registry of live wrappers is read, never the
    // effect record: a plug-in may call the callback with a pointer that
    // is not an effect at all (the host callback's first step; any thread).
    static TCustomVstPlugIn* LiveWrapperOfEffect(const AEffect* effect) noexcept;

protected:
    // Generic editors on `control` (the list and the picker editor); they
    // set EditorControl, GenericControls and EditVisible.
    void BuildListEditor(TWinControl* control);
    void BuildPickerEditor(TWinControl* control);
    // Change handlers of the generic editors' controls, bound by the
    // builders (which also call the first two directly).
    void ListBarChanged(TPersistent* sender);
    void PickerBoxChanged(TPersistent* sender);
    void PickerBarChanged(TPersistent* sender);

    bool FEditVisible = false;
    TWinControl* FEditorControl = nullptr; // not owned; cleared only when the control is destroyed
    std::unique_ptr<TObjectList> FGenericControls;
    // Ties EditorControl and the generic controls to the control's lifetime
    // (SLV_VSTHost_EditorWindow.cpp); released with the wrapper.
    std::shared_ptr<void> FEditorLink;

private:
    // A text reader: 256 zeroed bytes, `opcode` with `index`, the text taken
    // when the result is 0 (or not 0 when `takeOnNonZero`).
    std::string ReadText(int32_t opcode, int32_t index, bool takeOnNonZero, VstIntPtr* result = nullptr);
    // The text of `opcode` with `index` whatever the result (empty when not
    // Active), checked against `limit`.
    std::string ReadAnyText(int32_t opcode, int32_t index, size_t limit, bool assertion, int line);
    bool CheckingStringLengths() const;
    void CheckText(const std::string& text, size_t limit, bool assertion, int line) const;
    bool HasOwnEditor() const { return EffectOptions().Contains(effFlagsHasEditor); }

    bool FActive = false;
    TAutomationState FAutomationState = as0NotSupported;
    std::string FDisplayName;
    bool FLoaded = false;
    std::string FDLLFileName;
    TDynamicLibrary FLibrary;
    TMainProc FMainFunction = nullptr;
    AEffect* FEffect = nullptr;
    bool FNeedIdle = false;
    TGUIStyle FGUIStyle = gsDefault;
    TVstPluginCategory FPlugCategory = vpcUnknown;
    TCurrentProcessLevel FCurrentProcessLevel = cpl0NotSupported;
    int32_t FProgramNr = 0;
    TReplaceOrAccumulate FReplaceOrAccumulate = roa0NotSupported;
    std::unique_ptr<TOwnedCollection> FVstOfflineTasks;
    int32_t FPluginVstVersion = -1;
    uint32_t FPlugCanDos = 0;
    std::mutex FFaultLock;
    std::string FFault;
    // Keeps "The plug-in crashed (<fault>) in <where>" unless a fault is
    // kept already.
    void NoteFault(const char* where) noexcept;
};

class TVstPlugIn : public TCustomVstPlugIn {
public:
    explicit TVstPlugIn(TCollection* collection);
    std::string ClassName() const override { return "TVstPlugIn"; }
};

// ---------------------------------------------------------------------------
// The ordered plug-in slots of one host; items are TVstPlugIn.

class TVstPlugIns : public TOwnedCollection {
public:
    explicit TVstPlugIns(TCustomVstHost* host);
    std::string ClassName() const override { return "TVstPlugIns"; }
    // The wrapper in slot `index`; EListError outside 0..Count-1.
    TCustomVstPlugIn* Items(int index) const;
    TCustomVstHost* Host() const { return FHost; }

private:
    TCustomVstHost* FHost;
};

// ---------------------------------------------------------------------------
// The host component: the settings reported to plug-ins, the plug-in slots
// and the time information.

class TCustomVstHost : public TComponent {
public:
    // Resets the process-wide block size, sample rate and capabilities,
    // reads the machine-wide plug-in folder, creates the collection and
    // the time information, raises OnCreate.
    explicit TCustomVstHost(TComponent* owner);
    // OnDestroy, then destroys the wrappers in slot order.
    ~TCustomVstHost() override;
    std::string ClassName() const override { return "TCustomVstHost"; }

    // The wrapper in slot `index`; EListError outside the collection.
    TCustomVstPlugIn* VstPlugIn(int index) const;
    TCustomVstPlugIn* operator[](int index) const { return VstPlugIn(index); }

    // Copies this host's settings, time information and slots into another
    // host; anything else: EConvertError.
    void AssignTo(TPersistent* dest) override;

    bool ManageIdleAutomaticly() const { return FManageIdleAutomaticly; }
    void SetManageIdleAutomaticly(bool v) { FManageIdleAutomaticly = v; }
    bool CheckStringLengths() const { return FCheckStringLengths; }
    void SetCheckStringLengths(bool v) { FCheckStringLengths = v; }
    int32_t LatencyInput() const { return FLatencyInput; }
    void SetLatencyInput(int32_t v) { FLatencyInput = v; }
    TVstHostLanguage Language() const { return FLanguage; }
    void SetLanguage(TVstHostLanguage v) { FLanguage = v; }
    int32_t NumAutomatableParameters() const { return FNumAutomatableParameters; }
    void SetNumAutomatableParameters(int32_t v) { FNumAutomatableParameters = v; }
    int32_t LatencyOutput() const { return FLatencyOutput; }
    void SetLatencyOutput(int32_t v) { FLatencyOutput = v; }
    int32_t ParameterQuantization() const { return FParameterQuantization; }
    void SetParameterQuantization(int32_t v) { FParameterQuantization = v; }
    const std::string& PlugInDir() const { return FPlugInDir; }
    void SetPlugInDir(const std::string& v) { FPlugInDir = v; }
    const std::string& ProductString() const { return FProductString; }
    void SetProductString(const std::string& v) { FProductString = v; }
    const std::string& VendorString() const { return FVendorString; }
    void SetVendorString(const std::string& v) { FVendorString = v; }
    int32_t VendorVersion() const { return FVendorVersion; }
    void SetVendorVersion(int32_t v) { FVendorVersion = v; }

    TVstPlugIns* VstPlugIns() const { return FVstPlugIns.get(); }
    // Makes the own collection a copy of `plugIns` (collection assignment).
    void SetVstPlugIns(TVstPlugIns* plugIns);
    TCustomVstTimeInformation* VstTimeInfo() const { return FVstTimeInfo; }
    // Replaces the time information: the host owns the new object. The old
    // one is not copied and stays alive until the host is destroyed, since
    // plug-ins may still hold the address of its record.
    void SetVstTimeInfo(std::unique_ptr<TCustomVstTimeInformation> timeInfo);

    // Process-wide values.
    int32_t BlockSize() const;
    // Stores the size and sends it to every slot holding an effect.
    void SetBlockSize(int32_t size);
    float Tempo() const;
    // Stores the tempo and sets VstTimeInfo's Tempo to it.
    void SetTempo(float tempo);
    THostCanDos CanDos() const;
    void SetCanDos(THostCanDos canDos);
    int32_t VstVersion() const;
    void SetVstVersion(int32_t version);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

private:
    bool FManageIdleAutomaticly = false;
    bool FCheckStringLengths = false;
    int32_t FLatencyInput = 0;
    TVstHostLanguage FLanguage = kVstLangEnglish;
    int32_t FNumAutomatableParameters = 0;
    int32_t FLatencyOutput = 0;
    int32_t FParameterQuantization = 0;
    std::string FPlugInDir;
    std::string FProductString;
    std::string FVendorString;
    int32_t FVendorVersion = 0;
    std::unique_ptr<TVstPlugIns> FVstPlugIns;
    TCustomVstTimeInformation* FVstTimeInfo = nullptr; // owned, in FTimeInfos
    std::vector<std::unique_ptr<TCustomVstTimeInformation>> FTimeInfos;
};

class TVstHost : public TCustomVstHost {
public:
    explicit TVstHost(TComponent* owner) : TCustomVstHost(owner) {}
    std::string ClassName() const override { return "TVstHost"; }
};
