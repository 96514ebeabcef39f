// The batch command end to end: the program is started as a user starts it,
// with its worker processes, real windows and our fixture plug-ins; the
// strips, side files, messages and exit codes are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "BatchCatalogue.h"
#include "BatchFixture.h"
#include "GrabFixture.h"
#include "JsonParse.h"
#include "PngRead.h"
#include "Process.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using vltest::Fixture;
using vltest::kModuleExt;
using TRun = vltest::TProgramRun;

using vltest::batch::kCoupledTint;

// Every run of the program in these tests goes through here. Callers assert Finished before they
// look at Code, so a run that did not end by itself is not judged by its exit code, and they
// stream Output into each failure so the log shows what the program said.
TRun RunBatch(const std::vector<std::string>& args)
{
    TRun r = vltest::RunProgram(vltest::Program("vorlatch"), args);
    // Lines as on Linux: the console's "\r\n" is one line end.
    r.Output.erase(std::remove(r.Output.begin(), r.Output.end(), '\r'), r.Output.end());
    return r;
}

// Callers compare two results with EXPECT_TRUE(a == b) rather than EXPECT_EQ, which would print
// whole PNG files into the log when they differ.
std::string Bytes(const fs::path& path)
{
    return vltest::ReadBytes(path);
}

// Names only, one level deep; a subfolder counts as an entry too. The folder must exist, because
// directory_iterator throws otherwise, so tests that expect no folder at all ask fs::exists()
// instead. A set makes the comparison independent of the order in which the file system lists the
// entries.
std::set<std::string> Files(const fs::path& dir)
{
    std::set<std::string> r;
    for (const auto& e : fs::directory_iterator(dir))
        r.insert(e.path().filename().string());
    return r;
}

// gtest builds a new fixture object for each test, so FWork is made anew each time. FDir refers
// into FWork and therefore has to be declared after it.
class BatchCli : public ::testing::Test {
protected:
    vltest::TWorkDir FWork{"batch-cli"};
    const fs::path& FDir = FWork.Path;
};

