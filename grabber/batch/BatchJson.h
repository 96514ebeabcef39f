// The --json side files of the batch grab: NAME.json beside each strip and
// PREFIX.index.json per plug-in.
//
// Both open with what the plug-in is: {"schema": kJsonSchema, "plugin":
// the file as given (absolute), "pluginFile": its name without folder,
// "uniqueId": number, "uniqueIdText": four characters, "effectName",
// "vendor", "product": the plug-in's own texts, "program": the program it
// was grabbed in, "programName": that program's name, ...
// NAME.json goes on with "parameter": index, "name", "label",
// "initialValue": the parameter's value before the grab, "file": the
// PNG's name, "frames", "frameWidth", "frameHeight", "orientation":
// "horizontal" or "vertical", "region": {"left","top","right","bottom"} in
// editor coordinates ((0, 0) the editor's top-left pixel, right and bottom
// exclusive), "values": the parameter value each frame shows, in strip
// order, "displays": the plug-in's display text at each of those values}.
// PREFIX.index.json goes on with "version": the program's version
// (VersionText()), "parameters": the plug-in's count,
// "strips": [{"parameter","name","initialValue","file","json","frames"}],
// "noControl": [{"parameter","name","initialValue"}], "selfChanging": the
// editor areas that changed by themselves and were kept out of the search
// [{"left","top","right","bottom"}], "notes": lines on how the editor was
// settled, "complete": false when the grab of the plug-in failed, "error":
// its message then, "editor": the editor's picture with --preview}.
// Fields are only ever added; a change of the meaning of one raises
// kJsonSchema.
//
// Pure text work: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Geometry.h"

namespace vl {

// The version of the files' layout, "schema".
inline constexpr int32_t kJsonSchema = 1;

// What the plug-in says about itself, the same in every file of it.
struct TPlugInTexts {
    std::string EffectName;
    std::string Vendor;
    std::string Product;
    int32_t Program = 0;
    std::string ProgramName;
    bool operator==(const TPlugInTexts&) const = default;
};

struct TStripInfo {
    std::string PlugInFile;
    int32_t UniqueId = 0;
    TPlugInTexts Texts;
    int32_t Index = 0;
    std::string Name;
    std::string Label;
    float InitialValue = 0.0f;
    std::string File; // the PNG's file name, without folder
    int32_t FrameWidth = 0;
    int32_t FrameHeight = 0;
    bool Vertical = false;
    TRect Region;
    std::vector<float> Values;
    std::vector<std::string> Displays; // one per value
};

struct TIndexStrip {
    int32_t Index = 0;
    std::string Name;
    std::string File;
    std::string Json; // "" without --json
    int32_t Frames = 0;
    float InitialValue = 0.0f;
};

// A parameter without a control.
struct TIndexParam {
    int32_t Index = 0;
    std::string Name;
    float InitialValue = 0.0f;
};

struct TIndexInfo {
    std::string Version; // the program's, VersionText()
    std::string PlugInFile;
    int32_t UniqueId = 0;
    TPlugInTexts Texts;
    int32_t Parameters = 0;
    std::vector<TIndexStrip> Strips;    // ascending by index
    std::vector<TIndexParam> NoControl; // ascending by index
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
