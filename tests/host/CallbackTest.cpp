// The host callback, called the way plug-ins call it: through the address
// the fixture received at its entry point.
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include "HostTestSupport.h"

namespace {
// Sends opcodes to the host callback and checks the answers, the events raised and the calls made
// back into the plug-in. A caller is recognized by the two links in its effect: resvd1 names the
// wrapper and resvd2 the host. What belongs to a host or wrapper is served only through intact
// links, while values such as block size, sample rate and version are answered for unknown callers
// too. The fixture loads one plug-in and gives host and wrapper distinct values, and the later
// tests break or omit the links one at a time.
constexpr int32_t kDeadBeef = static_cast<int32_t>(0xDEADBEEFu);
}

class CallbackTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        Load("fixture_plugin");
        effect = plugIn->Effect();
        // The numbers differ from one another, so that an answer taken from the wrong property,
        // such as input for output latency, shows up at once.
        host->SetLatencyInput(11);
        host->SetLatencyOutput(12);
        host->SetNumAutomatableParameters(13);
        host->SetParameterQuantization(14);
        host->SetVendorVersion(15);
        host->SetLanguage(kVstLangGerman);
        plugIn->SetReplaceOrAccumulate(roa2Accumulate);
        plugIn->SetCurrentProcessLevel(cpl3Sequencer);
        plugIn->SetAutomationState(as4ReadWrite);
    }
    VstIntPtr Call(AEffect* e, int32_t opcode, int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0.0f)
    {
        return fx->CallHost(e, opcode, index, value, ptr, opt);
    }
    AEffect* effect = nullptr;
};

// --- plain answers ---------------------------------------------------------------

struct AnswerCase {
    int32_t opcode;
    VstIntPtr value;
    VstIntPtr known;   // answer for the linked effect
    VstIntPtr unknown; // answer for effect nil
};

class CallbackAnswerTest : public CallbackTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(CallbackAnswerTest, AnswersFromHostWrapperOrProcessValues)
{
    const AnswerCase& c = GetParam();
    EXPECT_EQ(Call(effect, c.opcode, 0, c.value), c.known) << "known caller, opcode " << c.opcode;
    EXPECT_EQ(Call(nullptr, c.opcode, 0, c.value), c.unknown) << "effect nil, opcode " << c.opcode;
}

// Rows with equal non-zero columns are process-wide values; rows with 0 in the last column need
// the links. The tempo is answered in units of 1/10000 beat per minute, so 120 gives 1200000. The
// quantization of 14 is given for the value -1, while asking with 3 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, CallbackAnswerTest,
    ::testing::Values(
        AnswerCase{audioMasterVersion, 0, 2300, 2300}, AnswerCase{audioMasterCurrentId, 0, 0, 0},
        AnswerCase{audioMasterSetTime, 0, 0, 0}, AnswerCase{audioMasterTempoAt, 12345, 1200000, 1200000},
        AnswerCase{audioMasterGetNumAutomatableParameters, 0, 13, 0},
        AnswerCase{audioMasterGetParameterQuantization, -1, 14, 0},
        AnswerCase{audioMasterGetParameterQuantization, 3, 0, 0}, AnswerCase{audioMasterGetSampleRate, 0, 44100, 44100},
        AnswerCase{audioMasterGetBlockSize, 0, 2048, 2048}, AnswerCase{audioMasterGetInputLatency, 0, 11, 0},
        AnswerCase{audioMasterGetOutputLatency, 0, 12, 0}, AnswerCase{audioMasterGetPreviousPlug, 0, 0, 0},
        AnswerCase{audioMasterGetNextPlug, 0, 0, 0}, AnswerCase{audioMasterWillReplaceOrAccumulate, 0, 2, 0},
        AnswerCase{audioMasterGetCurrentProcessLevel, 0, 3, 0}, AnswerCase{audioMasterGetAutomationState, 0, 4, 0},
        AnswerCase{audioMasterGetOutputSpeakerArrangement, 0, 0, 0}, AnswerCase{audioMasterGetVendorVersion, 0, 15, 0},
        AnswerCase{audioMasterSetIcon, 0, 0, 0}, AnswerCase{audioMasterGetLanguage, 0, 2, 0},
        AnswerCase{audioMasterCloseWindow, 0, 0, 0}, AnswerCase{audioMasterEditFile, 0, 0, 0},
        AnswerCase{audioMasterGetChunkFile, 0, 0, 0},
        // No handlers set: the event rows answer 0.
        AnswerCase{audioMasterPinConnected, 0, 0, 0}, AnswerCase{audioMasterVendorSpecific, 0, 0, 0},
        // Unused and unknown opcodes.
        AnswerCase{audioMasterUnused, 0, 0, 0}, AnswerCase{audioMasterGetInputSpeakerArrangement, 0, 0, 0},
        AnswerCase{60, 0, 0, 0}, AnswerCase{-1, 0, 0, 0}, AnswerCase{100000, 0, 0, 0}));

