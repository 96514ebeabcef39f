// The atomic file writer: temporary names that fit the file system's name
// limit and are recognised by process id, files that are there whole or not
// at all, and the messages that name the target.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "Exceptions.h"
#include "Process.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using vl::kMaxFileNameBytes;
using vl::TAtomicFile;
using vltest::ReadBytes;
using vltest::TWorkDir;

namespace {

std::string LastElement(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

// True when `s` is valid UTF-8 (no sequence cut short, no stray continuation byte).
bool ValidUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

TEST(AtomicFile, TemporaryNamesFitTheNameLimitAndKeepTheirMark)
{
    const std::string longFolder = "/" + std::string(200, 'd') + "/" + std::string(200, 'e');
    std::string twoByte;
    while (twoByte.size() < 300)
        twoByte += "\xC3\xA9"; // é
    struct Case {
        std::string Target;
        int64_t Pid;
        uint64_t N;
        std::string Expected; // empty: only the limits are checked
    };
    const Case cases[] = {
        {"Synth0.png", 4242, 7, "Synth0.png.~4242-7.tmp"},
        {"out/My.Synth0.png", 1, 0, "out/My.Synth0.png.~1-0.tmp"},
        {longFolder + "/a.json", 99, 3, longFolder + "/a.json.~99-3.tmp"},        // folders are never cut
        {std::string(243, 'n'), 4242, 7, std::string(243, 'n') + ".~4242-7.tmp"}, // exactly 255
        {std::string(244, 'n'), 4242, 7, std::string(243, 'n') + ".~4242-7.tmp"},
        {"s/" + std::string(240, 'k') + ".png", 4242, 7, "s/" + std::string(240, 'k') + ".pn.~4242-7.tmp"},
        {"s/" + std::string(240, 'k') + ".png", std::numeric_limits<int32_t>::max(),
         std::numeric_limits<uint64_t>::max(), ""},
        {"s/" + twoByte, 4242, 7, ""},
        {"s/x" + twoByte, 4242, 8, ""},
    };
    for (const Case& c : cases) {
        const std::string name = vl::TempFileName(c.Target, c.Pid, c.N);
        const std::string suffix = ".~" + std::to_string(c.Pid) + "-" + std::to_string(c.N) + ".tmp";
        const std::string element = LastElement(name);
        if (!c.Expected.empty()) {
            EXPECT_EQ(name, c.Expected) << c.Target.size();
        }
        EXPECT_LE(element.size(), kMaxFileNameBytes) << c.Target.size();
        ASSERT_GE(name.size(), suffix.size());
        EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix);
        // What is left of the target is its beginning, folder included.
        const std::string kept = name.substr(0, name.size() - suffix.size());
        EXPECT_EQ(c.Target.compare(0, kept.size(), kept), 0) << c.Target.size();
        EXPECT_TRUE(ValidUtf8(element)) << c.Target.size();
        EXPECT_TRUE(vl::IsTempFileOf(element, c.Pid)) << element;
    }
    // A cut name is as long as the limit allows, less a cut-off sequence.
    const std::string cut = LastElement(vl::TempFileName("s/x" + twoByte, 4242, 8));
    EXPECT_GE(cut.size(), kMaxFileNameBytes - 1);
}

TEST(AtomicFile, TemporaryFilesAreRecognisedByProcessId)
{
    const struct {
        const char* Name;
        int64_t Pid;
        bool Ours;
    } cases[] = {
        {"Synth0.png.~4242-7.tmp", 4242, true},
        {"Synth.index.json.~4242-0.tmp", 4242, true},
        {"x.~4242-12345678901234567890.tmp", 4242, true},
        {"Synth0.png.~42421-7.tmp", 4242, false}, // another process
        {"Synth0.png.~424-7.tmp", 4242, false},   // another process
        {"Synth0.png.~4242-.tmp", 4242, false},   // no number
        {"Synth0.png.~4242-7x.tmp", 4242, false}, // not our number
        {"Synth0.png.~4242-7.tmpx", 4242, false}, // not our ending
        {"Synth0.png.~4242-7", 4242, false},
        {"Synth0.png", 4242, false},
        {".~4242-7.tmp", 4242, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vl::IsTempFileOf(c.Name, c.Pid), c.Ours) << c.Name;
}

// Whose temporary file a name is, for removing those of runs that are gone.
TEST(AtomicFile, TempFileOwnerReadsTheProcessIdBack)
{
    const struct {
        const char* Name;
        int64_t Owner;
    } cases[] = {
        {"Synth0.png.~4242-7.tmp", 4242},
        {"Synth0.png.~42421-7.tmp", 42421},
        {"odd.~name.png.~77-0.tmp", 77},
        {".~1-0.tmp", 1},
        {"Synth0.png.~4242-.tmp", -1},
        {"Synth0.png.~-7.tmp", -1},
        {"Synth0.png.~42a-7.tmp", -1},
        {"Synth0.png.~4242-7x.tmp", -1},
        {"Synth0.png.~4242-7.tmpx", -1},
        {"Synth0.png.~12345678901-7.tmp", -1},
        {"Synth0.png", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vl::TempFileOwner(c.Name), c.Owner) << c.Name;
    const std::string ours = vl::TempFileName("/tmp/a-rather-long-name.png", 31337, 5);
    EXPECT_EQ(vl::TempFileOwner(fs::path(ours).filename().string()), 31337) << ours;
}

TEST(AtomicFile, WritesWholeFilesAndReplacesTheOldOne)
{
    TWorkDir dir("atomic");
    const std::string target = dir.File("a.json");
    vl::WriteFileAtomically(target, "old");
    const std::string bytes("{\"new\": true}\0\r\n\xff", 17);
    vl::WriteFileAtomically(target, bytes);
    EXPECT_EQ(ReadBytes(target), bytes);
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"a.json"});
}

TEST(AtomicFile, TheTargetChangesOnlyOnCommit)
{
    TWorkDir dir("atomic");
    const std::string target = dir.File("Knob0.png");
    vl::WriteFileAtomically(target, "first");
    std::string temp;
    {
        TAtomicFile file(target);
        temp = file.TempName();
        file.Write("second", 6);
        EXPECT_TRUE(fs::exists(temp));
        EXPECT_EQ(ReadBytes(target), "first");
        EXPECT_TRUE(vl::IsTempFileOf(fs::path(temp).filename().string(), vl::CurrentProcessId())) << temp;
        // Abandoned: no commit.
    }
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(ReadBytes(target), "first");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"Knob0.png"});

    // Two writers of one target at once have names of their own; the last
    // commit wins.
    TAtomicFile a(target), b(target);
    EXPECT_NE(a.TempName(), b.TempName());
    a.Write("from a", 6);
    b.Write("from b", 6);
    b.Commit();
    a.Commit();
    EXPECT_EQ(ReadBytes(target), "from a");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"Knob0.png"});
}

