// Field readers, parameter entry points and the single-opcode operations.
#include <cstring>
#include <functional>

#include "HostTestSupport.h"

// The counts, delay, version and identifier are set in the fixture before loading, and the readers
// must then return them straight from the effect record, without a dispatcher call.
TEST_F(HostTest, FieldReadersReadTheEffectRecord)
{
    Use("fixture_plugin");
    FixtureControl& c = fx->Control();
    c.numPrograms = 3;
    c.numParams = 10;
    c.numInputs = 1;
    c.numOutputs = 6;
    c.initialDelay = 64;
    c.version = 1234;
    // The identifier is read as four characters with the highest byte first: 0x41, 0x42, 0x43,
    // 0x44 give "ABCD".
    c.uniqueID = 0x41424344;
    plugIn->LoadFromFile(fx->FilePath());
    EXPECT_EQ(plugIn->numPrograms(), 3);
    EXPECT_EQ(plugIn->numParams(), 10);
    EXPECT_EQ(plugIn->numInputs(), 1);
    EXPECT_EQ(plugIn->numOutputs(), 6);
    EXPECT_EQ(plugIn->InitialDelay(), 64);
    EXPECT_EQ(plugIn->Version(), 1234);
    EXPECT_EQ(plugIn->UniqueID(), "ABCD");
    EXPECT_TRUE(fx->Opcodes().empty());

    // Changing the loaded record shows that UniqueID reads it afresh on each call. Zero bytes
    // count as characters, so the expected strings need an explicit length of 4; without it they
    // would end at the first NUL.
    plugIn->Effect()->uniqueID = 0x41424300;
    EXPECT_EQ(plugIn->UniqueID(), std::string("ABC\0", 4));
    plugIn->Effect()->uniqueID = 0x00410042;
    EXPECT_EQ(plugIn->UniqueID(), std::string("\0A\0B", 4));

    // Without an effect record the numbers read as 0, and the identifier is empty rather than four
    // zero characters.
    plugIn->Unload();
    EXPECT_EQ(plugIn->numParams(), 0);
    EXPECT_EQ(plugIn->Version(), 0);
    EXPECT_EQ(plugIn->UniqueID(), "");
}

// SetParameter and GetParameter use the plug-in's own entry points, so they appear as their own
// event kinds and leave the opcode list empty. The wrapper checks neither the active state nor the
// index range.
TEST_F(HostTest, ParametersGoStraightToTheEntryPoints)
{
    Load("fixture_plugin"); // not active: parameters do not need it
    plugIn->SetParameter(2, 0.75f);
    plugIn->SetParameter(77, 0.5f); // beyond numParams: passed on unchanged
    EXPECT_EQ(plugIn->GetParameter(2), 0.75f);
    auto sets = fx->Events(fkSetParameter);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].index, 2);
    EXPECT_EQ(sets[0].opt, 0.75f);
    EXPECT_EQ(sets[1].index, 77);
    EXPECT_EQ(fx->Events(fkGetParameter).size(), 1u);
    EXPECT_TRUE(fx->Opcodes().empty());

    plugIn->Unload();
    // Clearing after Unload leaves the log to the two calls below. Its count must stay 0, so
    // neither call may reach the plug-in by any route.
    fx->ClearLog();
    EXPECT_EQ(plugIn->GetParameter(2), 0.0f);
    plugIn->SetParameter(2, 1.0f);
    EXPECT_EQ(fx->Log().count, 0);
}

