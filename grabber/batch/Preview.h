// The preview page of a batch grab: index.html in the output folder, one
// section per plug-in with the editor's picture (PREFIX.editor.png), every
// found region outlined and named on it, and every strip as a knob the user
// turns by dragging or with the wheel, showing its name, value text and
// frame count.
//
// The page is one self-contained file that works from file:// (no network,
// no fetch): the plug-ins' index JSON and strip JSON texts are embedded in
// it as they are, and the pictures are referenced by their file names
// beside it.
//
// Pure text and file work: any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vl {

// One plug-in of the page: its index JSON text and, by file name, the JSON
// texts of its strips.
struct TPreviewPlugIn {
    std::string IndexJson;
    std::vector<std::pair<std::string, std::string>> StripJsons; // file name, text
};

// The page's HTML for `plugIns`, in that order.
std::string PreviewPage(const std::vector<TPreviewPlugIn>& plugIns);

// The JSON files of one plug-in in the output folder.
struct TPreviewFiles {
    std::string Index;               // PREFIX.index.json
    std::vector<std::string> Strips; // NAME.json of each strip
};

// Reads the files of `plugIns` from `dir` and writes `dir`/index.html
// (under a temporary name, renamed when complete). A file that cannot be
// read is left out (a plug-in without its index altogether). Throws
// EInOutError when the page cannot be written.
void WritePreviewPage(const std::string& dir, const std::vector<TPreviewFiles>& plugIns);

// "index.html".
const char* PreviewPageName();

} // namespace vl
