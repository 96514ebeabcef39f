#include "BatchWorker.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <set>

#include "AtomicFile.h"
#include "BatchJson.h"
#include "BatchOptions.h"
#include "EditorGrab.h"
#include "EditorPicture.h"
#include "FileNames.h"
#include "Grouping.h"
#include "Files.h"
#include "Forms.h"
#include "Numbers.h"
#include "Process.h"
#include "SLV_VSTHost.h"
#include "Settle.h"
#include "SingleSweep.h"
#include "StripLayout.h"
#include "Sweep.h"
#include "Timer.h"
#include "VLmain.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

int32_t UniqueIdValue(const std::string& fourChars)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | (i < fourChars.size() ? static_cast<unsigned char>(fourChars[i]) : 0u);
    return static_cast<int32_t>(v);
}

} // namespace

std::vector<std::string> WorkerCommandLine(const TWorkerArgs& a)
{
    return {kWorkerFlag,
            a.PlugIn,
            a.OutDir,
            LayoutName(a.Strip.Layout),
            std::to_string(a.Strip.Frames),
            a.Json ? "1" : "0",
            a.Params.empty() ? "-" : a.Params,
            a.Settle.empty() ? "-" : a.Settle,
            a.Editor ? "1" : "0",
            "=" + a.Prefix, // may be empty (".dll")
            std::to_string(a.Program),
            std::to_string(a.Strip.Columns),
            std::to_string(a.Strip.Pad),
            a.Strip.Square ? "1" : "0",
            std::to_string(a.Strip.MaxSide),
            a.For.empty() ? "-" : a.For,
            a.Naming,
            a.NamesOnly ? "names" : "grab"};
}

bool ParseWorkerCommandLine(const std::vector<std::string>& args, TWorkerArgs& a)
{
    a = TWorkerArgs{};
    if (args.size() != 18 || args[0] != kWorkerFlag || (args[17] != "names" && args[17] != "grab"))
        return false;
    a.PlugIn = args[1];
    a.OutDir = args[2];
    a.Json = args[5] == "1";
    a.Params = args[6] == "-" ? "" : args[6];
    a.Settle = args[7] == "-" ? "" : args[7];
    a.Editor = args[8] == "1";
    if (args[9].empty() || args[9][0] != '=')
        return false;
    a.Prefix = args[9].substr(1);
    a.Strip.Square = args[13] == "1";
    a.For = args[15] == "-" ? "" : args[15];
    a.Naming = args[16];
    a.NamesOnly = args[17] == "names";
    return ParseLayoutName(args[3], a.Strip.Layout) && ParseInt32(args[4], a.Strip.Frames) &&
           ParseInt32(args[10], a.Program) && ParseInt32(args[11], a.Strip.Columns) &&
           ParseInt32(args[12], a.Strip.Pad) && ParseInt32(args[14], a.Strip.MaxSide) &&
           (a.For.empty() || FindConsumerPreset(a.For) != nullptr) && (a.Naming == "index" || a.Naming == "param");
}

std::string MessageBoxText(const std::string& message)
{
    std::string r = message;
    if (!r.empty() && static_cast<unsigned char>(r.back()) > '.')
        r += '.';
    return r;
}

} // namespace vl

namespace {

using namespace vl;

// After catching up on parameters it did not sweep itself, a worker waits
// until the picture has been still this long (at most the cap).
constexpr double kCatchUpQuietMs = 100.0;
constexpr double kCatchUpCapMs = 2000.0;

// An editor that shows one colour after loading is looked at again for
// this long before it is called blank.
constexpr double kBlankWaitMs = 1500.0;
constexpr int32_t kBlankPollMs = 20;

// The worker's grab loop over the window's plug-in.
class TWorker {
public:
    TWorker(const TWorkerArgs& args, TParentChannel& channel) : FArgs(args), FChannel(channel) {}

