#include "BatchWorker.h"

#include <algorithm>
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
#include "Files.h"
#include "Forms.h"
#include "Numbers.h"
#include "Process.h"
#include "SLV_VSTHost.h"
#include "Settle.h"
#include "StripLayout.h"
#include "Sweep.h"
#include "Timer.h"
#include "VLmain.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

std::string Clean(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return r;
}

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> r;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        r.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return r;
        start = tab + 1;
    }
}

bool ToInt(const std::string& s, int32_t& v)
{
    return ParseInt32(s, v);
}

int32_t UniqueIdValue(const std::string& fourChars)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | (i < fourChars.size() ? static_cast<unsigned char>(fourChars[i]) : 0u);
    return static_cast<int32_t>(v);
}

} // namespace

std::string EncodeWorkerMessage(const TWorkerMessage& m)
{
    const auto n = [](int32_t v) { return std::to_string(v); };
    switch (m.Kind) {
    case TWorkerMessageKind::wmParam: return "param\t" + n(m.Index) + "\t" + Clean(m.Text);
    case TWorkerMessageKind::wmHello: return "hello\t" + n(m.Count) + "\t" + n(m.UniqueId);
    case TWorkerMessageKind::wmLoadFail: return "loadfail\t" + Clean(m.Text);
    case TWorkerMessageKind::wmBegin: return "begin\t" + n(m.Index) + "\t" + Clean(m.Text);
    case TWorkerMessageKind::wmStep: return "step\t" + n(m.Index) + "\t" + std::string(1, m.Phase) + "\t" + n(m.Step);
    case TWorkerMessageKind::wmStrip:
        return "strip\t" + n(m.Index) + "\t" + n(m.Frames) + "\t" + n(m.Width) + "\t" + n(m.Height) + "\t" +
               (m.Grid       ? "G"
                : m.Vertical ? "V"
                             : "H") +
               "\t" + Clean(m.File) + "\t" + Clean(m.Text);
    case TWorkerMessageKind::wmNone: return "none\t" + n(m.Index) + "\t" + Clean(m.Text);
    case TWorkerMessageKind::wmFail: return "fail\t" + n(m.Index) + "\t" + Clean(m.Text);
    case TWorkerMessageKind::wmNote: return "note\t" + Clean(m.Text);
    case TWorkerMessageKind::wmWarn: return "warn\t" + Clean(m.Text);
    case TWorkerMessageKind::wmArea:
        return "area\t" + n(m.Index) + "\t" + n(m.Step) + "\t" + n(m.Width) + "\t" + n(m.Height);
    case TWorkerMessageKind::wmDone: return "done";
    }
    return "done";
}

bool DecodeWorkerMessage(const std::string& line, TWorkerMessage& m)
{
    m = TWorkerMessage{};
    const std::vector<std::string> f = SplitTabs(line);
    const std::string& k = f[0];
    if (k == "hello" && f.size() == 3) {
        m.Kind = TWorkerMessageKind::wmHello;
        return ToInt(f[1], m.Count) && ToInt(f[2], m.UniqueId);
    }
    if (k == "loadfail" && f.size() == 2) {
        m.Kind = TWorkerMessageKind::wmLoadFail;
        m.Text = f[1];
        return true;
    }
    if ((k == "begin" || k == "none" || k == "fail" || k == "param") && f.size() == 3) {
        m.Kind = k == "begin"   ? TWorkerMessageKind::wmBegin
                 : k == "none"  ? TWorkerMessageKind::wmNone
                 : k == "param" ? TWorkerMessageKind::wmParam
                                : TWorkerMessageKind::wmFail;
        m.Text = f[2];
        return ToInt(f[1], m.Index);
    }
    if (k == "step" && f.size() == 4 && f[2].size() == 1) {
        m.Kind = TWorkerMessageKind::wmStep;
        m.Phase = f[2][0];
        return ToInt(f[1], m.Index) && ToInt(f[3], m.Step);
    }
    if (k == "strip" && f.size() == 8 && (f[5] == "V" || f[5] == "H" || f[5] == "G")) {
        m.Kind = TWorkerMessageKind::wmStrip;
        m.Vertical = f[5] == "V";
        m.Grid = f[5] == "G";
        m.File = f[6];
        m.Text = f[7];
        return ToInt(f[1], m.Index) && ToInt(f[2], m.Frames) && ToInt(f[3], m.Width) && ToInt(f[4], m.Height);
    }
    if ((k == "note" || k == "warn") && f.size() == 2) {
        m.Kind = k == "note" ? TWorkerMessageKind::wmNote : TWorkerMessageKind::wmWarn;
        m.Text = f[1];
        return true;
    }
    if (k == "area" && f.size() == 5) {
        m.Kind = TWorkerMessageKind::wmArea;
        return ToInt(f[1], m.Index) && ToInt(f[2], m.Step) && ToInt(f[3], m.Width) && ToInt(f[4], m.Height);
    }
    if (k == "done" && f.size() == 1) {
        m.Kind = TWorkerMessageKind::wmDone;
        return true;
    }
    return false;
}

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
            std::to_string(a.Strip.Columns),
            std::to_string(a.Strip.Pad),
            a.Strip.Square ? "1" : "0",
            std::to_string(a.Strip.MaxSide),
            a.For.empty() ? "-" : a.For,
            a.Naming,
            a.NamesOnly ? "names" : "grab",
            a.Editor ? "1" : "0"};
}

