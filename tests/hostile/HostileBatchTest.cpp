// The hostile corpus through "vorlatch --grab", as a user runs it: one run
// over every case, then the report of each, no crash of the program, no
// temporary file and no process left. On Linux also the stop signals, the
// end of the children with their parent, and the removal of temporary
// files left by runs that are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "HostileCorpus.h"
#include "Numbers.h"
#include "Process.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Hang guards only: the runs bound their own waits with --timeout.
constexpr int32_t kRunLimitMs = 600000;

using TRun = vltest::TProgramRun;

// Runs the program to its end, its standard output and error together.
// `whileRunning` is called every few milliseconds with the child.
TRun RunProgram(const std::vector<std::string>& args,
                const std::function<void(vl::TChildProcess&)>& whileRunning = nullptr, bool withoutDisplay = false)
{
    vltest::TRunOptions options;
    options.LimitMs = kRunLimitMs;
    options.WhileRunning = whileRunning;
    if (withoutDisplay)
        options.UnsetEnvironment = {"DISPLAY"};
    return vltest::RunProgram(vltest::Program("vorlatch"), args, options);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Temporary files of our naming anywhere below `dir`.
std::vector<std::string> TempFilesIn(const fs::path& dir)
{
    std::vector<std::string> left;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (vl::TempFileOwner(it->path().filename().string()) >= 0)
            left.push_back(it->path().string());
    return left;
}

#ifndef _WIN32
// Processes whose command line mentions `text` (our workers name their
// output folder).
std::vector<int64_t> ProcessesMentioning(const std::string& text)
{
    std::vector<int64_t> found;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string cmdline = vltest::ReadBytes((it->path() / "cmdline").string());
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        int64_t pid = 0;
        if (cmdline.find(text) != std::string::npos && vl::ParseInt64(name, pid))
            found.push_back(pid);
    }
    return found;
}

// Waits (as a hang guard only) until none of `pids` runs.
bool AllGone(const std::vector<int64_t>& pids)
{
    const double end = vl::SteadyMs() + 20000.0;
    for (;;) {
        bool any = false;
        for (int64_t pid : pids) {
            const std::string stat = vltest::ReadBytes("/proc/" + std::to_string(pid) + "/stat");
            const size_t close = stat.rfind(')');
            // A zombie has ended; its parent collects it.
            any |= close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
        }
        if (!any)
            return true;
        if (vl::SteadyMs() > end)
            return false;
        vl::SleepMs(20);
    }
}
#endif

// The hangs run with a short --timeout of their own; the other cases with
// one that only a hang reaches, so a slow start on a loaded machine is no
// time-out.
TEST(HostileBatch, EveryCaseIsReportedAndNothingIsLeft)
{
    vltest::TWorkDir work("hostile-batch");
    const fs::path corpusDir = work.Path / "corpus";
    const fs::path outDir = work.Path / "out";
    fs::create_directories(corpusDir);
    const std::vector<vltest::THostileCase> corpus = vltest::MakeHostileCorpus(corpusDir.string(), true);
    for (const bool hangs : {false, true}) {
        SCOPED_TRACE(hangs ? "hangs" : "the others");
        std::vector<std::string> args{"--grab"};
        for (const vltest::THostileCase& c : corpus)
            if (c.Hangs == hangs)
                args.push_back(c.Path);
        for (const std::string& a :
             {std::string("-o"), outDir.string(), std::string("--timeout"),
              std::string(hangs ? vltest::kHangTimeout : "120"), std::string("--settle"), std::string("0")})
            args.push_back(a);

        const TRun run = RunProgram(args);
        ASSERT_TRUE(run.Finished) << run.Output;
        EXPECT_FALSE(run.Exit.Crashed) << vl::DescribeExit(run.Exit) << "\n" << run.Output;
        EXPECT_EQ(run.Exit.Code, 1) << run.Output;

        const std::vector<std::string> lines = Lines(run.Output);
        for (const vltest::THostileCase& c : corpus) {
            if (c.Hangs != hangs)
                continue;
            const std::string path = fs::absolute(c.Path).lexically_normal().string();
            const std::string head = "vorlatch: " + path + ": ";
            std::vector<std::string> said;
            for (const std::string& line : lines)
                if (line.rfind(head, 0) == 0)
                    said.push_back(line.substr(head.size()));
            ASSERT_FALSE(said.empty()) << "nothing said about " << path << "\n" << run.Output;
            if (c.Grabbed) {
                EXPECT_NE(said.back().find(" without a control, "), std::string::npos) << path << ": " << said.back();
                continue;
            }
            const bool matches = std::any_of(c.Texts.begin(), c.Texts.end(),
                                             [&](const std::string& t) { return said.front().rfind(t, 0) == 0; });
            EXPECT_TRUE(matches) << path << " said: " << said.front() << "\nexpected: " << c.Texts.front();
        }
        EXPECT_EQ(TempFilesIn(outDir), std::vector<std::string>{});
#ifndef _WIN32
        EXPECT_EQ(ProcessesMentioning(outDir.string()), std::vector<int64_t>{});
#endif
    }
    // The strip of the 240-character plug-in name is there, under a name
    // the file system takes.
#ifndef _WIN32
    const std::string longStrip = std::string(240 - std::string(vltest::kModuleExt).size(), 'g') + "0.png";
    EXPECT_TRUE(fs::exists(outDir / longStrip));
#endif
}

