// The batch grab's logic without processes or windows: the command line,
// the parameter list, the layout and frame choice of a strip and the strip
// cut itself over painted pictures, the side files and the worker's lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <variant>

#include "BatchJson.h"
#include "BatchOptions.h"
#include "BatchProgress.h"
#include "BatchWorker.h"
#include "JsonParse.h"
#include "KnobGrab.h"
#include "PngRead.h"
#include "TestSupport.h"
#include "Process.h"
#include "StripLayout.h"
#include "Sweep.h"

namespace fs = std::filesystem;
using namespace vl;

namespace {

// ---- the command line -------------------------------------------------

struct TCommandCase {
    // One entry for each word of the command line, without the program's own name. "out dir" with
    // its space is a single entry, as a shell would pass a quoted word. An empty list is a valid
    // line too, which is how the table gets to see the defaults.
    std::vector<std::string> Args;
    bool Ok;
    std::string ErrorPart; // for bad lines: a part of the message
    // Looks at the parsed command of a good line. Rows for bad lines hold nullptr, so the loop has
    // to test it before the call: calling an empty std::function throws std::bad_function_call.
    std::function<void(const TBatchCommand&)> Check;
};

// Parses each row into a new TBatchCommand and compares either the fields or the message. A good
// row checks the fields it sets, a bad row a piece of the error text, so the wording of a message
// can grow without breaking the shorter rows.
TEST(BatchOptions, CommandLineTable)
{
    // Bad rows also fix what counts as a value. The word after an option is taken as its value
    // even when it starts with a dash: "--pad", "-3" complains about "-3" as a number, not about a
    // missing value. Switches such as --json and --square refuse "=value", and numbers have to be
    // used up whole, so "4x" fails.
    const std::vector<TCommandCase> cases = {
        {{},
         true,
         "",
         [](const TBatchCommand& c) {
             EXPECT_TRUE(c.PlugIns.empty());
             EXPECT_EQ(c.Jobs, 1);
             // Zero stands for no fixed count: the strip then gets a frame for each change of the
             // picture. It cannot be asked for by hand, since --frames starts at 2.
             EXPECT_EQ(c.Strip.Frames, 0);
             EXPECT_EQ(c.Strip.Layout, TStripLayout::slAuto);
             EXPECT_EQ(c.Strip.Pad, 0);
             EXPECT_FALSE(c.Strip.Square);
             // Zero means no limit on the length of a strip. The presets are what put
             // kSafeStripSide here.
             EXPECT_EQ(c.Strip.MaxSide, 0);
             EXPECT_EQ(c.For, TConsumer::cnNone);
             EXPECT_EQ(c.Naming, TFileNaming::fnIndex);
             EXPECT_FALSE(c.Json);
             EXPECT_DOUBLE_EQ(c.TimeoutSeconds, kDefaultTimeoutSeconds);
             // Below zero marks a settle time that was not given. --settle refuses -1 but takes 0,
             // so a wanted 0 stays different from the default.
             EXPECT_LT(c.SettleMs, 0.0);
         }},
        {{"a.so", "-o", "out dir", "b.so", "--jobs", "4", "--json", "-q"},
         true,
         "",
         [](const TBatchCommand& c) {
             // Plug-ins and options may be mixed in any order here; what is neither an option nor
             // an option's value counts as a plug-in, and the order of the plug-ins is kept.
             EXPECT_EQ(c.PlugIns, (std::vector<std::string>{"a.so", "b.so"}));
             EXPECT_EQ(c.OutDir, "out dir");
             EXPECT_EQ(c.Jobs, 4);
             EXPECT_TRUE(c.Json);
             EXPECT_TRUE(c.Quiet);
         }},
        {{"--jobs=8", "--frames=64", "--layout=vertical", "--timeout=2.5", "--settle=0", "--params=0,2,5-9"},
         true,
         "",
         [](const TBatchCommand& c) {
             EXPECT_EQ(c.Jobs, 8);
             EXPECT_EQ(c.Strip.Frames, 64);
             EXPECT_EQ(c.Strip.Layout, TStripLayout::slVertical);
             EXPECT_DOUBLE_EQ(c.TimeoutSeconds, 2.5);
             EXPECT_DOUBLE_EQ(c.SettleMs, 0.0);
             EXPECT_EQ(c.ParamsText, "0,2,5-9");
             // "0,2,5-9" gives three ranges, not seven indices. They stay ranges because the
             // number of parameters is not known until the plug-in is loaded; SelectParams cuts
             // them down later.
             ASSERT_EQ(c.Params.size(), 3u);
             EXPECT_EQ(c.Params[2].First, 5);
             EXPECT_EQ(c.Params[2].Last, 9);
         }},
        {{"--layout", "horizontal", "--frames", "2", "--frames-not"}, false, "unknown option --frames-not", nullptr},
        {{"--", "--odd-name.so"},
         true,
         "",
         [](const TBatchCommand& c) { EXPECT_EQ(c.PlugIns, std::vector<std::string>{"--odd-name.so"}); }},
        {{"--help"}, true, "", [](const TBatchCommand& c) { EXPECT_TRUE(c.Help); }},
        {{"--frames", "1001"}, true, "", [](const TBatchCommand& c) { EXPECT_EQ(c.Strip.Frames, 1001); }},
        {{"--layout", "grid", "--columns=8", "--pad", "3", "--square"},
         true,
         "",
         [](const TBatchCommand& c) {
             EXPECT_EQ(c.Strip.Layout, TStripLayout::slGrid);
             EXPECT_EQ(c.Strip.Columns, 8);
             EXPECT_EQ(c.Strip.Pad, 3);
             EXPECT_TRUE(c.Strip.Square);
         }},
        // A preset sets what its loader needs and writes the JSON; --frames
        // and --pad still apply.
        {{"--for", "juce", "--pad", "2"},
         true,
         "",
         [](const TBatchCommand& c) {
             EXPECT_EQ(c.For, TConsumer::cnJuce);
             EXPECT_EQ(c.Strip.Layout, TStripLayout::slVertical);
             EXPECT_TRUE(c.Strip.Square);
             // No --frames in this row, so the 128 comes from the preset. The iplug2 row below
             // gives --frames 64 and gets 64, so a count on the command line wins over the
             // preset's.
             EXPECT_EQ(c.Strip.Frames, 128);
             EXPECT_EQ(c.Strip.MaxSide, kSafeStripSide);
             EXPECT_EQ(c.Strip.Pad, 2);
             // The row has no --json; naming a consumer with --for is enough to turn the side
             // files on.
             EXPECT_TRUE(c.Json);
         }},
        {{"--for=iplug2", "--frames", "64"},
         true,
         "",
         [](const TBatchCommand& c) {
             EXPECT_EQ(c.For, TConsumer::cnIPlug2);
             EXPECT_FALSE(c.Strip.Square);
             EXPECT_EQ(c.Strip.Frames, 64);
         }},
        {{"--name", "param", "--params", "Attack, Rel*,3"},
         true,
         "",
         [](const TBatchCommand& c) {
             EXPECT_EQ(c.Naming, TFileNaming::fnParam);
             // One list is split in two: entries that read as numbers go to Params, the others to
             // ParamNames with the blanks around them removed. "Attack, Rel*,3" leaves the names
             // in their order and a single range for 3.
             EXPECT_EQ(c.ParamNames, (std::vector<std::string>{"Attack", "Rel*"}));
             ASSERT_EQ(c.Params.size(), 1u);
             EXPECT_EQ(c.Params[0].First, 3);
         }},
        {{"--bogus"}, false, "unknown option --bogus", nullptr},
        {{"-o"}, false, "-o needs a value", nullptr},
        {{"-o", ""}, false, "-o needs a folder", nullptr},
        {{"-o", "a", "-o", "b"}, false, "-o given twice", nullptr},
        {{"--jobs", "0"}, false, "--jobs must be a whole number from 1 to 64", nullptr},
        {{"--jobs", "65"}, false, "--jobs must be", nullptr},
        {{"--jobs", "4x"}, false, "--jobs must be", nullptr},
        {{"--frames", "1"}, false, "--frames must be a whole number from 2 to 1001", nullptr},
        {{"--frames", "1002"}, false, "--frames must be", nullptr},
        {{"--layout", "diagonal"}, false, "--layout must be auto, horizontal, vertical or grid", nullptr},
        {{"--layout", "grid"}, false, "--layout grid needs --columns N", nullptr},
        {{"--columns", "4"}, false, "--columns needs --layout grid", nullptr},
        {{"--layout", "grid", "--columns", "0"}, false, "--columns must be a whole number from 1 to 1001", nullptr},
        {{"--layout", "grid", "--columns", "two"}, false, "--columns must be", nullptr},
        {{"--layout", "grid", "--columns"}, false, "--columns needs a value", nullptr},
        {{"--pad", "-3"}, false, "--pad must be a whole number of pixels from 0 to 4096, not \"-3\"", nullptr},
        {{"--pad", "1.5"}, false, "--pad must be", nullptr},
        {{"--pad"}, false, "--pad needs a value", nullptr},
        {{"--square=1"}, false, "--square takes no value", nullptr},
        {{"--for", "qt"}, false, "--for must be juce, iplug2, vstgui, dpf or web, not \"qt\"", nullptr},
        {{"--for", ""}, false, "--for must be", nullptr},
        {{"--for"}, false, "--for needs a value", nullptr},
        {{"--for", "juce", "--layout", "horizontal"},
         false,
         "--for juce sets the layout itself; leave out --layout",
         nullptr},
        {{"--for", "web", "--square"}, false, "leave out --square", nullptr},
        {{"--name", "title"}, false, "--name must be index or param", nullptr},
        {{"--timeout", "0"}, false, "--timeout must be a number of seconds above 0", nullptr},
        {{"--timeout", "-3"}, false, "--timeout must be", nullptr},
        {{"--timeout", "nan"}, false, "--timeout must be", nullptr},
        {{"--settle", "-1"}, false, "--settle", nullptr},
        {{"--params", "3-1"}, false, "runs backwards", nullptr},
        {{"--params", "1,,2"}, false, "is not an index", nullptr},
        {{"--params", "-2"}, false, "is not an index", nullptr},
        {{"--json=yes"}, false, "--json takes no value", nullptr},
        {{"--prefix", "Synth-64", "--program=3"},
         true,
         "",
         [](const TBatchCommand& c) {
             EXPECT_EQ(c.Prefix, "Synth-64");
             EXPECT_EQ(c.Program, 3);
         }},
        {{},
         true,
         "",
         [](const TBatchCommand& c) {
             EXPECT_EQ(c.Prefix, "");
             // -1 means that no program was asked for. The option refuses "-1", so the mark cannot
             // come from the command line.
             EXPECT_EQ(c.Program, -1);
         }},
        {{"--prefix"}, false, "--prefix needs a value", nullptr},
        {{"--prefix", ""}, false, "--prefix needs the start of a file name", nullptr},
        {{"--prefix", "out/Synth"}, false, "--prefix needs the start of a file name", nullptr},
        {{"--prefix", "C:Synth"}, false, "--prefix needs", nullptr},
        {{"--prefix", "a\\b"}, false, "--prefix needs", nullptr},
        {{"--prefix", ".."}, false, "--prefix needs", nullptr},
        {{"--prefix", "tab\there"}, false, "--prefix needs", nullptr},
        {{"--prefix", "a", "--prefix", "b"}, false, "--prefix given twice", nullptr},
        {{"--program"}, false, "--program needs a value", nullptr},
        {{"--program", "-1"}, false, "--program needs a program number from 0 up, not \"-1\"", nullptr},
        {{"--program", "two"}, false, "--program needs a program number", nullptr},
        {{"--program", "99999999999"}, false, "--program needs a program number", nullptr},
        {{"--program="}, false, "--program needs a program number", nullptr},
    };
    for (const TCommandCase& c : cases) {
        std::string line;
        // The joined words serve as the trace text, so that a failing row can be found by its
        // command line.
        for (const std::string& a : c.Args)
            line += a + " ";
        SCOPED_TRACE(line);
        // A new command for each row: a field left over from the row before would hide a wrong
        // default.
        TBatchCommand command;
        std::string error;
        const bool ok = ParseBatchCommand(c.Args, command, error);
        // ASSERT and not EXPECT, because the checks below would read a command or a message that
        // the parser never filled in. It ends the whole test, so later rows are not tried.
        ASSERT_EQ(ok, c.Ok) << error;
        if (ok && c.Check) {
            c.Check(command);
        }
        if (!ok) {
            // The part may stand anywhere in the message. An empty part would be found in any
            // text, so a bad row needs a real one to test something.
            EXPECT_NE(error.find(c.ErrorPart), std::string::npos) << error;
        }
    }
}

TEST(BatchOptions, HelpNamesEveryOptionAndAnExample)
{
    // The usage text is searched for plain pieces. Entries with a placeholder, such as "-o DIR" or
    // "--program N", also fix how the value is written in the help, and "vorlatch --grab /" is the
    // start of the example line.
    const std::string help = BatchUsage();
    for (const char* option : {"-o DIR", "--params", "--layout", "--frames", "--json", "--jobs", "--timeout",
                               "--settle", "--prefix TEXT", "--program N", "--quiet", "--help", "vorlatch --grab /"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// PlugInPrefix picks the start of the output names. Without --prefix it is the plug-in's file name
// without folder, extension and the .x64 or .x86 part. With --prefix the given text is used, and
// in a run of several plug-ins a number and a dash follow so that their files stay apart.
TEST(BatchOptions, FilePrefixOfEachPlugInOfARun)
{
    TBatchCommand plain, prefixed;
    prefixed.Prefix = "Synth";
    struct {
        const TBatchCommand* Command;
        const char* PlugIn;
        // Position counts from 0, the number in the prefix from 1: position 11 of 12 gives
        // "Synth12-". With a Count of 1 there is nothing to tell apart, and the prefix stays
        // "Synth".
        size_t Position, Count;
        const char* Prefix;
    } cases[] = {
        {&plain, "/vst/Synth.x64.so", 0, 2, "Synth"},      {&plain, "C:\\VST\\Synth.x86.dll", 1, 2, "Synth"},
        {&prefixed, "/vst/Synth.x64.so", 0, 1, "Synth"},   {&prefixed, "/vst/Synth.x64.so", 0, 2, "Synth1-"},
        {&prefixed, "/vst/Synth.x86.so", 1, 2, "Synth2-"}, {&prefixed, "/vst/Other.so", 11, 12, "Synth12-"},
    };
    // The first two rows show why prefixes have to be compared at all: the x64 and the x86 build
    // in one run both come out as "Synth", for a path with slashes as well as one with
    // backslashes.
    for (const auto& c : cases)
        EXPECT_EQ(PlugInPrefix(*c.Command, c.PlugIn, c.Position, c.Count), c.Prefix) << c.PlugIn << " " << c.Position;
    EXPECT_TRUE(SamePrefix("Synth", "Synth"));
    EXPECT_FALSE(SamePrefix("Synth1-", "Synth2-"));
    // The prefixes are compared whole; one being the start of the other is no clash.
    EXPECT_FALSE(SamePrefix("Synth", "Synth1"));
#ifdef _WIN32
    EXPECT_TRUE(SamePrefix("Synth", "SYNTH")); // one file on Windows
#else
    EXPECT_FALSE(SamePrefix("Synth", "SYNTH"));
#endif
}

// Parsing keeps the list as written, while SelectParams turns it into ascending indices, each
// once, that exist in the plug-in. The parameter count therefore matters only in the second step.
TEST(BatchOptions, SelectParamsSortsMergesAndDropsMissing)
{
    std::vector<TParamRange> ranges;
    std::string error;
    ASSERT_TRUE(ParseParamList("7, 0,2,5-9,2", ranges, error)) << error;
    // With 8 parameters the valid indices are 0 to 7. The range 5-9 shrinks to 5, 6, 7, the
    // separate 7 falls together with it, and the second 2 is dropped.
    EXPECT_EQ(SelectParams(ranges, 8), (std::vector<int32_t>{0, 2, 5, 6, 7}));
    EXPECT_EQ(SelectParams(ranges, 0), std::vector<int32_t>{});
    // An empty list of ranges means no choice was made, and that selects each parameter. This
    // differs from a list whose entries all miss, which selects nothing.
    EXPECT_EQ(SelectParams({}, 3), (std::vector<int32_t>{0, 1, 2}));
    // The largest int32_t is a valid entry, but a 32-bit counter cannot step past it, so the
    // selection has to stop at the parameter count. The result also shows that parsing replaces
    // the old ranges: if 0 and 2 from the first list were still there, they would be selected out
    // of 5.
    ASSERT_TRUE(ParseParamList("2147483647", ranges, error));
    EXPECT_EQ(SelectParams(ranges, 5), std::vector<int32_t>{});
}

// A pattern has to cover the whole name. The star stands for any run of characters, also an empty
// one, and the question mark for exactly one, so "*a*b" fails on "xaybz" because of the z left
// over. Other characters, such as the brackets in "Gain (dB)", stand for themselves.
TEST(BatchOptions, NamesAndGlobsMatchWithoutCase)
{
    struct {
        const char* Pattern;
        const char* Name;
        bool Match;
    } cases[] = {
        {"Attack", "attack", true},
        {"attack", "ATTACK", true},
        {"Attack", "Attack Time", false},
        {"Rel*", "Release", true},
        {"rel*", "Rel", true},
        {"*time", "Attack Time", true},
        {"a?tack", "Attack", true},
        {"a?tack", "Atack", false},
        {"*", "", true},
        {"?", "", false},
        {"*a*b*", "xaybz", true},
        {"*a*b", "xaybz", false},
        {"Gain (dB)", "gain (db)", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameMatches(c.Pattern, c.Name), c.Match) << c.Pattern << " ~ " << c.Name;

    // The position in this list is the parameter's index, so the expected results below are
    // positions: "Rel Boost" is 4.
    const std::vector<std::string> names = {"Attack", "Release", "Threshold", "Ratio", "Rel Boost", "Makeup"};
    std::vector<TParamRange> ranges;
    std::vector<std::string> patterns;
    std::string error;
    ASSERT_TRUE(ParseParamList("rel*, 5 ,attack", ranges, patterns, error)) << error;
    // "rel*" finds 1 and 4, the plain number adds 5 and "attack" adds 0. The result is in index
    // order, not in the order of the list.
    EXPECT_EQ(SelectParams(ranges, patterns, names), (std::vector<int32_t>{0, 1, 4, 5}));
    ASSERT_TRUE(ParseParamList("THRESH*", ranges, patterns, error)) << error;
    EXPECT_EQ(SelectParams(ranges, patterns, names), std::vector<int32_t>{2});
    ASSERT_TRUE(ParseParamList("Nothing", ranges, patterns, error)) << error;
    // A name that matches nothing must give an empty selection. Ranges are empty here as well, so
    // SelectParams has to look at both lists before it takes "nothing given" to mean everything,
    // as the call below does.
    EXPECT_EQ(SelectParams(ranges, patterns, names), std::vector<int32_t>{});
    EXPECT_EQ(SelectParams({}, {}, names).size(), names.size());
    // The worker's list of indices alone still refuses names.
    EXPECT_FALSE(ParseParamList("0,Attack", ranges, error));
}

// ---- layout and frame choice ----------------------------------------------

TEST(StripLayout, OrientationTable)
{
    // Auto puts the frames along the shorter side of the control, which keeps the strip short. 100
    // x 20 is wider than high and is stacked downwards; a square or a tall control goes side by
    // side. The forced layouts ignore the size.
    struct {
        TStripLayout Layout;
        int32_t W, H;
        bool Vertical;
    } cases[] = {
        {TStripLayout::slAuto, 100, 20, true},    {TStripLayout::slAuto, 30, 30, false},
        {TStripLayout::slAuto, 40, 60, false},    {TStripLayout::slHorizontal, 100, 20, false},
        {TStripLayout::slVertical, 30, 30, true}, {TStripLayout::slVertical, 40, 60, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripIsVertical(c.Layout, c.W, c.H), c.Vertical) << LayoutName(c.Layout) << " " << c.W << "x" << c.H;
}

TEST(StripLayout, FrameValuesAreExactlyKOverNMinusOne)
{
    // The counts include both ends of the allowed range, 2 and 1001, and pairs around powers of
    // two. For 65 the divisor is 64 and the values are exact in binary; for 64 it is 63 and most
    // of them are rounded.
    for (const int32_t n : {2, 3, 31, 64, 65, 101, 128, 256, 1001}) {
        SCOPED_TRACE(n);
        const std::vector<float> values = FrameValues(n);
        ASSERT_EQ(values.size(), size_t(n));
        EXPECT_EQ(values.front(), 0.0f);
        EXPECT_EQ(values.back(), 1.0f); // the sweep itself never writes 1
        // The division is done in double and rounded to float once, and the comparison is exact.
        // Adding up a float step would drift away from these values as k grows.
        for (int32_t k = 0; k < n; ++k)
            EXPECT_EQ(values[size_t(k)], float(double(k) / double(n - 1))) << k;
    }
    EXPECT_EQ(FrameValues(5)[1], 0.25f);
    // A count outside 2 to 1001 yields an empty list instead of values. One frame has no k / (n -
    // 1), as the divisor would be 0.
    EXPECT_TRUE(FrameValues(1).empty());
    EXPECT_TRUE(FrameValues(1002).empty());
    EXPECT_EQ(SweepValueAtStep(0), 0.0f);
    // The sweep's steps run from 0 to 1000, so step 1000 is the last of its values, which still
    // lies below 1.
    EXPECT_EQ(SweepValueAtStep(1000), SweepValues().back());
}

TEST(StripLayout, FrameRectPadsAndSquaresWithinTheEditor)
{
    // A 120 x 90 editor.
    struct {
        // The control's rectangle. Right and Bottom lie just outside it, so 20,20,44,32 is 24 wide
        // and 12 high.
        TRect Region;
        int32_t Pad;
        bool Square;
        TRect Frame;
    } cases[] = {
        {Rect(20, 20, 44, 32), 0, false, Rect(20, 20, 44, 32)},
        {Rect(20, 20, 44, 32), 3, false, Rect(17, 17, 47, 35)},
        {Rect(1, 2, 44, 32), 5, false, Rect(0, 0, 49, 37)},        // clipped at the top-left
        {Rect(100, 80, 118, 89), 5, false, Rect(95, 75, 120, 90)}, // clipped at the bottom-right
        {Rect(20, 20, 44, 32), 0, true, Rect(20, 14, 44, 38)},     // 24 x 12 -> 24 x 24 around it
        {Rect(20, 20, 45, 32), 0, true, Rect(20, 14, 45, 39)},     // odd growth: the extra pixel below
        {Rect(20, 20, 32, 44), 0, true, Rect(14, 20, 38, 44)},     // tall: grows sideways
        {Rect(20, 2, 44, 14), 0, true, Rect(20, 0, 44, 24)},       // pushed down into the editor
        {Rect(20, 20, 44, 32), 2, true, Rect(18, 12, 46, 40)},     // pad first, then square
        {Rect(0, 10, 110, 30), 0, true, Rect(0, 0, 110, 90)},      // wider than the editor is high
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Region.Left) + "," + std::to_string(c.Region.Top) + " pad " +
                     std::to_string(c.Pad) + (c.Square ? " square" : ""));
        TStripOptions o;
        o.Pad = c.Pad;
        o.Square = c.Square;
        // Squaring the 24 x 12 region needs 12 more rows, 6 above and 6 below: 14 to 38. At 25 x
        // 12 it is 13 rows, 6 above and 7 below. A region at the top would reach from -4 to 20 and
        // is moved to 0 to 24 with its size kept. Only where the editor itself is too small does
        // the frame stay oblong, as with 110 x 90.
        const TRect f = FrameRect(c.Region, 120, 90, o);
        EXPECT_EQ(f.Left, c.Frame.Left);
        EXPECT_EQ(f.Top, c.Frame.Top);
        EXPECT_EQ(f.Right, c.Frame.Right);
        EXPECT_EQ(f.Bottom, c.Frame.Bottom);
    }
}

TEST(StripLayout, ShapeAndFixedCountWithinTheLimit)
{
    struct {
        TStripLayout Layout;
        // The grid's width in cells; the other layouts do not use it and leave it 0.
        int32_t Columns, Frames, W, H;
        int32_t ImageW, ImageH, PerRow, Rows;
    } shapes[] = {
        {TStripLayout::slGrid, 8, 20, 10, 12, 80, 36, 8, 3}, {TStripLayout::slGrid, 8, 16, 10, 12, 80, 24, 8, 2},
        {TStripLayout::slGrid, 8, 3, 10, 12, 30, 12, 3, 1}, // fewer frames than columns: one short row
        {TStripLayout::slGrid, 1, 4, 10, 12, 10, 48, 1, 4},  {TStripLayout::slVertical, 0, 5, 10, 12, 10, 60, 1, 5},
        {TStripLayout::slAuto, 0, 5, 10, 12, 50, 12, 5, 1},
    };
    for (const auto& c : shapes) {
        SCOPED_TRACE(std::string(LayoutName(c.Layout)) + " " + std::to_string(c.Frames));
        TStripOptions o;
        o.Layout = c.Layout;
        o.Columns = c.Columns;
        // 20 frames in 8 columns take three rows, as the last, partly filled row counts in full:
        // 80 x 36. With 3 frames the grid is no wider than the frames it has, so the shape's
        // Columns is 3 although 8 were asked for.
        const TStripShape s = StripShape(o, c.Frames, c.W, c.H);
        EXPECT_EQ(s.Width, c.ImageW);
        EXPECT_EQ(s.Height, c.ImageH);
        EXPECT_EQ(s.Columns, c.PerRow);
        EXPECT_EQ(s.Rows, c.Rows);
    }
    TStripOptions o;
    o.Frames = 128;
    // 128 frames of 200 px make 25600 px, far above the limit set below, yet the count stays,
    // because MaxSide is still 0.
    EXPECT_EQ(FixedFrameCount(o, 200, 200), 128); // no limit
    o.MaxSide = kSafeStripSide;
    o.Layout = TStripLayout::slVertical;
    // 128 times 128 is exactly 16384: a strip that just reaches the limit is allowed.
    EXPECT_EQ(FixedFrameCount(o, 128, 128), 128);
    // The side that grows is the one that counts. Vertical uses the height of 200: 81 frames take
    // 16200 px, 82 would take 16400. Horizontal uses the width of 300 further down and ends at 54.
    EXPECT_EQ(FixedFrameCount(o, 300, 200), 81); // 16384 / 200
    o.Layout = TStripLayout::slHorizontal;
    EXPECT_EQ(FixedFrameCount(o, 300, 200), 54); // 16384 / 300
    o.Layout = TStripLayout::slGrid;
    o.Columns = 4;
    // In a grid the rows limit the count. 128 frames in 4 columns are 32 rows of 200 px, 6400 in
    // all, so nothing is cut.
    EXPECT_EQ(FixedFrameCount(o, 300, 200), 128);
    EXPECT_EQ(FixedFrameCount(o, 300, 5000), 12); // three rows of four
    o.Layout = TStripLayout::slVertical;
    // One frame of 10000 px is all that fits, but a strip has at least kMinFrames. The minimum
    // wins over the limit here.
    EXPECT_EQ(FixedFrameCount(o, 10, 10000), kMinFrames);
    o.Frames = 0;
    // Zero is the mark for "a frame at each change" and has to pass through untouched, not be
    // raised to the minimum.
    EXPECT_EQ(FixedFrameCount(o, 10, 10), 0);
}

// StripWarnings is given a finished result, so each part sets the frame, the count and the shape
// by hand and keeps them in step: the shape is worked out again whenever one of the others
// changes.
TEST(StripLayout, WarningsNameTheOptionsThatAvoidALongStrip)
{
    TStripOptions o;
    TStripResult r;
    r.Frames = 1001;
    r.Frame = Rect(0, 0, 42, 42);
    r.Shape = StripShape(o, r.Frames, 42, 42);
    ASSERT_EQ(r.Shape.Width, 42042);
    std::vector<std::string> w = StripWarnings(o, r, "ZamComp3.png");
    ASSERT_EQ(w.size(), 1u);
    // The advice is worked out, not fixed. 390 frames of 42 px make 16380 px and 391 would be too
    // many. Two columns would need 501 rows or 21042 px; three need 334 rows or 14028 px. Turning
    // the strip does not help with square frames, so no other layout is offered.
    EXPECT_EQ(w[0], "ZamComp3.png is 42042 x 42 px, longer than the 16384 px that many GPUs, NanoVG and browsers "
                    "load; --frames 390 or --layout grid --columns 3 keeps it within");
    // Within the limit, square as asked: nothing to say.
    r.Frames = 128;
    r.Shape = StripShape(o, r.Frames, 42, 42);
    o.Square = true;
    EXPECT_TRUE(StripWarnings(o, r, "a.png").empty());
    // Square frames the editor could not give.
    r.Frame = Rect(0, 0, 110, 90);
    // Auto stacks these 110 x 90 frames: 128 of them are 11520 px high. That stays within the
    // limit, so the warning about the shape is the only one expected.
    r.Shape = StripShape(o, r.Frames, 110, 90);
    w = StripWarnings(o, r, "a.png");
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], "a.png has frames of 110 x 90, not square: the editor is only 90 px high");
    // A horizontal strip that fits standing up.
    o = TStripOptions{};
    o.Layout = TStripLayout::slHorizontal;
    r.Frames = 200;
    r.Frame = Rect(0, 0, 100, 20);
    r.Shape = StripShape(o, r.Frames, 100, 20);
    w = StripWarnings(o, r, "b.png");
    ASSERT_EQ(w.size(), 1u);
    // Lying down, 200 frames are 20000 px long, and 163 of them, 16300 px, would fit. Standing up
    // the same 200 take 4000 px, so the other direction is offered here in place of a grid.
    EXPECT_NE(w[0].find("--frames 163 or --layout vertical keeps it within"), std::string::npos) << w[0];
}

// ---- the strip cut over painted pictures ------------------------------------

constexpr uint32_t kBackground = 0x00203040;

// The value the sweep wrote before `v` (0 before the first).
float PreviousSweepValue(float v)
{
    const std::vector<float>& all = SweepValues();
    // Values are compared exactly, which works because the callers pass values that were copied
    // from the sweep. The loop starts at 1 so that there is an entry before it; the first value,
    // and one that is not in the sweep, both end at the 0 below.
    for (size_t i = 1; i < all.size(); ++i)
        if (all[i] == v)
            return all[i - 1];
    return 0.0f;
}

// A picture per value: parameter 0's control is `Area`, its colour changes
// with the value as `Look` says.
class TPaintedStep : public TSweepStep {
public:
    TPaintedStep(TRect area, std::function<int(float)> look) : FArea(area), FLook(std::move(look)) {}
    // Has to agree with the size of the picture painted in Step, since frames are clipped to these
    // bounds.
    TRect EditorBounds() override { return Rect(0, 0, 120, 90); }
    // The picture depends on the value alone; the parameter and the step number are ignored.
    // Repeating a value therefore paints the same pixels, which is what lets the tests work out
    // the expected colour afterwards.
    void Step(int32_t, int32_t, float value, TBitmap* capture) override
    {
        capture->SetSize(120, 90);
        // Each look moves green by 3 and blue by 5, so different looks have different colours. For
        // look 1000, the highest used here, the sum is 0x001BCB88: the top byte stays 0 and the
        // colour never meets kBackground.
        const uint32_t color = 0x00100000u + uint32_t(FLook(value)) * 0x00000305u;
        for (int32_t y = 0; y < 90; ++y)
            for (int32_t x = 0; x < 120; ++x)
                capture->ScanLine(y)[x] =
                    (x >= FArea.Left && x < FArea.Right && y >= FArea.Top && y < FArea.Bottom) ? color : kBackground;
    }
    // Nothing to wait for: the picture is complete when Step returns.
    void Pump() override {}

private:
    TRect FArea;
    // Turns a value into the number of a look. Values with the same number paint the same picture,
    // so this function decides where the strip sees a change.
    std::function<int(float)> FLook;
};

// googletest builds a new fixture for each test, so each has its own FWork. The strips are written
// into that folder and read back from it.
class StripCut : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return FWork.File(name); }
    static std::string Bytes(const std::string& path) { return vltest::ReadBytes(path); }
    vltest::TWorkDir FWork{"batch-logic"};
    // Refers to a member of FWork, so FWork has to be declared first: members are initialised in
    // the order of their declaration.
    const fs::path& FDir = FWork.Path;
};

