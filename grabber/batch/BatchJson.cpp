/*
 * Builds the JSON side files of a grab as text, appending field by field so that the order of the
 * keys is fixed. StripJson and IndexJson share the opening made by PlugInJsonStart, and StripJson
 * takes in the object from LoaderJson when a framework was chosen. Free text goes through
 * JsonString and floats through Number, so escaping and precision are each settled in one place.
 * The name functions at the end derive the side files' names from a strip's PNG name or a
 * plug-in's prefix.
 */
#include "BatchJson.h"

#include <cstdio>

#include "FileNames.h"

namespace vl {

namespace {

// The length of a valid UTF-8 sequence starting at s[i], or 0.
size_t Utf8Length(const std::string& s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    // The three-byte case also catches bytes from 0xF5 up, which the next test turns away.
    // Continuation bytes (0x80 to 0xBF) and the leads 0xC0 and 0xC1 give 0, so JsonString treats
    // them as Latin-1.
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    // A sequence cut off by the end of the text counts as invalid, which also keeps the loop below
    // from reading past the end.
    if (c >= 0xF5 || n == 0 || i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    return n;
}

// 0.5f becomes 0.5 and 0.1f becomes 0.100000001; the longest results, with sign and exponent, fit
// well within the buffer.
std::string Number(float v)
{
    // Nine significant digits read back as the same float.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

std::string RectJson(const TRect& r)
{
    return "{\"left\": " + std::to_string(r.Left) + ", \"top\": " + std::to_string(r.Top) +
           ", \"right\": " + std::to_string(r.Right) + ", \"bottom\": " + std::to_string(r.Bottom) + "}";
}

} // namespace

std::string JsonString(const std::string& text)
{
    std::string r = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            r.push_back('\\');
            r.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            r += "\\n";
        } else if (c == '\t') {
            r += "\\t";
        } else if (c == '\r') {
            r += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            r += buf;
        } else if (c < 0x80) {
            r.push_back(static_cast<char>(c));
        } else if (const size_t n = Utf8Length(text, i)) {
            r.append(text, i, n);
            // The loop's own ++i steps over the last byte of the sequence.
            i += n - 1;
        } else {
            // Latin-1 byte: its code point in UTF-8.
            r.push_back(static_cast<char>(0xC0 | (c >> 6)));
            r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    r.push_back('"');
    return r;
}

std::string UniqueIdText(int32_t id)
{
    std::string r;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // 0x41620143 gives "Ab?C". The cast makes the shift work on the bit pattern of a negative
        // ID. Since "?" can stand for many bytes, the number written beside this text is what
        // identifies the plug-in.
        const auto c = static_cast<unsigned char>((static_cast<uint32_t>(id) >> shift) & 0xFF);
        r.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    return r;
}

namespace {

// The opening of a strip's or an index's object: which plug-in it is of.
std::string PlugInJsonStart(const std::string& file, int32_t uniqueId, const TPlugInTexts& texts)
{
    // The object is left open and ends with a comma, so a caller has to add at least one more
    // field and the closing brace.
    std::string r = "{\n";
    r += "  \"schema\": " + std::to_string(kJsonSchema) + ",\n";
    r += "  \"plugin\": " + JsonString(file) + ",\n";
    r += "  \"pluginFile\": " + JsonString(PlugInBaseName(file)) + ",\n";
    r += "  \"uniqueId\": " + std::to_string(uniqueId) + ",\n";
    r += "  \"uniqueIdText\": " + JsonString(UniqueIdText(uniqueId)) + ",\n";
    r += "  \"effectName\": " + JsonString(texts.EffectName) + ",\n";
    r += "  \"vendor\": " + JsonString(texts.Vendor) + ",\n";
    r += "  \"product\": " + JsonString(texts.Product) + ",\n";
    r += "  \"program\": " + std::to_string(texts.Program) + ",\n";
    r += "  \"programName\": " + JsonString(texts.ProgramName) + ",\n";
    return r;
}

// A list of numbers or strings, eight to a line.
template <class T, class F>
std::string JsonList(const std::vector<T>& items, F item)
{
    std::string r = "[";
    // The break comes before items 8, 16 and so on, the first line break being the one before item
    // 0. The function passed as item must return finished JSON, as Number and JsonString do.
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            r += i % 8 == 0 ? ",\n    " : ", ";
        else
            r += "\n    ";
        r += item(items[i]);
    }
    r += items.empty() ? "]" : "\n  ]";
    return r;
}

} // namespace

namespace {

// Grid is asked first and so outranks Vertical; SpriteSheetJson decides in the same order, and the
// two have to agree.
std::string Orientation(const TStripInfo& s)
{
    return s.Grid ? "grid" : s.Vertical ? "vertical" : "horizontal";
}

} // namespace

// Describes the strip in the terms of the chosen framework. The call and the rule are put together
// as plain text with bare quotes and are escaped only once, by JsonString at the end.
std::string LoaderJson(const TStripInfo& s)
{
    const TConsumerPreset* preset = ConsumerPreset(s.For);
    // An empty result tells StripJson to leave the "loader" field out.
    if (preset == nullptr)
        return "";
    const std::string n = std::to_string(s.Values.size());
    const std::string w = std::to_string(s.FrameWidth), h = std::to_string(s.FrameHeight);
    const std::string file = s.File;
    std::string call, rule;
    switch (s.For) {
    case TConsumer::cnJuce:
        // The rule gets the frame count from the picture's shape, which holds for square frames
        // one under another: 64 wide and 1984 high gives 31. A value of 0.5 then picks frame 15.
        call = "juce::ImageCache::getFromFile(juce::File(\"" + file + "\"))";
        rule = "numFrames = image.getHeight() / image.getWidth() (" + n +
               "); frame = juce::roundToInt(value * "
               "(numFrames - 1)), drawn from (0, frame * image.getWidth()), " +
               w + " x " + h;
        break;
    case TConsumer::cnIPlug2:
        call = "pGraphics->LoadBitmap(\"" + file + "\", " + n + ")";
        rule = "IBKnobControl(x, y, bitmap, paramIdx); frames one under another, each image height / " + n + " = " + h +
               " px high";
        break;
    case TConsumer::cnVstgui:
        // The height appears twice, as the bottom of the control's rectangle and as the height of
        // one frame in the bitmap.
        call = "new CAnimKnob(CRect(0, 0, " + w + ", " + h + "), listener, tag, " + n + ", " + h + ", new CBitmap(\"" +
               file + "\"))";
        rule = "subPixmaps = image height / heightOfOneImage = " + n + "; heightOfOneImage = " + h;
        break;
    case TConsumer::cnDpf:
        // The picture's full height is given here, so 31 rows of 64 pixels show as 1984.
        call = "new ImageKnob(this, image) with image the pixels of \"" + file + "\" (" + w + " x " +
               std::to_string(s.Rows * s.FrameHeight) + "); knob->setImageLayerCount(" + n + ")";
        rule = "the long side is the strip, the short side (" + w +
               ") the frame: square layers, long side / short "
               "side = " +
               n;
        break;
    case TConsumer::cnWeb:
        // Frame k is reached by moving the background up by k frame heights: with 64 pixels, frame
        // 3 is at -192px.
        call = "background: url(\"" + file + "\") 0 0; width: " + w + "px; height: " + h +
               "px; frame k: background-position: 0 calc(-" + h + "px * k)";
        rule = "frame = Math.round(value * (frames - 1)); sprite sheet " + SpriteSheetName(file);
        break;
    case TConsumer::cnNone: break;
    }
    std::string r = "{\"framework\": " + JsonString(preset->Name) + ", \"call\": " + JsonString(call) +
                    ", \"frames\": " + n + ", \"frameWidth\": " + w + ", \"frameHeight\": " + h +
                    ", \"orientation\": " + JsonString(Orientation(s)) + ", \"rule\": " + JsonString(rule) + "}";
    return r;
}

std::string SpriteSheetJson(const TStripInfo& s)
{
    // Takes four characters off the end without looking at them, on the understanding that File
    // ends in ".png"; a shorter name is used whole.
    const std::string stem = s.File.size() > 4 ? s.File.substr(0, s.File.size() - 4) : s.File;
    const std::string w = std::to_string(s.FrameWidth), h = std::to_string(s.FrameHeight);
    std::string r = "{\n  \"frames\": [";
    for (size_t k = 0; k < s.Values.size(); ++k) {
        // Frame 7 with 5 columns is in column 2 of row 1, at x 80 and y 40 when frames are 40 x
        // 40. The test for Columns keeps zero out of the division. Only a grid uses these two; the
        // other layouts multiply k by the frame's width or height.
        const int32_t col = s.Columns > 0 ? int32_t(k) % s.Columns : 0;
        const int32_t row = s.Columns > 0 ? int32_t(k) / s.Columns : int32_t(k);
        const int32_t x = s.Grid ? col * s.FrameWidth : s.Vertical ? 0 : int32_t(k) * s.FrameWidth;
        const int32_t y = s.Grid ? row * s.FrameHeight : s.Vertical ? int32_t(k) * s.FrameHeight : 0;
        char name[32];
        // Padding to four digits keeps the names in frame order when a tool sorts them as text, up
        // to frame 9999.
        std::snprintf(name, sizeof name, "_%04zu", k);
        r += k > 0 ? ",\n    " : "\n    ";
        r += "{\"filename\": " + JsonString(stem + name) + ", \"frame\": {\"x\": " + std::to_string(x) +
             ", \"y\": " + std::to_string(y) + ", \"w\": " + w + ", \"h\": " + h +
             "}, \"rotated\": false, \"trimmed\": false, \"spriteSourceSize\": {\"x\": 0, \"y\": 0, \"w\": " + w +
             ", \"h\": " + h + "}, \"sourceSize\": {\"w\": " + w + ", \"h\": " + h + "}}";
    }
    r += s.Values.empty() ? "],\n" : "\n  ],\n";
    // A grid's size comes from its columns and rows, not from the number of frames, so a last row
    // that is not full still counts: 12 frames in 5 columns and 3 rows of 40 x 40 make 200 x 120.
    const int32_t iw = s.Grid       ? s.Columns * s.FrameWidth
                       : s.Vertical ? s.FrameWidth
                                    : int32_t(s.Values.size()) * s.FrameWidth;
    const int32_t ih = s.Grid       ? s.Rows * s.FrameHeight
                       : s.Vertical ? int32_t(s.Values.size()) * s.FrameHeight
                                    : s.FrameHeight;
    r += "  \"meta\": {\"app\": \"vorlatch\", \"image\": " + JsonString(s.File) +
         ", \"format\": \"RGB888\", \"size\": {\"w\": " + std::to_string(iw) + ", \"h\": " + std::to_string(ih) +
         "}, \"scale\": \"1\"}\n}\n";
    return r;
}

std::string StripJson(const TStripInfo& s)
{
    // Values must hold one entry per frame and Displays one per value: the "frames" count is taken
    // from Values.size(), and a reader matches the two lists by position.
    std::string r = PlugInJsonStart(s.PlugInFile, s.UniqueId, s.Texts);
    r += "  \"parameter\": " + std::to_string(s.Index) + ",\n";
    r += "  \"name\": " + JsonString(s.Name) + ",\n";
    r += "  \"label\": " + JsonString(s.Label) + ",\n";
    r += "  \"initialValue\": " + Number(s.InitialValue) + ",\n";
    r += "  \"file\": " + JsonString(s.File) + ",\n";
    r += "  \"frames\": " + std::to_string(s.Values.size()) + ",\n";
    r += "  \"frameWidth\": " + std::to_string(s.FrameWidth) + ",\n";
    r += "  \"frameHeight\": " + std::to_string(s.FrameHeight) + ",\n";
    r += "  \"orientation\": " + JsonString(Orientation(s)) + ",\n";
    r += "  \"framesPerRow\": " + std::to_string(s.Columns) + ",\n";
    r += "  \"rows\": " + std::to_string(s.Rows) + ",\n";
    r += std::string("  \"sampling\": \"") + (s.Linear ? "linear" : "changes") + "\",\n";
    r += "  \"region\": " + RectJson(s.Region) + ",\n";
    r += "  \"frame\": " + RectJson(s.Frame) + ",\n";
    // The whole line, comma included, depends on the loader text, so no empty field is left
    // behind.
    if (const std::string loader = LoaderJson(s); !loader.empty())
        r += "  \"loader\": " + loader + ",\n";
    r += "  \"values\": " + JsonList(s.Values, Number) + ",\n";
    r += "  \"displays\": " + JsonList(s.Displays, JsonString) + "\n}\n";
    return r;
}

std::string IndexJson(const TIndexInfo& x)
{
    std::string r = PlugInJsonStart(x.PlugInFile, x.UniqueId, x.Texts);
    r += "  \"version\": " + JsonString(x.Version) + ",\n";
    r += "  \"parameters\": " + std::to_string(x.Parameters) + ",\n";
    r += "  \"strips\": [";
    for (size_t i = 0; i < x.Strips.size(); ++i) {
        const TIndexStrip& s = x.Strips[i];
        r += i > 0 ? ",\n    " : "\n    ";
        // PreviewFilesOf reads "strips" and "json" back from this text during a merge and passes
        // over strips whose "json" is empty. Renaming either key here alone would leave strips off
        // the merged page without an error.
        r += "{\"parameter\": " + std::to_string(s.Index) + ", \"name\": " + JsonString(s.Name) +
             ", \"initialValue\": " + Number(s.InitialValue) + ", \"file\": " + JsonString(s.File) +
             ", \"json\": " + JsonString(s.Json) + ", \"frames\": " + std::to_string(s.Frames) + "}";
    }
    r += x.Strips.empty() ? "],\n" : "\n  ],\n";
    r += "  \"noControl\": [";
    for (size_t i = 0; i < x.NoControl.size(); ++i) {
        r += i > 0 ? ",\n    " : "\n    ";
        const TIndexParam& p = x.NoControl[i];
        r += "{\"parameter\": " + std::to_string(p.Index) + ", \"name\": " + JsonString(p.Name) +
             ", \"initialValue\": " + Number(p.InitialValue) + "}";
    }
    r += x.NoControl.empty() ? "],\n" : "\n  ],\n";
    r += "  \"selfChanging\": [";
    for (size_t i = 0; i < x.SelfChanging.size(); ++i)
        r += (i > 0 ? ", " : "") + RectJson(x.SelfChanging[i]);
    r += "],\n  \"notes\": [";
    for (size_t i = 0; i < x.Notes.size(); ++i)
        r += (i > 0 ? ",\n    " : "\n    ") + JsonString(x.Notes[i]);
    r += x.Notes.empty() ? "],\n" : "\n  ],\n";
    // Written without a trailing comma, because the fields after it are optional; each of those
    // brings its own comma in front.
    r += std::string("  \"complete\": ") + (x.Complete ? "true" : "false");
    if (!x.Complete)
        r += ",\n  \"error\": " + JsonString(x.Error);
    if (!x.Editor.empty())
        r += ",\n  \"editor\": " + JsonString(x.Editor);
    r += "\n}\n";
    return r;
}

std::string StripJsonName(const std::string& pngName)
{
    // Only a ".png" at the very end is replaced: "a.png.bak" becomes "a.png.bak.json". The
    // comparison is case-sensitive, so "A.PNG" becomes "A.PNG.json".
    const size_t dot = pngName.rfind(".png");
    return (dot != std::string::npos && dot + 4 == pngName.size() ? pngName.substr(0, dot) : pngName) + ".json";
}

std::string SpriteSheetName(const std::string& pngName)
{
    const std::string json = StripJsonName(pngName);
    // StripJsonName ends every result in ".json", so taking off five characters cannot run below
    // zero.
    return json.substr(0, json.size() - 5) + ".sprites.json";
}

std::string IndexJsonName(const std::string& prefix)
{
    // MergeCatalogues recognises an existing catalogue in its output folder by this ending, so the
    // two have to change together.
    return prefix + ".index.json";
}

} // namespace vl
