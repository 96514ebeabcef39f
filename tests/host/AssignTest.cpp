// Copying one wrapper onto another.
#include <cstring>

#include "HostTestSupport.h"

// Copies a wrapper onto a second slot of the same host and reads the fixture's call log to see
// what reached the effects. The outcome depends on the source: one loaded from a file gives the
// destination an effect of its own, one that borrowed its effect shares it, and an unloaded one
// empties the destination. The log is cleared just before Assign, so that it holds only the calls
// of the copy.
class AssignTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // The host exists only after the base SetUp. The new slot belongs to the host's
        // collection.
        dest = static_cast<TCustomVstPlugIn*>(host->VstPlugIns()->Add());
    }
    TCustomVstPlugIn* dest = nullptr;
};

TEST_F(AssignTest, LoadedSourceWithItsFileGivesTheDestinationItsOwnEffect)
{
    Load("fixture_plugin");
    plugIn->SetActive(true);
    plugIn->SetDisplayName("Lead");
    plugIn->SetGUIStyle(gsOld);
    int automated = 0;
    plugIn->OnAudioMasterAutomate = [&](TPersistent*, int32_t, int32_t, float) { ++automated; };
    plugIn->SetAutomationState(as3Write); // host-side: not passed on by a loaded source
    std::memcpy(fx->Control().chunk, "CHUNKDATA", 9);
    fx->Control().chunkSize = 9;
    fx->ClearLog();

    dest->Assign(plugIn);
    EXPECT_TRUE(dest->Loaded());
    EXPECT_TRUE(dest->Active());
    EXPECT_NE(dest->Effect(), plugIn->Effect());
    EXPECT_NE(dest->LibraryHandle(), 0u);
    EXPECT_EQ(dest->DLLFileName(), plugIn->DLLFileName());
    EXPECT_EQ(dest->DisplayName(), "Lead");
    EXPECT_EQ(dest->GUIStyle(), gsOld);
    EXPECT_EQ(dest->AutomationState(), as0NotSupported);
    // The new effect must point back to its own wrapper, or the host callback would not find the
    // destination.
    EXPECT_EQ(dest->Effect()->resvd1, reinterpret_cast<VstIntPtr>(dest));

    // The bank chunk goes from the source's effect into the destination's.
    auto calls = fx->Events(fkDispatcher);
    // Loading and opening the destination come first in the log, so only the last two calls are
    // looked at. The 9 bytes go straight from the source's buffer, since effSetChunk gets the very
    // pointer that effGetChunk handed out.
    ASSERT_GE(calls.size(), 2u);
    const FixtureEvent& get = calls[calls.size() - 2];
    const FixtureEvent& set = calls.back();
    EXPECT_EQ(get.opcode, effGetChunk);
    EXPECT_EQ(get.index, 0);
    EXPECT_EQ(get.effect, reinterpret_cast<uintptr_t>(plugIn->Effect()));
    EXPECT_EQ(set.opcode, effSetChunk);
    EXPECT_EQ(set.index, 0);
    EXPECT_EQ(set.value, 9);
    EXPECT_EQ(set.ptr, reinterpret_cast<uintptr_t>(fx->Control().chunk));
    EXPECT_EQ(set.effect, reinterpret_cast<uintptr_t>(dest->Effect()));

    // Events came along: the destination's plug-in reaches the same handler.
    fx->CallHost(dest->Effect(), audioMasterAutomate, 0, 0, nullptr, 0.5f);
    EXPECT_EQ(automated, 1);
}

TEST_F(AssignTest, BorrowedSourceSharesItsEffect)
{
    Load("fixture_plugin");
    auto* borrower = static_cast<TCustomVstPlugIn*>(host->VstPlugIns()->Add());
    borrower->LoadFromEffect(plugIn->Effect()); // no file name of its own
    fx->ClearLog();
    dest->Assign(borrower);
    EXPECT_TRUE(dest->Loaded());
    EXPECT_EQ(dest->Effect(), plugIn->Effect());
    // The destination loaded no library for the shared effect, so it holds no handle.
    EXPECT_EQ(dest->LibraryHandle(), 0u);
    EXPECT_FALSE(dest->Active());
    // No chunk handed out: nothing is set.
    EXPECT_EQ(fx->Opcodes(), (std::vector<int32_t>{effGetChunk}));
}

TEST_F(AssignTest, UnloadedSourceEmptiesTheDestinationAndPassesHostSettings)
{
    Load("fixture_plugin");
    // The destination gets an effect of its own first, so that the copy has something to close.
    dest->LoadFromFile(fx->FilePath());
    dest->SetActive(true);
    TVstPlugIn source(nullptr);
    source.SetAutomationState(as2Read);
    source.SetCurrentProcessLevel(cpl2AudioThread);
    source.SetReplaceOrAccumulate(roa1Replace);
    source.SetNeedIdle(true);
    fx->ClearLog();
    dest->Assign(&source);
    EXPECT_EQ(fx->Opcodes(), (std::vector<int32_t>{effClose}));
    EXPECT_FALSE(dest->Loaded());
    EXPECT_FALSE(dest->Active());
    EXPECT_EQ(dest->Effect(), nullptr);
    // Host-side settings are passed on by an unloaded source, whereas the loaded source in the
    // first test left the destination at as0NotSupported.
    EXPECT_EQ(dest->AutomationState(), as2Read);
    EXPECT_EQ(dest->CurrentProcessLevel(), cpl2AudioThread);
    EXPECT_EQ(dest->ReplaceOrAccumulate(), roa1Replace);
    EXPECT_TRUE(dest->NeedIdle());
    EXPECT_EQ(dest->PluginVstVersion(), -1);
    EXPECT_EQ(dest->PlugCategory(), vpcUnknown);
}

TEST_F(AssignTest, OntoAnythingElseIsTheAssignmentError)
{
    TVstTimeInformation notAWrapper;
    EXPECT_EQ(VL_MESSAGE_OF(notAWrapper.Assign(plugIn)), "Cannot assign a TVstPlugIn to a TVstTimeInformation");
}

TEST_F(AssignTest, CollectionAssignmentCopiesEverySlot)
{
    Load("fixture_plugin");
    TVstHost other(nullptr);
    // This slot must be replaced, not added to: the count afterwards is the 2 of the source
    // collection and not 3.
    other.VstPlugIns()->Add();
    other.SetVstPlugIns(host->VstPlugIns());
    ASSERT_EQ(other.VstPlugIns()->Count(), 2);
    TCustomVstPlugIn* copy = other.VstPlugIns()->Items(0);
    EXPECT_TRUE(copy->Loaded());
    EXPECT_NE(copy->Effect(), plugIn->Effect());
    // The copied wrapper belongs to the other host, so its effect has to be linked to that one.
    EXPECT_EQ(copy->Effect()->resvd2, reinterpret_cast<VstIntPtr>(&other));
    EXPECT_FALSE(other.VstPlugIns()->Items(1)->Loaded());
}