// Which operations reach an inactive plug-in and what they give then.
TEST_F(HostTest, InactiveWrapperSendsOnlyTheAlwaysOperations)
{
    Load("fixture_plugin");
    fx->ClearLog();
    // The non-empty start value matters: only if ShellGetNextPlugin clears the string itself can
    // it be empty afterwards.
    std::string name = "x";
    // The "no answer" value differs by reader: -1 for the program number and the two versions, 0
    // for the category and the shell query, and the empty string for texts.
    EXPECT_EQ(plugIn->ProgramNr(), -1);
    plugIn->SetProgramNr(5);
    EXPECT_EQ(plugIn->ProgramName(), "");
    plugIn->SetProgramName("P");
    EXPECT_EQ(plugIn->GetParamLabel(0), "");
    EXPECT_EQ(plugIn->GetParamDisplay(0), "");
    EXPECT_EQ(plugIn->GetParamName(0), "");
    EXPECT_EQ(plugIn->VendorString(), "");
    EXPECT_EQ(plugIn->ProductString(), "");
    EXPECT_EQ(plugIn->VendorVersion(), -1);
    EXPECT_EQ(plugIn->GetVstVersion(), -1);
    EXPECT_EQ(plugIn->GetPlugCategory(), 0);
    EXPECT_EQ(plugIn->ShellGetNextPlugin(name), 0);
    EXPECT_EQ(name, "");
    plugIn->SetPanLaw(1, 0.5f);
    EXPECT_TRUE(fx->Opcodes().empty());
    EXPECT_EQ(plugIn->ProgramNr(), -1); // the write while inactive kept nothing

    void* chunk = nullptr;
    // These eight calls reach the plug-in even while it is inactive. Their order is part of the
    // test, since the opcode list is compared as a whole and the events are then picked by
    // position.
    plugIn->SetSampleRate(48000.0f);
    plugIn->SetBlockSize(256);
    plugIn->MainsChanged(false);
    plugIn->SetBypass(true);
    plugIn->CanDo("receiveVstEvents");
    plugIn->Identify();
    plugIn->GetChunk(chunk, true);
    plugIn->SetChunk(chunk, 0, false);
    EXPECT_EQ(fx->Opcodes(), (std::vector<int32_t>{effSetSampleRate, effSetBlockSize, effMainsChanged, effSetBypass,
                                                   effCanDo, effIdentify, effGetChunk, effSetChunk}));
    auto calls = fx->Events(fkDispatcher);
    // Each argument has its own slot: the sample rate travels in opt, block size and switches in
    // value, with false as 0 and true as 1.
    EXPECT_EQ(calls[0].opt, 48000.0f);
    EXPECT_EQ(calls[1].value, 256);
    EXPECT_EQ(calls[2].value, 0);
    EXPECT_EQ(calls[3].value, 1);
    EXPECT_STREQ(calls[4].text, "receiveVstEvents");
    // The chunk calls carry their bool in index: true gives 1 for GetChunk, false gives 0 for
    // SetChunk. GetChunk must hand over the address of the caller's pointer, so that the plug-in
    // can fill it in.
    EXPECT_EQ(calls[6].index, 1);
    EXPECT_EQ(calls[6].ptr, reinterpret_cast<uintptr_t>(&chunk));
    EXPECT_EQ(calls[7].index, 0);
}

// The kept number is 0 after opening, so the first SetProgramNr(3) is sent and the second, equal
// to the kept 3, is dropped. Asking the plug-in replaces the kept number and can thereby make the
// same write necessary again.
TEST_F(HostTest, ProgramNumberIsKeptAndSentOnlyWhenItChanges)
{
    Open("fixture_plugin");
    plugIn->SetProgramNr(3);
    plugIn->SetProgramNr(3);
    EXPECT_EQ(fx->Opcodes(), (std::vector<int32_t>{effSetProgram}));
    EXPECT_EQ(fx->Events(fkDispatcher)[0].value, 3);

    fx->Control().answers[effGetProgram] = 1;
    fx->ClearLog();
    EXPECT_EQ(plugIn->ProgramNr(), 1); // asks the plug-in, keeps its answer
    plugIn->SetProgramNr(3);           // differs from the kept 1: sent again
    EXPECT_EQ(fx->Opcodes(), (std::vector<int32_t>{effGetProgram, effSetProgram}));
}

// One row of the table below. The opcode selects the reader to call as well as the fixture's text
// and answer slots.
struct TextCase {
    // Also becomes the test's name, so it must stay unique once its punctuation is replaced by
    // underscores.
    const char* what;
    int32_t opcode;
    int64_t answer; // the plug-in's result
    bool delivered; // the text comes through
};

// Joins the plug-in fixture with a TextCase parameter, so that one test body serves all six
// readers.
class TextReaderTest : public HostTest, public ::testing::WithParamInterface<TextCase> {
protected:
    // Maps an opcode to its strict reader. The index 9 is checked later in the logged call, and
    // "?" equals neither expected result, so an opcode without a branch fails the test.
    std::string Read(int32_t opcode)
    {
        std::string name;
        switch (opcode) {
        case effGetProgramName: return plugIn->ProgramName();
        case effGetParamLabel: return plugIn->GetParamLabel(9);
        case effGetParamDisplay: return plugIn->GetParamDisplay(9);
        case effGetParamName: return plugIn->GetParamName(9);
        case effGetVendorString: return plugIn->VendorString();
        case effGetProductString: return plugIn->ProductString();
        default: return "?";
        }
    }
};

