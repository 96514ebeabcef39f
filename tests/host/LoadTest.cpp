// Loading a plug-in library: the entry point chosen, the effect checked and
// linked, and every way a load can fail with its message and the state it
// leaves.
#include <fstream>

#include "HostTestSupport.h"

namespace {
// A file with `bytes` as its content, in a folder of its own; both removed
// when the test ends.
class TTempFile {
public:
    TTempFile(const std::string& name, const std::string& bytes) : FPath(FDir.File(name))
    {
        // Binary mode keeps Windows from translating line ends inside library bytes. The stream is
        // local, so the content is flushed and the file closed before a test tries to load it.
        std::ofstream out(FPath, std::ios::binary);
        out << bytes;
    }
    const std::string& Path() const { return FPath; }

private:
    // Must stay declared before the path: members are initialised in declaration order, and the
    // constructor asks this folder for the file name.
    vltest::TWorkDir FDir{"host"};
    std::string FPath;
};

// Checks that a wrapper holds no library and no effect. The file name is left to the callers
// because it differs: a refusal by the system loader keeps it, while the other failures on an
// empty wrapper and an unload leave it blank.
void ExpectEmpty(TCustomVstPlugIn* p)
{
    EXPECT_FALSE(p->Loaded());
    EXPECT_FALSE(p->Active());
    EXPECT_EQ(p->Effect(), nullptr);
    EXPECT_EQ(p->LibraryHandle(), 0u);
    EXPECT_EQ(p->MainFunction(), nullptr);
}
} // namespace

// One library and the export its load must call. The last field is the fixture's own code for that
// export, which it logs as the opcode of an entry event.
struct EntryCase {
    const char* fixture;
    const char* suffix;
    int32_t entryUsed;
};

class EntryPointTest : public HostTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryPointTest, CallsTheExpectedExportWithTheHostCallback)
{
    Load(GetParam().fixture, GetParam().suffix);
    ASSERT_TRUE(plugIn->Loaded());
    auto entries = fx->Events(fkEntry);
    // Exactly one entry event means that the loader settles on a single export and does not try
    // another after it has succeeded.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].opcode, GetParam().entryUsed);
    // The entry point was handed the library's global callback, the same function the host tests
    // call directly.
    EXPECT_EQ(entries[0].ptr, reinterpret_cast<uintptr_t>(&HostCallback));
    EXPECT_EQ(plugIn->Effect(), fx->LastEffect());
    EXPECT_NE(plugIn->LibraryHandle(), 0u);
    EXPECT_EQ(plugIn->DLLFileName(), fx->FilePath());
    // Linked to its wrapper and host; nothing opened yet.
    EXPECT_EQ(plugIn->Effect()->resvd1, reinterpret_cast<VstIntPtr>(plugIn));
    EXPECT_EQ(plugIn->Effect()->resvd2, reinterpret_cast<VstIntPtr>(host.get()));
    EXPECT_FALSE(plugIn->Active());
    // Loading stops after linking. Dispatcher calls begin only when the wrapper is activated.
    EXPECT_TRUE(fx->Opcodes().empty());
}

// The second row expects "main" to be the export that runs. The third shows that a ".vst3" file
// can still be entered through VSTPluginMain and not through its factory.
INSTANTIATE_TEST_SUITE_P(Exports, EntryPointTest,
                         ::testing::Values(EntryCase{"fixture_plugin", "", feVSTPluginMain},
                                           EntryCase{"fixture_both", "", feMain},
                                           EntryCase{"fixture_vst3main", ".vst3", feVSTPluginMain}));

// One library that must be refused, with the exact message. A non-zero last field means the entry
// point does run and its result is then rejected.
struct FailureCase {
    const char* fixture;
    const char* suffix;
    const char* message;
    int32_t entryUsed; // 0: no entry point may run
};

class LoadFailureTest : public HostTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoadFailureTest, RaisesItsMessageAndLeavesTheWrapperEmpty)
{
    // Opened without loading, because the load itself is the step expected to raise.
    Use(GetParam().fixture, GetParam().suffix);
    EXPECT_EQ(VL_MESSAGE_OF(plugIn->LoadFromFile(fx->FilePath())), GetParam().message);
    ExpectEmpty(plugIn);
    // These files did load as libraries and were released again, and the name is cleared along
    // with the library.
    EXPECT_EQ(plugIn->DLLFileName(), "");
    auto entries = fx->Events(fkEntry);
    if (GetParam().entryUsed) {
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].opcode, GetParam().entryUsed);
    } else {
        EXPECT_TRUE(entries.empty());
    }
    // An effect that fails the check is dropped without a dispatcher call, not even effClose.
    EXPECT_TRUE(fx->Opcodes().empty());
}