// The cases share one output path that must still not exist after each run, so a case that created
// it would make the later ones fail as well.
TEST_F(BatchCli, UsageExitCodesAndMessages)
{
    // Every wrong line exits 2 saying why, and writes nothing: not even the
    // output folder.
    const std::string out = (FDir / "out").string();
    // Says is looked for anywhere in the output. When it ends in a newline it stands for the whole
    // output, as in the last case, where the message must be the only line.
    struct {
        std::vector<std::string> Args;
        int32_t Code;
        std::string Says;
    } cases[] = {
        {{"--grab", "--help"}, 0, "usage: vorlatch --grab [PLUGIN...] [options]"},
        {{"--grab", "--jobs", "0"}, 2, "vorlatch: --jobs must be a whole number from 1 to 64"},
        {{"--grab", "--frames", "1"}, 2, "vorlatch: --frames must be"},
        {{"--grab", "--layout", "spiral"}, 2, "vorlatch: --layout must be auto, horizontal, vertical or grid"},
        {{"--grab", "--layout", "grid"}, 2, "vorlatch: --layout grid needs --columns N"},
        {{"--grab", "--layout", "grid", "--columns"}, 2, "vorlatch: --columns needs a value"},
        {{"--grab", "--layout", "grid", "--columns", "0"}, 2, "vorlatch: --columns must be a whole number from 1"},
        {{"--grab", "--pad", "-1"}, 2, "vorlatch: --pad must be a whole number of pixels from 0 to 4096, not \"-1\""},
        {{"--grab", "--for", "qt"}, 2, "vorlatch: --for must be juce, iplug2, vstgui, dpf or web, not \"qt\""},
        {{"--grab", "--for", "dpf", "--layout", "grid", "--columns", "4"}, 2, "vorlatch: --for dpf sets the layout"},
        {{"--grab", "--name", "label"}, 2, "vorlatch: --name must be index or param"},
        {{"--grab", "--colour"}, 2, "vorlatch: unknown option --colour"},
        {{"--grab", "-o"}, 2, "vorlatch: -o needs a value"},
        // Names are known once the plug-in is loaded: the one line lists them.
        {{"--grab", Fixture("batchfix"), "--params", "0,Param1,Nope*"},
         2,
         "vorlatch: --params: \"Nope*\" matches no parameter; batchfix" + std::string(kModuleExt) +
             " has Param0, Param1, Param2, Param3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.back());
        std::vector<std::string> args = c.Args;
        // Goes in directly after --grab so that the option under test stays last: "--columns"
        // without a value must really be the end of the line. The help case exits 0 and the "-o"
        // case tests that very option, so both run as written.
        if (c.Code == 2 && c.Args.back() != "-o")
            args.insert(args.begin() + 1, {"-o", out});
        const TRun r = RunBatch(args);
        ASSERT_TRUE(r.Finished) << r.Output;
        EXPECT_EQ(r.Code, c.Code) << r.Output;
        EXPECT_NE(r.Output.find(c.Says), std::string::npos) << r.Output;
        EXPECT_FALSE(fs::exists(out)) << r.Output;
        if (c.Says.back() == '\n') {
            EXPECT_EQ(r.Output, c.Says); // that one line, nothing else
        }
    }
}

// Help needs no window system; the window without a display is one line
// and exit 1, not the toolkit's abort.
TEST_F(BatchCli, HelpAndTheWindowWithoutADisplay)
{
    // The two cases that open the window expect an error about DISPLAY, which belongs to X11, so
    // they are compiled only where that applies; the help cases run on each platform.
    struct {
        std::vector<std::string> Args;
        int32_t Code;
        const char* Says;
    } cases[] = {
        {{"--help"}, 0, "usage: vorlatch --grab [PLUGIN...] [options]"},
        {{"-h"}, 0, "vorlatch [PLUGIN]"},
        {{"--grab", "--help"}, 0, "--params LIST"},
#ifndef _WIN32
        {{}, 1, "vorlatch: cannot open the window: no display (DISPLAY is not set); \"vorlatch --grab PLUGIN\""},
        {{Fixture("batchfix")}, 1, "vorlatch: cannot open the window: no display"},
#endif
    };
#ifndef _WIN32
    // The started program inherits the environment, so the changes must hold while the loop runs;
    // both objects live to the end of the test. QT_QPA_PLATFORM is cleared as well, since a value
    // such as "offscreen" would let Qt start without a display and the error would not appear.
    const vltest::TScopedEnv noDisplay("DISPLAY", nullptr);
    const vltest::TScopedEnv noPlatform("QT_QPA_PLATFORM", nullptr);
#endif
    for (const auto& c : cases) {
        // The window case has no arguments, and back() on an empty vector is undefined, hence the
        // label of its own.
        SCOPED_TRACE(c.Args.empty() ? std::string("(window)") : c.Args.back());
        const TRun r = RunBatch(c.Args);
        ASSERT_TRUE(r.Finished) << r.Output;
        EXPECT_EQ(r.Code, c.Code) << r.Output;
        EXPECT_NE(r.Output.find(c.Says), std::string::npos) << r.Output;
        if (c.Code != 0) {
            // One line, nothing from the toolkit.
            EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << r.Output;
        }
    }
    EXPECT_TRUE(Files(FDir).empty());
}

// The list is well formed but lies wholly outside parameters 0 to 3. That is a failed grab with
// exit 1, unlike the name "Nope*" in the first test, which matches nothing and counts as a wrong
// command line with exit 2.
TEST_F(BatchCli, ASelectionThatMatchesNoParameterFails)
{
    const TRun r = RunBatch(
        {"--grab", Fixture("batchfix"), "-o", FDir.string(), "--params", "100,7-9", "--json", "--settle", "0"});
    ASSERT_TRUE(r.Finished) << r.Output;
    EXPECT_EQ(r.Code, 1) << r.Output;
    EXPECT_NE(r.Output.find(": --params 100,7-9 selects none of the plug-in's 4 parameters; nothing written"),
              std::string::npos)
        << r.Output;
    // Not even the index files that --json asks for may appear.
    EXPECT_TRUE(Files(FDir).empty()) << r.Output;
}

// A plain file stands where a parent folder is needed. Creating a folder below it fails whatever
// rights the user has, which taking away write permission would not ensure for an administrator.
TEST_F(BatchCli, AnOutputFolderThatCannotBeMadeFailsClearly)
{
    std::ofstream(FDir / "blocker") << "a file, not a folder";
    const std::string out = (FDir / "blocker" / "strips").string();
    const TRun r = RunBatch({"--grab", Fixture("batchfix"), "-o", out, "--settle", "0"});
    ASSERT_TRUE(r.Finished) << r.Output;
    EXPECT_EQ(r.Code, 1) << r.Output;
    EXPECT_NE(r.Output.find("vorlatch: cannot create the output folder " + out), std::string::npos) << r.Output;
    // The file in the way must survive, and nothing may have been put beside it.
    EXPECT_EQ(Files(FDir), std::set<std::string>{"blocker"});
}

// The strips of the batch fixture (GrabFixture.h, four parameters): 0 is
// 40 x 60 with 128 looks, 1 is 100 x 20 with 2, 2 is 30 x 30 with 4 (the
// last three tinted while parameter 0 is above 0.5), 3 shows nothing. With four jobs the
// worker that grabs parameter 2 has not swept parameter 0 itself.
TEST_F(BatchCli, OneJobAndFourJobsWriteTheSameFilesAndTheJsonDescribesThem)
{
    const fs::path one = FDir / "one", four = FDir / "four";
    const TRun r1 = RunBatch({"--grab", Fixture("batchfix"), "-o", one.string(), "--json", "--settle", "0"});
    ASSERT_TRUE(r1.Finished) << r1.Output;
    ASSERT_EQ(r1.Code, 0) << r1.Output;
    // Written as "--jobs=4" in one argument, so this run also covers the form with an equals sign;
    // the other options here take their value as the next argument.
    const TRun r4 =
        RunBatch({"--grab", Fixture("batchfix"), "-o", four.string(), "--json", "--settle", "0", "--jobs=4"});
    ASSERT_TRUE(r4.Finished) << r4.Output;
    ASSERT_EQ(r4.Code, 0) << r4.Output;

    // Three strips with a side file each, the plug-in's index and the catalogue. Parameter 3 has
    // no control, so it gets no files and shows up only in the index.
    const std::set<std::string> expected = {"batchfix0.png", "batchfix0.json", "batchfix1.png",       "batchfix1.json",
                                            "batchfix2.png", "batchfix2.json", "batchfix.index.json", "index.json"};
    // Asserted rather than expected, because everything below opens these files by name.
    ASSERT_EQ(Files(one), expected);
    ASSERT_EQ(Files(four), expected);
    // The JSON files take part too, so they cannot hold the output folder, the number of jobs or
    // anything else that differs between the two runs.
    for (const std::string& f : expected)
        EXPECT_TRUE(Bytes(one / f) == Bytes(four / f)) << f << " differs between --jobs 1 and --jobs 4";

    // Not a terminal: one plain line per strip.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(r1.Output.find("batchfix" + std::to_string(i) + ".png  parameter " + std::to_string(i) + " (Param"),
                  std::string::npos)
            << r1.Output;

    // The expected strips at their natural size: parameter 0 gives 128 x 40 = 5120 by 60 px,
    // parameter 1 stacks two frames to 100 by 40, and parameter 2 gives 4 x 30 = 120 by 30. Only
    // the wide control is stacked by the automatic layout.
    struct {
        int32_t Index, Frames;
        bool Vertical;
    } strips[] = {{0, 128, false}, {1, 2, true}, {2, 4, false}};
    for (const auto& s : strips) {
        SCOPED_TRACE(s.Index);
        const std::string base = "batchfix" + std::to_string(s.Index);
        vltest::TDecodedPng png;
        std::string error;
        ASSERT_TRUE(vltest::DecodePngFile((one / (base + ".png")).string(), png, error)) << error;
        nlohmann::json j;
        ASSERT_TRUE(vltest::ParseJsonFile((one / (base + ".json")).string(), j, error)) << error;
        // Compared as paths, both normalised, so that a different but equal spelling of the path
        // is no failure.
        EXPECT_EQ(fs::path(j.at("plugin").get<std::string>()), fs::path(Fixture("batchfix")).lexically_normal());
        EXPECT_EQ(j.at("uniqueId").get<double>(), double(vltest::batch::kUniqueId));
        EXPECT_EQ(j.at("uniqueIdText").get<std::string>(), "VlBf");
        // The plug-in returns 1 for its texts, as most do: they are there.
        EXPECT_EQ(j.at("schema").get<double>(), 1);
        EXPECT_EQ(j.at("pluginFile").get<std::string>(), std::string("batchfix") + kModuleExt);
        EXPECT_EQ(j.at("effectName").get<std::string>(), vltest::batch::kEffectName);
        EXPECT_EQ(j.at("vendor").get<std::string>(), vltest::batch::kVendor);
        EXPECT_EQ(j.at("product").get<std::string>(), vltest::batch::kProduct);
        EXPECT_EQ(j.at("program").get<double>(), 0);
        EXPECT_EQ(j.at("programName").get<std::string>(), "Init");
        EXPECT_EQ(j.at("parameter").get<double>(), s.Index);
        EXPECT_EQ(j.at("name").get<std::string>(), vltest::batch::ParamName(s.Index));
        EXPECT_EQ(j.at("label").get<std::string>(), vltest::batch::ParamLabel(s.Index));
        EXPECT_EQ(j.at("initialValue").get<double>(), 0.0);
        EXPECT_EQ(j.at("file").get<std::string>(), base + ".png");
        EXPECT_EQ(j.at("frames").get<double>(), s.Frames);
        EXPECT_EQ(j.at("orientation").get<std::string>(), s.Vertical ? "vertical" : "horizontal");
        const int32_t fw = int32_t(j.at("frameWidth").get<double>()), fh = int32_t(j.at("frameHeight").get<double>());
        EXPECT_EQ(png.Width, s.Vertical ? fw : fw * s.Frames);
        EXPECT_EQ(png.Height, s.Vertical ? fh * s.Frames : fh);
        // An index without an area yields an empty TRect, whose size of 0 then fails the
        // comparison with the frame size below.
        const TRect area = [&] {
            for (const auto& a : vltest::grab::kAreas)
                if (a.Param == s.Index)
                    return a.Area;
            return TRect{};
        }();
        EXPECT_EQ(j.at("region").at("left").get<double>(), area.Left);
        EXPECT_EQ(j.at("region").at("top").get<double>(), area.Top);
        EXPECT_EQ(j.at("region").at("right").get<double>(), area.Right);
        EXPECT_EQ(j.at("region").at("bottom").get<double>(), area.Bottom);
        EXPECT_EQ(fw, area.Right - area.Left);
        EXPECT_EQ(fh, area.Bottom - area.Top);
        // Every frame shows the look of its value, in the fixture's colours.
        const auto& values = j.at("values");
        ASSERT_EQ(values.size(), size_t(s.Frames));
        ASSERT_EQ(j.at("displays").size(), size_t(s.Frames));
        for (size_t k = 0; k < values.size(); ++k) {
            // The fixture works out looks and texts from float values, so the JSON's double is
            // brought back to float before it is used.
            const float v = float(values[k].get<double>());
            EXPECT_EQ(j.at("displays").at(k).get<std::string>(), vltest::batch::ParamDisplay(v)) << k;
            // Samples one pixel in from the frame's top left corner. For parameter 2, frame 3 is
            // read at (3 * 30 + 1, 1) = (91, 1); for the stacked parameter 1, frame 1 is read at
            // (1, 1 * 20 + 1) = (1, 21). A frame pasted at the wrong place would show another look
            // there.
            const int32_t x = s.Vertical ? 1 : int32_t(k) * fw + 1;
            const int32_t y = s.Vertical ? int32_t(k) * fh + 1 : 1;
            // Parameter 2's later looks are tinted while parameter 0 is above
            // 0.5, as a one-job run leaves it at the end of its own sweep.
            const int look = vltest::grab::Look(s.Index, v);
            // Look 0 is expected in its plain colour; from look 1 on the tint is XORed into it.
            // With four jobs this holds only if the worker puts parameter 0 where its own sweep
            // would have left it, and the byte comparison above carries the check over to that
            // run.
            const uint32_t tint = s.Index == 2 && look > 0 ? kCoupledTint : 0;
            EXPECT_EQ(png.At(x, y), vltest::grab::LookColor(s.Index, look) ^ tint) << k;
            // The values must rise strictly, so no value is kept twice and the frames run from low
            // to high.
            if (k > 0) {
                EXPECT_GT(v, float(values[k - 1].get<double>()));
            }
        }
    }
    nlohmann::json index;
    std::string error;
    ASSERT_TRUE(vltest::ParseJsonFile((one / "batchfix.index.json").string(), index, error)) << error;
    // Counts the parameters of the plug-in, not the strips: the three strips and the one entry in
    // noControl together make up the four.
    EXPECT_EQ(index.at("parameters").get<double>(), 4);
    ASSERT_EQ(index.at("strips").size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Entry i is parameter i, so the strips are listed in parameter order. As the index is the
        // same for both runs, the order does not depend on which worker finishes first.
        EXPECT_EQ(index.at("strips").at(i).at("parameter").get<double>(), double(i));
        EXPECT_EQ(index.at("strips").at(i).at("json").get<std::string>(), "batchfix" + std::to_string(i) + ".json");
    }
    ASSERT_EQ(index.at("noControl").size(), 1u);
    EXPECT_EQ(index.at("noControl").at(0).at("parameter").get<double>(), 3);
    EXPECT_EQ(index.at("noControl").at(0).at("name").get<std::string>(), "Param3");
    EXPECT_TRUE(index.at("complete").get<bool>());
    EXPECT_EQ(index.at("effectName").get<std::string>(), vltest::batch::kEffectName);
    EXPECT_EQ(index.at("pluginFile").get<std::string>(), std::string("batchfix") + kModuleExt);
    // No absolute path in the new fields.
    EXPECT_EQ(index.at("pluginFile").get<std::string>().find_first_of("/\\"), std::string::npos);
}