TEST_F(CallbackTest, UnknownOpcodesChangeNothingVisible)
{
    // Both handlers share one counter, so an unknown opcode that was passed on to either event
    // would be noticed. The index, value and float sent below are non-zero for the same reason.
    int raised = 0;
    plugIn->OnAudioMasterUpdateDisplay = [&](TPersistent*) { ++raised; };
    plugIn->OnVendorSpecific = [&](TAudioMasterOpcode, int32_t, int32_t, void*, float) { return ++raised; };
    for (int32_t opcode : {5, 9, 49, 60, -1})
        EXPECT_EQ(Call(effect, opcode, 7, 8, nullptr, 1.5f), 0) << "opcode " << opcode;
    EXPECT_EQ(raised, 0);
    EXPECT_TRUE(fx->Opcodes().empty());
    EXPECT_FALSE(plugIn->NeedIdle());
}

TEST_F(CallbackTest, RoundingOfTempoAndSampleRateGoesToEven)
{
    struct Case {
        float value;
        VstIntPtr tempoAnswer;
        VstIntPtr rateAnswer;
    };
    // The tempo is answered even without an effect, so it is not tied to this host and has to be
    // put back for the tests that follow.
    const float savedTempo = host->Tempo();
    // Halves go to the even neighbour: 120.5 gives 120 and 121.5 gives 122. The tempo is rounded
    // before it is multiplied by 10000, otherwise 120.5 would answer 1205000.
    for (const Case& c : {Case{120.0f, 1200000, 120}, Case{120.5f, 1200000, 120}, Case{121.5f, 1220000, 122},
                          Case{44100.5f, 441000000, 44100}, Case{44101.5f, 441020000, 44102}, Case{0.4f, 0, 0}}) {
        host->SetTempo(c.value);
        host->VstTimeInfo()->SetSampleRate(c.value);
        EXPECT_EQ(Call(nullptr, audioMasterTempoAt), c.tempoAnswer) << c.value;
        EXPECT_EQ(Call(effect, audioMasterGetSampleRate), c.rateAnswer) << c.value;
    }
    host->SetTempo(savedTempo);
}

TEST_F(CallbackTest, CurrentIdAsksThePlugInButAnswersZero)
{
    plugIn->SetActive(true);
    // The plug-in is given a non-zero answer, so that the 0 expected below shows that the callback
    // does not pass it on.
    fx->Control().answers[effIdentify] = 0x4E764566;
    // Opening the plug-in has logged calls of its own, which would spoil the exact comparison.
    fx->ClearLog();
    EXPECT_EQ(Call(effect, audioMasterCurrentId), 0);
    EXPECT_EQ(fx->Opcodes(), (std::vector<int32_t>{effIdentify}));
    fx->ClearLog();
    // Without an effect there is nobody to ask, so the log stays empty.
    EXPECT_EQ(Call(nullptr, audioMasterCurrentId), 0);
    EXPECT_TRUE(fx->Opcodes().empty());
}

TEST_F(CallbackTest, NamedHostFunctionQueryIsAnsweredZero)
{
    // The query carries the same marker as opcode and index, with the name of the wanted function
    // in the pointer. The answer 0 tells the plug-in that the host has no such function.
    char name[] = "audioMasterSomething";
    EXPECT_EQ(Call(nullptr, kDeadBeef, kDeadBeef, 0, name), 0);
    // Without a name it is just an unknown opcode; also 0.
    EXPECT_EQ(Call(nullptr, kDeadBeef, kDeadBeef, 0, nullptr), 0);
}

