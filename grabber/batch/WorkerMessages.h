// The lines a batch worker and its parent exchange (BatchWorker.h,
// BatchRun.h): one struct per kind of line, each line tab-separated text
// ending in a newline. Tabs and line breaks in texts become spaces.
//
// Worker to parent, in this order: param per parameter, hello (or
// loadfail, or usage), then per parameter handed out begin, steps, and
// cut + strip, none or fail (a group: begin for each member, then each
// member's cut + strip, none or alone); footprint per probe; notes, areas
// and warnings at any time; done last. Parent to worker: probe, grab or
// regrab per parameter, group per group; mask at any time; quit.
//
// Pure functions: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "BatchJson.h"
#include "Geometry.h"
#include "Grouping.h"

namespace vl {

// "param": a parameter's name, sent for every parameter after loading.
struct TWorkerParam {
    int32_t Index = 0;
    std::string Name;
    bool operator==(const TWorkerParam&) const = default;
};
// "hello": the plug-in is loaded and shown.
struct TWorkerHello {
    int32_t Count = 0; // parameters
    int32_t UniqueId = 0;
    TPlugInTexts PlugIn; // its names and program
    bool operator==(const TWorkerHello&) const = default;
};
// "loadfail": the message the message box would show.
struct TWorkerLoadFail {
    std::string Text;
    bool operator==(const TWorkerLoadFail&) const = default;
};
// "usage": the command line does not fit the plug-in (--program beyond
// its programs); nothing was written.
struct TWorkerUsage {
    std::string Text;
    bool operator==(const TWorkerUsage&) const = default;
};
// "warning": a line to show whatever the mode (a blank editor, a strip too
// long for many loaders, frames not square).
struct TWorkerWarning {
    std::string Text;
    bool operator==(const TWorkerWarning&) const = default;
};
// "begin": the grab of a parameter begins.
struct TWorkerBegin {
    int32_t Index = 0;
    std::string Name;
    float InitialValue = 0.0f; // the parameter's value before the grab
    bool operator==(const TWorkerBegin&) const = default;
};
// "step": where the sweep is.
struct TWorkerStep {
    int32_t Index = 0;
    char Phase = 'L'; // 'L' locating, 'S' cutting the strip
    int32_t Step = 0; // 0..1000
    bool operator==(const TWorkerStep&) const = default;
};
// "strip": a strip was written.
struct TWorkerStrip {
    int32_t Index = 0;
    int32_t Frames = 0;
    int32_t Width = 0; // of one frame
    int32_t Height = 0;
    bool Vertical = false;
    std::string File; // in the output folder
    std::string Name;
    bool Grid = false; // rows of frames (--layout grid)
    bool operator==(const TWorkerStrip&) const = default;
};
// "none": no control was found for the parameter.
struct TWorkerNone {
    int32_t Index = 0;
    std::string Name;
    bool operator==(const TWorkerNone&) const = default;
};
// "fail": the grab of the parameter failed with this message.
struct TWorkerFail {
    int32_t Index = 0;
    std::string Text;
    bool operator==(const TWorkerFail&) const = default;
};
// "note": a line on how the editor was found (settling, self-changing areas).
struct TWorkerNote {
    std::string Text;
    bool operator==(const TWorkerNote&) const = default;
};
// "area": a self-changing area kept out, in picture coordinates.
struct TWorkerArea {
    TRect Area;
    bool operator==(const TWorkerArea&) const = default;
};
// "done": all handed-out work finished; the worker ends now.
struct TWorkerDone {
    bool operator==(const TWorkerDone&) const = default;
};
// "cut": the region of the strip that follows, in picture coordinates.
struct TWorkerCut {
    int32_t Index = 0;
    TRect Region;
    bool operator==(const TWorkerCut&) const = default;
};

// "footprint": what a probe of the parameter changed (an empty box: nothing)
// in an editor of this size.
struct TWorkerFootprint {
    int32_t Index = 0;
    int32_t EditorWidth = 0;
    int32_t EditorHeight = 0;
    TRect Box;
    bool operator==(const TWorkerFootprint&) const = default;
};
// "alone": a member of a grouped sweep did not pass the check after it;
// nothing was written for it, it is to be grabbed alone.
struct TWorkerAlone {
    int32_t Index = 0;
    bool operator==(const TWorkerAlone&) const = default;
};

using TWorkerMessage = std::variant<TWorkerParam, TWorkerHello, TWorkerLoadFail, TWorkerUsage, TWorkerWarning,
                                    TWorkerBegin, TWorkerStep, TWorkerStrip, TWorkerNone, TWorkerFail, TWorkerNote,
                                    TWorkerArea, TWorkerDone, TWorkerCut, TWorkerFootprint, TWorkerAlone>;

// One line (without the newline).
std::string EncodeWorkerMessage(const TWorkerMessage& m);
// False for a line that is no worker message (the parent ignores it).
bool DecodeWorkerMessage(const std::string& line, TWorkerMessage& m);

// "grab": grab this parameter next.
struct TParentGrab {
    int32_t Index = 0;
    bool operator==(const TParentGrab&) const = default;
};
// "quit": no more work; finish and end.
struct TParentQuit {
    bool operator==(const TParentQuit&) const = default;
};
// "regrab": grab this parameter again as a one-worker run would see it (the
// selected parameters below it at the sweep's last value, the others as
// loaded), with every area the worker was told; the strip is written anew,
// or removed when no region is left.
struct TParentRegrab {
    int32_t Index = 0;
    bool operator==(const TParentRegrab&) const = default;
};
// "mask": an area another worker found changing by itself, masked from the
// worker's next grab on.
struct TParentMask {
    TRect Area;
    bool operator==(const TParentMask&) const = default;
};

// "probe": find this parameter's footprint (Grouping.h) and tell it; the
// parameter is left at its value.
struct TParentProbe {
    int32_t Index = 0;
    bool operator==(const TParentProbe&) const = default;
};
// "group": sweep these parameters (ascending, each with its footprint)
// together; per member begin, then cut + strip, none, or alone; fail ends
// the worker as for grab.
struct TParentGroup {
    std::vector<TFootprint> Members;
    bool operator==(const TParentGroup&) const = default;
};

using TParentMessage = std::variant<TParentGrab, TParentQuit, TParentRegrab, TParentMask, TParentProbe, TParentGroup>;

std::string EncodeParentMessage(const TParentMessage& m);
// False for a line that is no parent message (the worker ignores it).
bool DecodeParentMessage(const std::string& line, TParentMessage& m);

} // namespace vl
