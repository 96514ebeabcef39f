// Shared pieces of the tests that run the main window over fixture plug-ins
// (tests/grabber and tests/settle): where a fixture module lies, and a fresh
// working folder for the strips a grab writes into the current folder.
// User-interface thread only (the working folder is the process's).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vltest {

#ifdef _WIN32
inline constexpr const char* kModuleExt = ".dll";
#else
inline constexpr const char* kModuleExt = ".so";
#endif

// The fixture module `name` (without extension) in VL_FIXTURE_DIR, else in
// the current folder.
inline std::string Fixture(const std::string& name)
{
    const char* d = std::getenv("VL_FIXTURE_DIR");
    return (std::filesystem::path(d ? d : ".") / (name + kModuleExt)).string();
}

// A fresh, empty folder "vl-TAG-N" in the temporary folder, the current one
// for the scope; the previous one is restored and the folder removed after.
class TWorkDir {
public:
    explicit TWorkDir(const std::string& tag)
    {
        static int n = 0;
        FOld = std::filesystem::current_path();
        Path = std::filesystem::temp_directory_path() / ("vl-" + tag + "-" + std::to_string(n++));
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path);
        std::filesystem::current_path(Path);
    }
    ~TWorkDir()
    {
        std::error_code ec;
        std::filesystem::current_path(FOld, ec);
        std::filesystem::remove_all(Path, ec);
    }
    TWorkDir(const TWorkDir&) = delete;
    TWorkDir& operator=(const TWorkDir&) = delete;

    // The names of the files in the folder, sorted.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path Path;

private:
    std::filesystem::path FOld;
};

} // namespace vltest
