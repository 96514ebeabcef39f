#include "BatchRun.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>

#include "AtomicFile.h"
#include "BatchCatalogue.h"
#include "BatchGrab.h"
#include "BatchJson.h"
#include "BatchProgress.h"
#include "BatchWorker.h"
#include "FileNames.h"
#include "Preview.h"
#include "Files.h"
#include "Process.h"
#include "StripLayout.h"
#include "Version.h"
#include "XvfbSession.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

// How often the parent looks at its workers when nothing came.
constexpr int32_t kPollMs = 5;
// A worker asked to quit gets this long before it is ended.
constexpr double kQuitGraceMs = 10000.0;

enum class TSlotState { ssStarting, ssIdle, ssBusy, ssQuitting, ssEnded };

struct TSlot {
    std::unique_ptr<TChildProcess> Process;
    std::string Buffer;
    TSlotState State = TSlotState::ssStarting;
    double SinceMs = 0.0; // start of the current load or parameter
    int32_t Index = -1;   // the parameter in hand (-1: none)
    int32_t Shown = 0;    // the parameter last begun, for the progress bar
    std::string Name;
    char Phase = 'L';
    int32_t Step = 0;
    bool Done = false;   // said "done"
    bool Failed = false; // its failure is already reported
    bool Killed = false;
};

struct TStripRecord {
    int32_t Index = 0;
    std::string Name;
    std::string File;
    int32_t Frames = 0;
};

// The grab of one plug-in by its workers.
class TPlugInGrab {
public:
    TPlugInGrab(const TBatchCommand& command, const std::string& program, const std::string& plugIn,
                const std::string& outDir, TBatchReport& report)
        : FCommand(command), FProgram(program), FPlugIn(plugIn), FOutDir(outDir), FReport(report)
    {}

    // True when every selected parameter was grabbed.
    bool Run()
    {
        const double start = SteadyMs();
        FStartMs = start;
        // Only a regular file goes to a worker: a folder, a pipe or a broken
        // link is named for what it is, without opening it.
        const std::string problem = PlugInPathProblem(FPlugIn);
        if (!problem.empty() || !FileExists(FPlugIn)) {
            Fail(MessageBoxText(problem.empty() ? "File " + FPlugIn + " does not exists" : problem));
            return false;
        }
        TWorkerArgs args;
        args.PlugIn = FPlugIn;
        args.OutDir = FOutDir;
        args.Strip = FCommand.Strip;
        if (const TConsumerPreset* preset = ConsumerPreset(FCommand.For))
            args.For = preset->Name;
        args.Naming = FCommand.Naming == TFileNaming::fnParam ? "param" : "index";
        args.Json = FCommand.Json;
        args.Params = FCommand.ParamsText;
        args.Settle = FCommand.SettleText;
        for (int32_t j = 0; j < FCommand.Jobs; ++j) {
            // One picture of the editor per plug-in: the first worker's.
            args.Editor = FCommand.Preview && j == 0;
            const std::vector<std::string> line = WorkerCommandLine(args);
            TSlot slot;
            slot.Process = std::make_unique<TChildProcess>();
            std::string error;
            if (!slot.Process->Start(FProgram, line, error)) {
                Fail("cannot start a worker: " + error);
                break;
            }
            slot.SinceMs = SteadyMs();
            FSlots.push_back(std::move(slot));
        }

        while (
            std::any_of(FSlots.begin(), FSlots.end(), [](const TSlot& s) { return s.State != TSlotState::ssEnded; })) {
            if (StopSignal() != 0) {
                // Stopped from outside: the workers go at once, and with
                // them whatever they had half written.
                for (TSlot& s : FSlots) {
                    if (s.State == TSlotState::ssEnded)
                        continue;
                    s.Process->Kill();
                    s.State = TSlotState::ssEnded;
                    RemovePartFiles(s.Process->Id());
                }
                return false;
            }
            bool busy = false;
            for (TSlot& s : FSlots)
                busy |= Serve(s);
            ShowProgress();
            if (!busy)
                SleepMs(kPollMs);
        }

        if (FCommand.Json && FCount >= 0 && !FNothingSelected)
            WriteIndex();
        const double seconds = (SteadyMs() - start) / 1000.0;
        if (FFailure.empty() && FCount >= 0) {
            if (FNoControl.size() == FSelected.size() && !FSelected.empty())
                FReport.Summary("vorlatch: " + FPlugIn + ": no control could be located; nothing written");
            auto count = [](size_t n, const char* one, const char* many) {
                return std::to_string(n) + " " + (n == 1 ? one : many);
            };
            FReport.Summary("vorlatch: " + FPlugIn + ": " + count(FStrips.size(), "strip", "strips") + ", " +
                            count(FNoControl.size(), "parameter", "parameters") + " without a control, " +
                            FormatDuration(seconds));
        }
        return FFailure.empty();
    }

