// The window's trial run of a plug-in in a child process. A plug-in that
// ends the process itself (exit), hangs, or faults in a thread of its own
// would take the window with it; so before the window loads a plug-in in
// its own process it starts the program again as
//   vorlatch --check-worker PLUGIN IDLE_MS
// which loads the plug-in through the window's own load (as "Open VST
// Plugin..." loads it: effOpen, the editor in a hidden window, its
// rectangle), idles the editor for IDLE_MS milliseconds, sets parameter 0
// and reads it back, closes the editor and the plug-in and says so on its
// standard output. The window loads the plug-in only when the child said
// all went well; otherwise it shows what happened, in the batch grab's
// words ("The plug-in crashed (signal 11) while loading.").
//
// The child's lines (over TParentChannel, so what a plug-in prints cannot
// mix into them): "step<TAB>NAME" before each step (start, load, idle,
// param, close), then "ok" or "fail<TAB>MESSAGE". A step of the plug-in's
// that says nothing for TimeoutSeconds is taken for a hang and the child
// is killed; the program's own start, before any plug-in code runs, has
// at least kDefaultCheckTimeoutSeconds.
//
// Threads: CheckPlugIn on the user-interface thread, which `between` lets
// handle its messages while the child runs; RunCheckWorker is the child
// process's main.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Process.h"

namespace vl {

// The internal flag that makes the program a checking child.
inline constexpr const char* kCheckWorkerFlag = "--check-worker";
// The environment variable that sets the window's time-out in seconds; 0
// turns the trial run off (every plug-in is loaded in the window's
// process at once).
inline constexpr const char* kCheckTimeoutVariable = "VORLATCH_CHECK_TIMEOUT";
// Slow loaders (large sample sets, licence checks) take seconds per step.
inline constexpr double kDefaultCheckTimeoutSeconds = 30.0;
// How long the child idles the editor.
inline constexpr int32_t kDefaultCheckIdleMs = 300;

struct TPlugInCheckSettings {
    bool Enabled = false;
    std::string Program; // the program started as the child: this one
    double TimeoutSeconds = kDefaultCheckTimeoutSeconds;
    int32_t IdleMs = kDefaultCheckIdleMs;
};

// The window program's settings: on, this executable, the time-out from
// VORLATCH_CHECK_TIMEOUT when set. A value that is no number of seconds
// from 0 to 86400 keeps the default and is described in `warning`.
TPlugInCheckSettings WindowPlugInCheck(std::string& warning);
// Reads a time-out in seconds ("2", "0.5"); false unless 0 <= s <= 86400.
bool ParseCheckTimeout(const std::string& text, double& seconds);

enum class TPlugInCheckOutcome {
    coPassed,   // the child went through every step
    coFailed,   // Message says what happened
    coCancelled // `between` asked to stop (the window is closing)
};

struct TPlugInCheckResult {
    TPlugInCheckOutcome Outcome = TPlugInCheckOutcome::coFailed;
    std::string Message; // without a final "." (the message box adds it)
};

// Runs the child for `plugIn` to its verdict. Every few milliseconds it
// calls `between`; false from it ends the child (coCancelled). The child
// is ended and collected before this returns, whatever the outcome.
TPlugInCheckResult CheckPlugIn(const TPlugInCheckSettings& settings, const std::string& plugIn,
                               const std::function<bool()>& between);

// The message for a child that ended (`exit`) or, still running, went
// silent for `timeoutSeconds` in step `step` without a verdict.
std::string CheckFailureText(const std::string& step, const TProcessExit& exit, double timeoutSeconds);

// The child: args are those after the program's name, starting with
// kCheckWorkerFlag; `program` is argv[0]. Returns its exit code.
int RunCheckWorker(const std::vector<std::string>& args, char* program);

} // namespace vl