// Without a fixed count a frame is cut where the picture differs from the one before, not once for
// each distinct picture. The second control goes 0, 1, 0: its third look repeats the first and
// still counts as a change.
TEST_F(StripCut, EachFrameShowsTheFirstValueOfItsLook)
{
    // Looks that change 127 times, then one that goes back and forth.
    const std::pair<TRect, std::function<int(float)>> controls[] = {
        {Rect(10, 10, 50, 70), [](float v) { return int(v * 128.0f); }},
        {Rect(5, 40, 105, 60), [](float v) { return v < 0.3f ? 0 : (v < 0.6f ? 1 : 0); }},
    };
    for (const auto& [area, look] : controls) {
        TPaintedStep step(area, look);
        // Finds the control by the pixels that change over the sweep, so it has to return exactly
        // the painted area, with none of the still background.
        const TRect region = LocateKnob(step, 0);
        ASSERT_EQ(region, area);
        const TStripResult r = GrabStrip(step, 0, region, TStripOptions{}, File("strip.png"));
        // The two areas cover both directions: 40 x 60 lies side by side, 100 x 20 is stacked.
        EXPECT_EQ(r.Vertical, region.Width() > region.Height());
        // Each frame's value is the first sweep value showing that look.
        ASSERT_EQ(r.Values.size(), size_t(r.Frames));
        EXPECT_EQ(r.Values[0], 0.0f);
        // The first frame has no change before it, so the comparison starts with the second. A
        // value one step too late would show the same look as the value before it and fail.
        for (size_t k = 1; k < r.Values.size(); ++k)
            EXPECT_NE(look(r.Values[k]), look(PreviousSweepValue(r.Values[k]))) << k;
        vltest::TDecodedPng png;
        std::string error;
        ASSERT_TRUE(vltest::DecodePngFile(File("strip.png"), png, error)) << error;
        EXPECT_EQ(r.Vertical ? png.Height : png.Width, r.Frames * (r.Vertical ? area.Height() : area.Width()));
    }
}

