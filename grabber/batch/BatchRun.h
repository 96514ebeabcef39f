// The parent side of the batch grab, "vorlatch --grab [PLUGIN...] [options]".
//
// For each plug-in in turn it starts --jobs worker processes (BatchWorker.h;
// the program itself with the internal worker flag), hands each worker one
// selected parameter at a time in ascending order, and collects what they
// report (PlugInGrab.h). A worker that crashes, hangs over --timeout on one parameter or
// fails costs only its plug-in's remaining strips: the parent ends it,
// removes its half-written files, reports the plug-in on standard error and
// goes on with the next plug-in. Strips already written stay.
//
// On Linux without DISPLAY it runs a private Xvfb (XvfbSession.h) for the
// whole run; the workers inherit DISPLAY. The parent itself opens no window.
//
// Main thread only, instead of the normal start-up.
#pragma once

#include <string>
#include <vector>

#include "BatchOptions.h"

namespace vl {

// True when the command line asks for the batch grab or is a worker
// (first argument "--grab" or the worker flag).
bool IsBatchCommand(int argc, char** argv);

// Runs the batch grab or the worker the command line asks for; returns the
// process's exit code (kExitGrabbed, kExitFailed, kExitUsage).
int RunBatchCommand(int argc, char** argv);

// Runs a parsed batch grab; `program` is the executable workers are started
// from. Returns the exit code.
int RunBatch(const TBatchCommand& command, const std::string& program);

} // namespace vl