// With settling the strip is cut from the record of the one live sweep:
// the display texts are those read while it was live.
TEST_F(BatchCli, DisplayTextsOfARecordedSweep)
{
    // Differs from the runs above by --settle 1, which takes the recorded path, and it grabs only
    // parameter 2 to keep the run short.
    const TRun r = RunBatch(
        {"--grab", Fixture("batchfix"), "-o", FDir.string(), "--params", "2", "--json", "--settle", "1", "--quiet"});
    ASSERT_TRUE(r.Finished) << r.Output;
    ASSERT_EQ(r.Code, 0) << r.Output;
    nlohmann::json j;
    std::string error;
    ASSERT_TRUE(vltest::ParseJsonFile((FDir / "batchfix2.json").string(), j, error)) << error;
    ASSERT_EQ(j.at("values").size(), 4u);
    ASSERT_EQ(j.at("displays").size(), 4u);
    // Each text must belong to the value at the same position. Texts read at another moment of the
    // sweep, or shifted by one frame, would fail here.
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(j.at("displays").at(k).get<std::string>(),
                  vltest::batch::ParamDisplay(float(j.at("values").at(k).get<double>())))
            << k;
    // A fixed text beside the computed ones: it holds the first frame to value 0 and does not
    // depend on the fixture's own formatting function.
    EXPECT_EQ(j.at("displays").at(0).get<std::string>(), "v=0");
}

// Parameter 1 has a control and parameter 3 has none, so the two together show the program's
// values in both lists of the index, strips and noControl.
TEST_F(BatchCli, ProgramIsSetBeforeTheGrabAndRecorded)
{
    const TRun r = RunBatch({"--grab", Fixture("batchfix"), "-o", FDir.string(), "--params", "1,3", "--program", "2",
                             "--json", "--settle", "0"});
    ASSERT_TRUE(r.Finished) << r.Output;
    ASSERT_EQ(r.Code, 0) << r.Output;
    std::string error;
    nlohmann::json index, strip;
    ASSERT_TRUE(vltest::ParseJsonFile((FDir / "batchfix.index.json").string(), index, error)) << error;
    ASSERT_TRUE(vltest::ParseJsonFile((FDir / "batchfix1.json").string(), strip, error)) << error;
    // The program is recorded in the plug-in's index and in the strip's side file, and both must
    // agree.
    for (const nlohmann::json* j : {&index, &strip}) {
        EXPECT_EQ((*j).at("program").get<double>(), 2);
        EXPECT_EQ((*j).at("programName").get<std::string>(), vltest::batch::ProgramName(2));
    }
    // The program's values are what the parameters had before the grab.
    const double most = vltest::batch::ProgramValue(2);
    // Compared exactly, as double: the value must have been read after the program was set and
    // before the sweep moved the parameter.
    EXPECT_EQ(strip.at("initialValue").get<double>(), most);
    ASSERT_EQ(index.at("strips").size(), 1u);
    EXPECT_EQ(index.at("strips").at(0).at("initialValue").get<double>(), most);
    ASSERT_EQ(index.at("noControl").size(), 1u);
    EXPECT_EQ(index.at("noControl").at(0).at("initialValue").get<double>(), most);
    // The sweep still runs from 0: two looks.
    EXPECT_EQ(strip.at("frames").get<double>(), 2);
}

