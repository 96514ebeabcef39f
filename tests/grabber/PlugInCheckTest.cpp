// The window's trial run of a plug-in, its window-free parts: the time-out
// the window program takes from its environment and the words for a child
// that did not get to its verdict. (The trial runs themselves, over the
// hostile corpus, are in tests/hostile.)
#include <gtest/gtest.h>

#include "PlugInCheck.h"
#include "Process.h"
#include "TestSupport.h"

using namespace vl;

namespace {

// Checks how a plug-in's trial run is set up and how its failure is worded, without starting a
// child process. Both tests walk a table of independent rows. The first sets an environment
// variable, lets WindowPlugInCheck turn it into settings and a warning, and compares both; the
// second hands a step name and a process exit to CheckFailureText and compares the whole sentence.
TEST(PlugInCheck, TheWindowProgramTakesItsTimeOutFromTheEnvironment)
{
    struct {
        const char* Value; // nullptr: not set
        bool Enabled;
        double Seconds;
        bool Warned;
    } cases[] = {
        {nullptr, true, kDefaultCheckTimeoutSeconds, false},
        {"", true, kDefaultCheckTimeoutSeconds, false},
        {"5", true, 5.0, false},
        {"0.5", true, 0.5, false},
        {"86400", true, 86400.0, false},
        {"0", false, kDefaultCheckTimeoutSeconds, false}, // no trial run
        {"-1", true, kDefaultCheckTimeoutSeconds, true},
        {"86401", true, kDefaultCheckTimeoutSeconds, true},
        {"ten", true, kDefaultCheckTimeoutSeconds, true},
        {"5s", true, kDefaultCheckTimeoutSeconds, true},
        {"nan", true, kDefaultCheckTimeoutSeconds, true},
    };
    for (const auto& c : cases) {
        // A std::string must not be built from a null pointer, so the unset case gets its own
        // label.
        const std::string label = c.Value ? c.Value : "(unset)";
        // Has to be in place before WindowPlugInCheck reads the variable; it lasts for this row
        // only.
        const vltest::TScopedEnv env(kCheckTimeoutVariable, c.Value);
        std::string warning;
        const TPlugInCheckSettings s = WindowPlugInCheck(warning);
        EXPECT_EQ(s.Enabled, c.Enabled) << label;
        // Refused values, and 0 as well, leave the default here. 0.5, 5 and 86400 are exact in a
        // double, so plain equality will do.
        EXPECT_EQ(s.TimeoutSeconds, c.Seconds) << label;
        EXPECT_EQ(s.IdleMs, kDefaultCheckIdleMs) << label;
        EXPECT_EQ(s.Program, SelfExecutable()) << label;
        // Every warned row has a non-null Value, so it can be appended. The 30 s in the text is
        // spelled out and has to follow the default constant.
        if (c.Warned)
            EXPECT_EQ(warning, std::string(kCheckTimeoutVariable) + "=" + c.Value +
                                   " is no number of seconds from 0 to 86400 s; the trial run of a plug-in keeps "
                                   "its time-out of 30 s")
                << label;
        else
            EXPECT_EQ(warning, "") << label;
    }
}

TEST(PlugInCheck, AChildWithoutAVerdictIsDescribedByItsEndAndItsStep)
{
    // An exit left at its defaults means a child that has not ended, worded as no answer within
    // the time-out.
    const TProcessExit running{};
#ifdef _WIN32
    // The value is above the largest int32_t, and braces reject such narrowing without a cast. The
    // expected text shows the same bits as unsigned hex.
    const TProcessExit crashed{true, true, static_cast<int32_t>(0xC0000005u)};
#define VL_CRASH "crashed (exception 0xC0000005)"
#else
    const TProcessExit crashed{true, true, 11};
#define VL_CRASH "crashed (signal 11)"
#endif
    const TProcessExit exited{true, false, 3};
    struct {
        const char* Step;
        TProcessExit Exit;
        const char* Says;
    } cases[] = {
        {"load", crashed, "The plug-in " VL_CRASH " while loading"},
        {"load", exited, "The plug-in ended unexpectedly (exit code 3) while loading"},
        {"load", running, "The plug-in did not answer within 2.5 s while loading"},
        {"idle", running, "The plug-in did not answer within 2.5 s while its editor was idled"},
        {"param", crashed, "The plug-in " VL_CRASH " when a parameter was set"},
        {"close", exited, "The plug-in ended unexpectedly (exit code 3) while it was closed"},
        // Before the plug-in was touched the program failed, not the plug-in.
        {"start", exited,
         "The plug-in could not be tried in a separate process: the program started for it ended unexpectedly "
         "(exit code 3) before loading it"},
        {"start", running,
         "The plug-in could not be tried in a separate process: the program started for it did not answer within "
         "2.5 s before loading it"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckFailureText(c.Step, c.Exit, 2.5), c.Says) << c.Step;
}

} // namespace
