// The batch entry "vorlatch --grab [PLUGIN] [-o DIR]": loads the plug-in
// (default: the bundled demo plug-in beside the executable) exactly as
// "Open VST Plugin..." does, grabs exactly as "Grab Knobs..." does, writing
// the strips into DIR (default: the current folder), lists the files
// written on standard output and returns the process's exit code: 0 on
// success, 1 on failure with a message naming the path on standard error.
// On Linux without DISPLAY it runs its own Xvfb for the time of the grab.
//
// Main thread only, instead of the normal start-up (not both).
#pragma once

#include <string>

namespace vl {

struct TBatchOptions {
    std::string PlugIn; // empty: the demo plug-in beside the executable
    std::string OutDir; // empty: the current folder
};

// True when the command line asks for the batch grab (first argument
// "--grab").
bool IsBatchGrab(int argc, char** argv);

// Reads "--grab [PLUGIN] [-o DIR]"; false with a reason on anything else.
bool ParseBatchArgs(int argc, char** argv, TBatchOptions& options, std::string& error);

// The bundled demo plug-in's path: beside the executable.
std::string DefaultDemoPlugIn();

// Runs the batch grab; returns the exit code.
int RunBatchGrab(int argc, char** argv);

} // namespace vl