// The success answer depends on the opcode: program and parameter texts are taken on 0, vendor and
// product strings on 1. With the answer 1, "Text" is therefore dropped as a program name but kept
// as a vendor string.
TEST_P(TextReaderTest, TakesTheTextOnlyForItsSuccessAnswer)
{
    const TextCase& c = GetParam();
    Open("fixture_plugin");
    // The text is supplied in the failing cases too, so an empty result can only come from the
    // answer.
    std::strcpy(fx->Control().texts[c.opcode], "Text");
    fx->Control().answers[c.opcode] = c.answer;
    EXPECT_EQ(Read(c.opcode), c.delivered ? "Text" : "");
    auto calls = fx->Events(fkDispatcher);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, c.opcode);
    // This range test relies on the label, display and name opcodes being consecutive. Only these
    // three carry the parameter index; the others must send 0.
    const bool indexed = c.opcode >= effGetParamLabel && c.opcode <= effGetParamName;
    EXPECT_EQ(calls[0].index, indexed ? 9 : 0);
    EXPECT_NE(calls[0].ptr, 0u);
}

INSTANTIATE_TEST_SUITE_P(Readers, TextReaderTest,
                         ::testing::Values(TextCase{"program name, 0", effGetProgramName, 0, true},
                                           TextCase{"program name, 1", effGetProgramName, 1, false},
                                           TextCase{"label, 0", effGetParamLabel, 0, true},
                                           TextCase{"display, 5", effGetParamDisplay, 5, false},
                                           TextCase{"name, 0", effGetParamName, 0, true},
                                           TextCase{"vendor, 1", effGetVendorString, 1, true},
                                           TextCase{"vendor, 0", effGetVendorString, 0, false},
                                           TextCase{"product, 1", effGetProductString, 1, true},
                                           TextCase{"product, 0", effGetProductString, 0, false}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names: "vendor, 1" becomes "vendor__1". The cast to unsigned char
                             // keeps isalnum defined for negative char values.
                             std::string n = info.param.what;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// With no terminator anywhere in the fixture's text, the reader has to stop by its own bound and
// return exactly 256 characters.
TEST_F(HostTest, UnterminatedTextStopsAtTheBufferEnd)
{
    Open("fixture_plugin");
    std::memset(fx->Control().texts[effGetParamName], 'N', kFixtureTextSize - 1);
    fx->Control().texts[effGetParamName][kFixtureTextSize - 1] = 'N'; // no NUL at all
    EXPECT_EQ(plugIn->GetParamName(0), std::string(256, 'N'));
}

// The readers for names shown to people take the text whatever the
// plug-in answers: most fill the buffer and return 1.
TEST_F(HostTest, TextReadersTakeTheTextWhateverTheAnswer)
{
    // The lambdas give readers with and without an index one common signature. Those marked
    // indexed pass 9, which the logged call must show.
    const struct {
        const char* what;
        int32_t opcode;
        bool indexed;
        std::function<std::string(TCustomVstPlugIn&)> read;
    } readers[] = {
        {"name", effGetParamName, true, [](TCustomVstPlugIn& p) { return p.ParamNameText(9); }},
        {"label", effGetParamLabel, true, [](TCustomVstPlugIn& p) { return p.ParamLabelText(9); }},
        {"display", effGetParamDisplay, true, [](TCustomVstPlugIn& p) { return p.ParamDisplayText(9); }},
        {"program name", effGetProgramName, false, [](TCustomVstPlugIn& p) { return p.ProgramNameText(); }},
        {"vendor", effGetVendorString, false, [](TCustomVstPlugIn& p) { return p.VendorText(); }},
        {"product", effGetProductString, false, [](TCustomVstPlugIn& p) { return p.ProductText(); }},
        {"effect name", effGetEffectName, false, [](TCustomVstPlugIn& p) { return p.EffectNameText(); }},
    };
    Open("fixture_plugin");
    FixtureControl& c = fx->Control();
    for (const auto& r : readers) {
        // Covers both success values of the strict readers, 0 and 1, and two answers that are
        // neither.
        for (const int64_t answer : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{0x7FFF}}) {
            SCOPED_TRACE(std::string(r.what) + ", answer " + std::to_string(answer));
            std::strcpy(c.texts[r.opcode], "Gain");
            c.answers[r.opcode] = answer;
            // Cleared on each pass, so that the single call expected below belongs to this read
            // alone.
            fx->ClearLog();
            EXPECT_EQ(r.read(*plugIn), "Gain");
            const auto calls = fx->Events(fkDispatcher);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].opcode, r.opcode);
            EXPECT_EQ(calls[0].index, r.indexed ? 9 : 0);
        }
        // A plug-in that writes nothing gives the empty text, one that fills
        // the whole buffer without a NUL gives the buffer and no more.
        SCOPED_TRACE(r.what);
        c.answers[r.opcode] = 1;
        c.texts[r.opcode][0] = '\0';
        EXPECT_EQ(r.read(*plugIn), "");
        std::memset(c.texts[r.opcode], 'N', kFixtureTextSize);
        EXPECT_EQ(r.read(*plugIn), std::string(256, 'N'));
        c.texts[r.opcode][0] = '\0';
    }

    // Inactive: nothing is asked.
    plugIn->SetActive(false);
    // Drops whatever the deactivation logged. The texts were emptied above, so the empty results
    // alone would prove little; the empty opcode list at the end shows that no reader asked.
    fx->ClearLog();
    for (const auto& r : readers) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.read(*plugIn), "");
    }
    EXPECT_TRUE(fx->Opcodes().empty());
}

