// The main window end to end in a real window: loading through the menu,
// the window's size, "Grab Knobs..." over the fixture plug-in (files, sizes,
// orientation, frame counts and pixels), the commands during a grab and
// closing in the middle of one, the idle timer, a load that fails, the same
// bytes as "vorlatch --grab" over the same plug-in, and a real third-party
// plug-in (Linux).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Capture.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "GrabFixture.h"
#include "GroupFixture.h"
#include "Menus.h"
#include "PngRead.h"
#include "Process.h"
#include "SLV_VSTHost.h"
#include "Timer.h"
#include "VLmain.h"
#include "Process.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace vltest::grab;

namespace {

using vltest::Fixture;
using vltest::kModuleExt;
using TWorkDir = vltest::TCurrentWorkDir;

bool HaveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d != nullptr && *d != '\0';
}

// Runs the message loop until `done` holds, at most `passes` times with a
// short pause between passes; returns whether it held.
bool PumpUntil(const std::function<bool()>& done, int passes = 400)
{
    for (int i = 0; i < passes; ++i) {
        Application->ProcessMessages();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// One main window for a test, loaded through "Open VST Plugin..." with the
// dialog answered by `file`.
class TWindow {
public:
    TWindow()
    {
        Form = new TFmVorlatch(Application);
        // The plain grab (two sweeps, one idle per step); settling has its
        // own tests in tests/settle.
        Form->Settle.QuietMs = 0.0;
        Form->DoCreate();
        Form->ShowForm();
        Application->ProcessMessages();
    }
    ~TWindow() { delete Form; }

    // Chooses "Open VST Plugin..." with the dialog answering `file`; returns
    // the message shown, if any.
    std::string Open(const std::string& file)
    {
        std::string shown;
        TScopedMessageBoxHook box([&](const TMessageBoxRequest& r) {
            shown = r.Text;
            return idOK;
        });
        TScopedFileDialogHook dialog([&](TOpenDialog& d) {
            LastFilter = d.Filter();
            LastExt = d.DefaultExt();
            LastOptions = d.Options();
            d.SetResult({file}, 1);
            return true;
        });
        Application->Guarded([&] { Form->MIOpen->Click(); }, Form->MIOpen);
        Application->ProcessMessages();
        return shown;
    }

    void Grab()
    {
        Application->Guarded([&] { Form->MIGrabKnobs->Click(); }, Form->MIGrabKnobs);
    }

    TCustomVstPlugIn* PlugIn() const { return (*Form->VstHost)[0]; }

    TFmVorlatch* Form;
    std::string LastFilter, LastExt;
    TOpenOptions LastOptions = 0;
};

class GrabWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!HaveDisplay())
            return;
        static char name[] = "grabber_window";
        static char* argv[] = {name, nullptr};
        Application->Initialize(1, argv);
    }
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "needs an X display (DISPLAY is not set)";
    }
};

vltest::TDecodedPng Decode(const std::string& file)
{
    vltest::TDecodedPng png;
    std::string error;
    EXPECT_TRUE(vltest::DecodePngFile(file, png, error)) << file << ": " << error;
    return png;
}

// ---- start, load and size ---------------------------------------------------------

