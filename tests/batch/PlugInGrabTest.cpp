// The batch parent's scheduling over scripted workers and a fake clock: the
// time-outs while loading and on a parameter, crashes while loading and at
// a parameter, failures the worker reports, the grace a worker gets after
// "quit", the order parameters are handed out in over several workers, and
// a parameter that goes back to the queue when its worker no longer reads.
// No process is started and no time passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "BatchProgress.h"
#include "Numbers.h"
#include "PlugInGrab.h"
#include "Process.h"
#include "TestSupport.h"
#include "WorkerLink.h"
#include "WorkerMessages.h"

using namespace vl;

namespace {

class TFakeClock : public TSettleClock {
public:
    double NowMs() override { return Now; }
    void WaitMs(double ms) override { Now += ms; }
    double Now = 0.0;
};

// What one scripted worker does.
struct TScript {
    enum class TLoad { Hello, Hang, Crash, Exit, Fail, NoStart } Load = TLoad::Hello;
    double LoadMs = 20.0; // until it says hello (or ends)
    int32_t Count = 4;
    double GrabMs = 30.0; // per parameter
    int32_t CrashAt = -1; // crashes (signal 11) halfway through this parameter
    int32_t HangAt = -1;  // begins this parameter and says nothing more
    int32_t FailAt = -1;  // reports that this parameter failed, then ends
    int32_t DeafAt = -1;  // no longer reads when handed this parameter; ends 100 ms later
    int32_t NoneAt = -1;  // finds no control for this parameter
    bool IgnoreQuit = false;
    bool CrashOnQuit = false; // says done, then crashes while closing
    // The region each parameter's strip is cut from (default: none said).
    std::map<int32_t, TRect> Regions;
    // A self-changing area this worker finds while grabbing the parameter.
    std::map<int32_t, TRect> FindsArea;
    // Grouping: what a probe of each parameter finds (default: nothing),
    // the members whose check after a grouped sweep fails, a crash in every
    // grouped sweep, a crash in the probe of this parameter.
    std::map<int32_t, TRect> Footprints;
    std::vector<int32_t> AloneAfterCheck;
    bool CrashInGroup = false;
    int32_t CrashInProbe = -1;
    double ProbeMs = 5.0;
};

const TProcessExit kSegv{true, true, 11};

// Everything the scripted workers of one run were told, in order.
struct TLog {
    std::vector<std::pair<int64_t, std::string>> Received; // worker id, line
    std::vector<int64_t> Killed;
};

class TFakeLink : public TWorkerLink {
public:
    TFakeLink(TFakeClock& clock, const TScript& script, int64_t id, TLog& log)
        : FClock(clock), FScript(script), FId(id), FLog(log)
    {}

    bool Start(const std::vector<std::string>&, std::string& error) override
    {
        if (FScript.Load == TScript::TLoad::NoStart) {
            error = "no such program";
            return false;
        }
        const double at = FClock.Now + FScript.LoadMs;
        switch (FScript.Load) {
        case TScript::TLoad::Hello: Say(at, TWorkerHello{FScript.Count, 0x566C4266}); break;
        case TScript::TLoad::Hang: break;
        case TScript::TLoad::Crash: EndAt(at, kSegv); break;
        case TScript::TLoad::Exit: EndAt(at, TProcessExit{true, false, 3}); break;
        case TScript::TLoad::NoStart: break;
        case TScript::TLoad::Fail:
            Say(at, TWorkerLoadFail{"This is not a valid Vst Plugin!"});
            Say(at, TWorkerDone{});
            EndAt(at + 1.0, TProcessExit{true, false, 1});
            break;
        }
        return true;
    }