// --- texts and records -----------------------------------------------------------

TEST_F(CallbackTest, VendorAndProductStringsFollowTheCaller)
{
    struct Case {
        int32_t opcode;
        const char* unknownText;
    };
    for (const Case& c :
         {Case{audioMasterGetVendorString, "Selvane Project"}, Case{audioMasterGetProductString, "Pellam VST Host"}}) {
        char buffer[256];
        // The buffer is filled with letters and has no terminator, so the comparison holds only
        // when the callback writes one itself.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(Call(nullptr, c.opcode, 0, 0, buffer), 1);
        EXPECT_STREQ(buffer, c.unknownText);

        // The known host's own text, also when empty.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(Call(effect, c.opcode, 0, 0, buffer), 1);
        EXPECT_STREQ(buffer, "");

        // Without a buffer nothing can be written, and the answer has to be 0 instead of 1.
        EXPECT_EQ(Call(effect, c.opcode, 0, 0, nullptr), 0);
        EXPECT_EQ(Call(nullptr, c.opcode, 0, 0, nullptr), 0);
    }
    host->SetVendorString("Our Vendor");
    host->SetProductString("Our Product");
    char buffer[256] = {};
    Call(effect, audioMasterGetVendorString, 0, 0, buffer);
    EXPECT_STREQ(buffer, "Our Vendor");
    Call(effect, audioMasterGetProductString, 0, 0, buffer);
    EXPECT_STREQ(buffer, "Our Product");
}

TEST_F(CallbackTest, LongHostStringsAreCutAtTheInterfacesLimit)
{
    // The limit of 64 bytes includes the terminator, so 63 of the 100 letters remain. The product
    // string has exactly 63 and must come through whole.
    host->SetVendorString(std::string(100, 'V'));
    host->SetProductString(std::string(63, 'P'));
    char buffer[128];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Call(effect, audioMasterGetVendorString, 0, 0, buffer), 1);
    EXPECT_EQ(std::string(buffer), std::string(63, 'V'));
    EXPECT_EQ(buffer[64], 'x'); // nothing written beyond the 64 bytes

    std::memset(buffer, 'x', sizeof buffer);
    Call(effect, audioMasterGetProductString, 0, 0, buffer);
    EXPECT_EQ(std::string(buffer), std::string(63, 'P'));
}

TEST_F(CallbackTest, GetTimeHandsOutTheHostsLiveRecord)
{
    // The answer is the address of the host's own record, not of a copy. Changes made afterwards
    // are visible through the pointer already handed out, and a second request gives the same
    // address.
    const VstIntPtr first = Call(effect, audioMasterGetTime, 0, 0xFFFF);
    EXPECT_EQ(first, reinterpret_cast<VstIntPtr>(host->VstTimeInfo()->TimeInfoRecord()));
    host->VstTimeInfo()->SetPpqPos(16.25);
    host->SetTempo(98.5f);
    EXPECT_EQ(Call(effect, audioMasterGetTime), first);
    const auto* record = reinterpret_cast<const VstTimeInfo*>(first);
    EXPECT_EQ(record->ppqPos, 16.25);
    EXPECT_EQ(record->tempo, 98.5);
    EXPECT_EQ(Call(nullptr, audioMasterGetTime), 0);
    // Puts the tempo back, since other tests expect 120 from it.
    host->SetTempo(120.0f);
}

TEST_F(CallbackTest, GetDirectoryHandsOutThePlugInFolder)
{
    host->SetPlugInDir("/opt/plugins");
    const auto* text = reinterpret_cast<const char*>(Call(effect, audioMasterGetDirectory));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "/opt/plugins");
    host->SetPlugInDir("");
    // The text is requested again after the change, because storing a new string may move the
    // characters that the earlier pointer led to.
    text = reinterpret_cast<const char*>(Call(effect, audioMasterGetDirectory));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(Call(nullptr, audioMasterGetDirectory), 0);
}