    int Run(char* program)
    {
        if (!FArgs.OutDir.empty()) {
            std::error_code ec;
            fs::current_path(FArgs.OutDir, ec);
            if (ec)
                return LoadFail("Cannot change into \"" + FArgs.OutDir + "\". " + ec.message());
        }
        FStrip = FArgs.Strip;

        // The window's own start-up load: FormCreate loads the first
        // argument. Its failures go to the default handler: caught here.
        std::string plugInArg = FArgs.PlugIn;
        char* args[] = {program, plugInArg.data(), nullptr};
        Application->Initialize(2, args);
        Application->OnException = [this](TPersistent*, const std::exception& e) {
            if (FHandlerFailure.empty())
                FHandlerFailure = e.what();
        };
        Application->CreateForm<TFmVorlatch>(&FmVorlatch);
        FmVorlatch->ShowForm();
        Application->ProcessMessages();
        if (!FHandlerFailure.empty())
            return LoadFail(MessageBoxText(FHandlerFailure));
        if (FmVorlatch->LoadedPlugInFileName().empty())
            return LoadFail(MessageBoxText("File " + FArgs.PlugIn + " does not exists"));
        // The window idles its editor on a timer between grabs; the sweeps
        // idle it themselves, as during "Grab Knobs...".
        if (auto* timer = dynamic_cast<TTimer*>(FmVorlatch->FindComponent("IdleTimer")))
            timer->SetEnabled(false);

        TCustomVstPlugIn* plugIn = (*FmVorlatch->VstHost)[0];
        FPlugIn = plugIn;
        FCount = CheckedParameterCount(plugIn->numParams());
        FUniqueId = UniqueIdValue(plugIn->UniqueID());
        FPrefix = FArgs.Prefix;

        if (FArgs.Program >= 0) {
            const int32_t programs = plugIn->numPrograms();
            if (FArgs.Program >= programs) {
                TWorkerUsage m;
                m.Text = "--program " + std::to_string(FArgs.Program) + ": the plug-in has " +
                         (programs <= 0 ? std::string("no programs")
                          : programs == 1
                              ? std::string("one program (0)")
                              : std::to_string(programs) + " programs (0 to " + std::to_string(programs - 1) + ")");
                Send(m);
                return kExitUsage;
            }
            plugIn->SelectProgram(FArgs.Program);
            Application->ProcessMessages();
        }
        // The names as the program has them (the parent selects and names
        // files by them too).
        std::vector<std::string> names;
        for (int32_t i = 0; i < FCount; ++i) {
            names.push_back(ParamName(i));
            Send(TWorkerParam{i, names.back()});
        }
        if (FArgs.NamesOnly) {
            Send(TWorkerDone{});
            Application->Finalize();
            return 0;
        }
        if (FArgs.Naming == "param")
            FFileNames = ParamFileNames(FPrefix, names);
        std::vector<TParamRange> ranges;
        std::vector<std::string> patterns;
        std::string error;
        if (!FArgs.Params.empty() && !ParseParamList(FArgs.Params, ranges, patterns, error))
            return LoadFail(error);
        FSelected = SelectParams(ranges, patterns, names);
        FTexts.EffectName = plugIn->EffectNameText();
        FTexts.Vendor = plugIn->VendorText();
        FTexts.Product = plugIn->ProductText();
        FTexts.Program = plugIn->ProgramNr();
        FTexts.ProgramName = plugIn->ProgramNameText();
        // As the plug-in (and its program) has them, before any sweep or
        // calibration writes.
        for (int32_t i = 0; i < FCount; ++i)
            FInitial.push_back(plugIn->GetParameter(i));

        TSettleSettings settings;
        if (!FArgs.Settle.empty() && !ParseSettleMs(FArgs.Settle, settings.QuietMs, error))
            return LoadFail(error);
        // Only the steps that can change are settled (the window settles
        // every one); a freshly opened editor is let paint first.
        settings.Sparse = true;
        settings.WaitForPaint = true;
        FGrab = std::make_unique<TEditorGrab>(
            *plugIn, settings, [] { return Application != nullptr && Application->Terminated(); },
            [this](const TGrabProgress& where) {
                Send(TWorkerStep{where.Index, where.Phase == TSweepPhase::spLocate ? 'L' : 'S', where.Step});
            });
        if (FArgs.Json)
            FGrab->EditorStep().SetAfterStep([this](int32_t index, float value) {
                if (index == FDisplayIndex)
                    FDisplays[std::bit_cast<uint32_t>(value)] = FPlugIn->ParamDisplayText(index);
                // A grouped sweep writes every member: each member's text.
                for (const int32_t m : FGrab->EditorStep().Group())
                    if (m != FDisplayIndex)
                        FGroupDisplays[m][std::bit_cast<uint32_t>(value)] = FPlugIn->ParamDisplayText(m);
            });
        WarnIfBlank();
        try {
            if (FArgs.Editor)
                SaveEditorPicture(FGrab->EditorSource(), EditorPictureName(FPrefix));
            FGrab->Prepare();
        } catch (const std::exception& e) {
            return LoadFail(MessageBoxText(e.what()));
        }
        SendAreas();
        SendNotes();

        for (int32_t k = 0; k < FCount; ++k)
            FLoaded.push_back(FPlugIn->GetParameter(k));
        Send(TWorkerHello{FCount, FUniqueId, FTexts});

        int code = 0;
        std::string line;
        while (FChannel.ReadLine(line)) {
            TParentMessage m;
            if (!DecodeParentMessage(line, m))
                continue;
            if (std::holds_alternative<TParentQuit>(m))
                break;
            if (const auto* mask = std::get_if<TParentMask>(&m)) {
                // Found by another worker: masked here too, not told back.
                FGrab->Session().ShareArea(mask->Area);
                FAreasSent.push_back(mask->Area);
                continue;
            }
            if (const auto* probe = std::get_if<TParentProbe>(&m)) {
                if (!Probe(probe->Index)) {
                    code = 1;
                    break;
                }
                continue;
            }
            if (const auto* group = std::get_if<TParentGroup>(&m)) {
                if (!GrabGroup(group->Members)) {
                    code = 1;
                    break;
                }
                continue;
            }
            const auto* again = std::get_if<TParentRegrab>(&m);
            if (again != nullptr)
                Restore(again->Index);
            if (!Grab(again != nullptr ? again->Index : std::get<TParentGrab>(m).Index, again != nullptr)) {
                code = 1;
                break;
            }
        }
        SendNotes();
        FGrab.reset();
        Send(TWorkerDone{});
        // Close and unload the plug-in while its window exists.
        Application->Finalize();
        return code;
    }

private:
    int LoadFail(const std::string& text)
    {
        Send(TWorkerLoadFail{text});
        return 1;
    }

