// Settling end to end: the fixture plug-ins that repaint late on purpose
// (tests/fixtures/SettleFixture.h) loaded into the main window, grabbed with
// settling in one sweep, with "--settle 0" (the plain two sweeps) and with
// settling in two sweeps. Every strip is checked against the pictures the
// fixture is known to draw. Needs an X display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Dialogs.h"
#include "FixtureAccess.h"
#include "EditorSweepStep.h"
#include "Forms.h"
#include "KnobGrab.h"
#include "Menus.h"
#include "PngRead.h"
#include "SLV_VSTHost.h"
#include "SettleFixture.h"
#include "EditorSettleSource.h"
#include "SettleSession.h"
#include "SingleSweep.h"
#include "VLmain.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace vl;
namespace fix = vltest::settlefix;

namespace {

using vltest::Fixture;
using TWorkDir = vltest::TCurrentWorkDir;

// A new file name in the program's scratch folder (removed at its end).
fs::path TempFile(const std::string& tag)
{
    static const vltest::TWorkDir scratch("settle-window");
    static int n = 0;
    return scratch.File(tag + "-" + std::to_string(n++) + ".png");
}

const TRect kKnob{fix::kKnob.Left, fix::kKnob.Top, fix::kKnob.Right, fix::kKnob.Bottom};

// The strip the fixture must give: its six looks side by side.
void ExpectTrueStrip(const fs::path& file, const std::string& what)
{
    vltest::TDecodedPng png;
    std::string error;
    ASSERT_TRUE(vltest::DecodePngFile(file.string(), png, error)) << what << ": " << error;
    const int32_t kw = kKnob.Width(), kh = kKnob.Height();
    ASSERT_EQ(png.Height, kh) << what;
    ASSERT_EQ(png.Width, fix::kLooks * kw) << what << ": frames " << png.Width / kw;
    for (int k = 0; k < fix::kLooks; ++k)
        for (int32_t y = 0; y < kh; ++y)
            for (int32_t x = 0; x < kw; ++x)
                ASSERT_EQ(png.At(k * kw + x, y), fix::LookColor(k))
                    << what << ": frame " << k << " at " << x << "," << y;
}

// One main window with a fixture loaded through "Open VST Plugin...".
class TWindow {
public:
    explicit TWindow(const std::string& file)
    {
        Form = new TFmVorlatch(Application);
        Form->DoCreate();
        Form->ShowForm();
        Application->ProcessMessages();
        // Both hooks have to be in place before the click and last until the constructor ends. The
        // text of a message box lands in Shown, so an empty Shown afterwards means that loading
        // raised no message.
        TScopedMessageBoxHook box([&](const TMessageBoxRequest& r) {
            Shown = r.Text;
            return idOK;
        });
        TScopedFileDialogHook dialog([&](TOpenDialog& d) {
            d.SetResult({file}, 1);
            return true;
        });
        Application->Guarded([&] { Form->MIOpen->Click(); }, Form->MIOpen);
        Application->ProcessMessages();
    }
    // Tests declare the window before the sweep step, source and session that refer to its
    // plug-in. Reverse destruction order then takes those down before the form is deleted.
    ~TWindow() { delete Form; }
    // Reads the host's first slot without a check of its own, so it is for use after the
    // constructor has loaded the fixture.
    TCustomVstPlugIn& PlugIn() const { return *(*Form->VstHost)[0]; }

    TFmVorlatch* Form;
    std::string Shown;
};

class SettleWindow : public ::testing::Test {
protected:
    // Runs once for each suite, so also for the derived parameterised one. Without a display it
    // just returns, and SetUp then skips each test. The static name and argv stay alive after this
    // function ends.
    static void SetUpTestSuite()
    {
#ifndef _WIN32
        const char* d = std::getenv("DISPLAY");
        if (d == nullptr || *d == '\0')
            return;
#endif
        static char name[] = "settle_window";
        static char* argv[] = {name, nullptr};
        Application->Initialize(1, argv);
    }
    void SetUp() override
    {
#ifndef _WIN32
        // An empty DISPLAY counts the same as a missing one, matching the test in SetUpTestSuite.
        const char* d = std::getenv("DISPLAY");
        if (d == nullptr || *d == '\0')
            GTEST_SKIP() << "needs an X display (DISPLAY is not set)";
#endif
    }