    // The plug-in's line in the run's catalogue (after Run).
    TCatalogueEntry CatalogueEntry() const
    {
        TCatalogueEntry e;
        e.PlugIn = ExtractFileName(FPlugIn);
        e.Index = FIndexWritten ? IndexJsonName(StripFilePrefix(FPlugIn)) : "";
        e.Strips = static_cast<int32_t>(FStrips.size());
        e.Complete = FFailure.empty();
        e.Error = FFailure;
        return e;
    }

    bool IndexWritten() const { return FIndexWritten; }

    // The JSON files this plug-in's grab wrote, for the preview page.
    TPreviewFiles PreviewFiles() const
    {
        TPreviewFiles f;
        f.Index = IndexJsonName(StripFilePrefix(FPlugIn));
        for (const TStripRecord& r : FStrips)
            f.Strips.push_back(StripJsonName(r.File));
        return f;
    }

private:
    // Reads, answers and watches one worker; true when something happened.
    bool Serve(TSlot& s)
    {
        if (s.State == TSlotState::ssEnded)
            return false;
        bool active = false;
        const size_t before = s.Buffer.size();
        const bool open = s.Process->ReadAvailable(s.Buffer);
        active |= s.Buffer.size() != before;
        for (size_t nl; (nl = s.Buffer.find('\n')) != std::string::npos;) {
            std::string line = s.Buffer.substr(0, nl);
            s.Buffer.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            TWorkerMessage m;
            if (DecodeWorkerMessage(line, m))
                Handle(s, m);
        }
        if (s.State == TSlotState::ssIdle)
            HandOut(s);

        const TProcessExit e = open ? s.Process->Poll() : s.Process->Wait(200);
        if (e.Ended) {
            // What it wrote last is still in the pipe.
            s.Process->ReadAvailable(s.Buffer);
            for (size_t nl; (nl = s.Buffer.find('\n')) != std::string::npos;) {
                TWorkerMessage m;
                if (DecodeWorkerMessage(s.Buffer.substr(0, nl), m))
                    Handle(s, m);
                s.Buffer.erase(0, nl + 1);
            }
            Ended(s, e);
            return true;
        }
        const double now = SteadyMs();
        const double limitMs = FCommand.TimeoutSeconds * 1000.0;
        if ((s.State == TSlotState::ssStarting || s.State == TSlotState::ssBusy) && now - s.SinceMs > limitMs) {
            s.Process->Kill();
            s.Killed = true;
            if (!s.Failed) {
                s.Failed = true;
                Fail(s.State == TSlotState::ssStarting
                         ? "timed out while loading, after " + FormatSeconds(FCommand.TimeoutSeconds)
                         : "timed out at " + Where(s) + " after " + FormatSeconds(FCommand.TimeoutSeconds));
            }
            Ended(s, s.Process->Poll());
            return true;
        }
        if (s.State == TSlotState::ssQuitting && now - s.SinceMs > kQuitGraceMs) {
            // It finished its work but does not end: the strips are all there.
            s.Process->Kill();
            s.Killed = true;
            Ended(s, s.Process->Poll());
            return true;
        }
        return active;
    }