#ifndef _WIN32

// Stop signals end the batch with 128 + the signal: its worker is gone at
// once (not at the end of its parameter), with the file it was writing; so
// is a temporary file that a dead run left in the folder, while one of a
// running process stays.
TEST(HostileBatch, StopSignalsEndWorkersAndTemporaryFiles)
{
    vltest::TWorkDir work("hostile-stop");
    const std::string hang = work.File("hostile-hang-setparam.so");
    {
        std::ofstream out(hang, std::ios::binary);
        out << vltest::ReadBytes(vltest::Fixture("hostile"));
    }
    // A process id that is surely gone: a child that ended and was collected.
    int64_t dead = 0;
    {
        vl::TChildProcess gone;
        std::string error;
        ASSERT_TRUE(gone.Start(vl::FindOnPath("true"), {}, error)) << error;
        ASSERT_TRUE(gone.Wait(60000).Ended);
        dead = gone.Id();
    }

    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const fs::path outDir = work.Path / ("out-" + std::to_string(signal));
        fs::create_directories(outDir);
        const std::string stale = "old0.png.~" + std::to_string(dead) + "-3.tmp";
        const std::string alive = "other0.png.~" + std::to_string(vl::CurrentProcessId()) + "-1.tmp";
        std::ofstream(outDir / stale).put('x');
        std::ofstream(outDir / alive).put('x');
        std::vector<int64_t> workers;
        bool sent = false;
        // With SIGTERM the batch runs its own X server, which must go too.
        const bool ownDisplay = signal == SIGTERM && !vl::FindOnPath("Xvfb").empty();
        const TRun run = RunProgram(
            {"--grab", hang, "-o", outDir.string(), "--timeout", "120", "--settle", "0"},
            [&](vl::TChildProcess& batch) {
                // Once the worker hangs inside the plug-in.
                if (sent || !fs::exists(outDir / "hostile.hanging"))
                    return;
                workers = vltest::ChildProcessesOf(batch.Id());
                ::kill(static_cast<pid_t>(batch.Id()), signal);
                sent = true;
            },
            ownDisplay);
        ASSERT_TRUE(run.Finished) << run.Output;
        ASSERT_TRUE(sent) << run.Output;
        if (ownDisplay) {
            EXPECT_GE(workers.size(), 2u) << "a worker and Xvfb";
        }
        EXPECT_FALSE(run.Exit.Crashed) << signal;
        EXPECT_EQ(run.Exit.Code, 128 + signal) << run.Output;
        EXPECT_NE(run.Output.find("vorlatch: stopped by signal " + std::to_string(signal)), std::string::npos)
            << run.Output;
        EXPECT_FALSE(workers.empty());
        EXPECT_TRUE(AllGone(workers)) << signal;
        // The worker's half-written strip and the dead run's file are gone.
        EXPECT_EQ(TempFilesIn(outDir), std::vector<std::string>{(outDir / alive).string()}) << signal;
    }
}

// Killed without a word, the batch takes its workers and its own X server
// with it.
TEST(HostileBatch, ChildrenEndWhenTheBatchIsKilled)
{
    if (vl::FindOnPath("Xvfb").empty())
        GTEST_SKIP() << "Xvfb is not installed";
    vltest::TWorkDir work("hostile-kill");
    const std::string hang = work.File("hostile-hang-setparam.so");
    {
        std::ofstream out(hang, std::ios::binary);
        out << vltest::ReadBytes(vltest::Fixture("hostile"));
    }
    const fs::path outDir = work.Path / "out";
    // Its own X server: no DISPLAY for the batch.
    vl::TChildProcess batch;
    vl::TChildOptions options;
    options.StdErr = vl::TChildStdErr::ceMerged;
    options.UnsetEnvironment = {"DISPLAY"};
    std::string error;
    ASSERT_TRUE(batch.Start(vltest::Program("vorlatch"),
                            {"--grab", hang, "-o", outDir.string(), "--timeout", "120", "--settle", "0"}, error,
                            options))
        << error;
    const double end = vl::SteadyMs() + 120000.0;
    while (!fs::exists(outDir / "hostile.hanging") && vl::SteadyMs() < end)
        vl::SleepMs(20);
    ASSERT_TRUE(fs::exists(outDir / "hostile.hanging"));
    const std::vector<int64_t> children = vltest::ChildProcessesOf(batch.Id());
    EXPECT_GE(children.size(), 2u) << "a worker and Xvfb";
    batch.Kill();
    EXPECT_TRUE(AllGone(children));
    // Their temporary files: the next run into the folder removes them.
    const TRun again = RunProgram({"--grab", vltest::Fixture("hostile"), "-o", outDir.string(), "--settle", "0"});
    ASSERT_TRUE(again.Finished) << again.Output;
    EXPECT_EQ(again.Exit.Code, 0) << again.Output;
    EXPECT_EQ(TempFilesIn(outDir), std::vector<std::string>{});
}

#endif

} // namespace