TEST_F(StripCut, FixedFrameCountAndForcedLayout)
{
    // The look is the sweep step itself (distinct every value), so each
    // frame tells which step it was cut at.
    const TRect area = Rect(20, 20, 44, 32); // 24 x 12: auto would be vertical
    // Rounding v * 1000 ties each colour to a step. Neighbouring frames of a 65-frame strip are
    // 1/64 apart, about 15 looks, so a frame cut at the wrong value shows a wrong colour.
    TPaintedStep step(area, [](float v) { return int(std::lround(v * 1000.0f)); });
    const TRect region = LocateKnob(step, 0);
    for (const TStripLayout layout : {TStripLayout::slHorizontal, TStripLayout::slVertical}) {
        SCOPED_TRACE(LayoutName(layout));
        TStripOptions options;
        options.Layout = layout;
        options.Frames = 65;
        const TStripResult r = GrabStrip(step, 0, region, options, File("fixed.png"));
        ASSERT_EQ(r.Frames, 65);
        EXPECT_EQ(r.Vertical, layout == TStripLayout::slVertical);
        vltest::TDecodedPng png;
        std::string error;
        ASSERT_TRUE(vltest::DecodePngFile(File("fixed.png"), png, error)) << error;
        EXPECT_EQ(png.Width, r.Vertical ? 24 : 24 * 65);
        EXPECT_EQ(png.Height, r.Vertical ? 12 * 65 : 12);
        for (int32_t k = 0; k < 65; ++k) {
            // Frame k shows exactly k / 64, the last one 1.
            EXPECT_EQ(r.Values[size_t(k)], float(k / 64.0)) << k;
            // The expected colour is built from the value the strip reports, by the formula in
            // TPaintedStep::Step. For k = 32 the value is 0.5 and the look 500, giving 0x0015E5C4.
            // So the pixels and the reported values have to agree with each other.
            const uint32_t expected = 0x00100000u + uint32_t(std::lround(r.Values[size_t(k)] * 1000.0f)) * 0x305u;
            // A point 3 px inside frame k, away from its edges. Only the direction in which the
            // strip grows moves with k: by 24 px across or 12 px down.
            const int32_t x = r.Vertical ? 3 : k * 24 + 3;
            const int32_t y = r.Vertical ? k * 12 + 3 : 3;
            EXPECT_EQ(png.At(x, y), expected & 0x00FFFFFFu) << k;
        }
    }
}