// These readers ignore the answer but not the limits: 8 characters for a parameter name, 24 for a
// program name and 64 for an effect name. Each text here is one character too long.
TEST_F(HostTest, TextReadersForPeopleKeepTheLengthChecks)
{
    Open("fixture_plugin");
    FixtureControl& c = fx->Control();
    std::strcpy(c.texts[effGetParamName], "123456789");
    std::strcpy(c.texts[effGetProgramName], std::string(25, 'p').c_str());
    std::strcpy(c.texts[effGetEffectName], std::string(65, 'e').c_str());
    c.answers[effGetParamName] = 1;
    EXPECT_EQ(plugIn->ParamNameText(0), "123456789");
    // The same nine characters came through just before; only this switch turns them into a
    // failure.
    host->SetCheckStringLengths(true);
    EXPECT_EQ(VL_MESSAGE_OF(plugIn->ParamNameText(0)), "String too short");
    EXPECT_EQ(VL_MESSAGE_OF(plugIn->ProgramNameText()), "String too short");
    // The effect name fails as an assertion, unlike the shorter texts with their "String too
    // short" message.
    EXPECT_THROW(plugIn->EffectNameText(), EAssertionFailed);
    std::strcpy(c.texts[effGetParamName], "12345678");
    EXPECT_EQ(plugIn->ParamNameText(0), "12345678");
}

// Unlike SetProgramNr, SelectProgram does not compare with the kept number, but it does update it.
// Each call gives three opcodes, so the set events with the program numbers stand at positions 1
// and 4.
TEST_F(HostTest, SelectProgramSwitchesInsideBeginAndEnd)
{
    Open("fixture_plugin");
    plugIn->SelectProgram(0); // the kept number is 0 already: sent all the same
    plugIn->SelectProgram(2);
    EXPECT_EQ(fx->Opcodes(), (std::vector<int32_t>{effBeginSetProgram, effSetProgram, effEndSetProgram,
                                                   effBeginSetProgram, effSetProgram, effEndSetProgram}));
    EXPECT_EQ(fx->Events(fkDispatcher)[1].value, 0);
    EXPECT_EQ(fx->Events(fkDispatcher)[4].value, 2);
    fx->ClearLog();
    plugIn->SetProgramNr(2); // kept: not sent again
    EXPECT_TRUE(fx->Opcodes().empty());

    plugIn->SetActive(false);
    fx->ClearLog();
    plugIn->SelectProgram(1);
    EXPECT_TRUE(fx->Opcodes().empty());
}

