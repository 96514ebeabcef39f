// settle_check: grabs a few parameters of a real plug-in the way "Grab
// Knobs..." does and checks the kept frames against a ground truth taken
// after a long quiet wait, to measure how right and how fast a grab is.
//
//   settle_check PLUGIN [--params 0,3,7] [--mode settled|sparse|naive|plain|grouped]
//                [--settle MS] [--verify N] [--truth-quiet MS] [--dump DIR]
//                [--reports on|off]
//
// settled: the grab as it runs (animated areas masked, Q calibrated or
//          --settle, one sweep per parameter);
// naive:   the slow correct method: quiet 60 ms on every step, two sweeps;
// plain:   one idle per step, two sweeps (the grab without settling);
// grouped: the batch's way: sparse, and the listed parameters whose probed
//          footprints lie apart swept together (Grouping.h), each one's
//          frames cut from its own part of the grouped pictures (without
//          the batch's check of each member in its own state).
// For each parameter: the region, the frames kept, seconds, and of up to N
// kept frames (spread over the strip) how many differ from the picture the
// editor shows after its value is written again and left quiet for
// --truth-quiet ms (300). One line per parameter plus a summary line, on
// standard output. --dump DIR saves the still picture and, for every wrong
// frame, the kept picture and the truth as PNG files there. --reports off:
// the grab compares pictures instead of following the editor's drawing
// reports (the truth always compares pictures). Needs DISPLAY.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BatchOptions.h"
#include "Grouping.h"
#include "Dialogs.h"
#include "EditorSweepStep.h"
#include "Forms.h"
#include "KnobGrab.h"
#include "PngImage.h"
#include "Menus.h"
#include "Numbers.h"
#include "SLV_VSTHost.h"
#include "EditorSettleSource.h"
#include "SettleSession.h"
#include "SingleSweep.h"
#include "StripLayout.h"
#include "Sweep.h"
#include "VLmain.h"

using namespace vl;

