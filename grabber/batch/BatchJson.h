// The --json side files of the batch grab: NAME.json beside each strip and
// PREFIX.index.json per plug-in.
//
// NAME.json: {"plugin": file, "uniqueId": number, "uniqueIdText": four
// characters, "parameter": index, "name", "label", "file": the PNG's name,
// "frames", "frameWidth", "frameHeight", "orientation": "horizontal" or
// "vertical", "region": {"left","top","right","bottom"} in editor
// coordinates ((0, 0) the editor's top-left pixel, right and bottom
// exclusive), "values": the parameter value each frame shows, in strip
// order}.
// PREFIX.index.json: {"plugin", "uniqueId", "uniqueIdText", "version": the
// program's version (VersionText()), "parameters":
// the plug-in's count, "strips": [{"parameter","name","file","json",
// "frames"}], "noControl": [{"parameter","name"}], "selfChanging": the
// editor areas that changed by themselves and were kept out of the search
// [{"left","top","right","bottom"}], "notes": lines on how the editor was
// settled, "complete": false when the grab of the plug-in failed, "error":
// its message then, "editor": the editor's picture with --preview}.
//
// Pure text work: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Geometry.h"

namespace vl {

struct TStripInfo {
    std::string PlugInFile;
    int32_t UniqueId = 0;
    int32_t Index = 0;
    std::string Name;
    std::string Label;
    std::string File; // the PNG's file name, without folder
    int32_t FrameWidth = 0;
    int32_t FrameHeight = 0;
    bool Vertical = false;
    TRect Region;
    std::vector<float> Values;
};

struct TIndexStrip {
    int32_t Index = 0;
    std::string Name;
    std::string File;
    std::string Json; // "" without --json
    int32_t Frames = 0;
};

struct TIndexInfo {
    std::string Version; // the program's, VersionText()
    std::string PlugInFile;
    int32_t UniqueId = 0;
    int32_t Parameters = 0;
    std::vector<TIndexStrip> Strips;                        // ascending by index
    std::vector<std::pair<int32_t, std::string>> NoControl; // index, name; ascending
    std::vector<TRect> SelfChanging;
    std::vector<std::string> Notes;
    bool Complete = true;
    std::string Error;
    std::string Editor; // PREFIX.editor.png, "" without one
};

// A JSON string literal (quotes included) of `text`; bytes that are not
// UTF-8 are taken as Latin-1.
std::string JsonString(const std::string& text);

// The four characters of a unique ID, most significant byte first, with
// bytes outside printable ASCII as "?".
std::string UniqueIdText(int32_t id);

std::string StripJson(const TStripInfo& info);
std::string IndexJson(const TIndexInfo& info);

// "Synth0.png" -> "Synth0.json"; "PREFIX" -> "PREFIX.index.json".
std::string StripJsonName(const std::string& pngName);
std::string IndexJsonName(const std::string& prefix);

} // namespace vl