TEST_F(CallbackTest, CanDoAnswersFromTheProcessWideCapabilities)
{
    // One bit for each of the 18 capabilities, so this is the full set.
    const THostCanDos all(0x3FFFFu);
    for (int i = 0; i < 18; ++i) {
        // Copied into a string because the callback takes a writable pointer, which the table's
        // constants do not give.
        std::string text = kHostCanDoTexts[i];
        const bool inDefault = kDefaultHostCanDos.Contains(static_cast<THostCanDo>(i));
        // Capability i must go with text i, and the answer is the same with and without a known
        // caller.
        EXPECT_EQ(Call(effect, audioMasterCanDo, 0, 0, text.data()), inDefault ? 1 : 0) << text;
        EXPECT_EQ(Call(nullptr, audioMasterCanDo, 0, 0, text.data()), inDefault ? 1 : 0) << text;
    }
    // The default has bits 0 to 11 and bit 17, so 13 of the 18 texts are answered with 1.
    EXPECT_EQ(kDefaultHostCanDos.Bits(), 0x20FFFu);
    // The match is exact: a capital letter or a trailing blank is enough to miss.
    for (const char* other : {"SizeWindow", "bypass", "", "sizeWindow "}) {
        std::string text = other;
        EXPECT_EQ(Call(effect, audioMasterCanDo, 0, 0, text.data()), 0) << '"' << other << '"';
    }
    EXPECT_EQ(Call(effect, audioMasterCanDo, 0, 0, nullptr), 0);

    host->SetCanDos(all);
    std::string shell = "supportShell";
    EXPECT_EQ(Call(effect, audioMasterCanDo, 0, 0, shell.data()), 1);
    host->SetCanDos(THostCanDos{});
    std::string size = "sizeWindow";
    EXPECT_EQ(Call(effect, audioMasterCanDo, 0, 0, size.data()), 0); // lacking: 0, not -1
}

// --- events -----------------------------------------------------------------------

struct EventCase {
    int32_t opcode;
    int32_t index;
    VstIntPtr value;
    float opt;
    const char* expected; // what the handler records; "" for none
    VstIntPtr answer;
};

class CallbackEventTest : public CallbackTest, public ::testing::WithParamInterface<EventCase> {
protected:
    void SetUp() override
    {
        CallbackTest::SetUp();
        // A wrong sender adds an entry of its own, so the test that expects exactly one entry
        // fails as well.
        auto note = [this](TPersistent* sender, const std::string& what) {
            if (sender != plugIn)
                raised.push_back("wrong sender");
            raised.push_back(what);
        };
        // Tells whether a pointer came through unchanged, without reading what it points to.
        auto ptrText = [this](const void* p) { return p == record ? std::string("record") : std::string("other"); };
        // The handlers run after SetUp has returned, so they hold copies of the two local helpers
        // and only the fixture by pointer.
        plugIn->OnAudioMasterAutomate = [=, this](TPersistent* s, int32_t i, int32_t v, float o) {
            std::ostringstream t;
            t << "automate " << i << ' ' << v << ' ' << o;
            note(s, t.str());
        };
        plugIn->OnAudioMasterIdle = [=, this](TPersistent* s) { note(s, "idle"); };
        plugIn->OnAudioMasterPinConnected = [=, this](TPersistent* s, int32_t pin, bool isInput) {
            note(s, "pin " + std::to_string(pin) + (isInput ? " in" : " out"));
            // The callback turns this answer round: false becomes 1, as the two pin rows below
            // expect.
            return false;
        };
        plugIn->OnAudioMasterWantMidi = [=, this](TPersistent* s) { note(s, "midi"); };
        plugIn->OnProcessEvents = [=, this](TPersistent* s, PVstEvents p) { note(s, "events " + ptrText(p)); };
        plugIn->OnAudioMasterIOChanged = [=, this](TPersistent* s) { note(s, "io"); };
        plugIn->OnAudioMasterNeedIdle = [=, this](TPersistent* s) { note(s, "needidle"); };
        plugIn->OnAudioMasterOfflineStart = [=, this](TPersistent* s) { note(s, "offstart"); };
        plugIn->OnAudioMasterOfflineRead = [=, this](TPersistent* s, PVstOfflineTaskRecord p) {
            note(s, "offread " + ptrText(p));
        };
        plugIn->OnAudioMasterOfflineWrite = [=, this](TPersistent* s, PVstOfflineTaskRecord p) {
            note(s, "offwrite " + ptrText(p));
        };
        plugIn->OnAudioMasterOfflineGetCurrentPass = [=, this](TPersistent* s) { note(s, "pass"); };
        plugIn->OnAudioMasterOfflineGetCurrentMetaPass = [=, this](TPersistent* s) { note(s, "metapass"); };
        plugIn->OnAudioMasterSetOutputsampleRate = [=, this](TPersistent* s, float rate) {
            std::ostringstream t;
            t << "rate " << rate;
            note(s, t.str());
        };
        plugIn->OnAudioMasterUpdateDisplay = [=, this](TPersistent* s) { note(s, "display"); };
        plugIn->OnAudioMasterBeginEdit = [=, this](TPersistent* s, int32_t i) {
            note(s, "begin " + std::to_string(i));
        };
        plugIn->OnAudioMasterEndEdit = [=, this](TPersistent* s, int32_t i) { note(s, "end " + std::to_string(i)); };
        // This event has no sender argument, so it records directly. It is also the one whose
        // return value goes back to the plug-in unchanged, hence the conspicuous 4321.
        plugIn->OnVendorSpecific = [=, this](TAudioMasterOpcode op, int32_t i, int32_t v, void* p, float o) {
            std::ostringstream t;
            t << "vendor " << op << ' ' << i << ' ' << v << ' ' << ptrText(p) << ' ' << o;
            raised.push_back(t.str());
            return 4321;
        };
    }
    std::vector<std::string> raised;
    char recordBytes[2048] = {};
    void* record = recordBytes;
};