TEST_F(StripCut, AControlThatChangesOnlyAtOneIsFoundAndShownWithFixedFrames)
{
    const TRect area = Rect(30, 30, 50, 50);
    TPaintedStep step(area, [](float v) { return v >= 1.0f ? 1 : 0; });
    const TRect plain = LocateKnob(step, 0);
    EXPECT_LE(plain.Width(), 0); // the sweep never writes 1
    TStripOptions options;
    options.Frames = 3;
    // LocateExtraValues adds the values of the fixed frames to the search. For 3 frames these are
    // 0, 0.5 and 1, and the 1 makes the control show itself. Without them the region is empty, as
    // checked just above, and there would be nothing to cut.
    const TRect region = LocateKnob(step, 0, LocateExtraValues(options));
    EXPECT_EQ(region.Left, area.Left);
    EXPECT_EQ(region.Bottom, area.Bottom);
    const TStripResult r = GrabStrip(step, 0, region, options, File("one.png"));
    ASSERT_EQ(r.Values, (std::vector<float>{0.0f, 0.5f, 1.0f}));
    vltest::TDecodedPng png;
    std::string error;
    ASSERT_TRUE(vltest::DecodePngFile(File("one.png"), png, error)) << error;
    // The 20 x 20 control is square, so its frames lie side by side and start at x = 0, 20 and 40.
    // Frames 0 and 1 look alike and are both kept, because the count was fixed.
    EXPECT_EQ(png.At(25, 5), png.At(5, 5));
    EXPECT_EQ(png.At(45, 5), 0x00100305u); // look 1 at exactly 1
}