    void Send(const TWorkerMessage& m) { FChannel.WriteLine(EncodeWorkerMessage(m)); }

    // The parameter's name as the progress, the messages, the files and
    // the JSON show it.
    std::string ParamName(int32_t index) { return FPlugIn->ParamNameText(index); }

    // Brings every selected parameter below `index` that this worker has not
    // swept to the value a sweep leaves it at.
    void CatchUp(int32_t index)
    {
        const float last = LastGrabValue(FStrip);
        bool changed = false;
        for (const int32_t k : FSelected) {
            if (k >= index)
                break;
            if (FSwept.insert(k).second) {
                FPlugIn->SetParameter(k, last);
                changed = true;
            }
        }
        // Wait until the editor shows those values: in a one-worker run it
        // had a whole sweep's time to do so.
        if (changed)
            WaitStill();
    }

    // Before grabbing `index` again: the selected parameters below it at the
    // sweep's last value, every other one at its value after loading, as a
    // one-worker run had them when it grabbed `index`.
    void Restore(int32_t index)
    {
        const float last = LastGrabValue(FStrip);
        bool changed = false;
        for (int32_t k = 0; k < FCount; ++k) {
            if (k == index)
                continue;
            const bool below = k < index && std::binary_search(FSelected.begin(), FSelected.end(), k);
            const float want = below ? last : FLoaded[static_cast<size_t>(k)];
            if (FPlugIn->GetParameter(k) != want) {
                FPlugIn->SetParameter(k, want);
                changed = true;
            }
        }
        FSwept.clear();
        for (const int32_t k : FSelected)
            if (k < index)
                FSwept.insert(k);
        if (changed)
            WaitStill();
    }

