// The VST 2.x binary interface between the host library and a plug-in
// library: the records that cross the boundary byte for byte, the function
// types and their calling convention, the dispatcher and host-callback
// opcodes, the flag sets and enumerations the host uses, and the
// floating-point preparation around calls into a plug-in.
//
// Layout: on 32-bit x86 every pointer and pointer-sized integer is 4 bytes
// and the records have the classic 32-bit layout (pinned below). On x86_64
// the records have the natural layout that 64-bit plug-ins are built with
// (pointers and pointer-sized integers 8 bytes, aligned), pinned as well.
//
// Nothing here allocates or locks; everything may be used on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Every function pointer crossing the boundary uses the C calling
// convention; on 32-bit Windows it is spelled out, since a compiler option
// could change the default there.
#if defined(_WIN32) && defined(__i386__)
#define VST_CALLCONV __cdecl
#else
#define VST_CALLCONV
#endif

// A pointer-sized signed integer: the value argument and the result of the
// dispatcher and the host callback.
using VstIntPtr = intptr_t;

// ---------------------------------------------------------------------------
// Small sets of enumeration members, member n at bit n of a word of the
// given width (the sets of the binary interface and of the host).
template <typename TMember, typename TWord>
class TSetOf {
public:
    using Word = TWord;
    constexpr TSetOf() = default;
    constexpr explicit TSetOf(TWord bits) : FBits(bits) {}
    constexpr TSetOf(std::initializer_list<TMember> members)
    {
        for (TMember m : members)
            FBits = static_cast<TWord>(FBits | Bit(m));
    }

    constexpr bool Contains(TMember m) const { return (FBits & Bit(m)) != 0; }
    constexpr TSetOf& Include(TMember m)
    {
        FBits = static_cast<TWord>(FBits | Bit(m));
        return *this;
    }
    constexpr TSetOf& Exclude(TMember m)
    {
        FBits = static_cast<TWord>(FBits & ~Bit(m));
        return *this;
    }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr TWord Bits() const { return FBits; }
    constexpr bool operator==(const TSetOf&) const = default;

private:
    static constexpr TWord Bit(TMember m) { return static_cast<TWord>(TWord(1) << static_cast<int>(m)); }
    TWord FBits = 0;
};

// ---------------------------------------------------------------------------
// Records

struct AEffect;

// Host callback (audioMaster): effect (nil before the plug-in has one),
// opcode (a TAudioMasterOpcode), index, value, ptr, opt.
using TAudioMasterCallbackFunc = VstIntPtr(VST_CALLCONV*)(AEffect* effect, int32_t opcode, int32_t index,
                                                          VstIntPtr value, void* ptr, float opt);
using TDispatcherFunc = VstIntPtr(VST_CALLCONV*)(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value,
                                                 void* ptr, float opt);
using TProcessProc = void(VST_CALLCONV*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using TProcessDoubleProc = void(VST_CALLCONV*)(AEffect* effect, double** inputs, double** outputs,
                                               int32_t sampleFrames);
using TSetParameterProc = void(VST_CALLCONV*)(AEffect* effect, int32_t index, float value);
using TGetParameterFunc = float(VST_CALLCONV*)(AEffect* effect, int32_t index);
// Entry point of a plug-in library ("main", "VSTPluginMain").
using TMainProc = AEffect*(VST_CALLCONV*)(TAudioMasterCallbackFunc audioMaster);

// "PtsV" in memory order.
constexpr int32_t kEffectMagic = 0x56737450;

// The effect record. The plug-in allocates and owns it; the host writes
// only resvd1 and resvd2, once, right after accepting it.
struct AEffect {
    int32_t magic;
    TDispatcherFunc dispatcher;
    TProcessProc process;
    TSetParameterProc setParameter;
    TGetParameterFunc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    VstIntPtr resvd1; // the wrapper that loaded the effect
    VstIntPtr resvd2; // the host component owning that wrapper, or 0
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    TProcessProc processReplacing;
    TProcessDoubleProc processDoubleReplacing;
    char future[56]; // never touched by the host
};
using PAEffect = AEffect*;

// Editor rectangle: four signed 16-bit fields, top first.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
using PERect = ERect*;

// Stores top at 0, left at 2, bottom at 4 and right at 6.
constexpr ERect MakeERect(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    return ERect{top, left, bottom, right};
}

struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags; // low 16 bits: TVstTimeInfoFlags; high 16 bits stay 0
};
using PVstTimeInfo = VstTimeInfo*;