TEST_P(CallbackEventTest, RaisesTheWrappersEventOnlyForAKnownCaller)
{
    const EventCase& c = GetParam();
    // The unknown caller goes first, while the list is still empty: it must get 0 and raise
    // nothing.
    EXPECT_EQ(Call(nullptr, c.opcode, c.index, c.value, record, c.opt), 0);
    EXPECT_TRUE(raised.empty()) << raised.front();
    // With managed idling off, the audioMasterNeedIdle row is reduced to its event, and the
    // callback does not idle the plug-in besides.
    host->SetManageIdleAutomaticly(false);

    EXPECT_EQ(Call(effect, c.opcode, c.index, c.value, record, c.opt), c.answer);
    // The list may be empty when this fails, so the message must not take its last entry
    // unchecked.
    ASSERT_EQ(raised.size(), 1u) << (raised.empty() ? "" : raised.back());
    EXPECT_EQ(raised[0], c.expected);
}

// Each row names what the handler must record from the arguments. For a pin the value 0 means
// input and 1 output, so index 5 with value 1 gives "pin 5 out". Offline start is sent 1 and 2,
// which its event does not carry.
INSTANTIATE_TEST_SUITE_P(
    Rows, CallbackEventTest,
    ::testing::Values(
        EventCase{audioMasterAutomate, 3, 7, 0.25f, "automate 3 7 0.25", 0},
        EventCase{audioMasterIdle, 0, 0, 0, "idle", 0}, EventCase{audioMasterPinConnected, 2, 0, 0, "pin 2 in", 1},
        EventCase{audioMasterPinConnected, 5, 1, 0, "pin 5 out", 1}, EventCase{audioMasterWantMidi, 0, 0, 0, "midi", 0},
        EventCase{audioMasterProcessEvents, 0, 0, 0, "events record", 0},
        EventCase{audioMasterIOChanged, 0, 0, 0, "io", 0}, EventCase{audioMasterNeedIdle, 0, 0, 0, "needidle", 0},
        EventCase{audioMasterOfflineStart, 1, 2, 0, "offstart", 0},
        EventCase{audioMasterOfflineRead, 0, 0, 0, "offread record", 0},
        EventCase{audioMasterOfflineWrite, 0, 0, 0, "offwrite record", 0},
        EventCase{audioMasterOfflineGetCurrentPass, 0, 0, 0, "pass", 0},
        EventCase{audioMasterOfflineGetCurrentMetaPass, 0, 0, 0, "metapass", 0},
        EventCase{audioMasterSetOutputSampleRate, 0, 0, 48000.0f, "rate 48000", 0},
        EventCase{audioMasterUpdateDisplay, 0, 0, 0, "display", 0},
        EventCase{audioMasterBeginEdit, 5, 0, 0, "begin 5", 0}, EventCase{audioMasterEndEdit, 6, 0, 0, "end 6", 0},
        EventCase{audioMasterVendorSpecific, 1, 2, 0.5f, "vendor 35 1 2 record 0.5", 4321}));