    // Until the editor has been still a while (at most the cap).
    void WaitStill()
    {
        TBitmap picture;
        TSettleSource& editor = FGrab->EditorSource();
        editor.Refresh(&picture);
        TSettleTiming timing;
        timing.QuietMs = std::max(FGrab->Session().QuietMs(), kCatchUpQuietMs);
        timing.CapMs = kCatchUpCapMs;
        SettlePicture(editor, &picture, timing, SteadyClock());
    }

    bool Grab(int32_t index, bool again = false)
    {
        try {
            if (index < 0 || index >= FCount)
                throw Exception("No parameter " + std::to_string(index));
            CatchUp(index);
            FSwept.insert(index);
            const std::string name = ParamName(index);
            Send(TWorkerBegin{index, name, FInitial[size_t(index)]});
            FDisplays.clear();
            FDisplayIndex = index;

            // As the window grabs; areas found masked on the way are told
            // before the cut.
            const std::string file =
                size_t(index) < FFileNames.size() ? FFileNames[size_t(index)] : StripFileName(FPrefix, index);
            const TParameterGrab grab = FGrab->Grab(index, FStrip, file, [this](const TRect&) {
                SendAreas();
                CheckHandler();
            });
            if (grab.Region.Width() <= 0 || grab.Region.Height() <= 0) {
                if (again) {
                    // The strip cut before has no region left.
                    std::error_code ec;
                    fs::remove(file, ec);
                    fs::remove(StripJsonName(file), ec);
                }
                Send(TWorkerNone{index, name});
                return true;
            }
            CheckHandler();
            SendStrip(index, name, file, grab.Region, grab.Strip, FDisplays);
            return true;
        } catch (const std::exception& e) {
            Send(TWorkerFail{index, MessageBoxText(e.what())});
            return false;
        }
    }

    // The strip of `index` is written: its warnings, its JSON (with the
    // display texts read while its values were written) and the lines.
    void SendStrip(int32_t index, const std::string& name, const std::string& file, const TRect& region,
                   const TStripResult& strip, const std::map<uint32_t, std::string>& displays)
    {
        for (const std::string& w : StripWarnings(FStrip, strip, file))
            Send(TWorkerWarning{"warning: " + w});
        if (FArgs.Json) {
            TStripInfo info;
            info.PlugInFile = FmVorlatch->LoadedPlugInFileName();
            info.UniqueId = FUniqueId;
            info.Texts = FTexts;
            info.Index = index;
            info.Name = name;
            info.Label = FPlugIn->ParamLabelText(index);
            info.InitialValue = FInitial[size_t(index)];
            info.File = file;
            info.FrameWidth = strip.Frame.Width();
            info.FrameHeight = strip.Frame.Height();
            info.Vertical = strip.Vertical;
            info.Grid = FStrip.Layout == TStripLayout::slGrid;
            info.Columns = strip.Shape.Columns;
            info.Rows = strip.Shape.Rows;
            info.Linear = FStrip.Frames > 0;
            info.Region = region;
            info.Frame = strip.Frame;
            info.Values = strip.Values;
            if (const TConsumerPreset* preset = FindConsumerPreset(FArgs.For))
                info.For = preset->Consumer;
            // Read when the value was written: in the live sweep, also
            // for frames that a replay cuts from its record.
            for (const float v : strip.Values) {
                const auto it = displays.find(std::bit_cast<uint32_t>(v));
                info.Displays.push_back(it == displays.end() ? std::string() : it->second);
            }
            WriteFileAtomically(StripJsonName(file), StripJson(info));
            if (info.For == TConsumer::cnWeb)
                WriteFileAtomically(SpriteSheetName(file), SpriteSheetJson(info));
        }
        Send(TWorkerCut{index, region});
        Send(TWorkerStrip{index, strip.Frames, strip.Frame.Width(), strip.Frame.Height(), strip.Vertical, file, name,
                          FStrip.Layout == TStripLayout::slGrid});
    }

