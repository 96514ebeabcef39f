// The host component: its defaults, the process-wide values it shares with
// every other host, its slots and its assignment.
#include <cstdlib>

#include "HostTestSupport.h"

TEST(HostComponent, FreshHostReportsTheDefaults)
{
    TVstHost host(nullptr);
    EXPECT_EQ(host.BlockSize(), 2048);
    // The callback is given a null effect, so the rate has to come from a process-wide value and
    // not from a plug-in or a particular host.
    EXPECT_EQ(HostCallback(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0), 44100);
    // Tempo and VST version are shared by the hosts of the process and are not reset by the
    // constructor. These two checks therefore hold only while tests that change them put 120 and
    // 2300 back.
    EXPECT_EQ(host.Tempo(), 120.0f);
    EXPECT_EQ(host.VstVersion(), 2300);
    EXPECT_EQ(host.Language(), kVstLangEnglish);
    EXPECT_EQ(host.LatencyInput(), 0);
    EXPECT_EQ(host.LatencyOutput(), 0);
    EXPECT_EQ(host.ParameterQuantization(), 0);
    EXPECT_EQ(host.NumAutomatableParameters(), 0);
    EXPECT_EQ(host.VendorString(), "");
    EXPECT_EQ(host.ProductString(), "");
    EXPECT_EQ(host.VendorVersion(), 0);
    EXPECT_FALSE(host.ManageIdleAutomaticly());
    EXPECT_FALSE(host.CheckStringLengths());
    // 0x20FFF is 0x20000 plus 0xFFF: capability bits 0 to 11 and bit 17, thirteen in total.
    EXPECT_EQ(host.CanDos().Bits(), 0x20FFFu);
    ASSERT_NE(host.VstPlugIns(), nullptr);
    EXPECT_EQ(host.VstPlugIns()->Count(), 0);
    EXPECT_EQ(host.VstPlugIns()->Host(), &host);
    ASSERT_NE(host.VstTimeInfo(), nullptr);
    EXPECT_EQ(host.ClassName(), "TVstHost");
}

TEST(HostComponent, PlugInDirFallsBackToTheExecutablesFolder)
{
#if !defined(_WIN32)
    // The machine-wide setting on Linux is VST_PATH's first folder.
    const char* saved = std::getenv("VST_PATH");
    // The text is copied before setenv runs, because changing the environment may invalidate the
    // pointer getenv returned.
    std::string keep = saved ? saved : "";
    setenv("VST_PATH", "/usr/lib/vst:/usr/local/lib/vst", 1);
    {
        // Built while the variable is set. The list is split at the colon, so
        // "/usr/lib/vst:/usr/local/lib/vst" yields "/usr/lib/vst".
        TVstHost host(nullptr);
        EXPECT_EQ(host.PlugInDir(), "/usr/lib/vst");
    }
    unsetenv("VST_PATH");
#endif
    // No setting (the test machines have no registry key "SOFTWARE\Vst").
    TVstHost host(nullptr);
    EXPECT_EQ(host.PlugInDir(), ExtractFileDir(ExeName()));
    // Calling back() on an empty string is undefined, so the test has to stop here if the folder
    // is empty.
    ASSERT_FALSE(host.PlugInDir().empty());
    const char last = host.PlugInDir().back();
    EXPECT_TRUE(last != '/' && last != '\\');
#if !defined(_WIN32)
    // The old pointer is only compared with null here; the text comes from the copy. If the
    // variable was unset at the start, the unsetenv above has already restored that state.
    if (saved)
        setenv("VST_PATH", keep.c_str(), 1);
#endif
}

TEST(HostComponent, TwoHostsShareTheProcessWideValues)
{
    TVstHost first(nullptr);
    // These four writes must come before the second host exists, since the test is about which of
    // them its constructor overwrites.
    first.SetBlockSize(256);
    first.SetVstVersion(2400);
    first.SetTempo(99.0f);
    first.SetCanDos(THostCanDos{hcdOffline});
    TVstHost second(nullptr); // resets block size, sample rate, capabilities
    // The first host loses its own 256 because it reads the shared value that the second
    // constructor has just set back to 2048.
    EXPECT_EQ(first.BlockSize(), 2048);
    EXPECT_EQ(first.CanDos().Bits(), 0x20FFFu);
    EXPECT_EQ(second.VstVersion(), 2400); // kept
    EXPECT_EQ(second.Tempo(), 99.0f);     // kept
    second.SetBlockSize(1024);
    EXPECT_EQ(first.BlockSize(), 1024);
    EXPECT_EQ(HostCallback(nullptr, audioMasterGetBlockSize, 0, 0, nullptr, 0), 1024);
    EXPECT_EQ(HostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0), 2400);
    // Version and tempo outlive both hosts, so leaving 2400 and 99 behind would break the default
    // checks of another test in the same process.
    first.SetVstVersion(2300);
    first.SetTempo(120.0f);
}

