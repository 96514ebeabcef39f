// The worker side of the batch grab and the lines it exchanges with the
// parent.
//
// A worker is the program started again as
//   vorlatch --grab-worker PLUGIN DIR LAYOUT FRAMES JSON PARAMS SETTLE
// (LAYOUT auto|horizontal|vertical, FRAMES 0 or N, JSON 0|1, PARAMS the
// --params text or "-", SETTLE the --settle text or "-"). It opens the main window, loads PLUGIN through the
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
// hello (or loadfail), then per grab: begin, steps, strip|none|fail; done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Geometry.h"

namespace vl {

enum class TWorkerMessageKind {
    wmHello,    // Count, UniqueId: the plug-in is loaded and shown
    wmLoadFail, // Text: the message the message box would show
    wmBegin,    // Index, Text (the parameter's name)
    wmStep,     // Index, Phase ('L' locating, 'S' strip), Step (0..1000)
    wmStrip,    // Index, Frames, Width, Height, Vertical, File, Text (name)
    wmNone,     // Index, Text (name): no control found
    wmFail,     // Index, Text: the grab of Index failed with this message
    wmNote,     // Text: a line on how the editor was found (settling, self-changing areas)
    wmArea,     // Width, Height, Index (left), Step (top): a self-changing area kept out
    wmCut,      // Index, Width, Height, Count (left), Step (top): the region of the strip that follows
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
    std::string Layout = "auto";
    int32_t Frames = 0;
    bool Json = false;
    bool Editor = false; // write PREFIX.editor.png after loading
    std::string Params;  // "" : all
    std::string Settle;  // "" : calibrate
};

// The arguments after the program's name that start a worker.
std::vector<std::string> WorkerCommandLine(const TWorkerArgs& a);
// Reads them back (args without the program's name); false when malformed.
bool ParseWorkerCommandLine(const std::vector<std::string>& args, TWorkerArgs& a);

// The text the platform's message box shows for `message`: a "." is added
// when its last character sorts after ".".
std::string MessageBoxText(const std::string& message);

// The lines the parent sends a worker: "grab<TAB>i" (grab parameter i
// after the ones below it), "regrab<TAB>i" (grab i again as a one-worker run
// would see it: the selected parameters below i at the sweep's last value,
// the others at their values after loading; the strip is written anew, or
// removed when no region is left), "mask<TAB>left<TAB>top<TAB>width<TAB>height"
// (an area another worker found changing by itself: masked from the next
// grab on) and "quit".
std::string MaskLine(const TRect& area);
bool ParseMaskLine(const std::string& line, TRect& area);

// Runs a worker; returns its exit code. `program` is argv[0].
int RunBatchWorker(const std::vector<std::string>& args, char* program);

} // namespace vl