    // Finds parameter `index`'s footprint, settled as its sweep would be
    // (the first parameters calibrate the quiet time on their own steps),
    // leaving it at its value.
    bool Probe(int32_t index)
    {
        try {
            if (index < 0 || index >= FCount)
                throw Exception("No parameter " + std::to_string(index));
            FGrab->Session().BeforeSweep(index);
            const TRect box = ProbeFootprint(FGrab->Session().Sweep(), index, FPlugIn->GetParameter(index));
            const TRect editor = FGrab->Session().Sweep().EditorBounds();
            SendAreas();
            CheckHandler();
            Send(TWorkerFootprint{index, editor.Width(), editor.Height(), box});
            return true;
        } catch (const std::exception& e) {
            Send(TWorkerFail{index, MessageBoxText(e.what())});
            return false;
        }
    }

    // Sweeps the members together (Grouping.h): one settled sweep writing
    // every member, then each member's knob search and strip from the
    // sweep's pictures restricted to its own grown footprint. A member the
    // check after the sweep does not pass is told back ("alone"), nothing
    // written for it.
    bool GrabGroup(const std::vector<TFootprint>& members)
    {
        const int32_t leader = members.empty() ? -1 : members.front().Index;
        TEditorSweepStep& plain = FGrab->EditorStep();
        try {
            std::vector<int32_t> indices;
            for (const TFootprint& f : members) {
                if (f.Index < 0 || f.Index >= FCount)
                    throw Exception("No parameter " + std::to_string(f.Index));
                indices.push_back(f.Index);
            }
            if (indices.empty())
                return true;
            CatchUp(leader);
            std::vector<std::string> names;
            for (const int32_t m : indices) {
                FSwept.insert(m);
                names.push_back(ParamName(m));
                Send(TWorkerBegin{m, names.back(), FInitial[size_t(m)]});
            }
            FDisplays.clear();
            FGroupDisplays.clear();
            FDisplayIndex = leader;
            plain.SetGroup(indices);
            TSweepRecord record;
            TSettleSession& session = FGrab->Session();
            LocateRecorded(session.Sweep(), leader, record, &session);
            plain.SetGroup({});
            SendAreas();
            CheckHandler();
            FGroupDisplays[leader] = FDisplays;

            TBitmap first, changes;
            record.Rebuild(0, first);
            record.MarkChanges(changes);
            const int32_t w = first.Width(), h = first.Height();
            std::vector<TRect> grown;
            for (const TFootprint& f : members)
                grown.push_back(GrownBox(f.Box, TGroupingOptions().Margin, w, h));
            // A change outside every member's footprint: some footprint was
            // short, or the members interact; none of them is trusted.
            const bool stray = ChangesOutside(changes, grown);
            TSweepStep& live = session.Sweep();
            const size_t k = members.size();
            std::vector<TSweepRecord> own(k);
            std::vector<TRect> regions(k);
            std::vector<bool> fits(k, !stray);
            for (size_t j = 0; j < k && !stray; ++j) {
                fits[j] = record.Restrict(grown[j], own[j]);
                if (!fits[j])
                    continue;
                TReplayStep replay(own[j], live);
                regions[j] = LocateKnob(replay, indices[j]);
                const TRect frame = regions[j].Width() > 0 ? FrameRect(regions[j], w, h, FStrip) : regions[j];
                std::vector<TRect> others;
                for (size_t i = 0; i < k; ++i)
                    if (i != j)
                        others.push_back(members[i].Box);
                fits[j] = GroupMemberFits(regions[j], frame, grown[j], others, w, h);
            }
            CheckStates(indices, grown, own, fits);
            for (size_t j = 0; j < k; ++j) {
                const int32_t m = indices[j];
                if (!fits[j]) {
                    Send(TWorkerAlone{m});
                    continue;
                }
                if (regions[j].Width() <= 0 || regions[j].Height() <= 0) {
                    Send(TWorkerNone{m, names[j]});
                    continue;
                }
                const std::string file =
                    size_t(m) < FFileNames.size() ? FFileNames[size_t(m)] : StripFileName(FPrefix, m);
                TReplayStep replay(own[j], live);
                const TStripResult strip = GrabStrip(replay, m, regions[j], FStrip, file);
                CheckHandler();
                SendStrip(m, names[j], file, regions[j], strip, FGroupDisplays[m]);
            }
            return true;
        } catch (const std::exception& e) {
            plain.SetGroup({});
            Send(TWorkerFail{leader, MessageBoxText(e.what())});
            return false;
        }
    }