// The first row fails before an entry point is called. The others fail on what the entry point
// gave back: "Loading failed!" for the second row, the validity message for the rest.
INSTANTIATE_TEST_SUITE_P(
    Messages, LoadFailureTest,
    ::testing::Values(FailureCase{"fixture_noentry", "", "DLL entry point could not be detected", 0},
                      FailureCase{"fixture_nil", "", "Loading failed!", feVSTPluginMain},
                      FailureCase{"fixture_badmagic", "", "This is not a valid Vst Plugin!", feVSTPluginMain},
                      // For ".vst3" the factory takes the place of "main" and is tested as
                      // an entry point; the extension compares without case.
                      FailureCase{"fixture_vst3", ".vst3", "This is not a valid Vst Plugin!", feGetPluginFactory},
                      FailureCase{"fixture_caps", ".VST3", "This is not a valid Vst Plugin!", feGetPluginFactory}));

TEST_F(HostTest, LibraryWithoutAnyPlugInExportIsRejected)
{
    // No fixture record is opened here, so the test looks only at the message and the state of the
    // wrapper.
    const std::string path = fixture::Path("fixture_notaplugin");
    EXPECT_EQ(VL_MESSAGE_OF(plugIn->LoadFromFile(path)), "DLL entry point could not be detected");
    ExpectEmpty(plugIn);
    EXPECT_EQ(plugIn->DLLFileName(), "");
}

TEST_F(HostTest, MissingFileChangesNothing)
{
    // The slot is filled first, to show that the file's existence is checked before the current
    // effect is given up.
    Load("fixture_plugin");
    AEffect* effect = plugIn->Effect();
    const std::string missing = fixture::Dir() + fixture::kSeparator + "no-such-plugin.dll";
    EXPECT_EQ(VL_MESSAGE_OF(plugIn->LoadFromFile(missing)), "File " + missing + " does not exists");
    EXPECT_TRUE(plugIn->Loaded());
    // The same pointer as before: the effect was neither unloaded nor loaded anew. Setting a
    // missing name through SetDLLFileName behaves differently and does unload.
    EXPECT_EQ(plugIn->Effect(), effect);
    EXPECT_EQ(plugIn->DLLFileName(), fx->FilePath());
}

TEST_F(HostTest, AFolderIsRefusedAsAFolder)
{
    const std::string dir = fixture::Dir();
    // The path exists, so it gets a message of its own and not the one for a missing file.
    EXPECT_EQ(VL_MESSAGE_OF(plugIn->LoadFromFile(dir)), "The path is a folder, not a plug-in file");
    ExpectEmpty(plugIn);
}

// Files the system loader refuses: its own text is the message; the wrapper
// is empty but keeps the name (no library was loaded).
class SystemRefusalTest : public HostTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SystemRefusalTest, GivesTheSystemsTextAndKeepsTheName)
{
    const std::string kind = GetParam();
    const std::string library = vltest::ReadBytes(fixture::Path("fixture_plugin"));
    // Guarantees that the 256-byte cut below really shortens the library.
    ASSERT_GT(library.size(), 1024u);
    std::string content;
    if (kind == "text")
        content = "this is no library at all\n";
    else if (kind == "truncated")
        content = library.substr(0, 256); // headers cut short
    else if (kind == "empty")
        content = "";
    // Uses the platform's module extension and puts the kind into the name, so each parameter has
    // its own file.
    TTempFile file(std::string("vl-host-") + kind + vltest::kModuleExt, content);

    // The loader's own verdict on the same file.
    std::string systemText;
    {
        TDynamicLibrary probe;
        // The expected text is taken from a direct load of the same file, which keeps the test
        // independent of the system's wording and language. If the system accepted the file there
        // would be nothing to compare, hence the assertion.
        ASSERT_FALSE(probe.Load(file.Path(), systemText));
    }
    ASSERT_FALSE(systemText.empty());
    EXPECT_EQ(VL_MESSAGE_OF(plugIn->LoadFromFile(file.Path())), systemText);
    ExpectEmpty(plugIn);
    EXPECT_EQ(plugIn->DLLFileName(), file.Path());