TEST(AtomicFile, FailuresNameTheTargetAndLeaveNoTemporaryFile)
{
    TWorkDir dir("atomic");
    const std::string missing = dir.File("no-such-folder/a.json");
    try {
        TAtomicFile file(missing);
        ADD_FAILURE() << "created " << file.TempName();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message().rfind("Cannot create file \"" + missing + "\". ", 0), 0u) << e.Message();
    }

    // A folder in the way of the target: the rename fails.
    const std::string blocked = dir.File("Knob2.png");
    fs::create_directories(blocked);
    TAtomicFile file(blocked);
    file.Write("x", 1);
    try {
        file.Commit();
        ADD_FAILURE() << "committed over a folder";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message().rfind("Cannot create file \"" + blocked + "\". ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"Knob2.png"});
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_THROW(file.Write("y", 1), EInOutError);
}

TEST(AtomicFile, TargetsWithLongNamesAreWritten)
{
#ifdef _WIN32
    GTEST_SKIP() << "the ANSI file functions stop at 260 characters of path, below the name limit";
#else
    TWorkDir dir("atomic");
    for (const size_t length : {200u, 240u, 255u}) {
        const std::string name = std::string(length - 4, 'k') + ".png";
        vl::WriteFileAtomically(dir.File(name), name);
        EXPECT_EQ(ReadBytes(dir.File(name)), name) << length;
    }
    EXPECT_EQ(dir.Files().size(), 3u);
#endif
}

} // namespace