// Options that are wrong on their own or for the plug-in: exit 2, one line,
// nothing written.
TEST_F(BatchCli, BadValuesOfThePrefixAndProgramOptions)
{
    // The number 4000000000 is above the largest int32_t, 2147483647, and has to be refused as a
    // number rather than wrap to some other program. Program 3 is a valid number, and only the
    // loaded plug-in can tell that its last one is 2.
    struct {
        std::vector<std::string> Args;
        const char* Says;
    } cases[] = {
        {{"--prefix"}, "vorlatch: --prefix needs a value"},
        {{"--prefix", ""}, "vorlatch: --prefix needs the start of a file name"},
        {{"--prefix", "sub/Synth"}, "vorlatch: --prefix needs the start of a file name"},
        {{"--program"}, "vorlatch: --program needs a value"},
        {{"--program", "x"}, "vorlatch: --program needs a program number from 0 up, not \"x\""},
        {{"--program", "-2"}, "vorlatch: --program needs a program number"},
        {{"--program", "3"}, ": --program 3: the plug-in has 3 programs (0 to 2); nothing written"},
        {{"--program", "4000000000"}, "vorlatch: --program needs a program number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.back());
        std::vector<std::string> args = {"--grab", Fixture("batchfix"), "-o", FDir.string(), "--json", "--settle", "0"};
        // Appended to a command line that is complete without them, so the option under test is
        // the only fault, and a missing value is missing because the line ends there.
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TRun r = RunBatch(args);
        ASSERT_TRUE(r.Finished) << r.Output;
        EXPECT_EQ(r.Code, 2) << r.Output;
        EXPECT_NE(r.Output.find(c.Says), std::string::npos) << r.Output;
        // Program 3 gets past the command line and fails at the plug-in, which gives a single line
        // without the hint.
        EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'),
                  c.Args.size() == 2 && c.Args[0] == "--program" && c.Args[1] == "3" ? 1 : 2)
            << r.Output; // the reason, and for the command line the hint to --help
        EXPECT_TRUE(Files(FDir).empty()) << r.Output;
    }
}

// Two plug-ins whose files would have the same names: the second is not
// grabbed, nothing of the first is overwritten; --prefix tells them apart.
TEST_F(BatchCli, TheSamePrefixTwiceInOneRun)
{
    // Both names lead to the prefix "batchfix": the ".x64" and ".x86" parts are dropped, as the
    // expected file names below show. That is what makes two different files collide.
    const fs::path x64 = FDir / "x64" / (std::string("batchfix.x64") + kModuleExt);
    const fs::path x86 = FDir / "x86" / (std::string("batchfix.x86") + kModuleExt);
    fs::create_directories(x64.parent_path());
    fs::create_directories(x86.parent_path());
    fs::copy_file(Fixture("batchfix"), x64);
    fs::copy_file(Fixture("batchfix"), x86);
    const fs::path out = FDir / "out";
    // The first plug-in is listed again at the end, so the run meets both kinds of clash, another
    // file with the same prefix and the same file a second time.
    const TRun r = RunBatch({"--grab", x64.string(), x86.string(), x64.string(), "-o", out.string(), "--params", "1",
                             "--settle", "0", "--json"});
    ASSERT_TRUE(r.Finished) << r.Output;
    EXPECT_EQ(r.Code, 1) << r.Output;
    // Each refused plug-in gets its own line, and both lines name the first one as the owner of
    // the names. The file in the message is an example of the pattern; this run grabs parameter 1
    // only.
    for (const fs::path& second : {x86, x64}) {
        const std::string line = "vorlatch: " + second.lexically_normal().string() +
                                 ": not grabbed: its files would be named like those of " +
                                 x64.lexically_normal().string() +
                                 " (\"batchfix0.png\", ...); grab it with -o DIR of its own or with --prefix TEXT";
        EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
    }
    // The first plug-in's files are complete, and the refused ones add none.
    EXPECT_EQ(Files(out),
              (std::set<std::string>{"batchfix1.png", "batchfix1.json", "batchfix.index.json", "index.json"}));
    nlohmann::json index;
    std::string error;
    ASSERT_TRUE(vltest::ParseJsonFile((out / "batchfix.index.json").string(), index, error)) << error;
    // The index must still describe the first plug-in, so neither of the later two has written
    // over it.
    EXPECT_EQ(fs::path(index.at("plugin").get<std::string>()), x64.lexically_normal());

    const fs::path both = FDir / "both";
    // With more than one plug-in the prefix is followed by the plug-in's place in the list and a
    // dash: "Synth2-1.png" is parameter 1 of the second.
    const TRun p = RunBatch({"--grab", x64.string(), x86.string(), "-o", both.string(), "--params", "1", "--settle",
                             "0", "--prefix", "Synth"});
    ASSERT_TRUE(p.Finished) << p.Output;
    EXPECT_EQ(p.Code, 0) << p.Output;
    EXPECT_EQ(Files(both), (std::set<std::string>{"Synth1-1.png", "Synth2-1.png"}));
    // The prefix changes the file name only; the image stays the same to the byte.
    EXPECT_TRUE(Bytes(both / "Synth1-1.png") == Bytes(out / "batchfix1.png"));

    const fs::path one = FDir / "one";
    // With a single plug-in the text is used just as given, without a number. Its ".x86" is kept,
    // although the same part is dropped from a plug-in's own file name.
    const TRun q = RunBatch({"--grab", x86.string(), "-o", one.string(), "--params", "1", "--settle", "0", "--prefix",
                             "Synth.x86-", "--json"});
    ASSERT_TRUE(q.Finished) << q.Output;
    EXPECT_EQ(q.Code, 0) << q.Output;
    EXPECT_EQ(Files(one),
              (std::set<std::string>{"Synth.x86-1.png", "Synth.x86-1.json", "Synth.x86-.index.json", "index.json"}));
}

// An editor that shows one colour after loading is named in a warning.
TEST_F(BatchCli, ABlankEditorIsNamed)
{
    // A blank editor is only worth a warning, so the run ends with 0 even though it yields no
    // strip. --quiet keeps the warning, and without --json no index is written, which leaves the
    // folder empty.
    const TRun r = RunBatch({"--grab", Fixture("batchfix-blank"), "-o", FDir.string(), "--settle", "0", "--quiet"});
    ASSERT_TRUE(r.Finished) << r.Output;
    EXPECT_EQ(r.Code, 0) << r.Output;
    const std::string line = "vorlatch: " + fs::path(Fixture("batchfix-blank")).lexically_normal().string() +
                             ": warning: the editor shows one colour (#283038) all over its 300 x 200 pixels after "
                             "loading";
    EXPECT_NE(r.Output.find(line), std::string::npos) << r.Output;
    EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\n'), 1) << r.Output; // once, whatever the workers
    EXPECT_TRUE(Files(FDir).empty());
}