TEST_F(HostTest, BlockSizeGoesToEverySlotHoldingAnEffect)
{
    Use("fixture_plugin");
    // The host now has three slots: the empty one from SetUp, this one, and another empty one.
    // Only this one gets an effect.
    auto* slot1 = static_cast<TCustomVstPlugIn*>(host->VstPlugIns()->Add());
    host->VstPlugIns()->Add();
    slot1->LoadFromFile(fx->FilePath()); // loaded, not active
    fx->ClearLog();
    host->SetBlockSize(333);
    auto calls = fx->Events(fkDispatcher);
    // One call for three slots: the two empty ones are passed over, while a loaded effect is told
    // the size even though it has not been opened.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, effSetBlockSize);
    EXPECT_EQ(calls[0].value, 333);
    EXPECT_EQ(calls[0].effect, reinterpret_cast<uintptr_t>(slot1->Effect()));
}

TEST_F(HostTest, TempoFlowsIntoTheTimeInformationButNotBack)
{
    int changes = 0;
    host->VstTimeInfo()->OnChanged = [&](TPersistent*) { ++changes; };
    host->SetTempo(98.5f);
    // 98.5 has an exact binary form, so the float tempo and the double in the time information can
    // be compared for equality.
    EXPECT_EQ(host->VstTimeInfo()->Tempo(), 98.5);
    EXPECT_EQ(changes, 1);
    host->SetTempo(98.5f);
    // Writing the same tempo again raises no second change event.
    EXPECT_EQ(changes, 1);
    host->VstTimeInfo()->SetTempo(140.0);
    EXPECT_EQ(host->Tempo(), 98.5f);
    // Tempo is process-wide and would otherwise leak into later tests.
    host->SetTempo(120.0f);
}

TEST_F(HostTest, IndexedAccessOutsideTheSlotsRaisesTheListError)
{
    EXPECT_EQ(host->VstPlugIn(0), plugIn);
    EXPECT_EQ((*host)[0], plugIn);
    // SetUp added one slot, so index 0 is the last valid one, and the message carries the index
    // that was refused.
    EXPECT_EQ(VL_MESSAGE_OF(host->VstPlugIn(1)), "List index out of bounds (1)");
    TVstHost empty(nullptr);
    EXPECT_THROW(empty.VstPlugIn(0), EListError);
    EXPECT_THROW(empty.VstPlugIn(-1), EListError);
}

TEST_F(HostTest, CreateAndDestroyEventsAndSlotTeardown)
{
    bool destroyed = false;
    auto* owner = new TComponent(nullptr);
    // Ownership passes to the component given to the constructor, so the test must not delete this
    // host itself.
    auto* h = new TVstHost(owner);
    h->OnDestroy = [&](TPersistent* sender) {
        destroyed = true;
        EXPECT_EQ(sender, static_cast<TPersistent*>(h));
        // A count of 2 shows that the event fires before the collection is emptied, so a handler
        // can still reach the slots through the sender.
        EXPECT_EQ(static_cast<TCustomVstHost*>(sender)->VstPlugIns()->Count(), 2); // slots still there
    };
    h->VstPlugIns()->Add();
    h->VstPlugIns()->Add();
    delete owner; // the owner destroys the host
    EXPECT_TRUE(destroyed);
}

TEST_F(HostTest, ThrowingOnDestroyStillTearsEverythingDown)
{
    Open("fixture_plugin");
    host->OnDestroy = [](TPersistent*) { throw Exception("no"); };
    // The handler's exception must not leave the destructor, where it would end the program.
    // TearDown resets the pointer again, which does nothing on null.
    host.reset();
    // The close call shows that the slots are still torn down after the handler has thrown.
    EXPECT_EQ(fx->Opcodes(), (std::vector<int32_t>{effClose}));
}

