// The worker side of the batch grab and the lines it exchanges with the
// parent.
//
// A worker is the program started again as
//   vorlatch --grab-worker PLUGIN DIR LAYOUT FRAMES JSON PARAMS SETTLE
//                          COLUMNS PAD SQUARE MAXSIDE FOR NAMING MODE
// (LAYOUT auto|horizontal|vertical|grid, FRAMES 0 or N, JSON 0|1, PARAMS
// the --params text or "-", SETTLE the --settle text or "-", COLUMNS, PAD
// and MAXSIDE numbers, SQUARE 0|1, FOR a --for name or "-", NAMING
// index|param, MODE grab, or names: only load, tell the parameters' names
// and end). It opens the main window, loads PLUGIN through the
// window's own start-up load (as "Open VST Plugin..." loads it), says
// "hello" with the parameter count and then grabs, in its own window, each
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
// param per parameter, hello (or loadfail), then per grab: begin, steps,
// strip|none|fail; done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "StripLayout.h"

namespace vl {

enum class TWorkerMessageKind {
    wmParam,    // Index, Text (its name): sent for every parameter after loading
    wmHello,    // Count, UniqueId: the plug-in is loaded and shown
    wmLoadFail, // Text: the message the message box would show
    wmBegin,    // Index, Text (the parameter's name)
    wmStep,     // Index, Phase ('L' locating, 'S' strip), Step (0..1000)
    wmStrip,    // Index, Frames, Width, Height (of a frame), Vertical or Grid, File, Text (name)
    wmNone,     // Index, Text (name): no control found
    wmFail,     // Index, Text: the grab of Index failed with this message
    wmNote,     // Text: a line on how the editor was found (settling, self-changing areas)
    wmWarn,     // Text: a warning on a strip written (too long for many loaders, not square)
    wmArea,     // Width, Height, Index (left), Step (top): a self-changing area kept out
    wmDone      // all handed-out work finished; the worker ends now
};

struct TWorkerMessage {
    TWorkerMessageKind Kind = TWorkerMessageKind::wmDone;
    int32_t Index = 0;
    int32_t Count = 0;
    int32_t UniqueId = 0;
    char Phase = 'L';
    int32_t Step = 0;
    int32_t Frames = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool Vertical = false;
    bool Grid = false;
    std::string File;
    std::string Text;
};

// One line (without the newline); tabs and line breaks in texts become
// spaces.
std::string EncodeWorkerMessage(const TWorkerMessage& m);
// False for a line that is no worker message (the parent ignores it).
bool DecodeWorkerMessage(const std::string& line, TWorkerMessage& m);

// The internal flag that makes the program a worker.
inline constexpr const char* kWorkerFlag = "--grab-worker";

struct TWorkerArgs {
    std::string PlugIn;
    std::string OutDir;
    TStripOptions Strip;
    bool Json = false;
    bool Editor = false; // write PREFIX.editor.png after loading
    std::string Params;  // "" : all
    std::string Settle;  // "" : calibrate
    std::string For;     // "" : no framework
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