// Grid, margin and square frames over a painted control: every frame at its
// cell, the control where the margin and the centring put it, the empty
// cells after the last frame black.
TEST_F(StripCut, GridPadAndSquarePlaceEveryFrame)
{
    const TRect area = Rect(20, 20, 44, 32); // 24 x 12 in the 120 x 90 editor
    const auto look = [](float v) { return int(v * 10.0f); };
    struct {
        // Frames of 0 asks for a frame at each change. Columns is what was asked for; Count and
        // Rows below are what should come out.
        int32_t Frames, Columns, Pad;
        bool Square;
        TRect Frame;
        int32_t Count, Rows;
    } cases[] = {
        {7, 3, 2, true, Rect(18, 12, 46, 40), 7, 3},   // 28 x 16 padded, then 28 x 28
        {0, 4, 0, false, Rect(20, 20, 44, 32), 10, 3}, // every change: looks 0..9
        {5, 8, 1, false, Rect(19, 19, 45, 33), 5, 1},  // one row: fewer frames than columns
        {4, 1, 0, true, Rect(20, 14, 44, 38), 4, 4},   // one column
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Frames) + " frames, " + std::to_string(c.Columns) + " columns");
        TPaintedStep step(area, look);
        TStripOptions o;
        o.Layout = TStripLayout::slGrid;
        o.Frames = c.Frames;
        o.Columns = c.Columns;
        o.Pad = c.Pad;
        o.Square = c.Square;
        // The painted area is passed straight in, without LocateKnob, so a failure here points to
        // the frame and the grid and not to the search.
        const TStripResult r = GrabStrip(step, 0, area, o, File("grid.png"));
        ASSERT_EQ(r.Frames, c.Count);
        EXPECT_EQ(r.Frame.Left, c.Frame.Left);
        EXPECT_EQ(r.Frame.Top, c.Frame.Top);
        EXPECT_EQ(r.Frame.Right, c.Frame.Right);
        EXPECT_EQ(r.Frame.Bottom, c.Frame.Bottom);
        const int32_t fw = c.Frame.Width(), fh = c.Frame.Height();
        const int32_t perRow = std::min(c.Columns, c.Count);
        EXPECT_EQ(r.Shape.Columns, perRow);
        EXPECT_EQ(r.Shape.Rows, c.Rows);
        vltest::TDecodedPng png;
        std::string error;
        ASSERT_TRUE(vltest::DecodePngFile(File("grid.png"), png, error)) << error;
        ASSERT_EQ(png.Width, perRow * fw);
        ASSERT_EQ(png.Height, c.Rows * fh);
        // The control's corners inside a frame, and a pixel of the margin.
        const int32_t cx = area.Left - c.Frame.Left, cy = area.Top - c.Frame.Top;
        // Runs over the cells of the whole image and not just the frames, so the unused ones are
        // looked at too. 7 frames in 3 columns leave cells 7 and 8.
        for (int32_t k = 0; k < perRow * c.Rows; ++k) {
            // Frames fill a row from the left before the next begins. In the 3-column case with 28
            // px frames, k = 5 is column 2 of row 1 and starts at 56, 28.
            const int32_t x0 = (k % perRow) * fw, y0 = (k / perRow) * fh;
            if (k >= c.Count) {
                EXPECT_EQ(png.At(x0 + fw / 2, y0 + fh / 2), 0u) << "empty cell " << k;
                continue;
            }
            const uint32_t color = 0x00100000u + uint32_t(look(r.Values[size_t(k)])) * 0x305u;
            EXPECT_EQ(png.At(x0 + cx, y0 + cy), color) << k;
            // The last pixel inside the control, hence the -1. Together with the first corner it
            // shows that the control is neither moved nor cut off.
            EXPECT_EQ(png.At(x0 + cx + area.Width() - 1, y0 + cy + area.Height() - 1), color) << k;
            // Where the frame equals the area, the frame's first pixel belongs to the control and
            // there is no margin to look at.
            if (cx > 0 || cy > 0) {
                EXPECT_EQ(png.At(x0, y0), kBackground) << k;
            }
        }
        // Fixed frames end at exactly 1. Frames cut at changes take their values from the sweep,
        // which stays below 1, so the row with 0 frames is left out.
        if (c.Frames > 0) {
            EXPECT_EQ(r.Values.back(), 1.0f);
        }
    }
}

TEST_F(StripCut, FixedFrameCountKeepsRepeatedPictures)
{
    // A control that never changes still gives N frames when N are asked.
    TPaintedStep step(Rect(0, 0, 10, 10), [](float v) { return v < 0.5f ? 0 : 1; });
    TStripOptions options;
    options.Frames = 4;
    // The look switches once, at 0.5. The four values are 0, 1/3, 2/3 and 1 with the looks 0, 0,
    // 1, 1, so frames 0 and 1 are the same picture and frame 2 starts the other. Dropping repeats
    // would leave two frames instead of four.
    const TStripResult r = GrabStrip(step, 0, Rect(0, 0, 10, 10), options, File("four.png"));
    EXPECT_EQ(r.Frames, 4);
    vltest::TDecodedPng png;
    std::string error;
    ASSERT_TRUE(vltest::DecodePngFile(File("four.png"), png, error)) << error;
    EXPECT_EQ(png.Width, 40);
    EXPECT_EQ(png.At(5, 5), png.At(15, 5)); // values 0 and 1/3 look alike
    EXPECT_NE(png.At(15, 5), png.At(25, 5));
}

TEST_F(StripCut, AFailedCutLeavesNoFile)
{
    // Paints like its base class until step 500 and then throws, so the failure comes in the
    // middle of a sweep when half of the pictures have already been handed over.
    class TFailing : public TPaintedStep {
    public:
        using TPaintedStep::TPaintedStep;
        void Step(int32_t i, int32_t s, float v, TBitmap* c) override
        {
            if (s == 500)
                throw EGrabAborted();
            TPaintedStep::Step(i, s, v, c);
        }
    } step(Rect(0, 0, 10, 10), [](float v) { return int(v * 10); });
    EXPECT_THROW(GrabStrip(step, 0, Rect(0, 0, 10, 10), TStripOptions{}, File("gone.png")), EGrabAborted);
    // The folder must be quite empty: neither the strip itself nor a half-written file under
    // another name may stay behind.
    EXPECT_TRUE(fs::is_empty(FDir));
}

// ---- side files ---------------------------------------------------------------