// The three numbers stand for three outcomes: 1 has a control, 3 has none, and 9 does not exist.
// One usable parameter is enough for exit 0, and the number beyond the end costs a warning.
TEST_F(BatchCli, ParamsLayoutAndFrameCount)
{
    const TRun r = RunBatch({"--grab", Fixture("batchfix"), "-o", FDir.string(), "--params", "1,3,9", "--layout",
                             "horizontal", "--frames", "5", "--json", "--settle", "0", "--quiet"});
    ASSERT_TRUE(r.Finished) << r.Output;
    ASSERT_EQ(r.Code, 0) << r.Output;
    EXPECT_EQ(Files(FDir),
              (std::set<std::string>{"batchfix1.png", "batchfix1.json", "batchfix.index.json", "index.json"}));
    // Quiet: only the warning about the missing parameter 9.
    EXPECT_NE(r.Output.find("has only 4 parameters"), std::string::npos) << r.Output;
    // The line for a finished strip, which the runs without --quiet print, must be missing.
    EXPECT_EQ(r.Output.find("parameter 1 ("), std::string::npos) << r.Output;

    vltest::TDecodedPng png;
    std::string error;
    ASSERT_TRUE(vltest::DecodePngFile((FDir / "batchfix1.png").string(), png, error)) << error;
    // Both defaults are overridden here: left alone, this parameter gives two frames stacked.
    EXPECT_EQ(png.Width, 5 * 100); // a 100 x 20 control forced side by side
    EXPECT_EQ(png.Height, 20);
    nlohmann::json j;
    ASSERT_TRUE(vltest::ParseJsonFile((FDir / "batchfix1.json").string(), j, error)) << error;
    EXPECT_EQ(j.at("orientation").get<std::string>(), "horizontal");
    ASSERT_EQ(j.at("values").size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        const double v = j.at("values").at(k).get<double>();
        // Five frames are due at 0, 0.25, 0.5, 0.75 and 1. The tolerance leaves room for the last
        // one, which stops slightly short of 1.
        EXPECT_NEAR(v, k / 4.0, 0.0011) << k; // linear from 0 to just below 1
        // Reads the middle of each 100 x 20 frame; frame 4 is sampled at (450, 10).
        EXPECT_EQ(png.At(int32_t(k) * 100 + 50, 10), vltest::grab::LookColor(1, vltest::grab::Look(1, float(v))));
    }
    nlohmann::json index;
    ASSERT_TRUE(vltest::ParseJsonFile((FDir / "batchfix.index.json").string(), index, error)) << error;
    ASSERT_EQ(index.at("strips").size(), 1u);
    // Parameter 9 must be in neither list, as it is not a parameter of the plug-in.
    ASSERT_EQ(index.at("noControl").size(), 1u);
    EXPECT_EQ(index.at("noControl").at(0).at("parameter").get<double>(), 3);
}

// The pixel of parameter `p`'s control at value `v` inside frame `k` of a
// strip, as the JSON places the frame and the region.
uint32_t ControlPixel(const vltest::TDecodedPng& png, const nlohmann::json& j, size_t k)
{
    const int32_t fw = int32_t(j.at("frameWidth").get<double>()), fh = int32_t(j.at("frameHeight").get<double>());
    const int32_t perRow = int32_t(j.at("framesPerRow").get<double>());
    // The remainder gives the frame's column and the quotient its row; the region's offset from
    // the frame then skips padding. In the grid test below, frame 7 of 5 per row at 66 px sits in
    // column 2, row 1. The control starts 10 px right of and 3 px below the frame's corner, so x
    // is 142 and y is 69, and the pixel read is (143, 70), one inside the control.
    const int32_t x = int32_t(k) % perRow * fw +
                      int32_t(j.at("region").at("left").get<double>() - j.at("frame").at("left").get<double>());
    const int32_t y = int32_t(k) / perRow * fh +
                      int32_t(j.at("region").at("top").get<double>() - j.at("frame").at("top").get<double>());
    return png.At(x + 1, y + 1);
}

