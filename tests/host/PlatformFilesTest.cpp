// The file-name helpers the host library uses.
#include <gtest/gtest.h>

#include "Files.h"

// Splits paths into folder, name and extension by the platform's own separators, and checks that
// the existence test takes a file but refuses a folder, a wrong name and an empty name. The two
// tests share no state.
TEST(Files, NamePartsFollowThePlatformsSeparators)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    };
    // A root keeps its separator in the folder part, so "/a.so" gives "/". The extension starts at
    // the last dot of the name alone: "dir.x/name" has none although its folder has a dot.
    const Case cases[] = {
        {"/usr/lib/vst/a.so", "/usr/lib/vst", "a.so", ".so"},
        {"/a.so", "/", "a.so", ".so"},
        {"a.b.vst3", "", "a.b.vst3", ".vst3"},
        {"dir.x/name", "dir.x", "name", ""},
        {"", "", "", ""},
#if defined(_WIN32)
        {"C:\\Plugins\\Synth.DLL", "C:\\Plugins", "Synth.DLL", ".DLL"},
        {"C:\\Synth.dll", "C:\\", "Synth.dll", ".dll"},
        {"C:Synth.dll", "C:", "Synth.dll", ".dll"},
        {"Z:\\x/y.dll", "Z:\\x", "y.dll", ".dll"},
#else
        {"dir\\name.so", "", "dir\\name.so", ".so"},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(LowerCase("A.VST3"), "a.vst3");
    EXPECT_EQ(UpperCase("WuSik"), "WUSIK");
}

TEST(Files, ExistenceMeansAFileNotAFolder)
{
    const std::string exe = ExeName();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(FileExists(exe));
    EXPECT_FALSE(FileExists(ExtractFileDir(exe)));
    EXPECT_FALSE(FileExists(exe + ".missing"));
    EXPECT_FALSE(FileExists(""));
}