bool ParseWorkerCommandLine(const std::vector<std::string>& args, TWorkerArgs& a)
{
    a = TWorkerArgs{};
    if (args.size() != 16 || args[0] != kWorkerFlag || (args[14] != "names" && args[14] != "grab"))
        return false;
    a.PlugIn = args[1];
    a.OutDir = args[2];
    a.Json = args[5] == "1";
    a.Params = args[6] == "-" ? "" : args[6];
    a.Settle = args[7] == "-" ? "" : args[7];
    a.Strip.Square = args[10] == "1";
    a.For = args[12] == "-" ? "" : args[12];
    a.Naming = args[13];
    a.NamesOnly = args[14] == "names";
    a.Editor = args[15] == "1";
    return ParseLayoutName(args[3], a.Strip.Layout) && ToInt(args[4], a.Strip.Frames) &&
           ToInt(args[8], a.Strip.Columns) && ToInt(args[9], a.Strip.Pad) && ToInt(args[11], a.Strip.MaxSide) &&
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
        FPrefix = StripFilePrefix(FmVorlatch->LoadedPlugInFileName());
        std::vector<std::string> names;
        for (int32_t i = 0; i < FCount; ++i) {
            TWorkerMessage param;
            param.Kind = TWorkerMessageKind::wmParam;
            param.Index = i;
            param.Text = ParamName(i);
            names.push_back(param.Text);
            Send(param);
        }
        if (FArgs.NamesOnly) {
            TWorkerMessage done;
            done.Kind = TWorkerMessageKind::wmDone;
            Send(done);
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

        TSettleSettings settings;
        if (!FArgs.Settle.empty() && !ParseSettleMs(FArgs.Settle, settings.QuietMs, error))
            return LoadFail(error);
        FGrab = std::make_unique<TEditorGrab>(
            *plugIn, settings, [] { return Application != nullptr && Application->Terminated(); },
            [this](const TGrabProgress& where) {
                TWorkerMessage m;
                m.Kind = TWorkerMessageKind::wmStep;
                m.Index = where.Index;
                m.Phase = where.Phase == TSweepPhase::spLocate ? 'L' : 'S';
                m.Step = where.Step;
                Send(m);
            });
        try {
            if (FArgs.Editor)
                SaveEditorPicture(FGrab->EditorSource(), EditorPictureName(FPrefix));
            FGrab->Prepare();
        } catch (const std::exception& e) {
            return LoadFail(MessageBoxText(e.what()));
        }
        SendAreas();
        SendNotes();

        TWorkerMessage hello;
        hello.Kind = TWorkerMessageKind::wmHello;
        hello.Count = FCount;
        hello.UniqueId = FUniqueId;
        Send(hello);

        int code = 0;
        std::string line;
        while (FChannel.ReadLine(line)) {
            if (line == "quit")
                break;
            int32_t index = -1;
            if (line.rfind("grab\t", 0) != 0 || !ToIndex(line.substr(5), index))
                continue;
            if (!Grab(index)) {
                code = 1;
                break;
            }
        }
        SendNotes();
        FGrab.reset();
        TWorkerMessage done;
        done.Kind = TWorkerMessageKind::wmDone;
        Send(done);
        // Close and unload the plug-in while its window exists.
        Application->Finalize();
        return code;
    }

private:
    static bool ToIndex(const std::string& s, int32_t& v) { return ParseDigits(s, v); }

    int LoadFail(const std::string& text)
    {
        TWorkerMessage m;
        m.Kind = TWorkerMessageKind::wmLoadFail;
        m.Text = text;
        Send(m);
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
        if (changed) {
            // Wait until the editor shows those values: in a one-worker run
            // it had a whole sweep's time to do so.
            TBitmap picture;
            TSettleSource& editor = FGrab->EditorSource();
            editor.Refresh(&picture);
            TSettleTiming timing;
            timing.QuietMs = std::max(FGrab->Session().QuietMs(), kCatchUpQuietMs);
            timing.CapMs = kCatchUpCapMs;
            SettlePicture(editor, &picture, timing, SteadyClock());
        }
    }

    bool Grab(int32_t index)
    {
        TWorkerMessage m;
        m.Index = index;
        try {
            if (index < 0 || index >= FCount)
                throw Exception("No parameter " + std::to_string(index));
            CatchUp(index);
            FSwept.insert(index);
            const std::string name = ParamName(index);
            m.Text = name;
            m.Kind = TWorkerMessageKind::wmBegin;
            Send(m);

            // As the window grabs; areas found masked on the way are told
            // before the cut.
            const std::string file =
                size_t(index) < FFileNames.size() ? FFileNames[size_t(index)] : StripFileName(FPrefix, index);
            const TParameterGrab grab = FGrab->Grab(index, FStrip, file, [this](const TRect&) {
                SendAreas();
                CheckHandler();
            });
            if (grab.Region.Width() <= 0 || grab.Region.Height() <= 0) {
                m.Kind = TWorkerMessageKind::wmNone;
                Send(m);
                return true;
            }
            const TRect& region = grab.Region;
            const TStripResult& strip = grab.Strip;
            CheckHandler();
            for (const std::string& w : StripWarnings(FStrip, strip, file)) {
                TWorkerMessage warn;
                warn.Kind = TWorkerMessageKind::wmWarn;
                warn.Text = w;
                Send(warn);
            }
            if (FArgs.Json) {
                TStripInfo info;
                info.PlugInFile = FmVorlatch->LoadedPlugInFileName();
                info.UniqueId = FUniqueId;
                info.Index = index;
                info.Name = name;
                info.Label = FPlugIn->ParamLabelText(index);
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
                WriteFileAtomically(StripJsonName(file), StripJson(info));
                if (info.For == TConsumer::cnWeb)
                    WriteFileAtomically(SpriteSheetName(file), SpriteSheetJson(info));
            }
            m.Kind = TWorkerMessageKind::wmStrip;
            m.Frames = strip.Frames;
            m.Width = strip.Frame.Width();
            m.Height = strip.Frame.Height();
            m.Vertical = strip.Vertical;
            m.Grid = FStrip.Layout == TStripLayout::slGrid;
            m.File = file;
            Send(m);
            return true;
        } catch (const std::exception& e) {
            m.Kind = TWorkerMessageKind::wmFail;
            m.Text = MessageBoxText(e.what());
            Send(m);
            return false;
        }
    }

    // Self-changing areas not sent yet (the mask grows as the grab goes on).
    void SendAreas()
    {
        const std::vector<TRect>& areas = FGrab->Session().Mask().Areas();
        for (; FAreasSent < areas.size(); ++FAreasSent) {
            const TRect& r = areas[FAreasSent];
            TWorkerMessage m;
            m.Kind = TWorkerMessageKind::wmArea;
            m.Index = r.Left;
            m.Step = r.Top;
            m.Width = r.Width();
            m.Height = r.Height();
            Send(m);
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

    TWorkerArgs FArgs;
    TParentChannel& FChannel;
    TStripOptions FStrip;
    std::string FHandlerFailure;
    TCustomVstPlugIn* FPlugIn = nullptr;
    int32_t FCount = 0;
    int32_t FUniqueId = 0;
    std::string FPrefix;
    std::vector<int32_t> FSelected;
    std::vector<std::string> FFileNames; // --name param: per parameter
    std::set<int32_t> FSwept;
    std::unique_ptr<TEditorGrab> FGrab;
    size_t FAreasSent = 0;
    size_t FNotesSent = 0;

    void SendNotes()
    {
        const std::vector<std::string> lines = FGrab ? FGrab->Session().Report() : std::vector<std::string>{};
        // The report's first lines stay; the statistics line changes as the
        // grab goes on, so at the end the new lines are sent.
        for (size_t i = FNotesSent; i < lines.size(); ++i) {
            TWorkerMessage m;
            m.Kind = TWorkerMessageKind::wmNote;
            m.Text = lines[i];
            Send(m);
        }
        FNotesSent = lines.size();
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
        TWorkerMessage m;
        m.Kind = TWorkerMessageKind::wmLoadFail;
        m.Text = MessageBoxText(e.what());
        channel.WriteLine(EncodeWorkerMessage(m));
        return 1;
    }
}

} // namespace vl