// The offline-task record: 4-byte packing, so on 32-bit targets the Double
// at 172 is not 8-aligned. On 64-bit targets every field lands on its
// natural alignment anyway.
#pragma pack(push, 4)
struct VstOfflineTask {
    char processName[96];
    double readPosition;
    double writePosition;
    int32_t readCount;
    int32_t writeCount;
    int32_t sizeInputBuffer;
    int32_t sizeOutputBuffer;
    void* inputBuffer;
    void* outputBuffer;
    double positionToProcessFrom;
    double numFramesToProcess;
    double maxFramesToWrite;
    void* extraBuffer;
    int32_t value;
    int32_t index;
    double numFramesInSourceFile;
    double sourceSampleRate;
    double destinationSampleRate;
    int32_t numSourceChannels;
    int32_t numDestinationChannels;
    int32_t sourceFormat;
    int32_t destinationFormat;
    char outputText[512];
    double progress;
    int32_t progressMode;
    char progressText[100];
    int32_t flags; // TVstOfflineTaskFlags
    int32_t returnValue;
    void* hostOwned;
    void* plugOwned;
    char future[1024];
};
#pragma pack(pop)
using PVstOfflineTaskRecord = VstOfflineTask*;

// The events record: the host never reads inside it; it hands the pointer on.
struct VstEvent;
struct VstEvents {
    int32_t numEvents;
    VstIntPtr reserved;
    VstEvent* events[2]; // numEvents entries in fact
};
using PVstEvents = VstEvents*;

// Window request record (audioMasterOpenWindow).
struct VstWindow {
    char title[128];
    int16_t xPos;
    int16_t yPos;
    int16_t width;
    int16_t height;
    int32_t style; // 0: sizeable tool window, 1: no border
    void* parent;
    void* userHandle;
    void* winHandle;
    char future[104];
};
using PVstWindow = VstWindow*;

// One entry of a file selector's type list.
struct VstFileType {
    char name[128];
    char macType[8];
    char dosType[8];
    char unixType[8];
    char mimeType1[128];
    char mimeType2[128];
};
using PVstFileType = VstFileType*;

// File selector record (audioMasterOpenFileSelector / CloseFileSelector).
struct VstFileSelect {
    int32_t command; // 0 load, 1 save, 2 load several
    int32_t type;
    int32_t macCreator;
    int32_t nbFileTypes;
    VstFileType* fileTypes;
    char title[1024];
    char* initialPath;
    char* returnPath;
    int32_t sizeReturnPath;
    char** returnMultiplePaths;
    int32_t nbReturnPath;
    VstIntPtr reserved;
    char future[116];
};
using PVstFileSelect = VstFileSelect*;

// ---------------------------------------------------------------------------
// Layout pins

static_assert(sizeof(ERect) == 8 && offsetof(ERect, top) == 0 && offsetof(ERect, left) == 2 &&
              offsetof(ERect, bottom) == 4 && offsetof(ERect, right) == 6);
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, tempo) == 32 && offsetof(VstTimeInfo, timeSigNumerator) == 64 &&
              offsetof(VstTimeInfo, samplesToNextClock) == 80 && offsetof(VstTimeInfo, flags) == 84);
static_assert(offsetof(VstOfflineTask, readPosition) == 96 && offsetof(VstOfflineTask, readCount) == 112 &&
              offsetof(VstOfflineTask, sizeOutputBuffer) == 124 && offsetof(VstOfflineTask, inputBuffer) == 128);