    bool WriteLine(const std::string& line) override
    {
        if (Ended() || FDeaf)
            return false;
        TParentMessage m;
        EXPECT_TRUE(DecodeParentMessage(line, m)) << line;
        if (std::holds_alternative<TParentQuit>(m)) {
            FLog.Received.emplace_back(FId, line);
            if (!FScript.IgnoreQuit) {
                Say(FClock.Now + 1.0, TWorkerDone{});
                EndAt(FClock.Now + 2.0, FScript.CrashOnQuit ? kSegv : TProcessExit{true, false, 0});
            }
            return true;
        }
        if (std::holds_alternative<TParentMask>(m)) {
            FLog.Received.emplace_back(FId, line);
            return true;
        }
        if (const auto* probe = std::get_if<TParentProbe>(&m)) {
            FLog.Received.emplace_back(FId, line);
            const int32_t i = probe->Index;
            if (i == FScript.CrashInProbe) {
                EndAt(FClock.Now + FScript.ProbeMs / 2, kSegv);
                return true;
            }
            const auto f = FScript.Footprints.find(i);
            Say(FClock.Now + FScript.ProbeMs,
                TWorkerFootprint{i, 100, 100, f == FScript.Footprints.end() ? TRect{} : f->second});
            return true;
        }
        if (const auto* group = std::get_if<TParentGroup>(&m)) {
            FLog.Received.emplace_back(FId, line);
            const double now = FClock.Now, done = now + FScript.GrabMs;
            for (const TFootprint& f : group->Members)
                Say(now, TWorkerBegin{f.Index, "Param" + std::to_string(f.Index)});
            if (FScript.CrashInGroup) {
                EndAt(now + FScript.GrabMs / 2, kSegv);
                return true;
            }
            for (const TFootprint& f : group->Members) {
                const std::string name = "Param" + std::to_string(f.Index);
                if (std::count(FScript.AloneAfterCheck.begin(), FScript.AloneAfterCheck.end(), f.Index) > 0)
                    Say(done, TWorkerAlone{f.Index});
                else
                    Say(done, TWorkerStrip{f.Index, 2, 10, 10, false, "Fake" + std::to_string(f.Index) + ".png", name});
            }
            return true;
        }
        const auto* again = std::get_if<TParentRegrab>(&m);
        const int32_t i = again != nullptr ? again->Index : std::get<TParentGrab>(m).Index;
        if (i == FScript.DeafAt) {
            FDeaf = true;
            EndAt(FClock.Now + 100.0, TProcessExit{true, false, 1});
            return false;
        }
        FLog.Received.emplace_back(FId, line);
        const std::string name = "Param" + std::to_string(i);
        const double now = FClock.Now, done = now + FScript.GrabMs;
        Say(now, TWorkerBegin{i, name});
        Say(now + 1.0, TWorkerStep{i, 'L', 500});
        if (i == FScript.CrashAt)
            EndAt(now + FScript.GrabMs / 2, kSegv);
        else if (i == FScript.HangAt)
            ;
        else if (i == FScript.FailAt) {
            Say(done, TWorkerFail{i, "Out of memory."});
            Say(done, TWorkerDone{});
            EndAt(done + 1.0, TProcessExit{true, false, 1});
        } else if (i == FScript.NoneAt) {
            Say(done, TWorkerNone{i, name});
        } else {
            if (FScript.FindsArea.count(i))
                Say(done, TWorkerArea{FScript.FindsArea.at(i)});
            if (FScript.Regions.count(i))
                Say(done, TWorkerCut{i, FScript.Regions.at(i)});
            Say(done, TWorkerStrip{i, 2, 10, 10, false, "Fake" + std::to_string(i) + ".png", name});
        }
        return true;
    }

    bool ReadAvailable(std::string& out) override
    {
        while (!FOut.empty() && FOut.front().first <= FClock.Now) {
            out += FOut.front().second + "\n";
            FOut.erase(FOut.begin());
        }
        return !(Ended() && FOut.empty());
    }

    TProcessExit Poll(int32_t waitMs) override
    {
        if (!Ended() && waitMs > 0)
            FClock.WaitMs(FEnd ? std::min<double>(waitMs, std::max(0.0, FEnd->first - FClock.Now)) : waitMs);
        return Ended() ? FEnd->second : TProcessExit{};
    }

    void Kill() override
    {
        FLog.Killed.push_back(FId);
        if (!Ended())
            FEnd = std::make_pair(FClock.Now, TProcessExit{true, true, 9});
        while (!FOut.empty() && FOut.back().first > FClock.Now)
            FOut.pop_back();
    }

    int64_t Id() const override { return FId; }

private:
    bool Ended() const { return FEnd && FEnd->first <= FClock.Now; }
    void Say(double at, const TWorkerMessage& m)
    {
        // Nothing comes after the end; lines keep their order.
        if (FEnd && at > FEnd->first)
            return;
        FOut.emplace_back(std::max(at, FOut.empty() ? at : FOut.back().first), EncodeWorkerMessage(m));
    }
    void EndAt(double at, const TProcessExit& e)
    {
        if (!FEnd)
            FEnd = std::make_pair(at, e);
    }