    void Handle(TSlot& s, const TWorkerMessage& m)
    {
        switch (m.Kind) {
        case TWorkerMessageKind::wmParam:
            // Every worker tells them, alike: the first of each index counts.
            if (m.Index == static_cast<int32_t>(FNames.size()))
                FNames.push_back(m.Text);
            break;
        case TWorkerMessageKind::wmHello:
            if (FCount < 0) {
                FCount = m.Count;
                FUniqueId = m.UniqueId;
                FNames.resize(size_t(std::max(FCount, 0)));
                FSelected = SelectParams(FCommand.Params, FCommand.ParamNames, FNames);
                FQueue.assign(FSelected.begin(), FSelected.end());
                if (FSelected.empty() && (!FCommand.Params.empty() || !FCommand.ParamNames.empty())) {
                    // A run that can write nothing is no success.
                    FNothingSelected = true;
                    Fail("--params " + FCommand.ParamsText + " selects none of the plug-in's " +
                         std::to_string(FCount) + (FCount == 1 ? " parameter" : " parameters") + "; nothing written");
                }
                for (const TParamRange& r : FNothingSelected ? std::vector<TParamRange>{} : FCommand.Params)
                    if (r.Last >= FCount) {
                        FReport.Always("vorlatch: " + FPlugIn + ": warning: the plug-in has only " +
                                       std::to_string(FCount) + " parameters; indices from " +
                                       std::to_string(std::max(r.First, FCount)) + " on are skipped");
                        break;
                    }
            }
            s.State = TSlotState::ssIdle;
            break;
        case TWorkerMessageKind::wmLoadFail:
            s.Failed = true;
            Fail(m.Text);
            Quit(s);
            break;
        case TWorkerMessageKind::wmBegin:
            s.Shown = m.Index;
            s.Name = m.Text;
            s.Phase = 'L';
            s.Step = 0;
            FLastBegun = &s - FSlots.data();
            break;
        case TWorkerMessageKind::wmStep:
            s.Phase = m.Phase;
            s.Step = m.Step;
            break;
        case TWorkerMessageKind::wmStrip: {
            FStrips.push_back(TStripRecord{m.Index, m.Text, m.File, m.Frames});
            const std::string path = (fs::path(FOutDir) / m.File).string();
            FReport.Strip(FormatStripLine(path, m.Index, m.Text, m.Frames, m.Width, m.Height,
                                          m.Grid       ? "grid"
                                          : m.Vertical ? "vertical"
                                                       : "horizontal"));
            ++FDone;
            s.State = TSlotState::ssIdle;
            s.Index = -1;
            break;
        }
        case TWorkerMessageKind::wmNone:
            FNoControl.emplace_back(m.Index, m.Text);
            ++FDone;
            s.State = TSlotState::ssIdle;
            s.Index = -1;
            break;
        case TWorkerMessageKind::wmFail:
            s.Failed = true;
            Fail(m.Text + (m.Index >= 0 ? " (at parameter " + std::to_string(m.Index) + ")" : ""));
            Quit(s);
            break;
        case TWorkerMessageKind::wmNote:
            // Every worker reports its own, each line once: every worker's go into the index, the first worker's are shown.
            if (std::find(FNotes.begin(), FNotes.end(), m.Text) == FNotes.end()) {
                FNotes.push_back(m.Text);
                if (&s == &FSlots.front())
                    FReport.Summary("vorlatch: " + FPlugIn + ": " + m.Text);
            }
            break;
        case TWorkerMessageKind::wmWarn: FReport.Always("vorlatch: " + FPlugIn + ": warning: " + m.Text); break;
        case TWorkerMessageKind::wmArea: {
            const TRect r{m.Index, m.Step, m.Index + m.Width, m.Step + m.Height};
            if (std::none_of(FAreas.begin(), FAreas.end(), [&](const TRect& a) {
                    return a.Left == r.Left && a.Top == r.Top && a.Right == r.Right && a.Bottom == r.Bottom;
                }))
                FAreas.push_back(r);
            break;
        }
        case TWorkerMessageKind::wmDone: s.Done = true; break;
        }
    }

    void HandOut(TSlot& s)
    {
        if (!FFailure.empty() || FQueue.empty()) {
            Quit(s);
            return;
        }
        const int32_t index = FQueue.front();
        FQueue.pop_front();
        s.Index = index;
        s.Name.clear();
        s.Phase = 'L';
        s.Step = 0;
        s.SinceMs = SteadyMs();
        s.State = TSlotState::ssBusy;
        if (!s.Process->WriteLine("grab\t" + std::to_string(index))) {
            // It is going; Ended tells how.
            FQueue.push_front(index);
            s.Index = -1;
        }
    }

    void Quit(TSlot& s)
    {
        if (s.State == TSlotState::ssQuitting || s.State == TSlotState::ssEnded)
            return;
        s.Process->WriteLine("quit");
        s.State = TSlotState::ssQuitting;
        s.SinceMs = SteadyMs();
    }