// Length limits apply only with the host's CheckStringLengths.
TEST_F(HostTest, StringLengthChecksRaiseTheirFailures)
{
    Open("fixture_plugin");
    FixtureControl& c = fx->Control();
    std::strcpy(c.texts[effGetProgramName], std::string(30, 'p').c_str());
    std::strcpy(c.texts[effGetParamDisplay], "123456789");
    std::strcpy(c.texts[effGetVendorString], std::string(65, 'v').c_str());
    // The vendor string is taken only on the answer 1, so without this its length would never come
    // into play.
    c.answers[effGetVendorString] = 1;
    EXPECT_EQ(plugIn->ProgramName(), std::string(30, 'p'));
    EXPECT_EQ(plugIn->GetParamDisplay(0), "123456789");
    EXPECT_EQ(plugIn->VendorString().size(), 65u);

    host->SetCheckStringLengths(true);
    EXPECT_EQ(VL_MESSAGE_OF(plugIn->ProgramName()), "String too short");
    EXPECT_EQ(VL_MESSAGE_OF(plugIn->GetParamDisplay(0)), "String too short");
    EXPECT_THROW(plugIn->VendorString(), EAssertionFailed);
    // Searching backwards from position 0 compares only the beginning of the message; the source
    // line number that follows is left open.
    EXPECT_EQ(VL_MESSAGE_OF(plugIn->VendorString()).rfind("Assertion fehlges (SLV_VSTHost, Zeile ", 0), 0u);

    // At the limits everything passes.
    std::strcpy(c.texts[effGetProgramName], std::string(24, 'p').c_str());
    // The limits are inclusive: 24, 8 and 64 characters pass, while 30, 9 and 65 failed above.
    std::strcpy(c.texts[effGetParamDisplay], "12345678");
    std::strcpy(c.texts[effGetVendorString], std::string(64, 'v').c_str());
    EXPECT_EQ(plugIn->ProgramName().size(), 24u);
    EXPECT_EQ(plugIn->GetParamDisplay(0), "12345678");
    EXPECT_EQ(plugIn->VendorString().size(), 64u);
}

// The shell offers three names, of which the second is made too long. Its failure must not stall
// the enumeration.
TEST_F(HostTest, ShellNamesComeThroughAndAreCheckedLikeVendorStrings)
{
    Load("fixture_shell");
    std::strcpy(fx->Control().shellNames[1], std::string(70, 's').c_str());
    plugIn->SetActive(true); // enumerates all (no checks yet)
    // Activation has already run through the names, so the fixture's position is put back to the
    // first.
    fx->Control().shellNext = 0;
    std::string name;
    EXPECT_EQ(plugIn->ShellGetNextPlugin(name), 1);
    EXPECT_EQ(name, "Sub One");
    host->SetCheckStringLengths(true);
    EXPECT_THROW(plugIn->ShellGetNextPlugin(name), EAssertionFailed);
    // The plug-in had moved on before the length check threw, so the next call yields the third
    // name instead of repeating the second.
    EXPECT_EQ(plugIn->ShellGetNextPlugin(name), 1);
    EXPECT_EQ(name, "Sub Three");
    EXPECT_EQ(plugIn->ShellGetNextPlugin(name), 0);
    EXPECT_EQ(name, "");
}

// With the checks on before activation, the enumeration inside SetActive throws on the first name.
// The exception reaches the caller, the wrapper stays inactive, and effOpen has not been sent by
// then.
TEST_F(HostTest, ShellWithAnOverlongNameAndChecksDoesNotStayActive)
{
    Load("fixture_shell");
    std::strcpy(fx->Control().shellNames[0], std::string(70, 's').c_str());
    host->SetCheckStringLengths(true);
    fx->ClearLog();
    EXPECT_THROW(plugIn->SetActive(true), EAssertionFailed);
    EXPECT_FALSE(plugIn->Active());
    EXPECT_EQ(fx->Count(effOpen), 0);
}

// Checks the slots used by operations that need an active plug-in. The vendor version comes back
// as the plug-in's raw answer; the pan law is split between value and opt.
TEST_F(HostTest, ActiveOnlyOperationsPassTheirArguments)
{
    Open("fixture_plugin");
    fx->Control().answers[effGetVendorVersion] = 0x10203;
    EXPECT_EQ(plugIn->VendorVersion(), 0x10203);
    plugIn->SetPanLaw(2, 0.5f);
    plugIn->SetProgramName("Lead");
    auto calls = fx->Events(fkDispatcher);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].opcode, effSetPanLaw);
    EXPECT_EQ(calls[1].value, 2);
    EXPECT_EQ(calls[1].opt, 0.5f);
    EXPECT_EQ(calls[2].opcode, effSetProgramName);
    EXPECT_STREQ(calls[2].text, "Lead");
}