#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(void*) == 4 && sizeof(VstIntPtr) == 4);
static_assert(offsetof(AEffect, magic) == 0 && offsetof(AEffect, dispatcher) == 4 && offsetof(AEffect, process) == 8 &&
              offsetof(AEffect, setParameter) == 12 && offsetof(AEffect, getParameter) == 16 &&
              offsetof(AEffect, numPrograms) == 20 && offsetof(AEffect, numParams) == 24 &&
              offsetof(AEffect, numInputs) == 28 && offsetof(AEffect, numOutputs) == 32 &&
              offsetof(AEffect, flags) == 36 && offsetof(AEffect, resvd1) == 40 && offsetof(AEffect, resvd2) == 44 &&
              offsetof(AEffect, initialDelay) == 48 && offsetof(AEffect, realQualities) == 52 &&
              offsetof(AEffect, offQualities) == 56 && offsetof(AEffect, ioRatio) == 60 &&
              offsetof(AEffect, object) == 64 && offsetof(AEffect, user) == 68 && offsetof(AEffect, uniqueID) == 72 &&
              offsetof(AEffect, version) == 76 && offsetof(AEffect, processReplacing) == 80 &&
              offsetof(AEffect, processDoubleReplacing) == 84 && offsetof(AEffect, future) == 88 &&
              sizeof(AEffect) == 144);
static_assert(sizeof(VstOfflineTask) == 1876);
static_assert(offsetof(VstOfflineTask, outputBuffer) == 132 && offsetof(VstOfflineTask, positionToProcessFrom) == 136 &&
              offsetof(VstOfflineTask, extraBuffer) == 160 && offsetof(VstOfflineTask, value) == 164 &&
              offsetof(VstOfflineTask, index) == 168 && offsetof(VstOfflineTask, numFramesInSourceFile) == 172 &&
              offsetof(VstOfflineTask, sourceSampleRate) == 180 &&
              offsetof(VstOfflineTask, destinationSampleRate) == 188 &&
              offsetof(VstOfflineTask, numSourceChannels) == 196 && offsetof(VstOfflineTask, sourceFormat) == 204 &&
              offsetof(VstOfflineTask, outputText) == 212 && offsetof(VstOfflineTask, progress) == 724 &&
              offsetof(VstOfflineTask, progressMode) == 732 && offsetof(VstOfflineTask, progressText) == 736 &&
              offsetof(VstOfflineTask, flags) == 836 && offsetof(VstOfflineTask, returnValue) == 840 &&
              offsetof(VstOfflineTask, hostOwned) == 844 && offsetof(VstOfflineTask, plugOwned) == 848 &&
              offsetof(VstOfflineTask, future) == 852);
static_assert(offsetof(VstWindow, xPos) == 128 && offsetof(VstWindow, yPos) == 130 &&
              offsetof(VstWindow, width) == 132 && offsetof(VstWindow, height) == 134 &&
              offsetof(VstWindow, style) == 136 && offsetof(VstWindow, parent) == 140);
static_assert(sizeof(VstFileType) == 408 && offsetof(VstFileType, dosType) == 136);
static_assert(offsetof(VstFileSelect, nbFileTypes) == 12 && offsetof(VstFileSelect, fileTypes) == 16 &&
              offsetof(VstFileSelect, title) == 20 && offsetof(VstFileSelect, initialPath) == 1044 &&
              offsetof(VstFileSelect, returnPath) == 1048 && offsetof(VstFileSelect, sizeReturnPath) == 1052);
