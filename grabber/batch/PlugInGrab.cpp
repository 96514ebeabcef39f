#include "PlugInGrab.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <variant>
#include <vector>

#include "AnimationMask.h"
#include "AtomicFile.h"
#include "BatchJson.h"
#include "BatchWorker.h"
#include "FileNames.h"
#include "Grouping.h"
#include "Files.h"
#include "Process.h"
#include "Version.h"
#include "WorkerMessages.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

// How often the parent looks at its workers when nothing came.
constexpr int32_t kPollMs = 5;
// A worker asked to quit gets this long before it is ended.
constexpr double kQuitGraceMs = 10000.0;
// A worker whose output is closed is waited for this long per look.
constexpr int32_t kClosedWaitMs = 200;

enum class TSlotState { ssStarting, ssIdle, ssBusy, ssQuitting, ssEnded };

struct TSlot {
    std::unique_ptr<TWorkerLink> Link;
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
    TAnimationMask Known; // self-changing areas it found or was told
    TAnimationMask Cut;   // those in force for the parameter in hand
    bool Probing = false; // the parameter in hand is probed, not grabbed
    // A grouped sweep in hand: its members not reported yet (the first is
    // Index); a crash or failure re-queues them to be grabbed alone.
    std::vector<int32_t> Members;
    bool Grouped = false; // the work in hand is a grouped sweep
    bool Restart = false; // ended after a failed grouped sweep: started anew
};

// One hand-out.
struct TWork {
    enum TKind { wkGrab, wkRegrab, wkProbe, wkGroup } Kind = wkGrab;
    int32_t Index = 0;
    std::vector<TFootprint> Members; // wkGroup
};

struct TStripRecord {
    int32_t Index = 0;
    std::string Name;
    std::string File;
    int32_t Frames = 0;
    float InitialValue = 0.0f;
};

} // namespace

struct TPlugInGrab::TImpl {
    TImpl(const TBatchCommand& command, const std::string& plugIn, const std::string& outDir, TBatchReport& report,
          TWorkerLinkFactory makeLink, TSettleClock& clock)
        : FCommand(command), FPlugIn(plugIn), FPrefix(StripFilePrefix(plugIn)), FOutDir(outDir), FReport(report),
          FMakeLink(std::move(makeLink)), FClock(clock)
    {}

