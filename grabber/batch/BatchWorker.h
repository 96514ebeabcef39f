// The worker side of the batch grab; the lines it exchanges with the parent
// are in WorkerMessages.h.
//
// A worker is the program started again as
//   vorlatch --grab-worker PLUGIN DIR LAYOUT FRAMES JSON PARAMS SETTLE EDITOR PREFIX PROGRAM
//                          COLUMNS PAD SQUARE MAXSIDE FOR NAMING MODE
// (LAYOUT auto|horizontal|vertical|grid, FRAMES 0 or N, JSON 0|1, PARAMS
// the --params text or "-", SETTLE the --settle text or "-", EDITOR 0|1,
// PREFIX "=" and the file prefix the parent chose, PROGRAM -1 or the
// program to switch to, COLUMNS, PAD and MAXSIDE numbers, SQUARE 0|1, FOR a
// --for name or "-", NAMING index|param, MODE grab, or names: only load,
// tell the parameters' names and end). It opens the main
// window, loads PLUGIN through the window's own start-up load (as "Open
// VST Plugin..." loads it), switches to PROGRAM, says "hello" with the
// parameter count and the plug-in's texts and then grabs, in its own window, each
// parameter the parent hands it ("grab<TAB>i"), as "Grab Knobs..." grabs,
// writing the strips into DIR, until "quit" or the end of its input.
// Before grabbing parameter i it sets every selected parameter below i that
// it has not swept itself to the sweep's last value, so the plug-in is in
// the state a one-worker run would have it in and the strips are the same
// whichever worker grabs them.
//
// Lines go to the parent over the worker's standard output, which the
// worker takes for itself before loading the plug-in (TParentChannel).
//
// Threads: the worker's main thread (the user-interface thread). Order:
// param per parameter, hello (or loadfail, or usage), then per grab:
// begin, steps, strip|none|fail; done. Notes, areas and warnings may come
// at any time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "StripLayout.h"
#include "WorkerMessages.h"

namespace vl {

// The internal flag that makes the program a worker.
inline constexpr const char* kWorkerFlag = "--grab-worker";

struct TWorkerArgs {
    std::string PlugIn;
    std::string OutDir;
    TStripOptions Strip;
    bool Json = false;
    bool Editor = false;  // write PREFIX.editor.png after loading
    std::string Params;   // "" : all
    std::string Settle;   // "" : calibrate
    std::string Prefix;   // of the strip files (may be empty)
    int32_t Program = -1; // -1: the program the plug-in starts in
    std::string For;      // "" : no framework
    std::string Naming = "index";
    bool NamesOnly = false;
};

// The arguments after the program's name that start a worker.
std::vector<std::string> WorkerCommandLine(const TWorkerArgs& a);
// Reads them back (args without the program's name); false when malformed.
bool ParseWorkerCommandLine(const std::vector<std::string>& args, TWorkerArgs& a);

// The text the platform's message box shows for `message`: a "." is added
// when its last character sorts after ".".
std::string MessageBoxText(const std::string& message);

// Runs a worker; returns its exit code. `program` is argv[0].
int RunBatchWorker(const std::vector<std::string>& args, char* program);

} // namespace vl
