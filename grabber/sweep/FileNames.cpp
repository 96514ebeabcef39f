/*
 * Turns a plug-in's path and its parameter names into picture file names by string work alone. The
 * path loses its folder and then its text from the first dot on; parameter names are cleaned byte
 * by byte, and a part that is empty or shared gives way to the numbered form.
 */
#include "FileNames.h"

#include <map>

namespace vl {

std::string PlugInBaseName(const std::string& plugInFileName)
{
    const std::string::size_type sep = plugInFileName.find_last_of("\\:/");
    return sep == std::string::npos ? plugInFileName : plugInFileName.substr(sep + 1);
}

std::string StripFilePrefix(const std::string& plugInFileName)
{
    // The folder goes first, or a dot in it would end the prefix: "/opt/v1.2/Foo.so" would give
    // "/opt/v1".
    std::string name = PlugInBaseName(plugInFileName);
    const std::string::size_type dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string StripFileName(const std::string& prefix, int32_t index)
{
    return prefix + std::to_string(index) + ".png";
}

std::string FileNamePart(const std::string& name)
{
    std::string r;
    bool gap = false;
    for (const char c : name) {
        const bool keep =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!keep) {
            gap = true;
            continue;
        }
        // A gap is written only once a kept byte follows, so a trailing one vanishes: "A (b)"
        // gives "A_b".
        if (gap && !r.empty())
            r += '_';
        gap = false;
        r += c;
    }
    return r;
}

std::vector<std::string> ParamFileNames(const std::string& prefix, const std::vector<std::string>& names)
{
    const auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return s;
    };
    std::vector<std::string> parts;
    std::map<std::string, int> uses;
    for (const std::string& n : names) {
        parts.push_back(FileNamePart(n));
        ++uses[lower(parts.back())];
    }
    std::vector<std::string> files;
    for (size_t i = 0; i < parts.size(); ++i) {
        // Needs the finished counts: "Gain" and "GAIN" both count under "gain", so both get
        // numbered names.
        const bool own = !parts[i].empty() && uses[lower(parts[i])] == 1;
        files.push_back(own ? prefix + "-" + parts[i] + ".png" : StripFileName(prefix, static_cast<int32_t>(i)));
    }
    return files;
}

std::string EditorPictureName(const std::string& prefix)
{
    return prefix + ".editor.png";
}

} // namespace vl