// Each framework's loader, as it finds the frames in the PNG: the frame
// count and the frame size it computes must be the JSON's, and the frame it
// picks for a value must show that value.
TEST_F(BatchCli, EveryPresetsStripLoadsByItsFrameworksRule)
{
    // What a loader would work out for itself: the number of frames and the size of one.
    struct TLoaded {
        int32_t Frames = 0, Width = 0, Height = 0;
    };
    // Keyed by the name passed to --for, which also names the output folder. A rule takes from the
    // PNG whatever its framework derives from the image and reads from the JSON only what the user
    // passes to the loader, so a wrong hint shows up as a wrong frame count or size.
    const std::map<std::string, std::function<TLoaded(const vltest::TDecodedPng&, const nlohmann::json&)>> rules = {
        // numFrames = height / width: square frames one under another.
        {"juce",
         [](const vltest::TDecodedPng& png, const nlohmann::json&) {
             // The 60 x 7680 strip of parameter 0 gives 7680 / 60 = 128 frames. A frame that is
             // not square would give a wrong count here.
             return TLoaded{png.Height / png.Width, png.Width, png.Width};
         }},
        // LoadBitmap(name, nStates): vertical, each height / nStates high.
        {"iplug2",
         [](const vltest::TDecodedPng& png, const nlohmann::json& j) {
             const int32_t n = int32_t(j.at("loader").at("frames").get<double>());
             // The division below drops a remainder, so a strip with some rows too many would pass
             // unnoticed without this check.
             EXPECT_EQ(png.Height % n, 0);
             return TLoaded{n, png.Width, png.Height / n};
         }},
        // CAnimKnob: subPixmaps = height / heightOfOneImage.
        {"vstgui",
         [](const vltest::TDecodedPng& png, const nlohmann::json& j) {
             const int32_t h = int32_t(j.at("loader").at("frameHeight").get<double>());
             EXPECT_EQ(png.Height % h, 0);
             return TLoaded{png.Height / h, png.Width, h};
         }},
        // ImageKnob: the long side is the strip, the short side the (square) frame.
        {"dpf",
         [](const vltest::TDecodedPng& png, const nlohmann::json&) {
             // The direction follows from the image alone, so this rule would take a strip laid
             // side by side too; the orientation is checked separately in the loop.
             const int32_t shortSide = std::min(png.Width, png.Height), longSide = std::max(png.Width, png.Height);
             EXPECT_EQ(longSide % shortSide, 0);
             return TLoaded{longSide / shortSide, shortSide, shortSide};
         }},
        // A sprite sheet: one rectangle per frame, each within the image.
        {"web",
         [this](const vltest::TDecodedPng& png, const nlohmann::json& j) {
             nlohmann::json sheet;
             std::string error;
             // Swaps the four characters ".png" for the sheet's ending: "batchfix0.png" leads to
             // "batchfix0.sprites.json" in the same folder.
             const std::string name =
                 j.at("file").get<std::string>().substr(0, j.at("file").get<std::string>().size() - 4) +
                 ".sprites.json";
             EXPECT_TRUE(vltest::ParseJsonFile((FDir / "web" / name).string(), sheet, error)) << error;
             EXPECT_EQ(sheet.at("meta").at("image").get<std::string>(), j.at("file").get<std::string>());
             EXPECT_EQ(sheet.at("meta").at("size").at("w").get<double>(), png.Width);
             EXPECT_EQ(sheet.at("meta").at("size").at("h").get<double>(), png.Height);
             TLoaded l;
             l.Frames = int32_t(sheet.at("frames").size());
             // Each rectangle is checked against the image bounds, but Width and Height keep the
             // values of the last one. The height check after the loop therefore rests on that
             // frame's size.
             for (const nlohmann::json& f : sheet.at("frames")) {
                 l.Width = int32_t(f.at("frame").at("w").get<double>());
                 l.Height = int32_t(f.at("frame").at("h").get<double>());
                 EXPECT_LE(f.at("frame").at("x").get<double>() + l.Width, png.Width);
                 EXPECT_LE(f.at("frame").at("y").get<double>() + l.Height, png.Height);
             }
             // CSS steps background-position by the frame height.
             EXPECT_EQ(png.Height, l.Frames * l.Height);
             return l;
         }},
    };
    for (const auto& [name, rule] : rules) {
        SCOPED_TRACE(name);
        const fs::path dir = FDir / name;
        // There is no --json here, yet the side files are read below: a preset has to write them
        // by itself.
        const TRun r = RunBatch({"--grab", Fixture("batchfix"), "-o", dir.string(), "--params", "0,1", "--for", name,
                                 "--settle", "0", "--quiet"});
        ASSERT_TRUE(r.Finished) << r.Output;
        ASSERT_EQ(r.Code, 0) << r.Output;
        for (int32_t p = 0; p < 2; ++p) {
            SCOPED_TRACE(p);
            const std::string base = "batchfix" + std::to_string(p);
            vltest::TDecodedPng png;
            std::string error;
            ASSERT_TRUE(vltest::DecodePngFile((dir / (base + ".png")).string(), png, error)) << error;
            nlohmann::json j;
            ASSERT_TRUE(vltest::ParseJsonFile((dir / (base + ".json")).string(), j, error)) << error;
            const TLoaded loaded = rule(png, j);
            // The sizes are spelled out for parameter 0 only: 128 frames of 60 px make 7680 px in
            // height, whether the frame is 40 px wide or widened to 60.
            if (p == 0) {
                // The README's example: the 40 x 60 control, squared where the loader needs it.
                const bool square = name == "juce" || name == "dpf";
                EXPECT_EQ(png.Width, square ? 60 : 40);
                EXPECT_EQ(png.Height, 7680);
            }
            EXPECT_EQ(j.at("loader").at("framework").get<std::string>(), name);
            EXPECT_EQ(loaded.Frames, j.at("frames").get<double>());
            EXPECT_EQ(loaded.Frames, j.at("loader").at("frames").get<double>());
            // Holds for parameter 1 as well, which has just two looks. With a preset the frame
            // count does not follow the looks.
            EXPECT_EQ(loaded.Frames, 128);
            EXPECT_EQ(loaded.Width, j.at("frameWidth").get<double>());
            EXPECT_EQ(loaded.Height, j.at("frameHeight").get<double>());
            EXPECT_EQ(loaded.Width, j.at("loader").at("frameWidth").get<double>());
            EXPECT_EQ(j.at("orientation").get<std::string>(), "vertical");
            EXPECT_EQ(j.at("sampling").get<std::string>(), "linear");
            EXPECT_NE(j.at("loader").at("call").get<std::string>().find(base + ".png"), std::string::npos)
                << j.at("loader").at("call").get<std::string>();
            // Frame round(value * (frames - 1)) shows that value's look: the
            // values are k / (frames - 1), the last exactly 1.
            const auto& values = j.at("values");
            ASSERT_EQ(values.size(), size_t(loaded.Frames));
            for (size_t k = 0; k < values.size(); ++k) {
                const float v = float(values[k].get<double>());
                // Compared exactly as float: frame 0 is 0, frame 64 is 64 / 127, about 0.504, and
                // frame 127 is 1. A sweep that stops just below 1, as in the test with five
                // frames, would fail. ASSERT ends the test at the first bad frame instead of
                // reporting up to 128 of them.
                ASSERT_EQ(v, float(double(k) / double(loaded.Frames - 1))) << k;
                ASSERT_EQ(ControlPixel(png, j, k), vltest::grab::LookColor(p, vltest::grab::Look(p, v))) << k;
            }
        }
    }
}

// Combines the options that change the frame's size and place, so the numbers below check the
// order they are applied in: padding first, then squaring, then moving the frame inside the
// editor.
TEST_F(BatchCli, GridPadSquareAndTheWarningOnALongStrip)
{
    const TRun grid =
        RunBatch({"--grab", Fixture("batchfix"), "-o", FDir.string(), "--params", "0", "--layout", "grid", "--columns",
                  "5", "--frames", "12", "--pad", "3", "--square", "--json", "--settle", "0"});
    ASSERT_TRUE(grid.Finished) << grid.Output;
    ASSERT_EQ(grid.Code, 0) << grid.Output;
    EXPECT_EQ(grid.Output.find("warning"), std::string::npos) << grid.Output;
    EXPECT_NE(grid.Output.find("12 frames of 66 x 66, grid"), std::string::npos) << grid.Output;
    vltest::TDecodedPng png;
    std::string error;
    ASSERT_TRUE(vltest::DecodePngFile((FDir / "batchfix0.png").string(), png, error)) << error;
    nlohmann::json j;
    ASSERT_TRUE(vltest::ParseJsonFile((FDir / "batchfix0.json").string(), j, error)) << error;
    // The 40 x 60 control at (10, 10), 3 px more on each side, grown to 66 x 66
    // and kept within the editor.
    EXPECT_EQ(png.Width, 5 * 66);
    EXPECT_EQ(png.Height, 3 * 66);
    EXPECT_EQ(j.at("orientation").get<std::string>(), "grid");
    EXPECT_EQ(j.at("framesPerRow").get<double>(), 5);
    EXPECT_EQ(j.at("rows").get<double>(), 3);
    // Padding puts the left edge at 7 and squaring takes 10 more off, which would be -3. The frame
    // is moved to 0 and keeps its width, so it ends at 66. The height needs no growth and stays at
    // 10 - 3 = 7 to 70 + 3 = 73.
    EXPECT_EQ(j.at("frame").at("left").get<double>(), 0);
    EXPECT_EQ(j.at("frame").at("top").get<double>(), 7);
    EXPECT_EQ(j.at("frame").at("right").get<double>(), 66);
    EXPECT_EQ(j.at("frame").at("bottom").get<double>(), 73);
    for (size_t k = 0; k < 12; ++k) {
        const int look = vltest::grab::Look(0, float(j.at("values")[k].get<double>()));
        EXPECT_EQ(ControlPixel(png, j, k), vltest::grab::LookColor(0, look)) << k;
        // The control covers x from 10 to 49 inside the frame and begins at y 3, so the point (65,
        // 1) lies outside it and must show the editor's own background.
        EXPECT_EQ(png.At(int32_t(k % 5) * 66 + 65, int32_t(k / 5) * 66 + 1), vltest::grab::kBackground) << k;
    }
    // Column 4 of row 2 would be frame 14, but the last frame is 11. Cells without a frame must be
    // left at 0.
    EXPECT_EQ(png.At(4 * 66 + 30, 2 * 66 + 30), 0u); // after the last frame

    // 500 frames side by side: 20000 px; one line says what avoids it.
    const fs::path wide = FDir / "wide";
    // A folder of its own, since the file would otherwise replace the grid's batchfix0.png.
    const TRun r = RunBatch({"--grab", Fixture("batchfix"), "-o", wide.string(), "--params", "0", "--layout",
                             "horizontal", "--frames", "500", "--settle", "0", "--quiet"});
    ASSERT_TRUE(r.Finished) << r.Output;
    ASSERT_EQ(r.Code, 0) << r.Output;
    // The advice can be worked out: 16384 / 40 allows 409 whole frames in a row. Two columns put
    // 500 frames in 250 rows of 60 px, 15000 px high, while a single column would need 30000.
    const std::string line = "vorlatch: " + fs::path(Fixture("batchfix")).lexically_normal().string() +
                             ": warning: batchfix0.png is 20000 x 60 px, longer than the 16384 px that many GPUs, "
                             "NanoVG and browsers load; --frames 409 or --layout grid --columns 2 keeps it within\n";
    EXPECT_EQ(r.Output, line);
    ASSERT_TRUE(vltest::DecodePngFile((wide / "batchfix0.png").string(), png, error)) << error;
    EXPECT_EQ(png.Width, 20000);
}

