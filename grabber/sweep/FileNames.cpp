#include "FileNames.h"

namespace vl {

std::string PlugInBaseName(const std::string& plugInFileName)
{
    const std::string::size_type sep = plugInFileName.find_last_of("\\:/");
    return sep == std::string::npos ? plugInFileName : plugInFileName.substr(sep + 1);
}

std::string StripFilePrefix(const std::string& plugInFileName)
{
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

std::string EditorPictureName(const std::string& prefix)
{
    return prefix + ".editor.png";
}

} // namespace vl
