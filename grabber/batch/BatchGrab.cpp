/*
 * Works out the path of the bundled demo plug-in from the executable's folder and the platform's
 * library extension.
 */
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
    const fs::path dir = ExtractFileDir(ExeName());
    const fs::path beside = dir / file;
    // Installed: <prefix>/bin/vorlatch and <prefix>/lib/vorlatch/.
    const fs::path installed = dir.parent_path() / "lib" / "vorlatch" / file;
    // A plug-in beside the executable wins even when an installed copy exists too.
    if (!FileExists(beside.string()) && FileExists(installed.string()))
        return installed.string();
    return beside.string();
}

} // namespace vl