    // Setting the same name again does nothing, not even a second attempt.
    EXPECT_EQ(VL_MESSAGE_OF(plugIn->SetDLLFileName(file.Path())), "");
    EXPECT_EQ(plugIn->DLLFileName(), file.Path());
}

INSTANTIATE_TEST_SUITE_P(Files, SystemRefusalTest, ::testing::Values("text", "truncated", "empty"));

TEST_F(HostTest, LibraryOfTheOtherPointerWidthIsRefusedBySystem)
{
    const std::string other = VL_OTHER_BITNESS_FIXTURE;
    // The path is set when the tests are built and may be blank or point to a file that was not
    // built; the test is then skipped and does not fail.
    if (other.empty() || !FileExists(other))
        GTEST_SKIP() << "no fixture of the other pointer width configured";
    std::string systemText;
    {
        TDynamicLibrary probe;
        ASSERT_FALSE(probe.Load(other, systemText));
    }
    EXPECT_EQ(VL_MESSAGE_OF(plugIn->LoadFromFile(other)), systemText);
    ExpectEmpty(plugIn);
    EXPECT_EQ(plugIn->DLLFileName(), other);
    // It says which build the plug-in needs, with no placeholder left.
    EXPECT_EQ(systemText.find("%1"), std::string::npos) << systemText;
    // The build needed is the opposite of the running one: with 8-byte pointers this process is
    // 64-bit, so the plug-in needs the 32-bit build.
    const std::string needs = sizeof(void*) == 8 ? "needs the 32-bit build" : "needs the 64-bit build";
    EXPECT_NE(systemText.find(needs), std::string::npos) << systemText;
}

#ifndef _WIN32
// The library's headers are looked at before the loader maps the file: a
// library of another class or processor is named as such, a file cut short
// anywhere is refused as truncated (the loader would fault on its missing
// pages), and the message never repeats the path.
TEST_F(HostTest, LibraryHeadersAreCheckedBeforeLoading)
{
    const std::string library = vltest::ReadBytes(fixture::Path("fixture_plugin"));
    // With more than 8192 bytes, half the size lies above 4096, so the cut lengths below are
    // distinct and rising.
    ASSERT_GT(library.size(), 8192u);
    // An empty message marks a file cut short. Its expected text depends on its length and is
    // built in the loop.
    struct Case {
        std::string what;
        std::string bytes;
        std::string message;
    };
    // Returns a fresh copy of the library with consecutive bytes replaced from the given offset.
    // It does not check bounds; the offsets used stay below 20, far inside the size asserted
    // above.
    const auto patched = [&library](size_t at, std::initializer_list<unsigned char> bytes) {
        std::string b = library;
        size_t i = at;
        for (unsigned char c : bytes)
            b[i++] = static_cast<char>(c);
        return b;
    };
    // The offsets are fields of the ELF header: byte 4 is the class, byte 5 the byte order, bytes
    // 16 and 17 the file type, bytes 18 and 19 the machine. The two-byte fields are little-endian,
    // so {183, 0} is machine 183 and {2, 0} is type 2. The last row replaces two bytes of the
    // signature and keeps the size.
    std::vector<Case> cases = {
        {"32-bit class", patched(4, {1}),
         "The file is a 32-bit library; this is the 64-bit build of the program, the plug-in needs a 32-bit build."},
        {"ARM64 machine", patched(18, {183, 0}),
         "The file is a library for ARM64; this build of the program loads x86-64 plug-ins."},
        {"big-endian", patched(5, {2}),
         "The file is a big-endian library for another processor; this program loads x86-64 plug-ins."},
        {"an executable", patched(16, {2, 0}), "The file is not a shared library (ELF type 2)."},
        {"no ELF signature", "MZ" + library.substr(2), "The file is not a shared library (no ELF header)."},
    };
    // Cut at many lengths: inside the header, the program headers, the
    // code and just before the end.
    for (const size_t length :
         {size_t(20), size_t(64), size_t(200), size_t(4096), library.size() / 2, library.size() - 1})
        cases.push_back({"cut at " + std::to_string(length), library.substr(0, length), ""});
    // One wrapper serves all cases, so each refusal must leave it empty for the next.
    for (const Case& c : cases) {
        TTempFile file(std::string("vl-host-elf") + vltest::kModuleExt, c.bytes);
        const std::string message = VL_MESSAGE_OF(plugIn->LoadFromFile(file.Path()));
        if (c.message.empty()) {
            // Searching backwards from position 0 tests for a prefix. A 64-bit ELF header takes 64
            // bytes, so the 20-byte file may be reported either way, while the file of exactly 64
            // bytes must be called truncated: "The file is truncated: 64 bytes".
            const bool shortHeader = message.rfind("The file is not a shared library (no ELF header)", 0) == 0;
            EXPECT_TRUE(message.rfind("The file is truncated: " + std::to_string(c.bytes.size()) + " bytes", 0) == 0 ||
                        (shortHeader && c.bytes.size() < 64))
                << c.what << ": " << message;
        } else {
            EXPECT_EQ(message, c.message) << c.what;
        }
        // Applies to both kinds of case: the caller already knows the path, so the text must not
        // contain it.
        EXPECT_EQ(message.find(file.Path()), std::string::npos) << c.what << ": " << message;
        ExpectEmpty(plugIn);
    }
}
#endif

