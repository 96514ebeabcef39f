#include "BatchGrab.h"

#include <filesystem>

#include "Files.h"

namespace fs = std::filesystem;

namespace vl {

std::string DefaultDemoPlugIn()
{
#ifdef _WIN32
    const char* file = "vorlatch-demo.dll";
#else
    const char* file = "vorlatch-demo.so";
#endif
    return (fs::path(ExtractFileDir(ExeName())) / file).string();
}

} // namespace vl