namespace {

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "0,3,7" (ranges like 5-9 too) in the order given.
std::vector<int32_t> ParseList(const char* s)
{
    std::vector<TParamRange> ranges;
    std::string error;
    std::vector<int32_t> r;
    if (!ParseParamList(s, ranges, error)) {
        std::fprintf(stderr, "settle_check: %s\n", error.c_str());
        std::exit(2);
    }
    for (const TParamRange& range : ranges)
        for (int32_t i = range.First; i <= range.Last; ++i)
            r.push_back(i);
    return r;
}

template <typename T>
T Number(const char* option, const char* text, bool (*parse)(std::string_view, T&))
{
    T v{};
    if (!parse(text, v)) {
        std::fprintf(stderr, "settle_check: %s takes a number, not \"%s\"\n", option, text);
        std::exit(2);
    }
    return v;
}

void Crop(const TBitmap& from, const TRect& r, std::vector<uint32_t>& out)
{
    out.clear();
    for (int32_t y = r.Top; y < r.Bottom && y < from.Height(); ++y)
        out.insert(out.end(), from.ScanLine(y) + r.Left, from.ScanLine(y) + std::min(r.Right, from.Width()));
}

void Dump(const std::string& dir, const std::string& name, TBitmap& picture)
{
    if (dir.empty())
        return;
    TPNGObject png;
    png.Assign(&picture);
    png.SaveToFile(dir + "/" + name + ".png");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: settle_check PLUGIN [--params LIST] [--mode settled|sparse|naive|plain|grouped] [--settle MS] "
            "[--verify N] [--truth-quiet MS]\n");
        return 2;
    }
    std::string file = argv[1];
    std::vector<int32_t> params{0};
    std::string mode = "settled";
    double settle = -1.0, truthQuiet = 300.0;
    int32_t verify = 40;
    std::string dump;
    bool reports = true;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--params")
            params = ParseList(argv[i + 1]);
        else if (a == "--mode")
            mode = argv[i + 1];
        else if (a == "--settle")
            settle = Number<double>("--settle", argv[i + 1], ParseDouble);
        else if (a == "--verify")
            verify = Number<int32_t>("--verify", argv[i + 1], ParseInt32);
        else if (a == "--truth-quiet")
            truthQuiet = Number<double>("--truth-quiet", argv[i + 1], ParseDouble);
        else if (a == "--dump")
            dump = argv[i + 1];
        else if (a == "--reports")
            reports = std::string(argv[i + 1]) != "off";
    }

    static char name[] = "settle_check";
    static char* args[] = {name, nullptr};
    Application->Initialize(1, args);
    auto* form = new TFmVorlatch(Application);
    form->DoCreate();
    form->ShowForm();
    Application->ProcessMessages();
    std::string shown;
    {
        TScopedMessageBoxHook box([&](const TMessageBoxRequest& r) {
            shown = r.Text;
            return idOK;
        });
        TScopedFileDialogHook dialog([&](TOpenDialog& d) {
            d.SetResult({file}, 1);
            return true;
        });
        const double t0 = Seconds();
        Application->Guarded([&] { form->MIOpen->Click(); }, form->MIOpen);
        Application->ProcessMessages();
        std::printf("open %.2f s\n", Seconds() - t0);
    }
    TCustomVstPlugIn* plugIn = (*form->VstHost)[0];
    if (!shown.empty() || !plugIn->Active()) {
        std::fprintf(stderr, "settle_check: cannot open %s: %s\n", file.c_str(), shown.c_str());
        return 1;
    }
    const int32_t count = plugIn->numParams();

    TEditorSweepStep plain(*plugIn, count, nullptr, nullptr);
    TEditorSettleSource source(plain, *plugIn, reports);
    TSettleSettings s;
    if (mode == "plain")
        s.QuietMs = 0.0;
    else if (mode == "naive") {
        s.QuietMs = 60.0;
        s.WatchAnimation = false;
    } else {
        s.QuietMs = settle;
        // The batch's way: only the steps that can change are settled.
        s.Sparse = mode == "sparse" || mode == "grouped";
    }
    TSettleSession session(source, count, s);
    const double p0 = Seconds();
    session.Prepare();
    const double prepare = Seconds() - p0;
    for (const std::string& line : session.Report())
        std::printf("  %s\n", line.c_str());
    std::printf("prepare %.2f s, Q %.1f ms\n", prepare, session.QuietMs());
    if (!dump.empty()) {
        TBitmap still;
        session.Source().Refresh(&still);
        Dump(dump, "still", still);
    }
    std::fflush(stdout);

    int totalChecked = 0, totalWrong = 0, totalFrames = 0;
    double totalSeconds = 0.0;
    int swept = 0;
    // Grouped: each member's record, and its share of the probes and the sweep.
    std::map<int32_t, std::unique_ptr<TSweepRecord>> grouped;
    std::map<int32_t, double> groupedSeconds;
    if (mode == "grouped") {
        const double g0 = Seconds();
        std::vector<TFootprint> footprints;
        for (const int32_t index : params) {
            if (index < 0 || index >= count)
                continue;
            session.BeforeSweep(index);
            footprints.push_back({index, ProbeFootprint(session.Sweep(), index, source.ParameterValue(index))});
        }
        const TRect editor = session.Sweep().EditorBounds();
        const double probeShare = (Seconds() - g0) / std::max<size_t>(footprints.size(), 1);
        std::map<int32_t, TRect> boxes;
        for (const TFootprint& f : footprints)
            boxes[f.Index] = f.Box;
        for (const std::vector<int32_t>& g :
             GroupParameters(footprints, session.Mask(), editor.Width(), editor.Height())) {
            for (const int32_t m : g)
                groupedSeconds[m] = probeShare;
            if (g.size() < 2)
                continue;
            const double s0 = Seconds();
            plain.SetGroup(g);
            TSweepRecord all;
            LocateRecorded(session.Sweep(), g.front(), all, &session);
            plain.SetGroup({});
            TBitmap changes;
            all.MarkChanges(changes);
            std::vector<TRect> grown;
            for (const int32_t m : g)
                grown.push_back(GrownBox(boxes[m], TGroupingOptions().Margin, editor.Width(), editor.Height()));
            const bool stray = ChangesOutside(changes, grown);
            std::printf("group %zu parameters from %d: %.1f s%s\n", g.size(), g.front(), Seconds() - s0,
                        stray ? ", changes outside the footprints: each swept alone" : "");
            for (size_t j = 0; j < g.size() && !stray; ++j) {
                auto own = std::make_unique<TSweepRecord>();
                if (!all.Restrict(grown[j], *own))
                    continue;
                groupedSeconds[g[j]] += (Seconds() - s0) / static_cast<double>(g.size());
                grouped[g[j]] = std::move(own);
            }
        }
    }
    for (const int32_t index : params) {
        if (index < 0 || index >= count)
            continue;
        const double t0 = Seconds() - groupedSeconds[index];
        TSweepRecord single;
        const auto member = grouped.find(index);
        TSweepRecord& rec = member != grouped.end() ? *member->second : single;
        const bool settled = mode == "settled" || mode == "sparse" || mode == "grouped";
        // Settled: one sweep, looked at again as the grab does; else the
        // second sweep of the two-sweep grab replaces the first's pictures.
        TRect r;
        if (member != grouped.end()) {
            TReplayStep replay(rec, session.Sweep());
            r = LocateKnob(replay, index);
        } else {
            r = LocateRecorded(session.Sweep(), index, rec, settled ? &session : nullptr);
        }
        const bool located = r.Width() > 0 && r.Height() > 0;
        std::vector<int32_t> kept;
        if (located) {
            if (!settled) {
                rec.Clear();
                // A file of our own: the strip is saved under a temporary
                // name renamed over the target, which must not be a device.
                const std::string scratch =
                    (std::filesystem::temp_directory_path() / "settle_check-strip.png").string();
                TRecordingStep again(session.Sweep(), rec);
                GrabKnobStrip(again, index, r, scratch);
                std::remove(scratch.c_str());
            }
            std::vector<uint32_t> last, cur;
            TBitmap pic;
            for (int32_t st = 0; st < rec.Steps(); ++st) {
                rec.Rebuild(st, pic);
                Crop(pic, r, cur);
                if (st == 0 || cur != last) {
                    kept.push_back(st);
                    last = cur;
                }
            }
        }
        const double secs = Seconds() - t0;
        totalSeconds += secs;
        ++swept;
        // The check: the value of a kept frame written again, left quiet long.
        int checked = 0, wrong = 0;
        if (located && verify > 0) {
            TSettleTiming quiet;
            quiet.QuietMs = truthQuiet;
            quiet.ByDamage = false; // the truth by pictures, whatever the grab used
            quiet.CapMs = 3000.0;
            const size_t n = kept.size();
            const size_t want = std::min<size_t>(n, static_cast<size_t>(verify));
            TBitmap pic, truth;
            std::vector<uint32_t> a, b;
            for (size_t k = 0; k < want; ++k) {
                const int32_t st = kept[want == 1 ? 0 : (k * (n - 1)) / (want - 1)];
                session.Source().Step(index, 0, SweepValueAtStep(st), &truth);
                SettlePicture(session.Source(), &truth, quiet, SteadyClock());
                rec.Rebuild(st, pic);
                Crop(pic, r, a);
                Crop(truth, r, b);
                ++checked;
                if (a != b) {
                    ++wrong;
                    const std::string tag = "p" + std::to_string(index) + "_s" + std::to_string(st);
                    Dump(dump, tag + "_kept", pic);
                    Dump(dump, tag + "_truth", truth);
                }
            }
        }
        totalChecked += checked;
        totalWrong += wrong;
        totalFrames += static_cast<int>(kept.size());
        std::printf("param %d \"%s\": region %d x %d at (%d, %d), %zu frames, %.1f s, %d of %d checked frames wrong\n",
                    index, plugIn->GetParamName(index).c_str(), located ? r.Width() : 0, located ? r.Height() : 0,
                    r.Left, r.Top, kept.size(), secs, wrong, checked);
        std::fflush(stdout);
    }
    // What the grab found as it went on: the areas masked after a sweep too.
    for (const std::string& line : session.Report())
        if (line.find("steps settled") != std::string::npos || line.find("self-changing") != std::string::npos ||
            line.find("own writes") != std::string::npos || line.find("after a sweep") != std::string::npos)
            std::printf("  %s\n", line.c_str());
    if (!dump.empty()) {
        TBitmap masked;
        session.Source().Refresh(&masked);
        for (const TRect& a : session.Mask().Areas())
            for (int32_t y = std::max(0, a.Top); y < std::min(a.Bottom, masked.Height()); ++y)
                for (int32_t x = std::max(0, a.Left); x < std::min(a.Right, masked.Width()); ++x)
                    masked.ScanLine(y)[x] = (masked.ScanLine(y)[x] >> 1 & 0x7F7F7F) | 0x800000;
        Dump(dump, "mask", masked);
    }
    std::printf("summary %s mode=%s reports=%s Q=%.1f: %d params, %.1f s per parameter, %d frames, %d of %d checked "
                "wrong\n",
                file.c_str(), mode.c_str(), reports ? "on" : "off", session.QuietMs(), swept,
                swept ? totalSeconds / swept : 0.0, totalFrames, totalWrong, totalChecked);
    std::fflush(stdout);
    delete form;
    return 0;
}
