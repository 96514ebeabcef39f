// "vorlatch --grab [PLUGIN...] [-o DIR]" run as a user runs it (Linux):
// strips written and listed, exit codes and messages, and its own X server
// when DISPLAY is unset. Its options are tested in tests/batch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Process.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using vltest::Fixture;
using vltest::TProgramRun;

namespace {

#ifndef _WIN32

// Runs the program with `args` in `cwd`; with `withoutDisplay` DISPLAY is
// removed from its environment. The program bounds its own waits.
TProgramRun RunVorlatch(const std::vector<std::string>& args, const fs::path& cwd, bool withoutDisplay)
{
    vltest::TRunOptions options;
    options.WorkDir = cwd.string();
    if (withoutDisplay)
        options.UnsetEnvironment = {"DISPLAY"};
    return vltest::RunProgram(vltest::Program("vorlatch"), args, options);
}

class BatchRun : public ::testing::Test {
protected:
    vltest::TWorkDir FWork{"batch"};
    const fs::path& Dir = FWork.Path;
};

bool HaveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

TEST_F(BatchRun, WritesAndListsTheStripsIntoTheOutputFolder)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "needs an X display (DISPLAY is not set)";
    const TProgramRun run = RunVorlatch({"--grab", Fixture("grabfix-small"), "-o", "strips"}, Dir, false);
    EXPECT_EQ(run.Code, 0) << run.Output;
    const fs::path strip = Dir / "strips" / "grabfix-small0.png";
    EXPECT_TRUE(fs::exists(strip));
    // Not a terminal: one line per strip on standard error.
    EXPECT_NE(run.Output.find(strip.string()), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("128 frames of 40 x 60"), std::string::npos) << run.Output;
}

TEST_F(BatchRun, StartsItsOwnXServerWithoutDisplay)
{
    if (vl::FindOnPath("Xvfb").empty())
        GTEST_SKIP() << "Xvfb is not installed";
    const TProgramRun run = RunVorlatch({"--grab", Fixture("grabfix-small")}, Dir, true);
    EXPECT_EQ(run.Code, 0) << run.Output;
    EXPECT_TRUE(fs::exists(Dir / "grabfix-small0.png"));
}

TEST_F(BatchRun, FailuresExitWithOneAndNameThePath)
{
    const std::string missing = (Dir / "missing.so").string();
    TProgramRun run = RunVorlatch({"--grab", missing}, Dir, false);
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Output.find(missing), std::string::npos) << run.Output;

    run = RunVorlatch({"--grab", "a.so", "--bogus"}, Dir, false);
    EXPECT_EQ(run.Code, 2);
    EXPECT_NE(run.Output.find("unknown option --bogus"), std::string::npos) << run.Output;

    if (!HaveDisplay())
        return;
    const std::string bogus = (Dir / "bogus.so").string();
    std::ofstream(bogus) << "not a library";
    run = RunVorlatch({"--grab", bogus}, Dir, false);
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Output.find("vorlatch: " + bogus + ": "), std::string::npos) << run.Output;
    EXPECT_FALSE(fs::exists(Dir / "bogus0.png"));
}

#endif

} // namespace