    TFakeClock& FClock;
    TScript FScript;
    int64_t FId;
    TLog& FLog;
    std::vector<std::pair<double, std::string>> FOut;
    std::optional<std::pair<double, TProcessExit>> FEnd;
    bool FDeaf = false;
};

// One plug-in's grab over scripted workers (one script per job, the last
// one for the rest); what it reported and what the workers were told.
struct TRunResult {
    bool Grabbed = false;
    std::vector<std::string> Lines; // the report, without "vorlatch: PLUGIN: "
    TLog Log;
    double EndMs = 0.0;
};

class PlugInGrab : public ::testing::Test {
protected:
    PlugInGrab() : FDir("plugin-grab"), FReportDir("plugin-grab-report")
    {
        FPlugIn = FDir.File("Fake.so");
        std::ofstream(FPlugIn) << "a plug-in";
    }

    // `group`: as --group on (probes, then grouped sweeps); the scheduling
    // tests without it grab one parameter after another (--group off).
    TRunResult Run(const std::vector<TScript>& scripts, int32_t jobs = 1, double timeoutSeconds = 2.0,
                   bool group = false)
    {
        TRunResult r;
        TBatchCommand command;
        command.Jobs = jobs;
        command.Group = group;
        command.TimeoutSeconds = timeoutSeconds;
        // The report goes to a file of a folder of its own (a temporary
        // file of the C library may want the drive's root on Windows).
        FILE* out = std::fopen(FReportDir.File("report.txt").c_str(), "w+");
        EXPECT_NE(out, nullptr);
        TFakeClock clock;
        {
            TBatchReport report(TReportMode::rmLines, out);
            int64_t next = 0;
            TPlugInGrab grab(
                command, FPlugIn, FDir.Path.string(), report,
                [&]() -> std::unique_ptr<TWorkerLink> {
                    const TScript& s = scripts[std::min(size_t(next), scripts.size() - 1)];
                    return std::make_unique<TFakeLink>(clock, s, 4200 + next++, r.Log);
                },
                clock);
            r.Grabbed = grab.Run();
        }
        r.EndMs = clock.Now;
        std::rewind(out);
        const std::string prefix = "vorlatch: " + FPlugIn + ": ";
        char buf[1024];
        while (std::fgets(buf, sizeof buf, out) != nullptr) {
            std::string line = buf;
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            r.Lines.push_back(line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line);
        }
        std::fclose(out);
        return r;
    }

    // The parameters whose strips the report lists, in order.
    static std::vector<int32_t> Strips(const TRunResult& r)
    {
        std::vector<int32_t> s;
        for (const std::string& l : r.Lines) {
            const size_t at = l.find(".png  parameter ");
            if (at == std::string::npos)
                continue;
            const std::string rest = l.substr(at + 16);
            int32_t index = -1;
            vl::ParseDigits(rest.substr(0, rest.find_first_not_of("0123456789")), index);
            s.push_back(index);
        }
        return s;
    }