    void Ended(TSlot& s, const TProcessExit& e)
    {
        const bool expected = s.State == TSlotState::ssQuitting || s.Killed;
        if (!expected && !s.Failed) {
            s.Failed = true;
            const std::string how = e.Crashed ? DescribeExit(e) : "ended unexpectedly (" + DescribeExit(e) + ")";
            Fail(s.State == TSlotState::ssBusy ? how + " at " + Where(s) : how + " while loading");
        } else if (expected && e.Crashed && s.Done && !s.Failed) {
            FReport.Always("vorlatch: " + FPlugIn + ": warning: " + DescribeExit(e) +
                           " while closing, after all its strips were written");
        }
        if (s.State == TSlotState::ssBusy && s.Index >= 0 && FFailure.empty())
            FQueue.push_front(s.Index); // cannot happen without a failure; kept for safety
        s.State = TSlotState::ssEnded;
        RemovePartFiles(s.Process->Id());
    }

    std::string Where(const TSlot& s) const
    {
        std::string w = "parameter " + std::to_string(s.Index);
        if (!s.Name.empty())
            w += " (" + s.Name + ")";
        return w;
    }

    static std::string FormatSeconds(double s)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g s", s);
        return buf;
    }

    void Fail(const std::string& text)
    {
        if (!FFailure.empty())
            return;
        FFailure = text;
        FReport.Always("vorlatch: " + FPlugIn + ": " + text);
    }

    // Files a worker that died left half-written.
    void RemovePartFiles(int64_t pid)
    {
        std::error_code ec;
        for (fs::directory_iterator it(FOutDir, ec), end; !ec && it != end; it.increment(ec))
            if (IsTempFileOf(it->path().filename().string(), pid))
                fs::remove(it->path(), ec);
    }

    void ShowProgress()
    {
        if (FReport.Mode() != TReportMode::rmBar || FCount < 0 || FSelected.empty())
            return;
        TProgressState p;
        p.PlugIn = ExtractFileName(FPlugIn);
        p.Total = static_cast<int32_t>(FSelected.size());
        p.Position = std::min(p.Total, FDone + 1);
        double partial = 0.0;
        for (const TSlot& s : FSlots)
            if (s.State == TSlotState::ssBusy)
                partial += s.Phase == 'S' ? 0.5 + s.Step / 2000.0 : s.Step / 2000.0;
        p.Fraction = (FDone + partial) / p.Total;
        if (FLastBegun >= 0 && size_t(FLastBegun) < FSlots.size()) {
            const TSlot& s = FSlots[size_t(FLastBegun)];
            p.Index = s.Shown;
            p.Name = s.Name;
            p.Phase = s.Phase;
            p.Step = s.Step;
        }
        p.ElapsedSeconds = (SteadyMs() - FStartMs) / 1000.0;
        FReport.Progress(p, SteadyMs());
    }

    void WriteIndex()
    {
        TIndexInfo x;
        x.Version = VersionText();
        x.PlugInFile = FPlugIn;
        x.UniqueId = FUniqueId;
        x.Parameters = FCount;
        std::sort(FStrips.begin(), FStrips.end(), [](const auto& a, const auto& b) { return a.Index < b.Index; });
        for (const TStripRecord& r : FStrips)
            x.Strips.push_back(TIndexStrip{r.Index, r.Name, r.File, StripJsonName(r.File), r.Frames});
        x.NoControl = FNoControl;
        std::sort(x.NoControl.begin(), x.NoControl.end());
        x.SelfChanging = FAreas;
        x.Notes = FNotes;
        x.Complete = FFailure.empty();
        x.Error = FFailure;
        const std::string editor = EditorPictureName(StripFilePrefix(FPlugIn));
        if (FCommand.Preview && FileExists((fs::path(FOutDir) / editor).string()))
            x.Editor = editor;
        try {
            WriteFileAtomically((fs::path(FOutDir) / IndexJsonName(StripFilePrefix(FPlugIn))).string(), IndexJson(x));
            FIndexWritten = true;
        } catch (const std::exception& e) {
            Fail(MessageBoxText(e.what()));
        }
    }

    const TBatchCommand& FCommand;
    std::string FProgram;
    std::string FPlugIn;
    std::string FOutDir;
    TBatchReport& FReport;
    std::vector<TSlot> FSlots;
    int32_t FCount = -1;
    bool FNothingSelected = false;
    int32_t FUniqueId = 0;
    std::vector<int32_t> FSelected;
    std::vector<std::string> FNames;
    std::deque<int32_t> FQueue;
    std::vector<TStripRecord> FStrips;
    bool FIndexWritten = false;
    std::vector<std::pair<int32_t, std::string>> FNoControl;
    int32_t FDone = 0;
    long FLastBegun = -1;
    double FStartMs = 0.0;
    std::string FFailure;
    std::vector<std::string> FNotes;
    std::vector<TRect> FAreas;
};