#elif INTPTR_MAX == INT64_MAX
static_assert(sizeof(void*) == 8 && sizeof(VstIntPtr) == 8);
static_assert(offsetof(AEffect, dispatcher) == 8 && offsetof(AEffect, process) == 16 &&
              offsetof(AEffect, setParameter) == 24 && offsetof(AEffect, getParameter) == 32 &&
              offsetof(AEffect, numPrograms) == 40 && offsetof(AEffect, numParams) == 44 &&
              offsetof(AEffect, numInputs) == 48 && offsetof(AEffect, numOutputs) == 52 &&
              offsetof(AEffect, flags) == 56 && offsetof(AEffect, resvd1) == 64 && offsetof(AEffect, resvd2) == 72 &&
              offsetof(AEffect, initialDelay) == 80 && offsetof(AEffect, ioRatio) == 92 &&
              offsetof(AEffect, object) == 96 && offsetof(AEffect, user) == 104 && offsetof(AEffect, uniqueID) == 112 &&
              offsetof(AEffect, version) == 116 && offsetof(AEffect, processReplacing) == 120 &&
              offsetof(AEffect, processDoubleReplacing) == 128 && offsetof(AEffect, future) == 136 &&
              sizeof(AEffect) == 192);
static_assert(sizeof(VstOfflineTask) == 1896);
static_assert(offsetof(VstOfflineTask, outputBuffer) == 136 && offsetof(VstOfflineTask, positionToProcessFrom) == 144 &&
              offsetof(VstOfflineTask, extraBuffer) == 168 && offsetof(VstOfflineTask, value) == 176 &&
              offsetof(VstOfflineTask, numFramesInSourceFile) == 184 && offsetof(VstOfflineTask, outputText) == 224 &&
              offsetof(VstOfflineTask, progress) == 736 && offsetof(VstOfflineTask, progressText) == 748 &&
              offsetof(VstOfflineTask, flags) == 848 && offsetof(VstOfflineTask, hostOwned) == 856 &&
              offsetof(VstOfflineTask, future) == 872);
static_assert(offsetof(VstWindow, style) == 136 && offsetof(VstWindow, parent) == 144);
static_assert(sizeof(VstFileType) == 408 && offsetof(VstFileType, dosType) == 136);
static_assert(offsetof(VstFileSelect, fileTypes) == 16 && offsetof(VstFileSelect, title) == 24 &&
              offsetof(VstFileSelect, initialPath) == 1048 && offsetof(VstFileSelect, returnPath) == 1056 &&
              offsetof(VstFileSelect, sizeReturnPath) == 1064);
#else
#error "unsupported pointer width"
#endif

// ---------------------------------------------------------------------------
// Dispatcher opcodes the host sends (each through the wrapper's dispatcher
// gate).
enum TDispatcherOpcode : int32_t {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effGetPlugCategory = 35,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effCanDo = 51,
    effIdle = 53,
    effGetVstVersion = 58,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effShellGetNextPlugin = 70,
    effSetPanLaw = 74,
};

// Host callback opcodes, numbered from 0.
enum TAudioMasterOpcode : int32_t {
    audioMasterAutomate,
    audioMasterVersion,
    audioMasterCurrentId,
    audioMasterIdle,
    audioMasterPinConnected,
    audioMasterUnused,
    audioMasterWantMidi,
    audioMasterGetTime,
    audioMasterProcessEvents,
    audioMasterSetTime,
    audioMasterTempoAt,
    audioMasterGetNumAutomatableParameters,
    audioMasterGetParameterQuantization,
    audioMasterIOChanged,
    audioMasterNeedIdle,
    audioMasterSizeWindow,
    audioMasterGetSampleRate,
    audioMasterGetBlockSize,
    audioMasterGetInputLatency,
    audioMasterGetOutputLatency,
    audioMasterGetPreviousPlug,
    audioMasterGetNextPlug,
    audioMasterWillReplaceOrAccumulate,
    audioMasterGetCurrentProcessLevel,
    audioMasterGetAutomationState,
    audioMasterOfflineStart,
    audioMasterOfflineRead,
    audioMasterOfflineWrite,
    audioMasterOfflineGetCurrentPass,
    audioMasterOfflineGetCurrentMetaPass,
    audioMasterSetOutputSampleRate,
    audioMasterGetOutputSpeakerArrangement,
    audioMasterGetVendorString,
    audioMasterGetProductString,
    audioMasterGetVendorVersion,
    audioMasterVendorSpecific,
    audioMasterSetIcon,
    audioMasterCanDo,
    audioMasterGetLanguage,
    audioMasterOpenWindow,
    audioMasterCloseWindow,
    audioMasterGetDirectory,
    audioMasterUpdateDisplay,
    audioMasterBeginEdit,
    audioMasterEndEdit,
    audioMasterOpenFileSelector,
    audioMasterCloseFileSelector,
    audioMasterEditFile,
    audioMasterGetChunkFile,
    audioMasterGetInputSpeakerArrangement,
};
static_assert(sizeof(TAudioMasterOpcode) == 4 && audioMasterGetInputSpeakerArrangement == 49);