    vltest::TWorkDir FDir;
    vltest::TWorkDir FReportDir;
    std::string FPlugIn;
};

TEST_F(PlugInGrab, EachFailureIsReportedOnceWithWhereItHappened)
{
    using L = TScript::TLoad;
    struct TCase {
        const char* Name;
        TScript Script;
        std::string Failure;
        std::vector<int32_t> Strips; // written before the failure
        bool Killed;                 // the parent had to end the worker
    };
    TScript noStart, hangLoad, crashLoad, exitLoad, failLoad, crashAt2, hangAt1, failAt1;
    noStart.Load = L::NoStart;
    hangLoad.Load = L::Hang;
    crashLoad.Load = L::Crash;
    exitLoad.Load = L::Exit;
    failLoad.Load = L::Fail;
    crashAt2.CrashAt = 2;
    hangAt1.HangAt = 1;
    failAt1.FailAt = 1;
    const std::vector<TCase> cases = {
        {"cannot be started", noStart, "cannot start a worker: no such program", {}, false},
        {"hangs while loading", hangLoad, "timed out while loading, after 2 s", {}, true},
        {"crashes while loading", crashLoad, DescribeExit(kSegv) + " while loading", {}, false},
        {"exits while loading", exitLoad, "ended unexpectedly (exit code 3) while loading", {}, false},
        {"cannot load", failLoad, "This is not a valid Vst Plugin!", {}, false},
        {"crashes at a parameter", crashAt2, DescribeExit(kSegv) + " at parameter 2 (Param2)", {0, 1}, false},
        {"hangs at a parameter", hangAt1, "timed out at parameter 1 (Param1) after 2 s", {0}, true},
        {"fails at a parameter", failAt1, "Out of memory. (at parameter 1)", {0}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRunResult r = Run({c.Script});
        EXPECT_FALSE(r.Grabbed);
        std::vector<std::string> failures;
        for (const std::string& l : r.Lines)
            if (l.find(".png  parameter ") == std::string::npos)
                failures.push_back(l);
        EXPECT_EQ(failures, std::vector<std::string>{c.Failure});
        EXPECT_EQ(Strips(r), c.Strips);
        EXPECT_EQ(r.Log.Killed.size(), c.Killed ? 1u : 0u);
        if (c.Killed) {
            EXPECT_GE(r.EndMs, 2000.0); // not before the time-out
            EXPECT_LT(r.EndMs, 2500.0); // and soon after it
        }
    }
}

// A self-changing area one worker finds is told to the others before their
// next grab, and every strip whose region it meets but that was cut
// without it is grabbed again once all parameters are done, with one job
// as with two; a strip clear of it is not.
TEST_F(PlugInGrab, AreasAreSharedAndStripsCutWithoutThemAreGrabbedAgain)
{
    TScript s;
    s.Count = 4;
    s.Regions = {{0, Rect(0, 0, 10, 10)}, {1, Rect(20, 0, 30, 10)}, {2, Rect(40, 0, 50, 10)}, {3, Rect(0, 20, 10, 30)}};
    s.FindsArea = {{3, Rect(5, 5, 15, 15)}}; // over parameter 0's region
    for (const int32_t jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        const TRunResult r = Run({s}, jobs);
        EXPECT_TRUE(r.Grabbed);
        std::vector<std::string> regrabs, masks;
        std::map<int64_t, int32_t> masksTo;
        for (const auto& [id, line] : r.Log.Received) {
            if (line.rfind("regrab\t", 0) == 0)
                regrabs.push_back(line);
            if (line.rfind("mask\t", 0) == 0) {
                masks.push_back(line);
                ++masksTo[id];
            }
        }
        EXPECT_EQ(regrabs, std::vector<std::string>{"regrab\t0"});
        if (jobs == 2) {
            // Told once, to the worker that did not find it.
            ASSERT_EQ(masks, std::vector<std::string>{"mask\t5\t5\t10\t10"});
            EXPECT_EQ(masksTo.size(), 1u);
        } else {
            EXPECT_TRUE(masks.empty());
        }
        // Parameter 0's strip was written twice, counted once.
        std::vector<int32_t> strips = Strips(r);
        EXPECT_EQ(std::count(strips.begin(), strips.end(), 0), 2);
        EXPECT_EQ(strips.size(), 5u);
        const bool summarized = std::any_of(r.Lines.begin(), r.Lines.end(),
                                            [](const std::string& l) { return l.find("4 strips") != l.npos; });
        EXPECT_TRUE(summarized);
    }
}

TEST_F(PlugInGrab, ACrashedWorkersTemporaryFilesGoAndFinishedFilesStay)
{
    TScript s;
    s.CrashAt = 1;
    const std::string part = TempFileName(FDir.File("Fake1.png"), 4200, 0);
    const std::string other = TempFileName(FDir.File("Fake1.png"), 4201, 0);
    std::ofstream(part) << "half";
    std::ofstream(other) << "another process's";
    std::ofstream(FDir.File("Fake0.png")) << "whole";
    const TRunResult r = Run({s});
    EXPECT_FALSE(r.Grabbed);
    EXPECT_EQ(FDir.Files(),
              (std::vector<std::string>{"Fake.so", "Fake0.png", std::filesystem::path(other).filename().string()}));
}

TEST_F(PlugInGrab, AWorkerGetsItsGraceAfterQuit)
{
    struct TCase {
        const char* Name;
        bool IgnoreQuit, CrashOnQuit;
        bool Killed;
        std::string Warning; // "" : none
    };
    const TCase cases[] = {
        {"ends when asked", false, false, false, ""},
        {"does not end", true, false, true, ""},
        {"crashes while closing", false, true, false,
         "warning: " + DescribeExit(kSegv) + " while closing, after all its strips were written"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScript s;
        s.IgnoreQuit = c.IgnoreQuit;
        s.CrashOnQuit = c.CrashOnQuit;
        s.NoneAt = 3;
        const TRunResult r = Run({s});
        EXPECT_TRUE(r.Grabbed); // all strips are there either way
        EXPECT_EQ(Strips(r), (std::vector<int32_t>{0, 1, 2}));
        EXPECT_EQ(r.Log.Killed.size(), c.Killed ? 1u : 0u);
        const double work = 20.0 + 4 * 30.0; // loading and four parameters
        if (c.Killed) {
            EXPECT_GE(r.EndMs, work + 10000.0);
            EXPECT_LT(r.EndMs, work + 10500.0);
        } else {
            EXPECT_LT(r.EndMs, work + 500.0);
        }
        bool warned = false;
        for (const std::string& l : r.Lines)
            warned = warned || l == c.Warning;
        EXPECT_EQ(warned, !c.Warning.empty());
        ASSERT_FALSE(r.Lines.empty());
        EXPECT_EQ(r.Lines.back().rfind("3 strips, 1 parameter without a control, ", 0), 0u) << r.Lines.back();
    }
}

TEST_F(PlugInGrab, ParametersAreHandedOutOnceInAscendingOrder)
{
    // Three workers of different speeds over eleven parameters.
    std::vector<TScript> scripts(3);
    scripts[0].GrabMs = 10.0;
    scripts[1].GrabMs = 35.0;
    scripts[1].LoadMs = 50.0;
    scripts[2].GrabMs = 70.0;
    for (TScript& s : scripts)
        s.Count = 11;
    const TRunResult r = Run(scripts, 3);
    EXPECT_TRUE(r.Grabbed);
    std::vector<int32_t> handed;
    std::map<int64_t, int32_t> perWorker;
    for (const auto& [id, line] : r.Log.Received) {
        TParentMessage m;
        ASSERT_TRUE(DecodeParentMessage(line, m));
        if (const auto* g = std::get_if<TParentGrab>(&m)) {
            handed.push_back(g->Index);
            ++perWorker[id];
        }
    }
    EXPECT_EQ(handed, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(perWorker.size(), 3u); // every worker took a share
    std::vector<int32_t> strips = Strips(r);
    std::sort(strips.begin(), strips.end());
    EXPECT_EQ(strips, handed);
    EXPECT_TRUE(r.Log.Killed.empty());
}

TEST_F(PlugInGrab, AParameterAWorkerCannotTakeGoesToAnother)
{
    // The second worker stops reading when it is handed its first
    // parameter (1) and ends 100 ms later; the first worker takes 1 meanwhile.
    std::vector<TScript> scripts(2);
    scripts[0].GrabMs = 10.0;
    scripts[1].DeafAt = 1;
    const TRunResult r = Run(scripts, 2);
    EXPECT_FALSE(r.Grabbed);
    std::vector<std::string> first;
    for (const auto& [id, line] : r.Log.Received)
        if (id == 4200)
            first.push_back(line);
    EXPECT_EQ(first, (std::vector<std::string>{"grab\t0", "grab\t1", "grab\t2", "grab\t3", "quit"}));
    EXPECT_EQ(Strips(r), (std::vector<int32_t>{0, 1, 2, 3}));
    std::vector<std::string> failures;
    for (const std::string& l : r.Lines)
        if (l.find(".png  parameter ") == std::string::npos)
            failures.push_back(l);
    EXPECT_EQ(failures, std::vector<std::string>{"ended unexpectedly (exit code 1) at parameter 1"});
}

// Footprints in a 100 x 100 editor: 0, 1 and 5 lie apart from every other
// one, 3 lies within the margin of 2 (they interact, or share a display),
// 4 changed nothing when probed.
std::map<int32_t, TRect> SixFootprints()
{
    return {{0, Rect(0, 0, 10, 10)},
            {1, Rect(30, 0, 40, 10)},
            {2, Rect(60, 0, 70, 10)},
            {3, Rect(74, 0, 84, 10)},
            {5, Rect(0, 40, 10, 50)}};
}

std::vector<std::string> LinesFrom(const TRunResult& r, int64_t id)
{
    std::vector<std::string> lines;
    for (const auto& [who, line] : r.Log.Received)
        if (who == id)
            lines.push_back(line);
    return lines;
}

TEST_F(PlugInGrab, ParametersAreProbedOnceThenGroupedWhateverTheJobs)
{
    // A seventh parameter whose probe changes nothing either: it and 4 are
    // swept together too.
    TScript s;
    s.Count = 7;
    s.Footprints = SixFootprints();
    const std::string group = "group\t0\t0\t0\t10\t10\t1\t30\t0\t10\t10\t5\t0\t40\t10\t10";
    const std::string nothing = "group\t4\t0\t0\t0\t0\t6\t0\t0\t0\t0";
    for (const int32_t jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        const TRunResult r = Run({s}, jobs, 2.0, true);
        EXPECT_TRUE(r.Grabbed);
        std::vector<std::string> probes, work;
        for (const auto& [id, line] : r.Log.Received) {
            if (line.rfind("probe\t", 0) == 0) {
                EXPECT_TRUE(work.empty()) << "a probe after the grabs began: " << line;
                probes.push_back(line);
            } else if (line != "quit") {
                work.push_back(line);
            }
        }
        std::sort(probes.begin(), probes.end());
        EXPECT_EQ(probes, (std::vector<std::string>{"probe\t0", "probe\t1", "probe\t2", "probe\t3", "probe\t4",
                                                    "probe\t5", "probe\t6"}));
        std::sort(work.begin(), work.end());
        EXPECT_EQ(work, (std::vector<std::string>{"grab\t2", "grab\t3", group, nothing}));
        std::vector<int32_t> strips = Strips(r);
        std::sort(strips.begin(), strips.end());
        EXPECT_EQ(strips, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_NE(std::find(r.Lines.begin(), r.Lines.end(), "5 parameters swept together in 2 groups (0, 1, 4, 5, 6)"),
                  r.Lines.end());
    }
}

// What goes wrong in a grouped sweep or a probe costs no strip that a grab
// one parameter after another would write: the members are grabbed alone
// (as a one-worker run sees them), by a worker started anew when the one
// that swept them ended; a member that fails alone too is reported at it.
TEST_F(PlugInGrab, AGroupThatGoesWrongIsGrabbedAlone)
{
    struct TCase {
        const char* Name;
        std::vector<TScript> Scripts; // the first worker's, then those started after it
        std::vector<std::string> Regrabs;
        std::vector<int32_t> Strips; // sorted
        std::string Failure;         // "" : grabbed
        std::string Note;            // "" : none expected
    };
    TScript base;
    base.Count = 6;
    base.Footprints = SixFootprints();
    TScript alone = base, crashGroup = base, crashBoth = base, crashAlone = base, crashProbe = base;
    alone.AloneAfterCheck = {1};
    crashGroup.CrashInGroup = true;
    crashBoth.CrashInGroup = true;
    crashBoth.CrashAt = 1;
    crashAlone.CrashAt = 1;
    crashProbe.CrashInProbe = 2;
    const std::vector<TCase> cases = {
        {"a member fails its check",
         {alone},
         {"regrab\t1"},
         {0, 1, 2, 3, 4, 5},
         "",
         "3 parameters swept together in 1 group (0, 1, 5); grabbed alone after the check: 1"},
        {"the grouped sweep crashes",
         {crashGroup, base},
         {"regrab\t0", "regrab\t1", "regrab\t5"},
         {0, 1, 2, 3, 4, 5},
         "",
         "3 parameters swept together in 1 group (0, 1, 5); grabbed alone after the check: 0, 1, 5"},
        {"a member crashes alone too",
         {crashBoth, crashAlone},
         {"regrab\t0", "regrab\t1"},
         {0},
         DescribeExit(kSegv) + " at parameter 1 (Param1)",
         ""},
        {"a probe crashes",
         {crashProbe, base},
         {"regrab\t0", "regrab\t1", "regrab\t2", "regrab\t3", "regrab\t4", "regrab\t5"},
         {0, 1, 2, 3, 4, 5},
         "",
         ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRunResult r = Run(c.Scripts, 1, 2.0, true);
        EXPECT_EQ(r.Grabbed, c.Failure.empty());
        std::vector<std::string> regrabs;
        for (const auto& [id, line] : r.Log.Received)
            if (line.rfind("regrab\t", 0) == 0)
                regrabs.push_back(line);
        EXPECT_EQ(regrabs, c.Regrabs);
        std::vector<int32_t> strips = Strips(r);
        std::sort(strips.begin(), strips.end());
        EXPECT_EQ(strips, c.Strips);
        std::vector<std::string> failures;
        for (const std::string& l : r.Lines)
            if (l.find(".png  parameter ") == std::string::npos && l.find(" strips, ") == std::string::npos &&
                l.find("swept together") == std::string::npos)
                failures.push_back(l);
        EXPECT_EQ(failures, c.Failure.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Failure});
        if (!c.Note.empty()) {
            EXPECT_NE(std::find(r.Lines.begin(), r.Lines.end(), c.Note), r.Lines.end());
        }
        EXPECT_TRUE(r.Log.Killed.empty());
        if (c.Scripts.size() > 1) { // the second worker took over what the first left
            EXPECT_FALSE(LinesFrom(r, 4201).empty());
        }
    }
}

} // namespace