// Creates the output folder and makes sure a file can be written in it.
bool PrepareOutDir(const std::string& dir, std::string& error)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        error = "cannot create the output folder " + dir + ": " + (ec ? ec.message() : "not a folder");
        return false;
    }
    const std::string probe = (fs::path(dir) / (".vorlatch-probe-" + std::to_string(CurrentProcessId()))).string();
    FILE* f = std::fopen(probe.c_str(), "wb");
    if (f == nullptr) {
        error = "cannot write into the output folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(f);
    std::remove(probe.c_str());
    return true;
}

// The parameters' names of `plugIn`, from a worker that only loads it;
// false when it could not be loaded (its grab will tell why).
bool ReadParamNames(const std::string& program, const std::string& plugIn, double timeoutSeconds,
                    std::vector<std::string>& names)
{
    names.clear();
    TWorkerArgs args;
    args.PlugIn = plugIn;
    args.NamesOnly = true;
    TChildProcess worker;
    std::string error, buffer;
    if (!FileExists(plugIn) || !worker.Start(program, WorkerCommandLine(args), error))
        return false;
    const double end = SteadyMs() + timeoutSeconds * 1000.0;
    bool done = false, failed = false;
    for (;;) {
        const bool open = worker.ReadAvailable(buffer);
        for (size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
            std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            TWorkerMessage m;
            if (!DecodeWorkerMessage(line, m))
                continue;
            if (m.Kind == TWorkerMessageKind::wmParam && m.Index == static_cast<int32_t>(names.size()))
                names.push_back(m.Text);
            done |= m.Kind == TWorkerMessageKind::wmDone;
            failed |= m.Kind == TWorkerMessageKind::wmLoadFail;
        }
        if (done || failed || !open || worker.Poll().Ended || SteadyMs() > end)
            break;
        SleepMs(kPollMs);
    }
    if (!worker.Wait(static_cast<int32_t>(kQuitGraceMs)).Ended)
        worker.Kill();
    return done && !failed;
}

// A --params name or glob that matches no parameter of any plug-in of the
// batch: the one line saying so and which names there are ("" when every
// pattern matched something, or no plug-in's names could be read).
std::string UnmatchedParamNames(const TBatchCommand& command, const std::vector<std::string>& plugIns,
                                const std::string& program)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> known;
    for (const std::string& p : plugIns) {
        std::vector<std::string> names;
        if (ReadParamNames(program, p, command.TimeoutSeconds, names))
            known.emplace_back(ExtractFileName(p), names);
    }
    if (known.empty())
        return "";
    for (const std::string& pattern : command.ParamNames) {
        bool found = false;
        for (const auto& k : known)
            for (const std::string& n : k.second)
                found = found || NameMatches(pattern, n);
        if (found)
            continue;
        std::string line = "--params: \"" + pattern + "\" matches no parameter; ";
        for (size_t i = 0; i < known.size(); ++i) {
            line += (i > 0 ? "; " : "") + known[i].first + " has ";
            if (known[i].second.empty())
                line += "none";
            for (size_t j = 0; j < known[i].second.size(); ++j)
                line += (j > 0 ? ", " : "") +
                        (known[i].second[j].empty() ? std::to_string(j) + " (no name)" : known[i].second[j]);
        }
        return line;
    }
    return "";
}

// Temporary files of our naming that a run which is gone left behind (it
// was killed while writing): removed when the folder is used again. Those
// of running processes (another batch into the same folder) stay.
void RemoveStalePartFiles(const std::string& dir)
{
    std::error_code ec;
    const int64_t self = CurrentProcessId();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const int64_t owner = TempFileOwner(it->path().filename().string());
        std::error_code fileError;
        if (owner > 0 && owner != self && !ProcessAlive(owner) && it->is_regular_file(fileError))
            fs::remove(it->path(), fileError);
    }
}

} // namespace

bool IsBatchCommand(int argc, char** argv)
{
    if (argc < 2)
        return false;
    const std::string first = argv[1];
    return first == "--grab" || first == kWorkerFlag;
}