TEST_F(HostTest, OnAfterLoadSeesTheLinkedEffect)
{
    Use("fixture_plugin");
    int calls = 0;
    // Runs inside LoadFromFile, once the effect has been checked and its reserved field filled, so
    // a handler can already use the wrapper.
    plugIn->OnAfterLoad = [&](TPersistent* sender) {
        ++calls;
        EXPECT_EQ(sender, plugIn);
        ASSERT_NE(plugIn->Effect(), nullptr);
        EXPECT_EQ(plugIn->Effect()->resvd1, reinterpret_cast<VstIntPtr>(plugIn));
    };
    plugIn->LoadFromFile(fx->FilePath());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(plugIn->Loaded());
}

TEST_F(HostTest, FailingOnAfterLoadReleasesTheLibrary)
{
    Use("fixture_plugin");
    plugIn->OnAfterLoad = [](TPersistent*) { throw Exception("handler failed"); };
    // The handler's own exception reaches the caller with its message unchanged, yet the load is
    // undone as if the file had been bad.
    EXPECT_EQ(VL_MESSAGE_OF(plugIn->LoadFromFile(fx->FilePath())), "handler failed");
    ExpectEmpty(plugIn);
    EXPECT_EQ(plugIn->DLLFileName(), "");
}

TEST_F(HostTest, WrapperOutsideAnyCollectionLinksNoHost)
{
    Use("fixture_plugin");
    // Built without a collection, so there is no host to be found through it, and the second
    // reserved field stays 0 while the first still points to the wrapper.
    TVstPlugIn loose(nullptr);
    loose.LoadFromFile(fx->FilePath());
    ASSERT_TRUE(loose.Loaded());
    EXPECT_EQ(loose.Effect()->resvd1, reinterpret_cast<VstIntPtr>(&loose));
    EXPECT_EQ(loose.Effect()->resvd2, 0);
    EXPECT_EQ(loose.DisplayName(), "TVstPlugIn");
}

TEST_F(HostTest, DLLFileNameWriterLoadsUnloadsOrIgnores)
{
    Use("fixture_plugin");
    plugIn->SetDLLFileName(fx->FilePath());
    ASSERT_TRUE(plugIn->Loaded());
    // Activated so that the later unload has something to close; an effect that was never opened
    // would give no effClose to observe.
    plugIn->SetActive(true);
    AEffect* effect = plugIn->Effect();
    fx->ClearLog();

    // The same name again: nothing at all.
    plugIn->SetDLLFileName(fx->FilePath());
    EXPECT_EQ(plugIn->Effect(), effect);
    EXPECT_TRUE(fx->Events(fkEntry).empty());

    // A name that does not exist: unloads (closing first); the name is not
    // stored and the old one is cleared with the library.
    plugIn->SetDLLFileName(fixture::Dir() + fixture::kSeparator + "gone.dll");
    EXPECT_EQ(fx->Opcodes(), (std::vector<int32_t>{effClose}));
    ExpectEmpty(plugIn);
    EXPECT_EQ(plugIn->DLLFileName(), "");
}