    // Small times: the fixtures are at most a few milliseconds late.
    static TSettleSettings Settings()
    {
        TSettleSettings s;
        s.Calibration.FloorMs = 10.0;
        s.Calibration.AfterChangeFloorMs = 8.0;
        s.Calibration.WatchQuietMs = 120.0;
        s.Watch.OpenQuietMs = 60.0;
        s.Watch.WatchMs = 300.0;
        return s;
    }
};

// Name picks the plug-in file and also labels the output; Animated says whether a non-empty mask
// is expected.
struct TLateFixture {
    const char* Name;
    bool Animated;
};

class SettleWindowLate : public SettleWindow, public ::testing::WithParamInterface<TLateFixture> {};

TEST_P(SettleWindowLate, SettledSingleSweepGivesTheTrueStrip)
{
    TWindow w(Fixture(GetParam().Name));
    ASSERT_EQ(w.Shown, "");
    ASSERT_TRUE(w.PlugIn().Active());
    TEditorSweepStep plain(w.PlugIn(), 1, nullptr, nullptr);
    TEditorSettleSource source(plain, w.PlugIn());
    TSettleSession session(source, 1, Settings());
    session.Prepare();
    EXPECT_EQ(session.Mask().Empty(), !GetParam().Animated);
    // The corner grown by the margin, a pixel spare.
    const int32_t margin = TAnimationWatchOptions{}.Margin;
    for (const TRect& a : session.Mask().Areas()) {
        EXPECT_GE(a.Left, fix::kCorner.Left - margin - 1);
        EXPECT_GE(a.Top, fix::kCorner.Top - margin - 1);
    }
    const fs::path file = TempFile(GetParam().Name);
    const TSingleSweepResult r = GrabSingleSweep(session.Sweep(), 0, file.string());
    EXPECT_EQ(r.Region, kKnob) << "an animated corner must not widen the region";
    ExpectTrueStrip(file, GetParam().Name);
    EXPECT_EQ(session.Stats()->Capped, 0);
}

// substr(10) drops the ten characters of "settlefix_", so "settlefix_ms" runs as "ms".
INSTANTIATE_TEST_SUITE_P(Fixtures, SettleWindowLate,
                         ::testing::Values(TLateFixture{"settlefix_now", false}, TLateFixture{"settlefix_idles", false},
                                           TLateFixture{"settlefix_ms", false}, TLateFixture{"settlefix_timer", false},
                                           TLateFixture{"settlefix_animated", true}),
                         [](const auto& info) { return std::string(info.param.Name).substr(10); });

// "Grab Knobs..." itself settles: the late fixture's strip is the true one.
TEST_F(SettleWindow, GrabKnobsSettlesInTheWindow)
{
    TWorkDir dir("settle-grab");
    TWindow w(Fixture("settlefix_timer"));
    ASSERT_TRUE(w.PlugIn().Active());
    // Has to be set before the click, since the grab runs inside it.
    w.Form->Settle = Settings();
    Application->Guarded([&] { w.Form->MIGrabKnobs->Click(); }, w.Form->MIGrabKnobs);
    ASSERT_EQ(w.Form->WrittenStrips().size(), 1u);
    EXPECT_EQ(w.Form->WrittenStrips()[0].Region, kKnob);
    EXPECT_EQ(w.Form->WrittenStrips()[0].Frames, fix::kLooks);
    ExpectTrueStrip(dir.Path / "settlefix_timer0.png", "window");
    // An ASSERT, because the next line indexes the first entry, even in its failure text.
    ASSERT_FALSE(w.Form->SettleReport().empty());
    EXPECT_NE(w.Form->SettleReport()[0].find("settle"), std::string::npos) << w.Form->SettleReport()[0];
}

// Quiet time 0 is the grab as without settling: two plain sweeps, one idle
// per step and no look more, repeatable to the byte.
TEST_F(SettleWindow, SettleZeroIsThePlainGrab)
{
    std::string strips[2];
    for (std::string& bytes : strips) {
        TWorkDir dir("settle-grab");
        fixture::TFixture fx(Fixture("settlefix_idles"));
        ASSERT_TRUE(fx.Ok()) << fx.Error();
        TWindow w(Fixture("settlefix_idles"));
        ASSERT_TRUE(w.PlugIn().Active());
        w.Form->Settle.QuietMs = 0.0;
        const int32_t idlesBefore = fx.Log().opcodeCounts[effEditIdle];
        Application->Guarded([&] { w.Form->MIGrabKnobs->Click(); }, w.Form->MIGrabKnobs);
        EXPECT_EQ(fx.Log().opcodeCounts[effEditIdle] - idlesBefore, 2 * 1001) << "one idle per step, two sweeps";
        EXPECT_TRUE(w.Form->SettleReport().empty());
        ASSERT_EQ(w.Form->WrittenStrips().size(), 1u);
        bytes = vltest::ReadBytes(dir.Path / "settlefix_idles0.png");
    }
    EXPECT_FALSE(strips[0].empty());
    EXPECT_TRUE(strips[0] == strips[1]) << "the plain grab is repeatable";
}

// The single sweep writes what two settled sweeps write.
TEST_F(SettleWindow, SingleSweepGivesTheBytesOfTwoSweeps)
{
    TWindow w(Fixture("settlefix_idles"));
    ASSERT_TRUE(w.PlugIn().Active());
    TEditorSweepStep plain(w.PlugIn(), 1, nullptr, nullptr);
    TEditorSettleSource source(plain, w.PlugIn());
    TSettleSettings s = Settings();
    s.QuietMs = 10.0;
    TSettleSession session(source, 1, s);
    const fs::path one = TempFile("one"), two = TempFile("two");
    const TSingleSweepResult r = GrabSingleSweep(session.Sweep(), 0, one.string());
    const TRect r2 = LocateKnob(session.Sweep(), 0);
    EXPECT_EQ(r.Region, r2);
    GrabKnobStrip(session.Sweep(), 0, r2, two.string());
    const std::string a = vltest::ReadBytes(one);
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == vltest::ReadBytes(two));
    ExpectTrueStrip(one, "single sweep");
}

} // namespace