enum TEffFlag : int32_t {
    effFlagsHasEditor,
    effFlagsHasClip,
    effFlagsHasVu,
    effFlagsCanMono,
    effFlagsCanReplacing,
    effFlagsProgramChunks,
    effFlagsUnused1,
    effFlagsUnused2,
    effFlagsIsSynth,
    effFlagsNoSoundInStop,
    effFlagsExtIsAsync,
    effFlagsExtHasBuffer,
    effFlagsCanDoubleReplacing,
};
using TEffFlags = TSetOf<TEffFlag, uint16_t>;

enum TVstTimeInfoFlag : int32_t {
    vtiTransportChanged,
    vtiTransportPlaying,
    vtiTransportCycleActive,
    vtiTransportRecording,
    vtiTransportUnused1,
    vtiTransportUnused2,
    vtiAutomationWriting,
    vtiAutomationReading,
    vtiNanosValid,
    vtiPpqPosValid,
    vtiTempoValid,
    vtiBarsValid,
    vtiCyclePosValid,
    vtiTimeSigValid,
    vtiSmpteValid,
    vtiClockValid,
};
using TVstTimeInfoFlags = TSetOf<TVstTimeInfoFlag, uint16_t>;

enum TVstHostLanguage : int32_t {
    kVstLangUnknown,
    kVstLangEnglish,
    kVstLangGerman,
    kVstLangFrench,
    kVstLangItalian,
    kVstLangSpanish,
    kVstLangJapanese,
};

enum TVstPluginCategory : int32_t {
    vpcUnknown,
    vpcEffect,
    vpcSynth,
    vpcAnalysis,
    vpcMastering,
    vpcSpacializer,
    vpcRoomFx,
    vpcSurroundFx,
    vpcRestoration,
    vpcOfflineProcess,
    vpcShell,
    vpcGenerator,
};

enum TVstOfflineTaskFlag : int32_t {
    votUnvalidParameter,
    votNewFile,
    votUnused1,
    votUnused2,
    votUnused3,
    votUnused4,
    votUnused5,
    votUnused6,
    votUnused7,
    votUnused8,
    votPlugError,
    votInterleavedAudio,
    votTempOutputFile,
    votFloatOutputFile,
    votRandomWrite,
    votStretch,
    votNoThread,
};
using TVstOfflineTaskFlags = TSetOf<TVstOfflineTaskFlag, uint32_t>;

// ---------------------------------------------------------------------------
// Floating-point preparation

// The x87 control word loaded for plug-in code: all exceptions masked,
// extended precision, round to nearest, infinity-control bit set. Bit 6 is
// reserved and reads back as 1 (0x137F).
constexpr uint16_t kPlugInFpuControlWord = 0x133F;

// Prepares the floating-point unit of the calling thread for plug-in code
// (or host code a plug-in calls): clears pending x87 exception flags and
// loads kPlugInFpuControlWord. On x86_64 it also clears the SSE exception
// flags and sets MXCSR to all exceptions masked, round to nearest. Nothing
// is saved or restored. Runs before every dispatcher call, around loading
// and at the start of the host callback.
void ResetFPU() noexcept;