// The list mixes cases, has a blank after the comma and ends in a star that has nothing left to
// match, and it must still select exactly Param1 and Param2.
TEST_F(BatchCli, ParameterNamesSelectAndNameTheFiles)
{
    const TRun r = RunBatch({"--grab", Fixture("batchfix"), "-o", FDir.string(), "--params", "param1, PARAM2*",
                             "--name", "param", "--json", "--settle", "0"});
    ASSERT_TRUE(r.Finished) << r.Output;
    ASSERT_EQ(r.Code, 0) << r.Output;
    // Only the strips and their side files take the parameter's name; the two index files are
    // called the same as before.
    EXPECT_EQ(Files(FDir), (std::set<std::string>{"batchfix-Param1.png", "batchfix-Param1.json", "batchfix-Param2.png",
                                                  "batchfix-Param2.json", "batchfix.index.json", "index.json"}));
    EXPECT_NE(r.Output.find("batchfix-Param2.png  parameter 2 (Param2)"), std::string::npos) << r.Output;
    nlohmann::json index;
    std::string error;
    ASSERT_TRUE(vltest::ParseJsonFile((FDir / "batchfix.index.json").string(), index, error)) << error;
    ASSERT_EQ(index.at("strips").size(), 2u);
    // The index has to carry the names as written to disk, or a reader could not find the files.
    EXPECT_EQ(index.at("strips")[0]["file"].get<std::string>(), "batchfix-Param1.png");
    EXPECT_EQ(index.at("strips")[1]["json"].get<std::string>(), "batchfix-Param2.json");
}

// One run holds a crash, a hang, a file that is not a plug-in and a path that does not exist, with
// the good plug-in last. It can be grabbed only if none of the four before it ends the batch.
TEST_F(BatchCli, FaultyPlugInsAreReportedAndTheBatchGoesOn)
{
    const std::string missing = (FDir / "missing" / "Gone.so").string();
    const TRun r =
        RunBatch({"--grab", Fixture("batchfix-crash"), Fixture("batchfix-hang"), Fixture("fixture_notaplugin"), missing,
                  Fixture("batchfix"), "--params", "0-1", "-o", FDir.string(), "--timeout", "45", "--settle", "0"});
    ASSERT_TRUE(r.Finished) << r.Output;
    EXPECT_EQ(r.Code, 1) << r.Output;
    // Builds the whole start of the line, normalised path included, so a message filed under the
    // wrong plug-in does not count. EXPECT lets the remaining messages be checked after one is
    // missing.
    const auto says = [&](const std::string& plugIn, const std::string& text) {
        const std::string line = "vorlatch: " + fs::path(plugIn).lexically_normal().string() + ": " + text;
        EXPECT_NE(r.Output.find(line), std::string::npos) << "missing: " << line << "\n" << r.Output;
    };
    // The fault in setParameter is caught in the worker and reported as it
    // happened.
#ifdef _WIN32
    says(Fixture("batchfix-crash"), "The plug-in crashed (exception 0xC0000005) in setParameter. (at parameter 1)");
#else
    says(Fixture("batchfix-crash"), "The plug-in crashed (signal 11) in setParameter. (at parameter 1)");
#endif
    // The limit named in the message is the one passed with --timeout, so the two numbers have to
    // be changed together.
    says(Fixture("batchfix-hang"), "timed out at parameter 1 (Param1) after 45 s");
    says(Fixture("fixture_notaplugin"), "DLL entry point could not be detected.");
    says(missing, "File " + fs::path(missing).lexically_normal().string() + " does not exists.");
    // The strips before each fault stay; the last plug-in is grabbed whole;
    // nothing half-written is left.
    EXPECT_EQ(Files(FDir),
              (std::set<std::string>{"batchfix-crash0.png", "batchfix-hang0.png", "batchfix0.png", "batchfix1.png"}))
        << r.Output;
    vltest::TDecodedPng png;
    std::string error;
    EXPECT_TRUE(vltest::DecodePngFile((FDir / "batchfix-crash0.png").string(), png, error)) << error;
    // The strip grabbed before the crash has its full 128 frames of 40 px, 5120 px in all, and is
    // not cut short.
    EXPECT_EQ(png.Width, 128 * 40);
}

// A fault while the parameters are probed for grouping costs no strip that
// a grab one parameter after another writes: every parameter is grabbed
// alone by a worker started anew, and the fault is reported where that
// grab meets it, with the same strip before it.
TEST_F(BatchCli, AFaultInAProbeIsReportedWhereTheGrabAloneMeetsIt)
{
    // Runs the same grab with grouping on and off into two folders, so that the strips can be
    // compared at the end. Both must name parameter 1 as the place of the fault and keep the strip
    // of parameter 0.
    for (const char* group : {"on", "off"}) {
        SCOPED_TRACE(group);
        const fs::path out = FDir / group;
        const TRun r = RunBatch({"--grab", Fixture("batchfix-crash"), "--params", "0-1", "-o", out.string(), "--settle",
                                 "3", "--group", group});
        ASSERT_TRUE(r.Finished) << r.Output;
        EXPECT_EQ(r.Code, 1) << r.Output;
#ifdef _WIN32
        const std::string fault = "The plug-in crashed (exception 0xC0000005) in setParameter. (at parameter 1)";
#else
        const std::string fault = "The plug-in crashed (signal 11) in setParameter. (at parameter 1)";
#endif
        EXPECT_NE(r.Output.find(fault), std::string::npos) << r.Output;
        EXPECT_EQ(Files(out), std::set<std::string>{"batchfix-crash0.png"}) << r.Output;
    }
    EXPECT_TRUE(vltest::ReadBytes(FDir / "on" / "batchfix-crash0.png") ==
                vltest::ReadBytes(FDir / "off" / "batchfix-crash0.png"));
}