    // The grouped sweep wrote every member the same value; a one-worker
    // grab of member j sees the members below it at the sweep's last value
    // and those above it as loaded. For each member that passed so far,
    // from the last down (so the state each needs is made by the way), its
    // value 0 and a few of its own changes are written again in that state
    // and settled: a picture that differs from the grouped sweep's in its
    // footprint, or from its value 0's outside it (a member that changes
    // another's look, or is changed by another, only in some looks), sends
    // it alone. The members end at the sweep's last value.
    void CheckStates(const std::vector<int32_t>& indices, const std::vector<TRect>& grown,
                     const std::vector<TSweepRecord>& own, std::vector<bool>& fits)
    {
        TSweepStep& settled = FGrab->Session().Sweep();
        TBitmap now, then;
        for (size_t j = indices.size(); j-- > 0;) {
            const int32_t m = indices[j];
            if (fits[j]) {
                // Its first and last change and one between.
                const std::vector<int32_t> changes = own[j].ChangeSteps();
                // Without changes of its own (no footprint): that it still
                // changes nothing in its own state.
                std::vector<int32_t> checks = {0, kSweepSteps / 2, kSweepSteps};
                if (!changes.empty())
                    checks = {0, changes.front(), changes[changes.size() / 2], changes.back()};
                checks.erase(std::unique(checks.begin(), checks.end()), checks.end());
                settled.BeginSweep(TSweepPhase::spStrip, m);
                TBitmap start;
                for (size_t c = 0; c < checks.size() && fits[j]; ++c) {
                    settled.Step(m, checks[c], SweepValueAtStep(checks[c]), &now);
                    own[j].Rebuild(checks[c], then);
                    // Its own pixels as in the grouped sweep, and nothing
                    // else changed by it.
                    fits[j] = !AreaDiffers(now, then, grown[j], true);
                    if (c == 0)
                        start.Assign(&now);
                    else
                        fits[j] = fits[j] && !AreaDiffers(now, start, grown[j], false);
                }
            }
            FPlugIn->SetParameter(m, FLoaded[size_t(m)]);
        }
        const float last = LastGrabValue(FStrip);
        for (const int32_t m : indices)
            FPlugIn->SetParameter(m, last);
        WaitStill();
    }

    // True when `a` and `b` differ inside `area` (`inside`), or outside it.
    static bool AreaDiffers(const TBitmap& a, const TBitmap& b, const TRect& area, bool inside)
    {
        if (a.Width() != b.Width() || a.Height() != b.Height())
            return true;
        for (int32_t y = 0; y < a.Height(); ++y) {
            const uint32_t* p = a.ScanLine(y);
            const uint32_t* q = b.ScanLine(y);
            for (int32_t x = 0; x < a.Width(); ++x) {
                const bool in = x >= area.Left && x < area.Right && y >= area.Top && y < area.Bottom;
                if (in == inside && p[x] != q[x])
                    return true;
            }
        }
        return false;
    }

