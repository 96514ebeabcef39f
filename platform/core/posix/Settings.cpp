#include "Settings.h"

#include <cstdlib>

// Linux has no registry: the machine-wide plug-in folder is the first entry
// of VST_PATH, the variable Linux plug-in hosts conventionally share.
std::optional<std::string> MachineDefaultPlugInDir()
{
    const char* path = std::getenv("VST_PATH");
    if (!path)
        return std::nullopt;
    std::string all(path);
    std::string first = all.substr(0, all.find(':'));
    if (first.empty())
        return std::nullopt;
    return first;
}