TEST_F(CallbackTest, PinConnectedAnswersZeroWhenTheHandlerSaysTrue)
{
    // In the interface 0 means connected, so the handler's true has to come back as 0.
    plugIn->OnAudioMasterPinConnected = [](TPersistent*, int32_t, bool) { return true; };
    EXPECT_EQ(Call(effect, audioMasterPinConnected, 0, 0), 0);
}

TEST_F(CallbackTest, SetOutputSampleRateStoresTheRateEvenForAnUnknownCaller)
{
    // The rate travels in the float argument. It is stored for the whole process, which is why
    // both the unknown and the known caller read 96000 afterwards.
    EXPECT_EQ(Call(nullptr, audioMasterSetOutputSampleRate, 0, 0, nullptr, 96000.0f), 0);
    EXPECT_EQ(Call(nullptr, audioMasterGetSampleRate), 96000);
    EXPECT_EQ(Call(effect, audioMasterGetSampleRate), 96000);
}

TEST_F(CallbackTest, HandlerExceptionsNeverReachThePlugIn)
{
    // Three kinds of exception are thrown: the library's own, a standard one and a plain int. The
    // last derives from nothing, so only a handler that catches everything stops it. The caller
    // gets 0 in all three cases.
    plugIn->OnAudioMasterAutomate = [](TPersistent*, int32_t, int32_t, float) { throw Exception("handler"); };
    plugIn->OnVendorSpecific = [](TAudioMasterOpcode, int32_t, int32_t, void*, float) -> int32_t {
        throw std::runtime_error("not ours");
    };
    plugIn->OnAudioMasterIdle = [](TPersistent*) { throw 42; };
    EXPECT_EQ(Call(effect, audioMasterAutomate, 1, 1, nullptr, 0.5f), 0);
    EXPECT_EQ(Call(effect, audioMasterVendorSpecific, 1, 1), 0);
    EXPECT_EQ(Call(effect, audioMasterIdle), 0);
    // The idle mark is set before the event is raised, so it outlasts the handler's failure.
    EXPECT_TRUE(plugIn->NeedIdle()); // work done before the failure stays done
    // After the failures the callback still serves its caller as before.
    EXPECT_EQ(Call(effect, audioMasterGetInputLatency), 11);
}

TEST_F(CallbackTest, IdleAndNeedIdleMarkTheWrapper)
{
    plugIn->SetActive(true);
    EXPECT_FALSE(plugIn->NeedIdle());
    Call(effect, audioMasterIdle);
    EXPECT_TRUE(plugIn->NeedIdle());
    // Closing and opening again is used to reset the mark, so that audioMasterNeedIdle has to set
    // it anew.
    plugIn->SetActive(false);
    plugIn->SetActive(true); // opening clears it
    EXPECT_FALSE(plugIn->NeedIdle());
    Call(effect, audioMasterNeedIdle);
    EXPECT_TRUE(plugIn->NeedIdle());
}

// --- whom the callback trusts ------------------------------------------------------

