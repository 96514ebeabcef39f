// Child processes: the start options (standard error, folder, environment),
// the pipes, the exit states, ending a child gently or not, and finding a
// program on PATH. The child is tests/core/ChildProbe.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Files.h"
#include "Process.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using vl::TChildOptions;
using vl::TChildProcess;
using vl::TChildStdErr;

namespace {

constexpr int32_t kHangGuardMs = 60000;

std::string Probe()
{
    return vltest::Program("child_probe");
}

// Reads what the child says until `text` is in it or the child has ended.
bool ReadUntil(TChildProcess& child, std::string& out, const std::string& text)
{
    const double end = vl::SteadyMs() + kHangGuardMs;
    while (out.find(text) == std::string::npos && vl::SteadyMs() < end) {
        if (!child.ReadAvailable(out) && child.Poll().Ended)
            break;
        vl::SleepMs(5);
    }
    return out.find(text) != std::string::npos;
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

TEST(ChildProcess, StandardErrorGoesWhereTheOptionsSay)
{
    struct {
        TChildStdErr Mode;
        bool ErrorInPipe;
    } cases[] = {
        {TChildStdErr::ceMerged, true},
        {TChildStdErr::ceDiscarded, false},
        {TChildStdErr::ceShared, false},
    };
    for (const auto& c : cases) {
        TChildProcess child;
        TChildOptions options;
        options.StdErr = c.Mode;
        std::string error;
        ASSERT_TRUE(child.Start(Probe(), {"say", "to-out", "to-err"}, error, options)) << error;
        ASSERT_TRUE(child.Wait(kHangGuardMs).Ended);
        std::string out;
        child.ReadAvailable(out);
        EXPECT_NE(out.find("to-out"), std::string::npos) << int(c.Mode);
        EXPECT_EQ(out.find("to-err") != std::string::npos, c.ErrorInPipe) << int(c.Mode) << ": " << out;
    }
}

TEST(ChildProcess, RunsInTheFolderAndEnvironmentGiven)
{
    vltest::TWorkDir dir("child");
    vltest::TRunOptions options;
    options.WorkDir = dir.Path.string();
    const vltest::TProgramRun cwd = vltest::RunProgram(Probe(), {"cwd"}, options);
    ASSERT_TRUE(cwd.Finished) << cwd.Output;
    EXPECT_EQ(fs::canonical(Trimmed(cwd.Output)), fs::canonical(dir.Path)) << cwd.Output;

    // PATH is there on every system; without it the child sees none.
    const vltest::TProgramRun path = vltest::RunProgram(Probe(), {"env", "PATH"});
    ASSERT_TRUE(path.Finished) << path.Output;
    EXPECT_NE(Trimmed(path.Output), "<unset>");
    options.UnsetEnvironment = {"PATH", "VL_NO_SUCH_VARIABLE"};
    const vltest::TProgramRun unset = vltest::RunProgram(Probe(), {"env", "PATH"}, options);
    ASSERT_TRUE(unset.Finished) << unset.Output;
    EXPECT_EQ(Trimmed(unset.Output), "<unset>");
    // A longer name that begins like an unset one stays.
    options.UnsetEnvironment = {"PAT"};
    const vltest::TProgramRun prefix = vltest::RunProgram(Probe(), {"env", "PATH"}, options);
    EXPECT_EQ(Trimmed(prefix.Output), Trimmed(path.Output));
}

TEST(ChildProcess, ExitCodesAndPipes)
{
    for (const int32_t code : {0, 3, 42}) {
        const vltest::TProgramRun run = vltest::RunProgram(Probe(), {"exit", std::to_string(code)});
        ASSERT_TRUE(run.Finished) << run.Output;
        EXPECT_EQ(run.Code, code);
    }
    TChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(Probe(), {"echo"}, error)) << error;
    EXPECT_GT(child.Id(), 0);
    EXPECT_FALSE(child.Poll().Ended);
    std::string out;
    ASSERT_TRUE(ReadUntil(child, out, "ready"));
    ASSERT_TRUE(child.WriteLine("grab\t7"));
    EXPECT_TRUE(ReadUntil(child, out, "grab\t7")) << out;
    child.Kill();
    EXPECT_TRUE(child.Poll().Ended);
    EXPECT_FALSE(child.WriteLine("after the end"));
}

TEST(ChildProcess, TerminateAsksFirstAndKillsAfterTheGrace)
{
    // The gentle one ends on the request, long before its grace is over.
    const struct {
        const char* What;
        int32_t GraceMs;
        int32_t Signal;
    } cases[] = {{"echo", kHangGuardMs, 15}, {"stubborn", 200, 9}};
    for (const auto& c : cases) {
        const char* what = c.What;
        TChildProcess child;
        std::string error;
        ASSERT_TRUE(child.Start(Probe(), {what}, error)) << error;
        std::string out;
        ASSERT_TRUE(ReadUntil(child, out, "ready")) << what;
        child.Terminate(c.GraceMs);
        const vl::TProcessExit e = child.Poll();
        EXPECT_TRUE(e.Ended) << what;
#ifndef _WIN32
        // The request is SIGTERM; the stubborn one is ended by SIGKILL.
        EXPECT_TRUE(e.Crashed) << what;
        EXPECT_EQ(e.Code, c.Signal) << what;
#endif
    }
}

TEST(ChildProcess, ProgramsAreFoundOnPath)
{
#ifdef _WIN32
    const std::string found = vl::FindOnPath("cmd");
    EXPECT_EQ(LowerCase(ExtractFileName(found)), "cmd.exe") << found;
#else
    const std::string found = vl::FindOnPath("sh");
    EXPECT_EQ(fs::path(found).filename(), "sh") << found;
#endif
    EXPECT_TRUE(fs::exists(found)) << found;
    EXPECT_EQ(vl::FindOnPath("vl-no-such-program"), "");
    EXPECT_EQ(vl::FindOnPath(""), "");
    // A path is taken as it is.
    EXPECT_EQ(vl::FindOnPath(Probe()), Probe());
}

} // namespace