    // True when every selected parameter was grabbed.
    bool Run()
    {
        const double start = FClock.NowMs();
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
        args.Prefix = FPrefix;
        args.Program = FCommand.Program;
        args.Editor = false;
        FRestartLine = WorkerCommandLine(args);
        for (int32_t j = 0; j < FCommand.Jobs; ++j) {
            // One picture of the editor per plug-in: the first worker's.
            args.Editor = FCommand.Preview && j == 0;
            const std::vector<std::string> line = WorkerCommandLine(args);
            TSlot slot;
            slot.Link = FMakeLink();
            std::string error;
            if (!slot.Link->Start(line, error)) {
                Fail("cannot start a worker: " + error);
                break;
            }
            slot.SinceMs = FClock.NowMs();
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
                    s.Link->Kill();
                    s.State = TSlotState::ssEnded;
                    RemovePartFiles(s.Link->Id());
                }
                return false;
            }
            bool busy = false;
            for (TSlot& s : FSlots)
                busy |= Serve(s);
            ShowProgress();
            if (!busy)
                FClock.WaitMs(kPollMs);
        }

        if (FGroups > 0) {
            const auto list = [](std::vector<int32_t> v) {
                std::sort(v.begin(), v.end());
                std::string t;
                for (const int32_t i : v)
                    t += (t.empty() ? "" : ", ") + std::to_string(i);
                return t;
            };
            std::string note = std::to_string(FGrouped.size()) + " parameters swept together in " +
                               std::to_string(FGroups) + (FGroups == 1 ? " group (" : " groups (") + list(FGrouped) +
                               ")";
            if (!FAlone.empty())
                note += "; grabbed alone after the check: " + list(FAlone);
            FNotes.push_back(note);
            FReport.Summary("vorlatch: " + FPlugIn + ": " + note);
        }
        if (FCommand.Json && FCount >= 0 && !FNothingSelected && !FUsageError)
            WriteIndex();
        const double seconds = (FClock.NowMs() - start) / 1000.0;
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
        e.Index = FIndexWritten ? IndexJsonName(FPrefix) : "";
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
        f.Index = IndexJsonName(FPrefix);
        for (const TStripRecord& r : FStrips)
            f.Strips.push_back(StripJsonName(r.File));
        return f;
    }

    // Reads, answers and watches one worker; true when something happened.
    bool Serve(TSlot& s)
    {
        if (s.State == TSlotState::ssEnded)
            return false;
        bool active = false;
        const size_t before = s.Buffer.size();
        const bool open = s.Link->ReadAvailable(s.Buffer);
        active |= s.Buffer.size() != before;
        for (std::string line; TakeLine(s.Buffer, line);) {
            TWorkerMessage m;
            if (DecodeWorkerMessage(line, m))
                Handle(s, m);
        }
        if (s.State == TSlotState::ssIdle)
            HandOut(s);

        const TProcessExit e = s.Link->Poll(open ? 0 : kClosedWaitMs);
        if (e.Ended) {
            // What it wrote last is still in the pipe.
            s.Link->ReadAvailable(s.Buffer);
            for (size_t nl; (nl = s.Buffer.find('\n')) != std::string::npos;) {
                TWorkerMessage m;
                if (DecodeWorkerMessage(s.Buffer.substr(0, nl), m))
                    Handle(s, m);
                s.Buffer.erase(0, nl + 1);
            }
            Ended(s, e);
            return true;
        }
        const double now = FClock.NowMs();
        // A grouped sweep is one sweep for all its members, then a cut each.
        const double limitMs =
            FCommand.TimeoutSeconds * 1000.0 * static_cast<double>(std::max<size_t>(s.Members.size(), 1));
        if ((s.State == TSlotState::ssStarting || s.State == TSlotState::ssBusy) && now - s.SinceMs > limitMs) {
            s.Link->Kill();
            s.Killed = true;
            if (RequeueGroup(s)) {
                Ended(s, s.Link->Poll(0));
                return true;
            }
            if (!s.Failed) {
                s.Failed = true;
                Fail(s.State == TSlotState::ssStarting
                         ? "timed out while loading, after " + FormatSeconds(FCommand.TimeoutSeconds)
                         : "timed out at " + Where(s) + " after " + FormatSeconds(FCommand.TimeoutSeconds));
            }
            Ended(s, s.Link->Poll(0));
            return true;
        }
        if (s.State == TSlotState::ssQuitting && now - s.SinceMs > kQuitGraceMs) {
            // It finished its work but does not end: the strips are all there.
            s.Link->Kill();
            s.Killed = true;
            Ended(s, s.Link->Poll(0));
            return true;
        }
        return active;
    }

    void Handle(TSlot& s, const TWorkerMessage& m)
    {
        std::visit([&](const auto& message) { On(s, message); }, m);
    }

    void On(TSlot&, const TWorkerParam& m)
    {
        // Every worker tells them, alike: the first of each index counts.
        if (FCount < 0 && m.Index == static_cast<int32_t>(FNames.size()))
            FNames.push_back(m.Name);
    }

    void On(TSlot& s, const TWorkerHello& m)
    {
        if (FCount < 0) {
            FCount = m.Count;
            FUniqueId = m.UniqueId;
            FTexts = m.PlugIn;
            FNames.resize(size_t(std::max(FCount, 0)));
            FSelected = SelectParams(FCommand.Params, FCommand.ParamNames, FNames);
            FGrouping = FCommand.Group && FCommand.SettleMs != 0.0 && FCommand.Strip.Frames == 0 &&
                        FCommand.Strip.Pad == 0 && !FCommand.Strip.Square && FSelected.size() > 1;
            for (const int32_t i : FSelected)
                FQueue.push_back(TWork{FGrouping ? TWork::wkProbe : TWork::wkGrab, i, {}});
            if (FSelected.empty() && (!FCommand.Params.empty() || !FCommand.ParamNames.empty())) {
                // A run that can write nothing is no success.
                FNothingSelected = true;
                Fail("--params " + FCommand.ParamsText +
                     (FCount == 0 ? std::string(": the plug-in has no parameters")
                                  : " selects none of the plug-in's " + std::to_string(FCount) +
                                        (FCount == 1 ? " parameter" : " parameters")) +
                     "; nothing written");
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
        s.Index = -1;
        s.Members.clear();
    }

    void On(TSlot& s, const TWorkerLoadFail& m)
    {
        s.Failed = true;
        Fail(m.Text);
        Quit(s);
    }

    void On(TSlot& s, const TWorkerUsage& m)
    {
        s.Failed = true;
        FUsageError = true;
        Fail(m.Text + "; nothing written");
        Quit(s);
    }

    void On(TSlot&, const TWorkerWarning& m)
    {
        // Every worker sees the same editor: the line once.
        if (std::find(FNotes.begin(), FNotes.end(), m.Text) == FNotes.end()) {
            FNotes.push_back(m.Text);
            FReport.Always("vorlatch: " + FPlugIn + ": " + m.Text);
        }
    }

    size_t SlotNumber(const TSlot& s) const { return size_t(&s - FSlots.data()); }

    void On(TSlot& s, const TWorkerBegin& m)
    {
        s.Shown = m.Index;
        s.Name = m.Name;
        s.Phase = 'L';
        s.Step = 0;
        FLastBegun = &s - FSlots.data();
        FInitial[m.Index] = m.InitialValue;
        FEstimate.Begin(SlotNumber(s), FClock.NowMs());
    }

    void On(TSlot& s, const TWorkerStep& m)
    {
        s.Phase = m.Phase;
        s.Step = m.Step;
        FEstimate.Step(SlotNumber(s), m.Phase, m.Step, FClock.NowMs());
    }

    void On(TSlot& s, const TWorkerCut& m)
    {
        ForgetCut(m.Index);
        FCuts.push_back(TCutStrip{m.Index, m.Region, s.Cut});
    }

    void On(TSlot& s, const TWorkerStrip& m)
    {
        // A strip grabbed again replaces the first one.
        const bool again = Forget(m.Index);
        FStrips.push_back(TStripRecord{m.Index, m.Name, m.File, m.Frames, FInitial[m.Index]});
        const std::string path = (fs::path(FOutDir) / m.File).string();
        FReport.Strip(FormatStripLine(path, m.Index, m.Name, m.Frames, m.Width, m.Height,
                                      m.Grid       ? "grid"
                                      : m.Vertical ? "vertical"
                                                   : "horizontal"));
        FDone += again ? 0 : 1;
        MemberDone(s, m.Index);
    }

    void On(TSlot& s, const TWorkerNone& m)
    {
        // Grabbed again with a larger mask, a strip may have no region left.
        const bool again = Forget(m.Index);
        ForgetCut(m.Index);
        FNoControl.push_back(TIndexParam{m.Index, m.Name, FInitial[m.Index]});
        FDone += again ? 0 : 1;
        MemberDone(s, m.Index);
    }

    // Parameter `index` of the work in hand is over: the worker is idle
    // once every member of its group is.
    void MemberDone(TSlot& s, int32_t index)
    {
        FEstimate.End(SlotNumber(s), FClock.NowMs());
        s.Members.erase(std::remove(s.Members.begin(), s.Members.end(), index), s.Members.end());
        if (!s.Members.empty()) {
            // The next member's cut: the estimate goes on with it.
            FEstimate.Begin(SlotNumber(s), FClock.NowMs());
            s.Index = s.Members.front();
            return;
        }
        s.State = TSlotState::ssIdle;
        s.Grouped = false;
        s.Index = -1;
    }

    void On(TSlot& s, const TWorkerAlone& m)
    {
        // Its check after the grouped sweep failed: grabbed alone, as a
        // one-worker run would see it.
        FQueue.push_front(TWork{TWork::wkRegrab, m.Index, {}});
        FAlone.push_back(m.Index);
        s.Members.erase(std::remove(s.Members.begin(), s.Members.end(), m.Index), s.Members.end());
        if (s.Members.empty()) {
            FEstimate.End(SlotNumber(s), FClock.NowMs());
            s.State = TSlotState::ssIdle;
            s.Grouped = false;
            s.Index = -1;
        } else {
            s.Index = s.Members.front();
        }
    }

    void On(TSlot& s, const TWorkerFootprint& m)
    {
        FFootprints.push_back(TFootprint{m.Index, m.Box});
        FEditorWidth = m.EditorWidth;
        FEditorHeight = m.EditorHeight;
        s.Probing = false;
        s.State = TSlotState::ssIdle;
        s.Index = -1;
        if (FGrouping && FFootprints.size() == FSelected.size())
            QueueGroups();
    }

    // Every footprint is in: the grabs, grouped, in ascending order of
    // their first parameter.
    void QueueGroups()
    {
        const std::vector<std::vector<int32_t>> groups =
            GroupParameters(FFootprints, FMask, FEditorWidth, FEditorHeight);
        std::map<int32_t, TRect> boxes;
        for (const TFootprint& f : FFootprints)
            boxes[f.Index] = f.Box;
        for (const std::vector<int32_t>& g : groups) {
            if (g.size() == 1) {
                FQueue.push_back(TWork{TWork::wkGrab, g.front(), {}});
                continue;
            }
            TWork w{TWork::wkGroup, g.front(), {}};
            for (const int32_t i : g)
                w.Members.push_back(TFootprint{i, boxes[i]});
            FQueue.push_back(w);
            ++FGroups;
            FGrouped.insert(FGrouped.end(), g.begin(), g.end());
        }
    }

    // A grouped sweep that did not end well (crash, failure, time-out):
    // its members not reported yet are grabbed alone, by a worker started
    // anew in its place. True when `s` had one.
    bool RequeueGroup(TSlot& s)
    {
        if (s.Probing) {
            // A probe that did not end well: no grouping for the plug-in;
            // every parameter is grabbed alone, in order, so that what
            // went wrong happens again where a grab without probes meets
            // it, after the strips before it.
            if (FGrouping) {
                FGrouping = false;
                FQueue.clear();
                for (const int32_t i : FSelected)
                    FQueue.push_back(TWork{TWork::wkRegrab, i, {}});
            }
            s.Probing = false;
            s.Index = -1;
            s.Restart = true;
            s.Failed = true;
            return true;
        }
        if (!s.Grouped && !s.Restart)
            return false;
        s.Grouped = false;
        for (auto it = s.Members.rbegin(); it != s.Members.rend(); ++it)
            FQueue.push_front(TWork{TWork::wkRegrab, *it, {}});
        FAlone.insert(FAlone.end(), s.Members.begin(), s.Members.end());
        s.Members.clear();
        s.Index = -1;
        s.Restart = true;
        s.Failed = true; // nothing to report for it
        return true;
    }

    // Drops the strip and no-control records of parameter `index`; true when
    // it had one.
    bool Forget(int32_t index)
    {
        const size_t had = FStrips.size() + FNoControl.size();
        FStrips.erase(
            std::remove_if(FStrips.begin(), FStrips.end(), [&](const TStripRecord& r) { return r.Index == index; }),
            FStrips.end());
        FNoControl.erase(std::remove_if(FNoControl.begin(), FNoControl.end(),
                                        [&](const TIndexParam& r) { return r.Index == index; }),
                         FNoControl.end());
        return FStrips.size() + FNoControl.size() != had;
    }

    void ForgetCut(int32_t index)
    {
        FCuts.erase(std::remove_if(FCuts.begin(), FCuts.end(), [&](const TCutStrip& c) { return c.Index == index; }),
                    FCuts.end());
    }

    void On(TSlot& s, const TWorkerFail& m)
    {
        if (RequeueGroup(s))
            return;
        s.Failed = true;
        Fail(m.Text + (m.Index >= 0 ? " (at parameter " + std::to_string(m.Index) + ")" : ""));
        Quit(s);
    }

    void On(TSlot& s, const TWorkerNote& m)
    {
        // Every worker reports its own, each line once: every worker's go
        // into the index, the first worker's are shown.
        if (std::find(FNotes.begin(), FNotes.end(), m.Text) == FNotes.end()) {
            FNotes.push_back(m.Text);
            if (&s == &FSlots.front())
                FReport.Summary("vorlatch: " + FPlugIn + ": " + m.Text);
        }
    }

    void On(TSlot& s, const TWorkerArea& m)
    {
        // Every worker's areas in one mask, merged as a worker merges them,
        // and told to the other workers for their next grabs.
        TAnimationMask area;
        area.Add(m.Area);
        s.Known.Merge(area);
        s.Cut.Merge(area);
        if (FMask.Merge(area) == 0)
            return;
        for (TSlot& other : FSlots)
            if (&other != &s && other.State != TSlotState::ssEnded && other.State != TSlotState::ssQuitting &&
                other.Known.Merge(area) > 0)
                other.Link->WriteLine(EncodeParentMessage(TParentMask{m.Area}));
    }

    void On(TSlot& s, const TWorkerDone&) { s.Done = true; }

    void HandOut(TSlot& s)
    {
        if (FFailure.empty() && FQueue.empty() && FGrouping && FFootprints.size() < FSelected.size())
            return; // the last probes are running; the groups follow
        if (FFailure.empty() && FQueue.empty()) {
            // The last strips are being cut: one may still find an area
            // that strips cut before did not have masked.
            if (std::any_of(FSlots.begin(), FSlots.end(), [](const TSlot& o) {
                    return o.State == TSlotState::ssBusy || o.State == TSlotState::ssStarting;
                }))
                return;
            // Every strip cut with the mask the index reports: those whose
            // region meets an area they were cut without are grabbed again,
            // in a bounded number of rounds.
            if (FAgainRounds < kAgainRounds) {
                const std::vector<int32_t> again = StripsToCutAgain(FCuts, FMask);
                if (!again.empty()) {
                    ++FAgainRounds;
                    for (const int32_t i : again)
                        FQueue.push_back(TWork{TWork::wkRegrab, i, {}});
                }
            }
        }
        if (!FFailure.empty() || FQueue.empty()) {
            Quit(s);
            return;
        }
        // The areas the other workers found since it was last told.
        for (const TRect& r : FMask.Areas()) {
            TAnimationMask area;
            area.Add(r);
            if (s.Known.Merge(area) > 0)
                s.Link->WriteLine(EncodeParentMessage(TParentMask{r}));
        }
        s.Cut = s.Known;
        const TWork work = FQueue.front();
        FQueue.pop_front();
        const int32_t index = work.Index;
        s.Index = index;
        s.Probing = work.Kind == TWork::wkProbe;
        s.Members.clear();
        for (const TFootprint& f : work.Members)
            s.Members.push_back(f.Index);
        s.Grouped = work.Kind == TWork::wkGroup;
        s.Name.clear();
        s.Phase = 'L';
        s.Step = 0;
        s.SinceMs = FClock.NowMs();
        s.State = TSlotState::ssBusy;
        const TParentMessage grab = work.Kind == TWork::wkRegrab  ? TParentMessage{TParentRegrab{index}}
                                    : work.Kind == TWork::wkProbe ? TParentMessage{TParentProbe{index}}
                                    : work.Kind == TWork::wkGroup ? TParentMessage{TParentGroup{work.Members}}
                                                                  : TParentMessage{TParentGrab{index}};
        if (!s.Link->WriteLine(EncodeParentMessage(grab))) {
            // It is going; Ended tells how. Another worker may take the
            // parameter meanwhile; the failure names the one handed out.
            FQueue.push_front(work);
        }
    }

    void Quit(TSlot& s)
    {
        if (s.State == TSlotState::ssQuitting || s.State == TSlotState::ssEnded)
            return;
        s.Link->WriteLine(EncodeParentMessage(TParentQuit{}));
        s.State = TSlotState::ssQuitting;
        s.SinceMs = FClock.NowMs();
    }

    void Ended(TSlot& s, const TProcessExit& e)
    {
        if (s.State == TSlotState::ssBusy && !s.Restart)
            RequeueGroup(s);
        if (s.Restart) {
            // Its grouped sweep's members are queued to be grabbed alone.
            FEstimate.Drop(SlotNumber(s));
            RemovePartFiles(s.Link->Id());
            StartAnew(s);
            return;
        }
        const bool expected = s.State == TSlotState::ssQuitting || s.Killed;
        if (!expected && !s.Failed) {
            s.Failed = true;
            const std::string how = DescribeUnexpectedExit(e);
            Fail(s.State == TSlotState::ssBusy ? how + " at " + Where(s) : how + " while loading");
        } else if (expected && e.Crashed && s.Done && !s.Failed) {
            FReport.Always("vorlatch: " + FPlugIn + ": warning: " + DescribeExit(e) +
                           " while closing, after all its strips were written");
        }
        if (s.State == TSlotState::ssBusy && s.Index >= 0 && FFailure.empty())
            FQueue.push_front(TWork{TWork::wkRegrab, s.Index, {}}); // cannot happen without a failure; kept for safety
        FEstimate.Drop(SlotNumber(s));
        s.State = TSlotState::ssEnded;
        RemovePartFiles(s.Link->Id());
    }

    // A worker in the place of one that ended after a grouped sweep.
    void StartAnew(TSlot& s)
    {
        TSlot fresh;
        fresh.Link = FMakeLink();
        fresh.SinceMs = FClock.NowMs();
        std::string error;
        if (FFailure.empty() && fresh.Link->Start(FRestartLine, error)) {
            s = std::move(fresh);
            return;
        }
        if (FFailure.empty())
            Fail("cannot start a worker: " + error);
        s.State = TSlotState::ssEnded;
        s.Restart = false;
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
        const double now = FClock.NowMs();
        TProgressState p;
        p.PlugIn = ExtractFileName(FPlugIn);
        p.Total = static_cast<int32_t>(FSelected.size());
        p.Done = FDone;
        p.Position = std::min(p.Total, FDone + 1);
        for (const TSlot& s : FSlots)
            if (s.State == TSlotState::ssBusy && s.Index >= 0)
                p.InFlight.push_back(TInFlight{s.Shown, s.Name, s.Phase, s.Step});
        std::sort(p.InFlight.begin(), p.InFlight.end(),
                  [](const TInFlight& a, const TInFlight& b) { return a.Index < b.Index; });
        if (FLastBegun >= 0 && size_t(FLastBegun) < FSlots.size()) {
            const TSlot& s = FSlots[size_t(FLastBegun)];
            p.Index = s.Shown;
            p.Name = s.Name;
            p.Phase = s.Phase;
            p.Step = s.Step;
        }
        const auto queued = static_cast<int32_t>(FQueue.size());
        p.RemainingSeconds = FEstimate.RemainingSeconds(queued, FCommand.Jobs, now);
        p.Fraction =
            p.RemainingSeconds >= 0.0 ? FEstimate.Fraction(queued, FCommand.Jobs, now) : double(FDone) / p.Total;
        p.ElapsedSeconds = (now - FStartMs) / 1000.0;
        FReport.Progress(p, now);
    }

    void WriteIndex()
    {
        TIndexInfo x;
        x.Version = VersionText();
        x.PlugInFile = FPlugIn;
        x.UniqueId = FUniqueId;
        x.Texts = FTexts;
        x.Parameters = FCount;
        std::sort(FStrips.begin(), FStrips.end(), [](const auto& a, const auto& b) { return a.Index < b.Index; });
        for (const TStripRecord& r : FStrips)
            x.Strips.push_back(TIndexStrip{r.Index, r.Name, r.File, StripJsonName(r.File), r.Frames, r.InitialValue});
        x.NoControl = FNoControl;
        std::sort(x.NoControl.begin(), x.NoControl.end(),
                  [](const TIndexParam& a, const TIndexParam& b) { return a.Index < b.Index; });
        x.SelfChanging = FMask.Areas();
        x.Notes = FNotes;
        x.Complete = FFailure.empty();
        x.Error = FFailure;
        const std::string editor = EditorPictureName(FPrefix);
        if (FCommand.Preview && FileExists((fs::path(FOutDir) / editor).string()))
            x.Editor = editor;
        try {
            WriteFileAtomically((fs::path(FOutDir) / IndexJsonName(FPrefix)).string(), IndexJson(x));
            FIndexWritten = true;
        } catch (const std::exception& e) {
            Fail(MessageBoxText(e.what()));
        }
    }

    const TBatchCommand& FCommand;
    std::string FPlugIn;
    std::string FPrefix;
    std::string FOutDir;
    TBatchReport& FReport;
    TWorkerLinkFactory FMakeLink;
    TSettleClock& FClock;
    std::vector<TSlot> FSlots;
    int32_t FCount = -1;
    bool FNothingSelected = false;
    bool FUsageError = false;
    int32_t FUniqueId = 0;
    TPlugInTexts FTexts;
    std::map<int32_t, float> FInitial; // by parameter, as the workers found it
    std::vector<int32_t> FSelected;
    std::vector<std::string> FNames; // from the workers' param lines
    std::deque<TWork> FQueue;
    std::vector<TStripRecord> FStrips;
    bool FIndexWritten = false;
    std::vector<TIndexParam> FNoControl;
    int32_t FDone = 0;
    long FLastBegun = -1;
    TProgressEstimate FEstimate;
    double FStartMs = 0.0;
    std::string FFailure;
    std::vector<std::string> FNotes;
    TAnimationMask FMask;
    std::vector<TCutStrip> FCuts; // every strip written: its region and the mask it was cut with
    bool FGrouping = false;       // probes, then grouped sweeps
    std::vector<TFootprint> FFootprints;
    int32_t FEditorWidth = 0, FEditorHeight = 0;
    int32_t FGroups = 0;
    std::vector<int32_t> FGrouped;         // members of those groups
    std::vector<int32_t> FAlone;           // members grabbed alone after all
    std::vector<std::string> FRestartLine; // a worker's command line (no editor picture)
    int32_t FAgainRounds = 0;
    static constexpr int32_t kAgainRounds = 2;
};

TPlugInGrab::TPlugInGrab(const TBatchCommand& command, const std::string& plugIn, const std::string& outDir,
                         TBatchReport& report, TWorkerLinkFactory makeLink, TSettleClock& clock)
    : FImpl(std::make_unique<TImpl>(command, plugIn, outDir, report, std::move(makeLink), clock))
{}

TPlugInGrab::~TPlugInGrab() = default;

void TPlugInGrab::SetFilePrefix(const std::string& prefix)
{
    FImpl->FPrefix = prefix;
}

bool TPlugInGrab::Run()
{
    return FImpl->Run();
}

bool TPlugInGrab::UsageError() const
{
    return FImpl->FUsageError;
}

bool TPlugInGrab::IndexWritten() const
{
    return FImpl->IndexWritten();
}

TCatalogueEntry TPlugInGrab::CatalogueEntry() const
{
    return FImpl->CatalogueEntry();
}

TPreviewFiles TPlugInGrab::PreviewFiles() const
{
    return FImpl->PreviewFiles();
}

} // namespace vl