// A catalogue split over machines: the shards' runs write exactly the files
// of one run between them, each plug-in in the shard its name gives, and
// their merge is the one run's folder, catalogue index included.
TEST_F(BatchCli, ShardsWriteTheFilesOfOneRunAndMergeIntoItsCatalogue)
{
    const fs::path plugs = FDir / "plugs";
    fs::create_directories(plugs);
    std::vector<std::string> grab = {"--grab"};
    // Copies of one plug-in under four names, so the shards differ by name alone. The names have
    // no digits or dots, which the prefix search further down relies on.
    for (const char* name : {"alpha", "beta", "delta", "gamma"}) {
        const fs::path copy = plugs / (std::string(name) + kModuleExt);
        fs::copy_file(Fixture("batchfix"), copy);
        grab.push_back(copy.string());
    }
    // One that fails: its line in the catalogue carries the failure.
    grab.push_back((plugs / (std::string("ghost") + kModuleExt)).string());
    for (const char* a : {"--json", "--settle", "0", "--params", "0-1", "-q"})
        grab.push_back(a);
    // All runs share the same list of plug-ins and options and differ only in the folder and the
    // shard, so a difference in the files can come from nothing else.
    const auto run = [&](const fs::path& out, const std::vector<std::string>& more) {
        std::vector<std::string> args = grab;
        args.push_back("-o");
        args.push_back(out.string());
        args.insert(args.end(), more.begin(), more.end());
        return RunBatch(args);
    };

    const TRun one = run(FDir / "one", {});
    ASSERT_TRUE(one.Finished) << one.Output;
    EXPECT_EQ(one.Code, 1) << one.Output;
    constexpr int32_t kShards = 3;
    std::map<std::string, std::string> fromShards; // file -> bytes
    std::set<int32_t> used;
    std::vector<std::string> dirs;
    for (int32_t k = 1; k <= kShards; ++k) {
        SCOPED_TRACE(k);
        const fs::path dir = FDir / ("shard" + std::to_string(k));
        dirs.push_back(dir.string());
        const TRun r = run(dir, {"--shard", std::to_string(k) + "/" + std::to_string(kShards)});
        ASSERT_TRUE(r.Finished) << r.Output;
        // Only the shard that the missing plug-in belongs to may fail. The others must not even
        // report it, though it is on their command line too.
        const bool hasGhost = vl::ShardOfPlugIn("ghost", kShards) == k;
        EXPECT_EQ(r.Code, hasGhost ? 1 : 0) << r.Output;
        for (const std::string& f : Files(dir)) {
            // Each folder may have its own catalogue file under this one name, so it would look
            // like a clash here. It is compared after the merge instead.
            if (f == vl::kCatalogueFile)
                continue;
            // emplace() leaves an existing entry alone and returns false, which shows that an
            // earlier shard has already written a file of this name.
            EXPECT_TRUE(fromShards.emplace(f, Bytes(dir / f)).second) << f << " written by two shards";
            // Cuts at the first dot or digit, so "alpha0.png" and "alpha.index.json" both give
            // "alpha", the name the shard is computed from.
            const std::string prefix = f.substr(0, f.find_first_of(".0123456789"));
            EXPECT_EQ(vl::ShardOfPlugIn(prefix, kShards), k) << f;
            used.insert(k);
        }
    }
    // Guards the test itself: if all names fell into one shard, the comparisons would pass without
    // showing any split.
    EXPECT_GE(used.size(), 2u) << "the names chosen should spread over the shards";
    std::map<std::string, std::string> fromOne;
    for (const std::string& f : Files(FDir / "one"))
        if (f != vl::kCatalogueFile)
            fromOne[f] = Bytes(FDir / "one" / f);
    EXPECT_EQ(fromOne.size(), 4u * 5u) << "4 plug-ins, each 2 strips, their side files and an index";
    // Compares names and contents at once, so a missing, extra or different file fails alike.
    EXPECT_TRUE(fromShards == fromOne) << "the shards' files are not those of one run";

    std::vector<std::string> merge = {"--merge", (FDir / "merged").string()};
    merge.insert(merge.end(), dirs.begin(), dirs.end());
    const TRun m = RunBatch(merge);
    ASSERT_TRUE(m.Finished) << m.Output;
    ASSERT_EQ(m.Code, 0) << m.Output;
    // Here the catalogue is included: the merge has to rebuild it, with the failed plug-in's
    // entry, just as the single run wrote it.
    EXPECT_EQ(Files(FDir / "merged"), Files(FDir / "one"));
    for (const std::string& f : Files(FDir / "one"))
        EXPECT_TRUE(Bytes(FDir / "merged" / f) == Bytes(FDir / "one" / f)) << f << " differs after the merge";

    // Again into the same folder: refused, nothing overwritten.
    const std::string before = Bytes(FDir / "merged" / "alpha0.png");
    // Cuts the source file to three bytes, so that a second merge that copied it would change the
    // merged strip and be noticed. resize_file() throws if the file is not there, so the test
    // depends on "alpha" belonging to shard 1.
    fs::resize_file(FDir / "shard1" / "alpha0.png", 3);
    const TRun again = RunBatch(merge);
    ASSERT_TRUE(again.Finished) << again.Output;
    EXPECT_EQ(again.Code, 1) << again.Output;
    EXPECT_NE(again.Output.find("holds a catalogue already"), std::string::npos) << again.Output;
    EXPECT_TRUE(Bytes(FDir / "merged" / "alpha0.png") == before);
}

// A line that is wrong in itself ends with 2. The last case is well formed and fails only because
// its folder does not exist, so it ends with 1.
TEST_F(BatchCli, BadShardsAndMergesAreRefusedWithOneLine)
{
    struct {
        std::vector<std::string> Args;
        int32_t Code;
        const char* Says;
    } cases[] = {
        {{"--grab", "--shard", "0/2"}, 2, "vorlatch: --shard 0/2: K must be from 1 to N"},
        {{"--grab", "--shard", "3/2"}, 2, "vorlatch: --shard 3/2: K must be from 1 to N"},
        {{"--grab", "--shard", "a/b"}, 2, "vorlatch: --shard a/b: N must be a whole number"},
        {{"--grab", "--shard", "1/0"}, 2, "vorlatch: --shard 1/0: N must be a whole number"},
        {{"--grab", "--shard=2"}, 2, "vorlatch: --shard 2: needs K/N"},
        {{"--merge"}, 2, "vorlatch: --merge needs OUTDIR and at least one SHARD_DIR"},
        {{"--merge", "out"}, 2, "vorlatch: --merge needs OUTDIR and at least one SHARD_DIR"},
        {{"--merge", "out", "--force", "in"}, 2, "vorlatch: --merge takes no option --force"},
        {{"--merge", "out", "nowhere"}, 1, "vorlatch: --merge: nowhere is not a folder; nothing written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.back());
        std::vector<std::string> args = c.Args;
        // The words in the table stand for paths inside the work folder, so that a merge which
        // wrote something by mistake would be found there. None of them is created.
        for (std::string& a : args)
            if (a == "out" || a == "nowhere" || a == "in")
                a = (FDir / a).string();
        const TRun r = RunBatch(args);
        ASSERT_TRUE(r.Finished) << r.Output;
        EXPECT_EQ(r.Code, c.Code) << r.Output;
        std::string says = c.Says;
        // The message quotes the folder as it was passed, so the word, seven characters long, is
        // replaced by the same full path before the search.
        if (const size_t at = says.find("nowhere"); at != std::string::npos)
            says.replace(at, 7, (FDir / "nowhere").string());
        EXPECT_NE(r.Output.find(says), std::string::npos) << r.Output;
        EXPECT_TRUE(Files(FDir).empty()) << "nothing is written";
    }
}

} // namespace
