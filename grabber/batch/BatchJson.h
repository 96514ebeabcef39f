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
// "horizontal", "vertical" or "grid", "framesPerRow", "rows" (frame k at
// row k / framesPerRow, column k % framesPerRow), "sampling": "linear"
// (frame k shows the value k/(frames-1)) or "changes" (every picture that
// differs from the one before), "region": {"left","top","right","bottom"}
// the control found, in editor coordinates ((0, 0) the editor's top-left
// pixel, right and bottom exclusive), "frame": the rectangle cut (the
// region with --pad and --square), with --for "loader": {"framework",
// "call", "frames", "frameWidth", "frameHeight", "orientation", "rule":
// how the framework finds the frames}, "values": the parameter value each
// frame shows, in strip order, "displays": the plug-in's display text at
// each of those values}.
// NAME.sprites.json (--for web): a sprite sheet as sprite packers write
// it, {"frames": [{"filename", "frame": {"x","y","w","h"}, "rotated",
// "trimmed", "spriteSourceSize", "sourceSize"}], "meta": {"app", "image",
// "format", "size": {"w","h"}, "scale"}}.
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

#include "BatchOptions.h"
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
    bool Grid = false;
    int32_t Columns = 1; // frames per row
    int32_t Rows = 1;
    bool Linear = false; // frame k at k/(frames-1)
    TRect Region;
    TRect Frame;
    std::vector<float> Values;
    std::vector<std::string> Displays; // one per value
    TConsumer For = TConsumer::cnNone;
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
std::string SpriteSheetJson(const TStripInfo& info);
// The loader object of `info.For` ("" for none): how that framework loads
// the strip, with its numbers.
std::string LoaderJson(const TStripInfo& info);
std::string IndexJson(const TIndexInfo& info);

// "Synth0.png" -> "Synth0.json"; "PREFIX" -> "PREFIX.index.json".
std::string StripJsonName(const std::string& pngName);
// "Synth0.png" -> "Synth0.sprites.json".
std::string SpriteSheetName(const std::string& pngName);
std::string IndexJsonName(const std::string& prefix);

} // namespace vl