int RunBatch(const TBatchCommand& command, const std::string& program)
{
    TBatchReport report(command.Quiet        ? TReportMode::rmQuiet
                        : StdErrIsTerminal() ? TReportMode::rmBar
                                             : TReportMode::rmLines);
    std::error_code ec;
    const std::string outDir =
        fs::absolute(command.OutDir.empty() ? fs::current_path(ec) : fs::path(command.OutDir), ec)
            .lexically_normal()
            .string();
    std::string error;
    std::vector<std::string> plugIns = command.PlugIns;
    if (plugIns.empty())
        plugIns.push_back(DefaultDemoPlugIn());
    const size_t named = plugIns.size();
    if (command.ShardCount > 0)
        plugIns = PlugInsOfShard(plugIns, command.ShardIndex, command.ShardCount);
    std::vector<std::string> paths;
    for (const std::string& p : plugIns)
        paths.push_back(fs::absolute(p, ec).lexically_normal().string());

    TXvfbSession xvfb;
    if (!plugIns.empty() && !TXvfbSession::DisplayAvailable() && !xvfb.Start(error)) {
        report.Always("vorlatch: cannot grab: " + error);
        return kExitFailed;
    }
    // Names are known only once loaded: each plug-in is loaded once for
    // them before anything is written.
    if (!command.ParamNames.empty()) {
        const std::string unmatched = UnmatchedParamNames(command, paths, program);
        if (!unmatched.empty()) {
            report.Always("vorlatch: " + unmatched);
            return kExitUsage;
        }
    }
    if (!PrepareOutDir(outDir, error)) {
        report.Always("vorlatch: " + error);
        return kExitFailed;
    }
    if (command.ShardCount > 0)
        report.Summary("vorlatch: shard " + std::to_string(command.ShardIndex) + "/" +
                       std::to_string(command.ShardCount) + ": " + std::to_string(plugIns.size()) + " of " +
                       std::to_string(named) + (named == 1 ? " plug-in" : " plug-ins"));
    TCatalogue catalogue;
    catalogue.Version = VersionText();
    catalogue.ShardIndex = command.ShardIndex;
    catalogue.ShardCount = command.ShardCount;

    RemoveStalePartFiles(outDir);

    bool allGrabbed = true;
    std::vector<TPreviewFiles> preview;
    for (const std::string& plugIn : paths) {
        if (StopSignal() != 0)
            break;
        TPlugInGrab grab(command, program, plugIn, outDir, report);
        allGrabbed &= grab.Run();
        catalogue.PlugIns.push_back(grab.CatalogueEntry());
        if (command.Preview && grab.IndexWritten())
            preview.push_back(grab.PreviewFiles());
    }
    // A shard's catalogue is written even when none of its plug-ins could be
    // (the merge needs every shard's); another run's only when some plug-in's
    // index was.
    const bool anyIndex = std::any_of(catalogue.PlugIns.begin(), catalogue.PlugIns.end(),
                                      [](const TCatalogueEntry& e) { return !e.Index.empty(); });
    if (command.Json && (command.ShardCount > 0 || anyIndex)) {
        try {
            WriteFileAtomically((fs::path(outDir) / kCatalogueFile).string(), CatalogueJson(catalogue));
        } catch (const std::exception& e) {
            report.Always("vorlatch: " + MessageBoxText(e.what()));
            allGrabbed = false;
        }
    }
    if (command.Preview) {
        try {
            WritePreviewPage(outDir, preview);
        } catch (const std::exception& e) {
            report.Always("vorlatch: " + std::string(e.what()));
            allGrabbed = false;
        }
    }
    if (const int32_t stop = StopSignal()) {
        // The workers are gone; the X server goes with `xvfb`.
        report.Always("vorlatch: stopped by signal " + std::to_string(stop));
        return StopExitCode(stop);
    }
    return allGrabbed ? kExitGrabbed : kExitFailed;
}

int RunBatchCommand(int argc, char** argv)
{
    AttachParentConsole();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == kWorkerFlag)
        return RunBatchWorker(args, argv[0]);
    args.erase(args.begin()); // "--grab"
    TBatchCommand command;
    std::string error;
    if (!ParseBatchCommand(args, command, error)) {
        std::fprintf(stderr, "vorlatch: %s\nTry \"vorlatch --grab --help\".\n", error.c_str());
        return kExitUsage;
    }
    if (command.Help) {
        std::fputs(BatchUsage().c_str(), stdout);
        std::fflush(stdout);
        return kExitGrabbed;
    }
    InstallStopSignals();
    return RunBatch(command, SelfExecutable());
}

} // namespace vl