TEST(BatchJson, StripFileReadsBackFieldByField)
{
    // The texts hold the characters that JSON has to escape: quotes, backslashes, a tab and a line
    // break. Reading the result with a parser checks the meaning of the text and leaves its layout
    // free.
    TStripInfo info;
    info.PlugInFile = "C:\\VST\\My \"Synth\".dll";
    info.UniqueId = 0x566C4266;
    // The 2 is the program's number and the text after it the program's name. Its \xB5 is a single
    // Latin-1 byte, which is not valid UTF-8 by itself, so it has to come out as the two bytes C2
    // B5.
    info.Texts = {"Comp", "Maker \"M\"", "Big Comp", 2, "Lead \xB5"};
    info.Index = 12;
    info.Name = "Cut\toff\n";
    info.Label = "\xB5s"; // Latin-1 micro sign
    info.InitialValue = 0.3f;
    info.File = "My12.png";
    info.FrameWidth = 40;
    info.FrameHeight = 60;
    info.Vertical = true;
    info.Region = Rect(3, 4, 43, 64);
    info.Values = {0.0f, 0.001f, 0.999990701675415f};
    info.Displays = {"-inf dB", "", "0 \"dB\""};
    nlohmann::json j;
    std::string error;
    ASSERT_TRUE(vltest::ParseJson(StripJson(info), j, error)) << error;
    EXPECT_EQ(j.at("schema").get<double>(), kJsonSchema);
    EXPECT_EQ(j.at("plugin").get<std::string>(), info.PlugInFile);
    // The file name is cut from a Windows path, and the test expects this on other platforms too,
    // where a backslash does not separate folders.
    EXPECT_EQ(j.at("pluginFile").get<std::string>(), "My \"Synth\".dll");
    EXPECT_EQ(j.at("effectName").get<std::string>(), "Comp");
    EXPECT_EQ(j.at("vendor").get<std::string>(), "Maker \"M\"");
    EXPECT_EQ(j.at("product").get<std::string>(), "Big Comp");
    EXPECT_EQ(j.at("program").get<double>(), 2);
    EXPECT_EQ(j.at("programName").get<std::string>(), "Lead \xC2\xB5");
    // The number is read as a double and narrowed back to float. The exact comparison holds only
    // if enough digits were written; nine significant ones are enough for a float.
    EXPECT_EQ(float(j.at("initialValue").get<double>()), 0.3f);
    ASSERT_EQ(j.at("displays").size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(j.at("displays").at(i).get<std::string>(), info.Displays[i]) << i;
    EXPECT_EQ(j.at("uniqueId").get<double>(), double(0x566C4266));
    // The id's four bytes as characters, highest byte first: 56 6C 42 66 reads "VlBf".
    EXPECT_EQ(j.at("uniqueIdText").get<std::string>(), "VlBf");
    EXPECT_EQ(j.at("parameter").get<double>(), 12);
    EXPECT_EQ(j.at("name").get<std::string>(), info.Name);
    EXPECT_EQ(j.at("label").get<std::string>(), "\xC2\xB5s");
    EXPECT_EQ(j.at("file").get<std::string>(), "My12.png");
    // No count was set on info; the three values stand for three frames.
    EXPECT_EQ(j.at("frames").get<double>(), 3);
    EXPECT_EQ(j.at("frameWidth").get<double>(), 40);
    EXPECT_EQ(j.at("frameHeight").get<double>(), 60);
    EXPECT_EQ(j.at("orientation").get<std::string>(), "vertical");
    EXPECT_EQ(j.at("region").at("left").get<double>(), 3);
    // The region is written as edges, so bottom is 64 and not the height of 60. The frame's size
    // has fields of its own.
    EXPECT_EQ(j.at("region").at("bottom").get<double>(), 64);
    ASSERT_EQ(j.at("values").size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(float(j.at("values").at(i).get<double>()), info.Values[i]) << i; // exact round trip
}

TEST(BatchJson, GridFrameAndSamplingFields)
{
    TStripInfo info;
    info.File = "Demo-Cutoff.png";
    info.FrameWidth = 28;
    info.FrameHeight = 28;
    info.Grid = true;
    info.Columns = 3;
    info.Rows = 3;
    info.Linear = true;
    // Region is the control alone, Frame the larger cut with margin and squaring. Both go into the
    // file, so a reader can find the control inside a frame: its top is 20 against the frame's 12.
    info.Region = Rect(20, 20, 44, 32);
    info.Frame = Rect(18, 12, 46, 40);
    info.Values = FrameValues(7);
    nlohmann::json j;
    std::string error;
    ASSERT_TRUE(vltest::ParseJson(StripJson(info), j, error)) << error;
    EXPECT_EQ(j.at("orientation").get<std::string>(), "grid");
    EXPECT_EQ(j.at("framesPerRow").get<double>(), 3);
    EXPECT_EQ(j.at("rows").get<double>(), 3);
    EXPECT_EQ(j.at("sampling").get<std::string>(), "linear");
    EXPECT_EQ(j.at("region").at("top").get<double>(), 20);
    EXPECT_EQ(j.at("frame").at("top").get<double>(), 12);
    EXPECT_EQ(j.at("frame").at("right").get<double>(), 46);
    EXPECT_EQ(j.at("values").back().get<double>(), 1.0);
    // The loader part appears only once a consumer is set, as it is further down.
    EXPECT_FALSE(j.contains("loader"));
    info.Linear = false;
    ASSERT_TRUE(vltest::ParseJson(StripJson(info), j, error)) << error;
    EXPECT_EQ(j.at("sampling").get<std::string>(), "changes");

    // The web sprite sheet: one rectangle per frame, in frame order, within the image.
    info.For = TConsumer::cnWeb;
    ASSERT_TRUE(vltest::ParseJson(StripJson(info), j, error)) << error;
    EXPECT_EQ(j.at("loader").at("framework").get<std::string>(), "web");
    EXPECT_EQ(j.at("loader").at("frames").get<double>(), 7);
    EXPECT_EQ(SpriteSheetName(info.File), "Demo-Cutoff.sprites.json");
    nlohmann::json sheet;
    ASSERT_TRUE(vltest::ParseJson(SpriteSheetJson(info), sheet, error)) << error;
    ASSERT_EQ(sheet.at("frames").size(), 7u);
    EXPECT_EQ(sheet.at("meta").at("image").get<std::string>(), info.File);
    // The size of the image, not of the frames together: 3 columns and 3 rows of 28 px. The two
    // empty cells count, although they have no entry in the list.
    EXPECT_EQ(sheet.at("meta").at("size").at("w").get<double>(), 84);
    EXPECT_EQ(sheet.at("meta").at("size").at("h").get<double>(), 84);
    for (size_t k = 0; k < 7; ++k) {
        const nlohmann::json& f = sheet.at("frames")[k]["frame"];
        EXPECT_EQ(f.at("x").get<double>(), double(k % 3) * 28) << k;
        // The division has to be done on whole numbers before the change to double. Frame 5 is in
        // row 1, so its y is 28; a division in double would give 46.67.
        EXPECT_EQ(f.at("y").get<double>(), double(k / 3) * 28) << k;
        EXPECT_EQ(f.at("w").get<double>(), 28);
    }
    // Frame names are the image's name without extension, an underscore and the frame's number
    // from 0, filled up to four digits.
    EXPECT_EQ(sheet.at("frames")[6]["filename"].get<std::string>(), "Demo-Cutoff_0006");
}

TEST(BatchJson, IndexListsStripsAndParametersWithoutControl)
{
    TIndexInfo x;
    x.PlugInFile = "/p/Demo.so";
    x.UniqueId = 0x41424344;
    x.Parameters = 4;
    x.Texts.EffectName = "Demo FX";
    x.Texts.ProgramName = "Init";
    // Each entry holds index, name, picture, side file, frame count and the value the parameter
    // had at the start. Together with NoControl the four parameters are accounted for, each in one
    // of the lists.
    x.Strips = {{0, "A", "Demo0.png", "Demo0.json", 7, 0.25f}, {2, "C", "Demo2.png", "Demo2.json", 2, 1.0f}};
    x.NoControl = {{1, "B", 0.5f}, {3, "D", 0.125f}};
    x.SelfChanging = {Rect(1, 2, 3, 4)};
    // A run that broke off still gets an index, with the strips finished so far and the reason, so
    // that a reader can tell a partial result from a full one.
    x.Complete = false;
    x.Error = "crashed (signal 11) at parameter 3";
    nlohmann::json j;
    std::string error;
    ASSERT_TRUE(vltest::ParseJson(IndexJson(x), j, error)) << error;
    EXPECT_EQ(j.at("uniqueIdText").get<std::string>(), "ABCD");
    EXPECT_EQ(j.at("parameters").get<double>(), 4);
    ASSERT_EQ(j.at("strips").size(), 2u);
    EXPECT_EQ(j.at("strips").at(1).at("file").get<std::string>(), "Demo2.png");
    EXPECT_EQ(j.at("strips").at(1).at("frames").get<double>(), 2);
    EXPECT_EQ(j.at("strips").at(0).at("initialValue").get<double>(), 0.25);
    ASSERT_EQ(j.at("noControl").size(), 2u);
    EXPECT_EQ(j.at("noControl").at(1).at("name").get<std::string>(), "D");
    // 0.125, like 0.25 above, is exact in binary, so the double can be compared without narrowing
    // it to float first.
    EXPECT_EQ(j.at("noControl").at(1).at("initialValue").get<double>(), 0.125);
    EXPECT_EQ(j.at("schema").get<double>(), kJsonSchema);
    EXPECT_EQ(j.at("pluginFile").get<std::string>(), "Demo.so");
    EXPECT_EQ(j.at("effectName").get<std::string>(), "Demo FX");
    EXPECT_EQ(j.at("programName").get<std::string>(), "Init");
    EXPECT_EQ(j.at("selfChanging").at(0).at("right").get<double>(), 3);
    EXPECT_FALSE(j.at("complete").get<bool>());
    EXPECT_EQ(j.at("error").get<std::string>(), x.Error);
    EXPECT_EQ(StripJsonName("Demo12.png"), "Demo12.json");
    // Even an empty prefix gives a usable name, as the fixed part follows the prefix directly.
    EXPECT_EQ(IndexJsonName(""), ".index.json");
}

// ---- the worker's lines and its messages ----------------------------------------

TEST(BatchWorker, EveryKindOfMessageSurvivesTheLine)
{
    // Texts with tabs and line breaks (a plug-in's names may hold them)
    // come back with spaces; everything else as it was sent.
    struct TCase {
        TWorkerMessage Sent;
        std::string Line;
        // Kept apart from Sent because the trip can change a text: tab is the separator and a line
        // break ends the message, so both become spaces. Where no text holds them, Back equals
        // Sent.
        TWorkerMessage Back;
    };
    // The rows also fix the layout of the lines. A rectangle travels as left, top, width and
    // height, so 3,4,43,64 becomes 3 4 40 60. Free text comes after the numbers, and an empty text
    // keeps its place between two tabs, as the empty vendor in the hello line does. A strip's
    // direction is one letter: H, V or G for a grid.
    const std::vector<TCase> cases = {
        {TWorkerParam{4, "Rel\tBoost"}, "param\t4\tRel Boost", TWorkerParam{4, "Rel Boost"}},
        {TWorkerHello{12, -0x7F000001, {"Fx\tOne", "", "Prod", 3, "Pad\nSoft"}},
         "hello\t12\t-2130706433\t3\tFx One\t\tProd\tPad Soft",
         TWorkerHello{12, -0x7F000001, {"Fx One", "", "Prod", 3, "Pad Soft"}}},
        {TWorkerLoadFail{"Not\ta valid\nplug-in"}, "loadfail\tNot a valid plug-in",
         TWorkerLoadFail{"Not a valid plug-in"}},
        {TWorkerUsage{"--program 9: the plug-in has one program (0)"},
         "usage\t--program 9: the plug-in has one program (0)",
         TWorkerUsage{"--program 9: the plug-in has one program (0)"}},
        {TWorkerWarning{"warning: one\tcolour"}, "warning\twarning: one colour", TWorkerWarning{"warning: one colour"}},
        {TWorkerBegin{3, "Cut\toff", 0.999990701675415f}, "begin\t3\t0.999990702\tCut off",
         TWorkerBegin{3, "Cut off", 0.999990701675415f}}, // the value exactly
        {TWorkerBegin{0, "", 0.0f}, "begin\t0\t0\t", TWorkerBegin{0, "", 0.0f}},
        {TWorkerStep{3, 'S', 1000}, "step\t3\tS\t1000", TWorkerStep{3, 'S', 1000}},
        {TWorkerStrip{7, 1001, 68, 58, true, "My Synth7.png", "Gain\tL\nR"},
         "strip\t7\t1001\t68\t58\tV\tMy Synth7.png\tGain L R",
         TWorkerStrip{7, 1001, 68, 58, true, "My Synth7.png", "Gain L R"}},
        {TWorkerStrip{0, 2, 100, 20, false, "a0.png", ""}, "strip\t0\t2\t100\t20\tH\ta0.png\t",
         TWorkerStrip{0, 2, 100, 20, false, "a0.png", ""}},
        {TWorkerStrip{2, 12, 66, 66, false, "a-Cut.png", "Cut", true}, "strip\t2\t12\t66\t66\tG\ta-Cut.png\tCut",
         TWorkerStrip{2, 12, 66, 66, false, "a-Cut.png", "Cut", true}},
        {TWorkerNone{5, "Bypass"}, "none\t5\tBypass", TWorkerNone{5, "Bypass"}},
        {TWorkerFail{-1, "Out of memory."}, "fail\t-1\tOut of memory.", TWorkerFail{-1, "Out of memory."}},
        {TWorkerNote{"quiet time 12 ms"}, "note\tquiet time 12 ms", TWorkerNote{"quiet time 12 ms"}},
        {TWorkerArea{Rect(3, 4, 43, 64)}, "area\t3\t4\t40\t60", TWorkerArea{Rect(3, 4, 43, 64)}},
        {TWorkerDone{}, "done", TWorkerDone{}},
        {TWorkerCut{12, Rect(300, 41, 347, 94)}, "cut\t12\t300\t41\t47\t53", TWorkerCut{12, Rect(300, 41, 347, 94)}},
        {TWorkerFootprint{13, 964, 640, Rect(50, 560, 84, 606)}, "footprint\t13\t964\t640\t50\t560\t34\t46",
         TWorkerFootprint{13, 964, 640, Rect(50, 560, 84, 606)}},
        // Nothing changed: no box.
        {TWorkerFootprint{40, 964, 640, TRect{}}, "footprint\t40\t964\t640", TWorkerFootprint{40, 964, 640, TRect{}}},
        {TWorkerAlone{17}, "alone\t17", TWorkerAlone{17}},
    };
    // One flag for each type in the variant. A new message type without a row in the table leaves
    // its flag unset and fails the test below.
    std::vector<bool> kinds(std::variant_size_v<TWorkerMessage>, false);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        kinds[c.Sent.index()] = true;
        const std::string line = EncodeWorkerMessage(c.Sent);
        EXPECT_EQ(line, c.Line);
        TWorkerMessage back;
        // Decodes the line just encoded and not the one from the table, so both halves are tested
        // as a pair, while the comparison above ties them to the fixed text.
        ASSERT_TRUE(DecodeWorkerMessage(line, back));
        EXPECT_TRUE(back == c.Back);
    }
    for (size_t k = 0; k < kinds.size(); ++k)
        EXPECT_TRUE(kinds[k]) << "no case for kind " << k;

    TWorkerMessage back;
    // A line has to fit its kind exactly to be taken. Refused here are unknown words, missing or
    // surplus fields, letters where a number belongs, 99999999999 as too large for 32 bits, boxes
    // without width and boxes that break off half-way. A changed message type needs its near
    // misses added here.
    for (const char* junk : {"",
                             "hello\t3",
                             "strip\t1\t2",
                             "step\tx\tL\t5",
                             "plug-in says hi",
                             "begin\t\tname",
                             "begin\t1\tname",
                             "begin\t1\tx\tname",
                             "strip\t1\t2\t3\t4\tD\tf\tn",
                             "area\t1\t2\t3",
                             "done\t",
                             "hello\t3\t99999999999",
                             "hello\t3\t4",
                             "hello\t3\t4\tx\te\tv\tp\tn",
                             "usage",
                             "warning\ta\tb",
                             "cut\t1\t2\t3\t4",
                             "cut\t1\t2\t3\t0\t5",
                             "param\tx\tname",
                             "footprint\t1\t2",
                             "footprint\t1\t9\t9\t0\t0\t0\t4",
                             "footprint\t1\t9\t9\t0\t0\t3",
                             "alone",
                             "alone\tx"})
        EXPECT_FALSE(DecodeWorkerMessage(junk, back)) << junk;

    // The parent's side.
    const std::pair<TParentMessage, std::string> commands[] = {
        {TParentGrab{0}, "grab\t0"},
        {TParentGrab{137}, "grab\t137"},
        {TParentQuit{}, "quit"},
        {TParentRegrab{12}, "regrab\t12"},
        {TParentMask{Rect(10, 20, 40, 60)}, "mask\t10\t20\t30\t40"},
        {TParentProbe{9}, "probe\t9"},
        {TParentGroup{{{13, Rect(50, 560, 84, 606)}, {17, Rect(108, 560, 142, 606)}}},
         "group\t13\t50\t560\t34\t46\t17\t108\t560\t34\t46"},
        // Members whose probe changed nothing.
        {TParentGroup{{{40, TRect{}}, {44, TRect{}}}}, "group\t40\t0\t0\t0\t0\t44\t0\t0\t0\t0"},
    };
    // The same check as for the worker's messages: a command type without a row fails.
    std::vector<bool> parentKinds(std::variant_size_v<TParentMessage>, false);
    for (const auto& [command, line] : commands) {
        parentKinds[command.index()] = true;
        // A group is a list of fives, the parameter and its box. An empty box is sent as 0 0 0 0,
        // so the fields can still be counted off in fives.
        EXPECT_EQ(EncodeParentMessage(command), line);
        TParentMessage m;
        ASSERT_TRUE(DecodeParentMessage(line, m)) << line;
        EXPECT_TRUE(m == command) << line;
    }
    for (size_t k = 0; k < parentKinds.size(); ++k)
        EXPECT_TRUE(parentKinds[k]) << "no case for parent kind " << k;
    TParentMessage m;
    // Numbers are bare digits, so "+2" and "-1" fail, and words match by case. A box of no size is
    // accepted only as four zeros: "1 2 0 0" is refused, while the group above with 0 0 0 0 is
    // valid.
    for (const char* junk : {"", "grab", "grab\t", "grab\t-1", "grab\t+2", "grab 3", "quit\t", "Quit", "regrab\t",
                             "mask\t1\t2\t0\t4", "mask\t1\t2\t3", "mask\tx\t2\t3\t4", "probe\t", "probe\t-1", "group\t",
                             "group\t3\t1\t2\t3", "group\t3\t1\t2\t3\t0", "group\t3\t1\t2\t0\t0",
                             // members ascending, each once
                             "group\t5\t1\t1\t2\t2\t5\t9\t9\t2\t2", "group\t5\t1\t1\t2\t2\t4\t9\t9\t2\t2"})
        EXPECT_FALSE(DecodeParentMessage(junk, m)) << junk;
}

TEST(BatchWorker, CommandLineRoundTrip)
{
    // The fields get values that differ from their defaults where it matters, so an argument that
    // was dropped or swapped on the way shows up in the comparison below.
    TWorkerArgs a;
    a.PlugIn = "C:\\VST\\A B.dll";
    a.OutDir = "/out";
    a.Strip.Layout = TStripLayout::slGrid;
    a.Strip.Frames = 64;
    a.Strip.Columns = 8;
    a.Strip.Pad = 3;
    a.Strip.Square = true;
    a.Strip.MaxSide = kSafeStripSide;
    a.For = "dpf";
    a.Naming = "param";
    a.Json = true;
    a.Editor = true;
    a.Params = "0,2-3";
    a.Program = 7;
    TWorkerArgs r;
    // Kept in a variable, as the bad lines at the end are made from this list by position.
    std::vector<std::string> cl = WorkerCommandLine(a);
    ASSERT_TRUE(ParseWorkerCommandLine(cl, r));
    EXPECT_EQ(r.PlugIn, a.PlugIn);
    EXPECT_EQ(r.Strip.Layout, TStripLayout::slGrid);
    EXPECT_EQ(r.Strip.Frames, 64);
    EXPECT_EQ(r.Strip.Columns, 8);
    EXPECT_EQ(r.Strip.Pad, 3);
    EXPECT_TRUE(r.Strip.Square);
    EXPECT_EQ(r.Strip.MaxSide, kSafeStripSide);
    EXPECT_EQ(r.For, "dpf");
    EXPECT_EQ(r.Naming, "param");
    EXPECT_FALSE(r.NamesOnly);
    EXPECT_TRUE(r.Editor);
    EXPECT_TRUE(r.Json);
    EXPECT_EQ(r.Params, "0,2-3");
    // Settle was never set, and the empty text has to survive as an empty argument. Leaving it out
    // would move the arguments behind it.
    EXPECT_EQ(r.Settle, "");
    EXPECT_EQ(r.Prefix, ""); // a plug-in named ".dll" has an empty prefix
    EXPECT_EQ(r.Program, 7);
    // A dash or an equals sign alone looks like a piece of an option. As the arguments are read by
    // position, they have to come back as plain text.
    for (const char* prefix : {"-", "=", "Synth"}) {
        a.Prefix = prefix;
        ASSERT_TRUE(ParseWorkerCommandLine(WorkerCommandLine(a), r));
        EXPECT_EQ(r.Prefix, prefix);
    }
    a.NamesOnly = true;
    ASSERT_TRUE(ParseWorkerCommandLine(WorkerCommandLine(a), r));
    EXPECT_TRUE(r.NamesOnly);
    // The numbers are positions in the list made by WorkerCommandLine. Adding or moving an
    // argument there shifts them, and these pairs have to follow, or a bad word may land on an
    // argument that takes any text.
    for (const auto& [at, bad] : std::vector<std::pair<size_t, std::string>>{
             {3, "sideways"}, {11, "x"}, {15, "qt"}, {16, "title"}, {17, "later"}}) {
        // A new copy each time, so that exactly one argument is wrong and the refusal can be put
        // down to it.
        std::vector<std::string> broken = cl;
        broken[at] = bad;
        EXPECT_FALSE(ParseWorkerCommandLine(broken, r)) << bad;
    }
}

TEST(BatchWorker, MessageBoxTextAddsTheFullStopAsTheBoxDoes)
{
    // A full stop is added only where the text does not already end in one or in an exclamation
    // mark.
    EXPECT_EQ(MessageBoxText("This is not a valid Vst Plugin!"), "This is not a valid Vst Plugin!");
    EXPECT_EQ(MessageBoxText("File x.dll does not exists"), "File x.dll does not exists.");
    EXPECT_EQ(MessageBoxText("Loading failed."), "Loading failed.");
}

TEST(BatchProgress, BarLineAndEstimate)
{
    TProgressState s;
    s.PlugIn = "Demo.so";
    s.Position = 3;
    s.Total = 6;
    s.Index = 4;
    s.Name = "Drive";
    s.Phase = 'S';
    s.Step = 250;
    s.Fraction = 0.25;
    s.ElapsedSeconds = 30;
    const std::string line = FormatProgressLine(s, 200);
    // rfind with position 0 tests for the start of the line, so the time left can be checked by
    // itself. The bar has 20 places, and a fraction of 0.25 fills 5 of them.
    EXPECT_EQ(line.rfind("[#####...............] Demo.so  parameter 3 of 6 (#4 Drive)  strip 250/1000  0:30", 0), 0u)
        << line;
    // No time left was set, so it is estimated from the fraction: 30 seconds for a quarter leave
    // 90 for the rest.
    EXPECT_NE(line.find("~1:30 left"), std::string::npos) << line;
    // The second argument is the width of the line; a longer text is cut to exactly that many
    // characters.
    EXPECT_EQ(FormatProgressLine(s, 20).size(), 20u);
    // After a thousandth of the work an estimate would be a wild guess, so the result is negative,
    // which means not known.
    EXPECT_LT(EstimateRemaining(0.001, 5), 0.0);
    EXPECT_EQ(FormatDuration(3725), "1:02:05");

    // A known estimate is shown as it is; several workers show each
    // parameter in hand.
    s.RemainingSeconds = 61;
    s.Done = 2;
    s.Total = 8;
    // Each entry is the parameter's index, its name, the phase and the step. Step 420 of 1000 in
    // the locating phase is shown as L42%, and an empty name is left out with its blank.
    s.InFlight = {{2, "Gain", 'L', 420}, {3, "", 'S', 1000}};
    const std::string jobs = FormatProgressLine(s, 200);
    EXPECT_EQ(jobs, "[#####...............] Demo.so  2 of 8 done, at #2 Gain L42% #3 S100%  0:30, ~1:01 left") << jobs;
}

// The estimate from the measured time per step: a table of grabs replayed
// on a made-up clock (milliseconds), each with the work it has left.
TEST(BatchProgress, EstimateFromTheTimePerStepOfTheSweepsSoFar)
{
    struct TEvent {
        char Kind; // 'B' begin, 'L'/'S' a step of that phase, 'E' end
        // The worker the event belongs to. A slot is used again for the next parameter once the
        // one before has ended.
        size_t Slot;
        int32_t Step;
        // The moment at which the step begins, not ends. Step 1000 at 9900 ms thus means 1000
        // finished steps of 9.9 ms so far, and the move to the next phase at 10010 completes 1001
        // steps of 10 ms.
        double Ms;
    };
    struct {
        const char* What;
        std::vector<TEvent> Events;
        // Queued counts the parameters not yet begun, without those in hand. Dividing by Workers
        // holds only while there is enough left to share out: in the last row one parameter is in
        // hand, and four workers do not make it four times faster.
        int32_t Queued, Workers;
        // May lie after the last event. In "measured parameters" the second one began at 12000 and
        // it is now 15000, so 3000 of the expected 12000 ms are used up and 9000 remain, plus
        // three queued ones in full.
        double NowMs;
        double LeftSeconds; // < 0: not known
    } cases[] = {
        {"nothing measured yet", {{'B', 0, 0, 5000}, {'L', 0, 0, 5000}}, 3, 1, 5000, -1.0},
        // 10 ms a step while locating, the strip a replay of 100 ms: the
        // rest of parameter 1 (501 steps and its replay) and two more.
        {"one sweep and a replay",
         {{'B', 0, 0, 0},
          {'L', 0, 1000, 9900},
          {'S', 0, 0, 10010},
          {'E', 0, 0, 10110},
          {'B', 0, 0, 10110},
          {'L', 0, 500, 15110}},
         2,
         1,
         15110,
         (501 * 10 + 100 + 2 * (10010 + 100)) / 1000.0},
        // Loading before the first parameter and catching up between two
        // do not count.
        {"loading and catching up left out",
         {{'B', 0, 0, 60000},
          {'L', 0, 1000, 69900},
          {'S', 0, 0, 70010},
          {'E', 0, 0, 70110},
          {'B', 0, 0, 75110},
          {'L', 0, 500, 80110}},
         2,
         1,
         80110,
         (501 * 10 + 100 + 2 * (10010 + 100)) / 1000.0},
        // Two live sweeps (no settling): the strip costs what it measured.
        {"two live sweeps",
         {{'B', 0, 0, 0}, {'S', 0, 0, 10010}, {'E', 0, 0, 20020}, {'B', 0, 0, 20020}, {'L', 0, 500, 25020}},
         2,
         1,
         25020,
         (501 * 10 + 10010 + 2 * 20020) / 1000.0},
        // A parameter without a control has no strip phase: none expected.
        {"no control",
         {{'B', 0, 0, 0}, {'E', 0, 0, 10010}, {'B', 0, 0, 10010}, {'L', 0, 500, 15010}},
         2,
         1,
         15010,
         (501 * 10 + 2 * 10010) / 1000.0},
        // Four workers, four parameters each in hand and four queued.
        {"four workers",
         {{'B', 0, 0, 0},
          {'B', 1, 0, 0},
          {'B', 2, 0, 0},
          {'B', 3, 0, 0},
          {'L', 0, 100, 1000},
          {'L', 1, 100, 1000},
          {'L', 2, 100, 1000},
          {'L', 3, 100, 1000}},
         4,
         4,
         1000,
         (4 * 901 * 10 + 4 * 10010) / 4 / 1000.0},
        // A sweep in several passes over the values (a quick look, then
        // settled steps): a pass that starts again from 0 adds its steps,
        // the time per step is over all of them.
        {"passes",
         {{'B', 0, 0, 0}, {'L', 0, 1000, 1000}, {'L', 0, 0, 1000}, {'L', 0, 500, 6000}},
         1,
         1,
         6000,
         (1001 * 4 + 501 * 4) / 1000.0},
        // Finished parameters cost what they took, however many passes:
        // the one in hand has the rest of that.
        {"measured parameters",
         {{'B', 0, 0, 0},
          {'L', 0, 1000, 1000},
          {'L', 0, 0, 1000},
          {'L', 0, 1000, 11000},
          {'E', 0, 0, 12000},
          {'B', 0, 0, 12000},
          {'L', 0, 1000, 13000},
          {'L', 0, 0, 13000}},
         3,
         1,
         15000,
         (3 * 12000 + 9000) / 1000.0},
        // The last parameter in hand: the idle workers do not shorten it.
        {"last one in hand", {{'B', 0, 0, 0}, {'L', 0, 500, 5000}}, 0, 4, 5000, 501 * 10 / 1000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // A new estimate for each row, as it learns from its events and would carry the measured
        // times over.
        TProgressEstimate e;
        for (const TEvent& ev : c.Events) {
            if (ev.Kind == 'B')
                e.Begin(ev.Slot, ev.Ms);
            else if (ev.Kind == 'E')
                e.End(ev.Slot, ev.Ms);
            else
                e.Step(ev.Slot, ev.Kind, ev.Step, ev.Ms);
        }
        // In the "passes" row 1000 steps of the quick pass and 500 of the second took 6000 ms,
        // which is 4 ms a step. 501 steps are left in hand and the queued parameter counts as
        // 1001, so 6.008 seconds are expected.
        const double left = e.RemainingSeconds(c.Queued, c.Workers, c.NowMs);
        if (c.LeftSeconds < 0.0) {
            EXPECT_LT(left, 0.0);
            // With nothing measured the bar stays at exactly 0, in line with the unknown time.
            EXPECT_EQ(e.Fraction(c.Queued, c.Workers, c.NowMs), 0.0);
        } else {
            EXPECT_NEAR(left, c.LeftSeconds, 1e-9);
            const double f = e.Fraction(c.Queued, c.Workers, c.NowMs);
            EXPECT_GT(f, 0.0);
            EXPECT_LT(f, 1.0);
        }
    }

    // The fraction is the work done against all of it.
    TProgressEstimate e;
    e.Begin(0, 0);
    e.Step(0, 'S', 0, 10010);
    e.End(0, 10110);
    e.Begin(0, 10110);
    e.Step(0, 'L', 500, 15110);
    // The same events as in the row "one sweep and a replay" apart from the locating step. 15110
    // ms are done; left are 501 steps of 10 ms, a strip of 100 ms and two parameters of 10110 ms,
    // 25330 ms in all, so the fraction is about 0.37.
    EXPECT_NEAR(e.Fraction(2, 1, 15110), 15110.0 / (15110.0 + 25330.0), 1e-12);
    // A worker that ended without finishing takes its parameter along.
    e.Drop(0);
    // Drop forgets the parameter in hand but keeps what the finished one measured. The caller puts
    // the dropped parameter back into its count, hence 3 queued instead of 2, each at the full
    // 10110 ms.
    EXPECT_NEAR(e.RemainingSeconds(3, 1, 15110), 3 * (10010 + 100) / 1000.0, 1e-9);
}

} // namespace