TEST_F(GrabWindow, StartsEmptyAndTakesEachEditorsSize)
{
    TWindow w;
    EXPECT_EQ(w.Form->Caption(), "VST Plugin Vorlatch");
    EXPECT_EQ(w.Form->ClientWidth(), 142);
    EXPECT_EQ(w.Form->ClientHeight(), 59);
    EXPECT_EQ(w.Form->PnGUI->Caption(), "(no plugin loaded)");
    EXPECT_FALSE(w.Form->MIGrabKnobs->Enabled());
    EXPECT_TRUE(w.Form->MIOpen->Enabled());
    EXPECT_EQ(w.Form->Left(), 286);
    EXPECT_EQ(w.Form->Top(), 77);
    EXPECT_EQ(w.Form->Font().Name(), "Tahoma");
    EXPECT_EQ(w.Form->Font().Height(), -11);

    // One menu, its items in order; the host with exactly one slot.
    TMenuItem* bar = w.Form->MainMenu->Items();
    ASSERT_EQ(bar->Count(), 1);
    ASSERT_EQ(bar->Items(0), w.Form->MIFile);
    EXPECT_EQ(w.Form->MIFile->Caption(), "&File");
    const std::vector<std::pair<TMenuItem*, std::string>> items{{w.Form->MIOpen, "Open VST Plugin..."},
                                                                {w.Form->MIGrabKnobs, "Grab Knobs..."},
                                                                {w.Form->N1, "-"},
                                                                {w.Form->MIExit, "E&xit"}};
    ASSERT_EQ(w.Form->MIFile->Count(), int(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(w.Form->MIFile->Items(int(i)), items[i].first) << i;
        EXPECT_EQ(items[i].first->Caption(), items[i].second);
    }
    ASSERT_EQ(w.Form->VstHost->VstPlugIns()->Count(), 1);
    EXPECT_EQ(w.PlugIn()->DisplayName(), "TVstPlugIn");
    EXPECT_FALSE(w.Form->VstHost->ManageIdleAutomaticly());
    EXPECT_EQ(w.Form->VstHost->CanDos().Bits(), 0x20FFFu);
    EXPECT_EQ(w.Form->VstHost->VstTimeInfo()->Flags().Bits(), 0xFF00u);
#ifdef _WIN32
    EXPECT_EQ(w.Form->VstHost->PlugInDir(), "C:\\Program Files\\Audio\\Plugins\\VST\\=Pellam=");
#endif

    EXPECT_EQ(w.Open(Fixture("grabfix")), "");
#ifdef _WIN32
    EXPECT_EQ(w.LastFilter, "VST Plugin (*.dll)|*.dll");
    EXPECT_EQ(w.LastExt, "DLL");
#else
    EXPECT_EQ(w.LastFilter, "VST Plugin (*.so)|*.so");
    EXPECT_EQ(w.LastExt, "so");
#endif
    EXPECT_EQ(w.LastOptions, TOpenOptions(ofHideReadOnly | ofFileMustExist | ofEnableSizing));
    EXPECT_TRUE(w.PlugIn()->Active());
    EXPECT_TRUE(w.Form->MIGrabKnobs->Enabled());
    EXPECT_EQ(w.Form->LoadedPlugInFileName(), Fixture("grabfix"));
    EXPECT_EQ(w.Form->ClientWidth(), kEditorWidth);
    EXPECT_EQ(w.Form->ClientHeight(), kEditorHeight);
    EXPECT_EQ(w.Form->PnGUI->Width(), kEditorWidth);
    EXPECT_EQ(w.Form->PnGUI->Height(), kEditorHeight);

    // A second plug-in replaces the first and the window follows it.
    EXPECT_EQ(w.Open(Fixture("grabfix-small")), "");
    EXPECT_EQ(w.Form->LoadedPlugInFileName(), Fixture("grabfix-small"));
    EXPECT_EQ(w.Form->ClientWidth(), kSmallWidth);
    EXPECT_EQ(w.Form->ClientHeight(), kSmallHeight);

    // Without an editor of its own: the generic editor's 320 x (16 n + 4).
    EXPECT_EQ(w.Open(Fixture("grabfix-noeditor")), "");
    EXPECT_EQ(w.Form->ClientWidth(), 320);
    EXPECT_EQ(w.Form->ClientHeight(), 16 * 3 + 4);
}

TEST_F(GrabWindow, AFileThatIsNotAPlugInShowsTheMessageAndKeepsGrabAsItWas)
{
    TWorkDir dir("grab-bad");
    const std::string bogus = (dir.Path / ("bogus" + std::string(kModuleExt))).string();
    std::ofstream(bogus) << "this is not a library";

    TWindow w;
    EXPECT_NE(w.Open(bogus), "");
    EXPECT_FALSE(w.Form->MIGrabKnobs->Enabled());
    EXPECT_EQ(w.Form->LoadedPlugInFileName(), "");

    ASSERT_EQ(w.Open(Fixture("grabfix-small")), "");
    ASSERT_TRUE(w.Form->MIGrabKnobs->Enabled());
    const std::string message = w.Open(bogus);
    EXPECT_NE(message, "");
    EXPECT_TRUE(w.Form->MIGrabKnobs->Enabled());
    EXPECT_EQ(w.Form->LoadedPlugInFileName(), Fixture("grabfix-small"));

    // "Grab Knobs..." stays enabled over the emptied slot and writes nothing.
    w.Grab();
    EXPECT_TRUE(dir.Files() == std::vector<std::string>{"bogus" + std::string(kModuleExt)});
}

// ---- the grab ---------------------------------------------------------------------

struct TExpectedStrip {
    int32_t Param;
    TRect Region;           // the located region in picture coordinates
    std::vector<int> Looks; // the looks of the frames, in order
};

// Parameter 6 lights two areas; the strip's frames are their enclosing
// rectangle.
const std::vector<TExpectedStrip>& ExpectedStrips()
{
    static const std::vector<TExpectedStrip> strips = [] {
        std::vector<TExpectedStrip> s;
        std::vector<int> ramp(128);
        for (int k = 0; k < 128; ++k)
            ramp[size_t(k)] = k;
        s.push_back({0, Rect(10, 10, 50, 70), ramp});
        s.push_back({1, Rect(60, 10, 160, 30), {0, 1}});
        s.push_back({2, Rect(170, 10, 200, 40), {0, 1, 2, 3}});
        s.push_back({5, Rect(10, 80, 40, 100), {0, 1, 0}});
        s.push_back({6, Rect(60, 80, 140, 150), {0, 1}});
        return s;
    }();
    return strips;
}

// Checks one written strip against the region and looks it must show.
void CheckStrip(const std::string& file, const TExpectedStrip& e)
{
    const vltest::TDecodedPng png = Decode(file);
    const int32_t kw = e.Region.Width();
    const int32_t kh = e.Region.Height();
    const int32_t n = int32_t(e.Looks.size());
    const bool vertical = kw > kh;
    EXPECT_EQ(png.Width, vertical ? kw : kw * n) << file;
    EXPECT_EQ(png.Height, vertical ? kh * n : kh) << file;
    if (png.Width != (vertical ? kw : kw * n) || png.Height != (vertical ? kh * n : kh))
        return;
    for (int32_t f = 0; f < n; ++f) {
        const int32_t ox = vertical ? 0 : f * kw;
        const int32_t oy = vertical ? f * kh : 0;
        const uint32_t look = LookColor(e.Param, e.Looks[size_t(f)]);
        // Every pixel of the frame is the look's colour where a fixture area
        // lies, the background elsewhere.
        for (int32_t y = 0; y < kh; ++y)
            for (int32_t x = 0; x < kw; ++x) {
                bool inArea = false;
                for (const TFixtureArea& a : kAreas)
                    inArea = inArea || (a.Param == e.Param && x + e.Region.Left >= a.Area.Left &&
                                        x + e.Region.Left < a.Area.Right && y + e.Region.Top >= a.Area.Top &&
                                        y + e.Region.Top < a.Area.Bottom);
                const uint32_t want = inArea ? look : kBackground;
                if (png.At(ox + x, oy + y) != want) {
                    ADD_FAILURE() << file << " frame " << f << " pixel " << x << "," << y << " is " << std::hex
                                  << png.At(ox + x, oy + y) << " not " << want;
                    return;
                }
            }
    }
}

TEST_F(GrabWindow, GrabWritesOneStripPerLocatedControl)
{
    TWorkDir dir("grab-grab");
    TWindow w;
    ASSERT_EQ(w.Open(Fixture("grabfix")), "");

    // Watch the window while the grab runs (the timer fires from the grab's
    // own message-loop passes).
    bool sawGrab = false, openEnabled = true, exitEnabled = true, grabEnabled = true;
    std::string caption;
    TTimer watch(nullptr);
    watch.SetInterval(1);
    watch.SetOnTimer([&](TPersistent*) {
        if (!w.Form->Grabbing() || sawGrab)
            return;
        sawGrab = true;
        openEnabled = w.Form->MIOpen->Enabled();
        exitEnabled = w.Form->MIExit->Enabled();
        grabEnabled = w.Form->MIGrabKnobs->Enabled();
        caption = w.Form->Caption();
    });

    w.Grab();
    watch.SetEnabled(false);

    std::vector<std::string> expectedFiles;
    for (const TExpectedStrip& e : ExpectedStrips())
        expectedFiles.push_back("grabfix" + std::to_string(e.Param) + ".png");
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(dir.Files(), expectedFiles);
    for (const TExpectedStrip& e : ExpectedStrips()) {
        SCOPED_TRACE("parameter " + std::to_string(e.Param));
        CheckStrip((dir.Path / ("grabfix" + std::to_string(e.Param) + ".png")).string(), e);
    }
    ASSERT_EQ(w.Form->WrittenStrips().size(), ExpectedStrips().size());
    for (size_t i = 0; i < ExpectedStrips().size(); ++i) {
        EXPECT_EQ(w.Form->WrittenStrips()[i].Index, ExpectedStrips()[i].Param);
        EXPECT_EQ(w.Form->WrittenStrips()[i].Region, ExpectedStrips()[i].Region);
        EXPECT_EQ(w.Form->WrittenStrips()[i].Frames, int32_t(ExpectedStrips()[i].Looks.size()));
    }

    // Every parameter is left at the sweep's last value.
    for (int32_t i = 0; i < kParamCount; ++i)
        EXPECT_EQ(w.PlugIn()->GetParameter(i), 0.999990701675415f) << i;

    ASSERT_TRUE(sawGrab);
    EXPECT_FALSE(openEnabled);
    EXPECT_FALSE(exitEnabled);
    EXPECT_FALSE(grabEnabled);
    EXPECT_NE(caption.find("parameter 1 of 7"), std::string::npos) << caption;
    EXPECT_EQ(w.Form->Caption(), "VST Plugin Vorlatch");
    EXPECT_TRUE(w.Form->MIOpen->Enabled());
    EXPECT_TRUE(w.Form->MIExit->Enabled());
    EXPECT_TRUE(w.Form->MIGrabKnobs->Enabled());
}

TEST_F(GrabWindow, RegionIsRelativeToAnEditorRectangleNotAtTheOrigin)
{
    TWorkDir dir("grab-offset");
    TWindow w;
    ASSERT_EQ(w.Open(Fixture("grabfix-offset")), "");
    TRect bounds;
    w.PlugIn()->EditorBounds(bounds);
    ASSERT_EQ(bounds, Rect(20, 10, 20 + kEditorWidth, 10 + kEditorHeight));
    EXPECT_EQ(w.Form->ClientWidth(), kEditorWidth);
    w.Grab();
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"grabfix-offset0.png"});
    CheckStrip((dir.Path / "grabfix-offset0.png").string(), ExpectedStrips()[0]);
}