TEST_F(CallbackTest, OverwrittenOrStaleLinksCountAsUnknown)
{
    // A live wrapper that holds a different effect. It shows that a valid resvd1 is not enough:
    // the wrapper has to hold the calling effect as well.
    auto* other = static_cast<TCustomVstPlugIn*>(host->VstPlugIns()->Add());
    TVstHost otherHost(nullptr);
    const VstIntPtr r1 = effect->resvd1;
    const VstIntPtr r2 = effect->resvd2;
    struct Case {
        const char* what;
        VstIntPtr resvd1;
        VstIntPtr resvd2;
    };
    char garbage[64] = {};
    // Each row breaks one link and leaves the other intact, and a single mismatch makes the caller
    // unknown. The latency then drops from 11 to 0 and the vendor text is the fallback one.
    for (const Case& c :
         {Case{"resvd1 garbage", reinterpret_cast<VstIntPtr>(garbage), r2}, Case{"resvd1 zero", 0, r2},
          Case{"resvd1 another live wrapper", reinterpret_cast<VstIntPtr>(other), r2},
          Case{"resvd2 another host", r1, reinterpret_cast<VstIntPtr>(&otherHost)}, Case{"resvd2 zero", r1, 0}}) {
        effect->resvd1 = c.resvd1;
        effect->resvd2 = c.resvd2;
        char buffer[64] = {};
        EXPECT_EQ(Call(effect, audioMasterGetInputLatency), 0) << c.what;
        EXPECT_EQ(Call(effect, audioMasterGetVendorString, 0, 0, buffer), 1) << c.what;
        EXPECT_STREQ(buffer, "Selvane Project") << c.what;
        EXPECT_EQ(Call(effect, audioMasterGetBlockSize), 2048) << c.what; // served without them
    }
    // With the links restored the same effect is known again, so the links are judged anew on each
    // call and a refusal is not remembered.
    effect->resvd1 = r1;
    effect->resvd2 = r2;
    EXPECT_EQ(Call(effect, audioMasterGetInputLatency), 11);

    // An effect whose wrapper has let go of it is no longer that wrapper's.
    AEffect* stale = effect;
    // Unloading ends the tie between wrapper and effect. From here on the pointer may only be
    // compared, since what it led to may be gone.
    plugIn->Unload();
    EXPECT_EQ(Call(stale, audioMasterGetInputLatency), 0);
}

// A page that faults on any read: what a plug-in passing a foreign or
// freed effect pointer hands the callback at worst.
class TNoAccessPage {
public:
    TNoAccessPage()
    {
#ifdef _WIN32
        // The page is committed but gives no access, so a read faults at once instead of returning
        // stray bytes.
        FPage = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
#else
        FPage = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // A failed mmap returns MAP_FAILED and not null. Turning it into null gives both platforms
        // the same mark for failure, which the destructor and the test check.
        if (FPage == MAP_FAILED)
            FPage = nullptr;
#endif
    }
    ~TNoAccessPage()
    {
#ifdef _WIN32
        if (FPage)
            VirtualFree(FPage, 0, MEM_RELEASE);
#else
        if (FPage)
            munmap(FPage, 4096);
#endif
    }
    // Only changes the type of the address; reading through the result would fault.
    AEffect* Effect() const
    {
        return static_cast<AEffect*>(FPage);
    }

private:
    void* FPage = nullptr;
};

TEST_F(CallbackTest, ForeignEffectPointersAreNeverReadThrough)
{
    TNoAccessPage page;
    // Without the page the pointer would be null, and the test would only repeat the case of a
    // caller without an effect.
    ASSERT_NE(page.Effect(), nullptr);
    char buffer[64] = {};
    // Reading resvd1 through this pointer would fault: it is served as
    // unknown without touching it.
    EXPECT_EQ(Call(page.Effect(), audioMasterGetInputLatency), 0);
    // The fallback text and the process-wide values are served for this pointer too, since they
    // need nothing from the effect.
    EXPECT_EQ(Call(page.Effect(), audioMasterGetVendorString, 0, 0, buffer), 1);
    EXPECT_STREQ(buffer, "Selvane Project");
    EXPECT_EQ(Call(page.Effect(), audioMasterGetBlockSize), 2048);
    EXPECT_EQ(Call(page.Effect(), audioMasterIdle), 0);
    // The real effect is still served as its wrapper's.
    EXPECT_EQ(Call(effect, audioMasterGetInputLatency), 11);
}

