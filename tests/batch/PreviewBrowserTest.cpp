// The preview page in a real browser: a batch grab with --preview over a
// painted fixture plug-in, then the page is opened from file:// in headless
// Chromium with a knob turned by wheel notches, and the knob's pixels on the
// screenshot are compared with the strip's frame for that value. Linux only
// (the browser is Debian's chromium); skipped when it is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "JsonParse.h"
#include "PngRead.h"
#include "Preview.h"
#include "Process.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string Browser()
{
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (fs::exists(p))
            return p;
    return "";
}

// Runs `program` to its end; false when it did not end within the limit.
bool RunToEnd(const std::string& program, const std::vector<std::string>& args, std::string& output, int32_t& code)
{
    const vltest::TProgramRun run = vltest::RunProgram(program, args);
    output = run.Output;
    code = run.Code;
    return run.Finished;
}

class PreviewBrowser : public ::testing::Test {
protected:
    // A screenshot of `page` with `hash` after "#", `width` x `height` pixels.
    bool Shoot(const fs::path& page, const std::string& hash, int32_t width, int32_t height, vltest::TDecodedPng& shot,
               std::string& error)
    {
        const fs::path png = FDir / "shot.png";
        std::vector<std::string> args = {"--headless",
                                         "--disable-gpu",
                                         "--disable-quic",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--user-data-dir=" + (FDir / "profile").string(),
                                         "--force-device-scale-factor=1",
                                         "--force-color-profile=srgb",
                                         "--hide-scrollbars",
                                         "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                         "--screenshot=" + png.string(),
                                         "file://" + page.string() + "#" + hash};
        // Chromium refuses to start as root without this; users are not root.
        if (geteuid() == 0)
            args.insert(args.begin(), "--no-sandbox");
        std::string output;
        int32_t code = -1;
        if (!RunToEnd(Browser(), args, output, code) || code != 0) {
            error = "chromium failed: " + output;
            return false;
        }
        return vltest::DecodePngFile(png.string(), shot, error);
    }

    vltest::TWorkDir FWork{"preview"};
    const fs::path& FDir = FWork.Path;
};

// The frame the page shows for `value`: the last whose value is not above it.
int32_t FrameFor(const nlohmann::json& values, double value)
{
    int32_t k = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (values.at(i).get<double>() <= value + 1e-7)
            k = int32_t(i);
    return k;
}

TEST_F(PreviewBrowser, AKnobTurnedByTheWheelShowsTheStripsFrameForItsValue)
{
    if (Browser().empty())
        GTEST_SKIP() << "chromium is not installed";
    std::string output;
    int32_t code = -1;
    ASSERT_TRUE(RunToEnd(
        vltest::Program("vorlatch"),
        {"--grab", vltest::Fixture("grabfix-small"), "-o", FDir.string(), "--preview", "--settle", "0", "--quiet"},
        output, code))
        << output;
    ASSERT_EQ(code, 0) << output;
    ASSERT_TRUE(fs::exists(FDir / "index.html"));
    ASSERT_TRUE(fs::exists(FDir / "grabfix-small.editor.png"));

    nlohmann::json index;
    std::string error;
    ASSERT_TRUE(vltest::ParseJsonFile((FDir / "grabfix-small.index.json").string(), index, error)) << error;
    EXPECT_EQ(index.at("editor").get<std::string>(), "grabfix-small.editor.png");
    ASSERT_FALSE(index.at("strips").empty());

    // Every strip: 0, 37 and 100 wheel notches of 0.01.
    for (const nlohmann::json& entry : index.at("strips")) {
        nlohmann::json strip;
        ASSERT_TRUE(vltest::ParseJsonFile((FDir / entry.at("json").get<std::string>()).string(), strip, error))
            << error;
        vltest::TDecodedPng png;
        ASSERT_TRUE(vltest::DecodePngFile((FDir / strip.at("file").get<std::string>()).string(), png, error)) << error;
        const int32_t w = int32_t(strip.at("frameWidth").get<double>()),
                      h = int32_t(strip.at("frameHeight").get<double>());
        const bool vertical = strip.at("orientation").get<std::string>() == "vertical";
        for (int32_t notches : {0, 37, 100}) {
            SCOPED_TRACE(strip.at("file").get<std::string>() + " at " + std::to_string(notches) + " notches");
            vltest::TDecodedPng shot;
            ASSERT_TRUE(Shoot(FDir / "index.html",
                              "solo=" + strip.at("file").get<std::string>() +
                                  "&wheel=" + strip.at("file").get<std::string>() + ":" + std::to_string(notches),
                              std::max(w, 64), std::max(h, 64), shot, error))
                << error;
            const int32_t k = FrameFor(strip.at("values"), notches * 0.01);
            const int32_t ox = vertical ? 0 : k * w, oy = vertical ? k * h : 0;
            int32_t wrong = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    wrong += shot.At(x, y) != png.At(ox + x, oy + y);
            EXPECT_EQ(wrong, 0) << "frame " << k;
        }
    }
}

TEST_F(PreviewBrowser, TextsThatCloseTheScriptDoNotBreakThePage)
{
    if (Browser().empty())
        GTEST_SKIP() << "chromium is not installed";
    // The page's data only; the picture need not exist for the page to run.
    const std::string strip = R"({"file": "a.png", "name": "</script><b>x", "frames": 2, "frameWidth": 8,)"
                              R"( "frameHeight": 4, "orientation": "horizontal", "values": [0, 0.5],)"
                              R"( "displays": ["Off", "On & up"]})";
    const std::string idx = R"({"plugin": "x</script>", "strips": [{"parameter": 0, "name": "</script>",)"
                            R"( "file": "a.png", "json": "a.json", "frames": 2}]})";
    const std::string page = vl::PreviewPage({vl::TPreviewPlugIn{idx, {{"a.json", strip}}}});
    // The only closing script tag is the page's own.
    size_t n = 0;
    for (size_t at = page.find("</script>"); at != std::string::npos; at = page.find("</script>", at + 1))
        ++n;
    EXPECT_EQ(n, 1u); // the page's own
    std::ofstream(FDir / "index.html", std::ios::binary) << page;
    // The page runs: its knob shows the second frame with that frame's value text.
    std::string output;
    int32_t code = -1;
    std::vector<std::string> args = {"--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + (FDir / "profile").string(),
                                     "--dump-dom",
                                     "file://" + (FDir / "index.html").string() + "#set=a.png:0.75"};
    if (geteuid() == 0)
        args.insert(args.begin(), "--no-sandbox");
    ASSERT_TRUE(RunToEnd(Browser(), args, output, code)) << output;
    EXPECT_NE(output.find("data-frame=\"1\""), std::string::npos) << output;
    EXPECT_NE(output.find("&lt;/script&gt;&lt;b&gt;x"), std::string::npos) << output;
    EXPECT_NE(output.find("<div class=\"value\">On &amp; up</div>"), std::string::npos) << output;
    EXPECT_NE(output.find("frame 2 of 2"), std::string::npos) << output;
}

} // namespace