TEST_F(GrabWindow, GenericEditorShowsNoMovingControlsSoNothingIsWritten)
{
    TWorkDir dir("grab-generic");
    TWindow w;
    ASSERT_EQ(w.Open(Fixture("grabfix-noeditor")), "");
    w.Grab();
    EXPECT_TRUE(dir.Files().empty());
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(w.PlugIn()->GetParameter(i), 0.999990701675415f) << i;
}

TEST_F(GrabWindow, ClosingDuringAGrabEndsItBeforeTheWindowGoes)
{
    TWorkDir dir("grab-close");
    TWindow w;
    ASSERT_EQ(w.Open(Fixture("grabfix")), "");
    int ticks = 0;
    bool closedWhileGrabbing = false;
    TTimer closer(nullptr);
    closer.SetInterval(1);
    closer.SetOnTimer([&](TPersistent*) {
        if (!w.Form->Grabbing())
            return;
        if (++ticks == 20) {
            w.Form->Close(); // as the window system's close button does
            closedWhileGrabbing = w.Form->Grabbing();
        }
    });
    w.Grab();
    closer.SetEnabled(false);
    ASSERT_GE(ticks, 20);
    EXPECT_TRUE(closedWhileGrabbing); // the close was held back, not acted on
    EXPECT_FALSE(w.Form->Grabbing());
    EXPECT_FALSE(w.Form->Visible());  // closed once the grab had returned
    EXPECT_TRUE(dir.Files().empty()); // the strip in hand was not written
    EXPECT_EQ(w.Form->Caption(), "VST Plugin Vorlatch");
}

