// "vorlatch --grab [PLUGIN...] [-o DIR]" run as a user runs it (Linux):
// strips written and listed, exit codes and messages, and its own X server
// when DISPLAY is unset. Its options are tested in tests/batch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32

struct TRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program with `args` in `cwd`; with `withoutDisplay` DISPLAY is
// removed from its environment. The program bounds its own waits.
TRun RunVorlatch(const std::vector<std::string>& args, const fs::path& cwd, bool withoutDisplay)
{
    const std::string exe =
        (fs::path(std::getenv("VL_FIXTURE_DIR") ? std::getenv("VL_FIXTURE_DIR") : ".") / "vorlatch").string();
    const fs::path out = cwd / "stdout.txt";
    const fs::path err = cwd / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        if (withoutDisplay)
            unsetenv("DISPLAY");
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    TRun run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Out = Slurp(out);
    run.Err = Slurp(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

class BatchRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = fs::temp_directory_path() / ("vl-batch-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }
    std::string Fixture(const std::string& name) const
    {
        return (fs::path(std::getenv("VL_FIXTURE_DIR") ? std::getenv("VL_FIXTURE_DIR") : ".") / (name + ".so"))
            .string();
    }
    fs::path Dir;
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
    const TRun run = RunVorlatch({"--grab", Fixture("grabfix-small"), "-o", "strips"}, Dir, false);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const fs::path strip = Dir / "strips" / "grabfix-small0.png";
    EXPECT_TRUE(fs::exists(strip));
    // Not a terminal: one line per strip on standard error.
    EXPECT_NE(run.Err.find(strip.string()), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("128 frames of 40 x 60"), std::string::npos) << run.Err;
}

TEST_F(BatchRun, StartsItsOwnXServerWithoutDisplay)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    const TRun run = RunVorlatch({"--grab", Fixture("grabfix-small")}, Dir, true);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(fs::exists(Dir / "grabfix-small0.png"));
}

TEST_F(BatchRun, FailuresExitWithOneAndNameThePath)
{
    const std::string missing = (Dir / "missing.so").string();
    TRun run = RunVorlatch({"--grab", missing}, Dir, false);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find(missing), std::string::npos) << run.Err;

    run = RunVorlatch({"--grab", "a.so", "--bogus"}, Dir, false);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find("unknown option --bogus"), std::string::npos) << run.Err;

    if (!HaveDisplay())
        return;
    const std::string bogus = (Dir / "bogus.so").string();
    std::ofstream(bogus) << "not a library";
    run = RunVorlatch({"--grab", bogus}, Dir, false);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("vorlatch: " + bogus + ": "), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(Dir / "bogus0.png"));
}

#endif

} // namespace