    // Self-changing areas not sent yet (the mask grows as the grab goes on;
    // areas that come to touch are merged into one, which is sent anew).
    void SendAreas()
    {
        for (const TRect& r : FGrab->Session().Mask().Areas()) {
            if (std::find(FAreasSent.begin(), FAreasSent.end(), r) != FAreasSent.end())
                continue;
            FAreasSent.push_back(r);
            Send(TWorkerArea{r});
        }
    }

    // A failure inside an event handler run by the message loop ends the
    // grab as it would end the window's command.
    void CheckHandler()
    {
        if (!FHandlerFailure.empty()) {
            const std::string text = FHandlerFailure;
            FHandlerFailure.clear();
            throw Exception(text);
        }
    }

    // A picture of one colour all over after loading is an editor that
    // does not draw here: no control can be found in it, so say so up
    // front. An editor that paints its first picture late gets a little
    // time first.
    void WarnIfBlank()
    {
        TBitmap picture;
        uint32_t first = 0;
        const double until = SteadyMs() + kBlankWaitMs;
        for (;;) {
            FGrab->EditorSource().Refresh(&picture);
            if (picture.Width() <= 0 || picture.Height() <= 0 || !OneColour(picture, &first))
                return;
            if (SteadyMs() >= until)
                break;
            SleepMs(kBlankPollMs);
        }
        char colour[8];
        std::snprintf(colour, sizeof colour, "%06X", static_cast<unsigned>(first & 0x00FFFFFFu));
        TWorkerWarning m;
        m.Text = "warning: the editor shows one colour (#" + std::string(colour) + ") all over its " +
                 std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()) +
                 " pixels after loading: a blank editor (one that does not draw here, such as an OpenGL editor "
                 "without a working driver) has no control to locate";
        Send(m);
    }

    TWorkerArgs FArgs;
    TParentChannel& FChannel;
    TStripOptions FStrip;
    std::string FHandlerFailure;
    TCustomVstPlugIn* FPlugIn = nullptr;
    int32_t FCount = 0;
    int32_t FUniqueId = 0;
    std::string FPrefix;
    TPlugInTexts FTexts;
    std::vector<float> FInitial; // every parameter's value before the grab
    // The display text of each value written to the parameter in hand.
    std::map<uint32_t, std::string> FDisplays;
    // ... and of each member of a grouped sweep.
    std::map<int32_t, std::map<uint32_t, std::string>> FGroupDisplays;
    int32_t FDisplayIndex = -1;
    std::vector<int32_t> FSelected;
    std::vector<std::string> FFileNames; // --name param: per parameter
    std::set<int32_t> FSwept;
    std::vector<float> FLoaded; // every parameter's value after loading
    std::unique_ptr<TEditorGrab> FGrab;
    std::vector<TRect> FAreasSent;
    std::vector<std::string> FNotesSent;

    void SendNotes()
    {
        const std::vector<std::string> lines = FGrab ? FGrab->Session().Report() : std::vector<std::string>{};
        // Lines come and change as the grab goes on (the quiet time once it
        // is calibrated, the statistics): each text is sent once.
        for (const std::string& line : lines)
            if (std::find(FNotesSent.begin(), FNotesSent.end(), line) == FNotesSent.end()) {
                FNotesSent.push_back(line);
                Send(TWorkerNote{line});
            }
    }
};

} // namespace

namespace vl {

int RunBatchWorker(const std::vector<std::string>& args, char* program)
{
    TWorkerArgs a;
    if (!ParseWorkerCommandLine(args, a))
        return kExitUsage;
    EndAtOnceOnCrash();
    TParentChannel channel;
    TWorker worker(a, channel);
    try {
        return worker.Run(program);
    } catch (const std::exception& e) {
        channel.WriteLine(EncodeWorkerMessage(TWorkerLoadFail{MessageBoxText(e.what())}));
        return 1;
    }
}

} // namespace vl