// "Grab Knobs..." in this window and "vorlatch --grab" in its worker write
// the same files, byte for byte: the plain grab (two sweeps per parameter)
// over every kind of control of the fixture, and the settled one (watched
// for self-changing areas, one recorded sweep per parameter, looked at
// again) with a given quiet time, over one parameter to stay short.
TEST_F(GrabWindow, GrabKnobsAndTheBatchWriteTheSameBytes)
{
    struct {
        const char* Name;
        const char* PlugIn;
        double WindowQuietMs;
        std::vector<std::string> BatchArgs;
        size_t Strips;
    } cases[] = {
        {"plain", "grabfix", 0.0, {"--settle", "0"}, ExpectedStrips().size()},
        {"settled", "grabfix-small", 3.0, {"--settle", "3"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TWorkDir dir(std::string("grab-same-") + c.Name);
        const fs::path window = dir.Path / "window", batch = dir.Path / "batch";
        fs::create_directories(window);
        fs::create_directories(batch);
        {
            TWindow w;
            w.Form->Settle.QuietMs = c.WindowQuietMs;
            ASSERT_EQ(w.Open(Fixture(c.PlugIn)), "");
            fs::current_path(window);
            w.Grab();
            fs::current_path(dir.Path);
            ASSERT_EQ(w.Form->WrittenStrips().size(), c.Strips);
        }
        std::vector<std::string> args = {"--grab", Fixture(c.PlugIn), "-o", batch.string(), "--quiet"};
        args.insert(args.end(), c.BatchArgs.begin(), c.BatchArgs.end());
        const vltest::TProgramRun run = vltest::RunProgram(vltest::Program("vorlatch"), args);
        ASSERT_EQ(run.Code, 0) << run.Output;

        const std::vector<std::string> files = vltest::EntryNames(window);
        ASSERT_EQ(vltest::EntryNames(batch), files);
        ASSERT_EQ(files.size(), c.Strips);
        for (const std::string& f : files) {
            const std::string bytes = vltest::ReadBytes(window / f);
            EXPECT_FALSE(bytes.empty()) << f;
            EXPECT_TRUE(bytes == vltest::ReadBytes(batch / f)) << f << " differs between the window and the batch";
        }
    }
}

// Parameters the batch sweeps together (Grouping.h) get the files of the
// window's "Grab Knobs...", which sweeps each alone: with one job and with
// three. The grouping fixture has knobs apart from all others, knobs that
// share a display, one that tints another, one whose footprint a probe
// misses in part and one that changes another's look only in some looks;
// only those apart are grouped, and the check after the grouped sweep
// sends the last two kinds to be grabbed alone.
TEST_F(GrabWindow, GroupedSweepsWriteTheWindowsBytes)
{
    namespace group = vltest::group;
    TWorkDir dir("grab-grouped");
    const fs::path window = dir.Path / "window";
    fs::create_directories(window);
    {
        // The fixture paints within the idle after each write: the plain
        // sweep shows what settling shows.
        TWindow w;
        w.Form->Settle.QuietMs = 0.0;
        ASSERT_EQ(w.Open(Fixture("groupfix")), "");
        fs::current_path(window);
        w.Grab();
        fs::current_path(dir.Path);
        ASSERT_EQ(w.Form->WrittenStrips().size(), size_t(group::kParamCount));
    }
    const std::vector<std::string> files = vltest::EntryNames(window);
    ASSERT_EQ(files.size(), size_t(group::kParamCount));
    const auto list = [](const auto& indices) {
        std::string t;
        for (const int32_t i : indices)
            t += (t.empty() ? "" : ", ") + std::to_string(i);
        return t;
    };
    const std::string note = std::to_string(std::size(group::kGrouped)) + " parameters swept together in 1 group (" +
                             list(group::kGrouped) +
                             "); grabbed alone after the check: " + list(group::kAloneAfterCheck);
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        const fs::path batch = dir.Path / (std::string("batch-") + jobs);
        const vltest::TProgramRun run =
            vltest::RunProgram(vltest::Program("vorlatch"), {"--grab", Fixture("groupfix"), "-o", batch.string(),
                                                             "--settle", "3", "--jobs", jobs, "--json"});
        ASSERT_EQ(run.Code, 0) << run.Output;
        EXPECT_NE(run.Output.find(note), std::string::npos) << run.Output;
        for (const std::string& f : files)
            EXPECT_TRUE(vltest::ReadBytes(window / f) == vltest::ReadBytes(batch / f))
                << f << " differs between the window and the batch";
    }
}

TEST_F(GrabWindow, EditorIsIdledWhileShownWithoutAGrab)
{
    TWindow w;
    ASSERT_EQ(w.Open(Fixture("grabfix-small")), "");
    TBitmap picture;
    w.PlugIn()->CaptureEditor(&picture);
    ASSERT_EQ(picture.Width(), kSmallWidth);
    ASSERT_EQ(picture.ScanLine(20)[20] & 0xFFFFFF, LookColor(0, 0));
    // The fixture repaints only on effEditIdle: the window's timer must
    // send it for the new look to appear.
    w.PlugIn()->SetParameter(0, 0.5f);
    EXPECT_TRUE(PumpUntil([&] {
        w.PlugIn()->CaptureEditor(&picture);
        return (picture.ScanLine(20)[20] & 0xFFFFFF) == LookColor(0, 64);
    }));
}

#ifndef _WIN32

// The menu as a user drives it: the keyboard opens "&File" and chooses
// "Open VST Plugin...".
TEST_F(GrabWindow, KeyboardOpensAPlugInThroughTheMenu)
{
    const std::string xdotool = vl::FindOnPath("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed";
    TWindow w;
    bool asked = false;
    TScopedFileDialogHook dialog([&](TOpenDialog& d) {
        asked = true;
        d.SetResult({Fixture("grabfix-small")}, 1);
        return true;
    });
    Application->ProcessMessages();
    const std::string window = std::to_string(static_cast<unsigned long>(w.Form->Handle()));
    // xdotool runs beside the message loop, which must keep going meanwhile;
    // it is killed at the end of the scope if it is still running.
    // No window manager under Xvfb: give the window the X focus directly.
    vl::TChildProcess keys;
    std::string error;
    ASSERT_TRUE(keys.Start(
        xdotool, {"windowfocus", "--sync", window, "sleep", "0.3", "key", "--delay", "150", "alt+f", "Return"}, error))
        << error;
    PumpUntil([&] { return keys.Poll().Ended && asked; }, 1000);
    ASSERT_TRUE(asked) << "the dialog was not reached through the menu";
    EXPECT_TRUE(PumpUntil([&] { return w.Form->MIGrabKnobs->Enabled(); }));
    EXPECT_EQ(w.Form->ClientWidth(), kSmallWidth);
}

// A real plug-in from Debian's dpf-plugins-vst: an OpenGL editor with two
// knobs. Frames may lag behind the values, so only the regions and the files
// are checked.
TEST_F(GrabWindow, RealPlugInGivesStripsForItsKnobs)
{
    const std::string plugIn = "/usr/lib/vst/PingPongPan-vst.so";
    if (!fs::exists(plugIn))
        GTEST_SKIP() << plugIn << " is not installed (dpf-plugins-vst)";
    TWorkDir dir("grab-real");
    TWindow w;
    ASSERT_EQ(w.Open(plugIn), "");
    ASSERT_TRUE(w.PlugIn()->Active());
    const int32_t count = w.PlugIn()->numParams();
    ASSERT_GE(count, 2);
    w.Grab();
    const std::vector<std::string> files = dir.Files();
    ASSERT_GE(files.size(), 2u);
    // The two knobs stand 58 x 50 at x 64 and x 186; each located region
    // lies on one of them, and both are found.
    bool left = false, right = false;
    for (const TFmVorlatch::TWrittenStrip& s : w.Form->WrittenStrips()) {
        SCOPED_TRACE(s.FileName);
        EXPECT_GT(s.Region.Width(), 10);
        EXPECT_LE(s.Region.Width(), 58 + 8);
        EXPECT_GT(s.Region.Height(), 10);
        EXPECT_LE(s.Region.Height(), 50 + 8);
        const bool onLeft = s.Region.Left >= 64 - 4 && s.Region.Right <= 64 + 58 + 4;
        const bool onRight = s.Region.Left >= 186 - 4 && s.Region.Right <= 186 + 58 + 4;
        EXPECT_TRUE(onLeft || onRight) << s.Region.Left << ".." << s.Region.Right;
        left = left || onLeft;
        right = right || onRight;
    }
    EXPECT_TRUE(left && right);
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        EXPECT_EQ(f.rfind("PingPongPan-vst", 0), 0u);
        const vltest::TDecodedPng png = Decode((dir.Path / f).string());
        EXPECT_GT(png.Width, 0);
        EXPECT_GT(png.Height, 0);
    }
}

#endif

} // namespace