TEST_F(HostTest, HostAssignmentCopiesSettingsTimeAndSlots)
{
    host->SetManageIdleAutomaticly(true);
    host->SetCheckStringLengths(true);
    // The numeric settings get the distinct values 1 to 5, so a copy that mixed up two of them
    // would fail below.
    host->SetLatencyInput(1);
    host->SetLanguage(kVstLangFrench);
    host->SetNumAutomatableParameters(2);
    host->SetLatencyOutput(3);
    host->SetParameterQuantization(4);
    host->SetPlugInDir("dir");
    host->SetProductString("prod");
    host->SetVendorString("vend");
    host->SetVendorVersion(5);
    host->VstTimeInfo()->SetPpqPos(8.0);
    host->VstPlugIns()->Add();
    plugIn->SetDisplayName("first");

    TVstHost dest(nullptr);
    int destTimeChanges = 0;
    dest.VstTimeInfo()->OnChanged = [&](TPersistent*) { ++destTimeChanges; };
    // Both addresses are taken before the assignment, to show that it fills the target's own
    // objects and does not swap in those of the source.
    TCustomVstTimeInformation* destTime = dest.VstTimeInfo();
    TVstPlugIns* destSlots = dest.VstPlugIns();
    dest.Assign(host.get());
    EXPECT_TRUE(dest.ManageIdleAutomaticly());
    EXPECT_TRUE(dest.CheckStringLengths());
    EXPECT_EQ(dest.LatencyInput(), 1);
    EXPECT_EQ(dest.Language(), kVstLangFrench);
    EXPECT_EQ(dest.NumAutomatableParameters(), 2);
    EXPECT_EQ(dest.LatencyOutput(), 3);
    EXPECT_EQ(dest.ParameterQuantization(), 4);
    EXPECT_EQ(dest.PlugInDir(), "dir");
    EXPECT_EQ(dest.ProductString(), "prod");
    EXPECT_EQ(dest.VendorString(), "vend");
    EXPECT_EQ(dest.VendorVersion(), 5);
    EXPECT_EQ(dest.VstTimeInfo(), destTime); // own objects, contents copied
    EXPECT_EQ(dest.VstTimeInfo()->PpqPos(), 8.0);
    // The whole time information counts as one change, however many fields were copied.
    EXPECT_EQ(destTimeChanges, 1);
    EXPECT_EQ(dest.VstPlugIns(), destSlots);
    // The target started without slots, so both were created by the assignment. The second was
    // never named and reports its class name.
    ASSERT_EQ(dest.VstPlugIns()->Count(), 2);
    EXPECT_EQ(dest.VstPlugIns()->Items(0)->DisplayName(), "first");
    EXPECT_EQ(dest.VstPlugIns()->Items(1)->DisplayName(), "TVstPlugIn");

    TVstTimeInformation notAHost;
    // The message names the source class first and the target class second. The next check tries
    // the opposite direction, which is refused too.
    EXPECT_EQ(VL_MESSAGE_OF(notAHost.Assign(host.get())), "Cannot assign a TVstHost to a TVstTimeInformation");
    EXPECT_THROW(host->Assign(&notAHost), EConvertError);
}

TEST_F(HostTest, ReplacedTimeInformationStaysValidForPlugIns)
{
    Load("fixture_plugin");
    // The plug-in receives the address of the record itself and may keep it, which is why the
    // record's lifetime matters when the object is replaced.
    auto* oldRecord = reinterpret_cast<VstTimeInfo*>(fx->CallHost(plugIn->Effect(), audioMasterGetTime));
    auto fresh = std::make_unique<TVstTimeInformation>();
    // The raw address is noted first because the unique_ptr is empty after the move.
    TCustomVstTimeInformation* freshPtr = fresh.get();
    host->SetVstTimeInfo(std::move(fresh));
    EXPECT_EQ(host->VstTimeInfo(), freshPtr);
    EXPECT_EQ(fx->CallHost(plugIn->Effect(), audioMasterGetTime),
              reinterpret_cast<VstIntPtr>(freshPtr->TimeInfoRecord()));
    EXPECT_EQ(oldRecord->sampleRate, 44100.0); // the old record is still alive
    host->SetVstTimeInfo(nullptr);
    // With no time information set, the callback answers 0, which a plug-in sees as a null record.
    EXPECT_EQ(fx->CallHost(plugIn->Effect(), audioMasterGetTime), 0);
    host->SetTempo(120.0f); // no time information to forward to: fine
}