TEST_F(CallbackTest, CallsFromInsideTheEntryPointReachNoWrapper)
{
    // Differs from the fallback text, so the two answers below tell whether the caller was
    // recognized.
    host->SetVendorString("Known Host");
    // Makes the fixture call the host from its entry point. At that time the loader has not yet
    // received the effect, so no wrapper can be linked to it and the fallback has to answer.
    fx->Control().entryHostOpcode = audioMasterGetVendorString;
    auto* second = static_cast<TCustomVstPlugIn*>(host->VstPlugIns()->Add());
    second->LoadFromFile(fx->FilePath());
    EXPECT_EQ(fx->Control().entryHostAnswer, 1);
    EXPECT_STREQ(fx->Control().entryHostText, "Selvane Project");
    char buffer[64] = {};
    // Once loading has finished the links are in place, and the same question gets the host's own
    // text.
    Call(second->Effect(), audioMasterGetVendorString, 0, 0, buffer);
    EXPECT_STREQ(buffer, "Known Host");
}

// A wrapper in no collection: the wrapper is known, the host is not.
TEST_F(CallbackTest, WrapperWithoutHostServesWrapperRowsOnly)
{
    TVstPlugIn loose(nullptr);
    loose.LoadFromFile(fx->FilePath());
    AEffect* e = loose.Effect();
    // The missing host shows as a zero link, which is correct for this wrapper. A zero link on a
    // wrapper that does have a host counts as broken.
    ASSERT_EQ(e->resvd2, 0);
    loose.SetAutomationState(as2Read);
    int automated = 0;
    loose.OnAudioMasterAutomate = [&](TPersistent* sender, int32_t, int32_t, float) { automated += sender == &loose; };
    // Gives the fixture's host a text of its own, so that an answer taken from the wrong host
    // would be noticed.
    host->SetVendorString("Hosted");
    struct Case {
        int32_t opcode;
        VstIntPtr value;
        VstIntPtr answer;
    };
    // The first row comes from the wrapper (as2Read gives 2), the last two are process-wide, and
    // the rows between would need a host and so answer 0.
    for (const Case& c : {Case{audioMasterGetAutomationState, 0, 2}, Case{audioMasterGetInputLatency, 0, 0},
                          Case{audioMasterGetOutputLatency, 0, 0}, Case{audioMasterGetTime, 0, 0},
                          Case{audioMasterGetDirectory, 0, 0}, Case{audioMasterGetLanguage, 0, 0},
                          Case{audioMasterGetVendorVersion, 0, 0}, Case{audioMasterGetParameterQuantization, -1, 0},
                          Case{audioMasterGetBlockSize, 0, 2048}, Case{audioMasterVersion, 0, 2300}})
        EXPECT_EQ(Call(e, c.opcode, 0, c.value), c.answer) << "opcode " << c.opcode;
    Call(e, audioMasterAutomate, 1, 2, nullptr, 0.5f);
    EXPECT_EQ(automated, 1);
    char buffer[64] = {};
    EXPECT_EQ(Call(e, audioMasterGetVendorString, 0, 0, buffer), 1);
    EXPECT_STREQ(buffer, "Selvane Project");
    // Managed idle needs a host: nothing is idled.
    Call(e, audioMasterNeedIdle);
    // The wrapper is still marked, but no effIdle reaches the plug-in.
    EXPECT_TRUE(loose.NeedIdle());
    EXPECT_EQ(fx->Count(effIdle), 0);
}

// Plug-ins call from their own threads (audio processing); the answers are
// the same.
TEST_F(CallbackTest, CallsFromAnotherThreadFindTheirWrapper)
{
    // Both start at -1, which neither call is expected to answer, so a call that failed to run
    // would not pass for a result.
    VstIntPtr latency = -1;
    VstIntPtr time = -1;
    std::thread audio([&] {
        latency = Call(effect, audioMasterGetInputLatency);
        time = Call(effect, audioMasterGetTime);
    });
    // The join has to come before the checks: only then are both values written and visible to
    // this thread.
    audio.join();
    EXPECT_EQ(latency, 11);
    EXPECT_EQ(time, reinterpret_cast<VstIntPtr>(host->VstTimeInfo()->TimeInfoRecord()));
}