TEST_F(HostTest, LoadingAgainUnloadsTheFirstEffect)
{
    Load("fixture_plugin");
    plugIn->SetActive(true);
    AEffect* first = plugIn->Effect();
    // Cleared so that the first call recorded by the second load is the closing of the old effect.
    fx->ClearLog();
    plugIn->LoadFromFile(fx->FilePath());
    EXPECT_TRUE(plugIn->Loaded());
    // Being active is not carried over: the new effect has to be opened again.
    EXPECT_FALSE(plugIn->Active());
    EXPECT_NE(plugIn->Effect(), first);
    ASSERT_FALSE(fx->Opcodes().empty());
    EXPECT_EQ(fx->Opcodes().front(), effClose);
    // The entry point ran once more, so the second load made a new effect and did not reuse the
    // old one.
    EXPECT_EQ(fx->Events(fkEntry).size(), 1u);
}

TEST_F(HostTest, UnloadClosesAnActiveEffectOnce)
{
    Open("fixture_plugin");
    plugIn->Unload();
    EXPECT_EQ(fx->Opcodes(), (std::vector<int32_t>{effClose}));
    ExpectEmpty(plugIn);
    EXPECT_EQ(plugIn->DLLFileName(), "");
    plugIn->Unload(); // nothing left to do
    EXPECT_EQ(fx->Opcodes().size(), 1u);
}

TEST_F(HostTest, LoadFromEffectBorrowsWithoutRelinking)
{
    Load("fixture_plugin");
    AEffect* effect = plugIn->Effect();
    TCustomVstPlugIn* other = static_cast<TCustomVstPlugIn*>(host->VstPlugIns()->Add());
    int afterLoad = 0;
    other->OnAfterLoad = [&](TPersistent*) { ++afterLoad; };
    // Borrowing takes the pointer alone: there is no library handle and no name, the effect stays
    // linked to the first wrapper, and the load event does not fire.
    other->LoadFromEffect(effect);
    EXPECT_TRUE(other->Loaded());
    EXPECT_EQ(other->Effect(), effect);
    EXPECT_EQ(other->LibraryHandle(), 0u);
    EXPECT_EQ(other->DLLFileName(), "");
    EXPECT_EQ(effect->resvd1, reinterpret_cast<VstIntPtr>(plugIn));
    EXPECT_EQ(afterLoad, 0);

    AEffect bogus{};
    // The other fields are zero, so the wrong magic number is enough to have the effect refused.
    bogus.magic = 0x11111111;
    EXPECT_EQ(VL_MESSAGE_OF(other->LoadFromEffect(&bogus)), "This is not a valid Vst Plugin!");
    // A refused borrow also drops the effect borrowed before, unlike a load from a missing file,
    // which changes nothing.
    EXPECT_FALSE(other->Loaded());
    EXPECT_EQ(VL_MESSAGE_OF(other->LoadFromEffect(nullptr)), "This is not a valid Vst Plugin!");
}

TEST_F(HostTest, DestroyingTheHostClosesAndUnloadsSlotsInOrder)
{
    Use("fixture_plugin");
    plugIn->LoadFromFile(fx->FilePath());
    plugIn->SetActive(true);
    auto* second = static_cast<TCustomVstPlugIn*>(host->VstPlugIns()->Add());
    // The same file is loaded twice, and each slot gets an effect of its own, told apart below by
    // address.
    second->LoadFromFile(fx->FilePath());
    second->SetActive(true);
    // The addresses are saved as numbers because the wrappers are gone once the host is destroyed,
    // and their pointers must not be used after that.
    const uint64_t firstEffect = reinterpret_cast<uintptr_t>(plugIn->Effect());
    const uint64_t secondEffect = reinterpret_cast<uintptr_t>(second->Effect());
    fx->ClearLog();
    host.reset();
    auto calls = fx->Events(fkDispatcher);
    // Two calls in total: one close per slot, in the order the slots were added.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].opcode, effClose);
    EXPECT_EQ(calls[0].effect, firstEffect);
    EXPECT_EQ(calls[1].opcode, effClose);
    EXPECT_EQ(calls[1].effect, secondEffect);
}
