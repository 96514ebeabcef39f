// Names of the film-strip files: prefix + parameter index + ".png", written
// to the current working directory.
//
// The prefix is the name part of the plug-in's file name (the text after its
// last "\", ":" or "/") cut before its first "."; a name part starting with
// "." gives an empty prefix. "/" counts on every platform so Linux paths
// (which never hold "\") give the file's name, not the whole path.
// Pure string code: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl {

// "C:\VST\My.Synth.x64.dll" -> "My"; "/usr/lib/vst/Foo-vst.so" -> "Foo-vst";
// ".dll" -> "".
std::string StripFilePrefix(const std::string& plugInFileName);

// The file's name without its folder (the text after the last "\\", ":"
// or "/"): "C:\\VST\\My.Synth.dll" -> "My.Synth.dll".
std::string PlugInBaseName(const std::string& plugInFileName);

// prefix + decimal(index) + ".png".
std::string StripFileName(const std::string& prefix, int32_t index);

// A parameter name as a file-name part: ASCII letters, digits, "-" and "_"
// kept, every run of other bytes one "_", none at either end
// ("Attack Time (ms)" -> "Attack_Time_ms"); "" when nothing is left.
std::string FileNamePart(const std::string& name);

// The strip file of every parameter named after it: prefix + "-" +
// FileNamePart(name) + ".png"; StripFileName(prefix, index) for a name
// that leaves nothing or that two parameters share (letters compared
// without case, as the file systems of Windows do).
std::vector<std::string> ParamFileNames(const std::string& prefix, const std::vector<std::string>& names);

// prefix + ".editor.png": the picture of the editor after loading.
std::string EditorPictureName(const std::string& prefix);

} // namespace vl
