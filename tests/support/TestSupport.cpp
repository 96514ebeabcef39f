#include "TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Files.h"
#include "Process.h"

namespace fs = std::filesystem;

namespace vltest {

std::string FixtureDir()
{
    const char* dir = std::getenv("VL_FIXTURE_DIR");
    if (dir != nullptr && *dir != '\0')
        return dir;
    return ExtractFileDir(ExeName());
}

std::string Fixture(const std::string& name, const std::string& ext)
{
    return (fs::path(FixtureDir()) / (name + ext)).string();
}

std::string Program(const std::string& name)
{
    return (fs::path(FixtureDir()) / (name + kExeExt)).string();
}

TWorkDir::TWorkDir(const std::string& tag)
{
    static std::atomic<int> counter{0};
    Path = fs::temp_directory_path() /
           ("vl-" + tag + "-" + std::to_string(vl::CurrentProcessId()) + "-" + std::to_string(counter++));
    fs::remove_all(Path);
    fs::create_directories(Path);
}

TWorkDir::~TWorkDir()
{
    std::error_code ec;
    fs::remove_all(Path, ec);
}

std::string TWorkDir::File(const std::string& name) const
{
    return (Path / name).string();
}

std::vector<std::string> TWorkDir::Files() const
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Path))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TCurrentWorkDir::TCurrentWorkDir(const std::string& tag) : TWorkDir(tag), FOld(fs::current_path())
{
    fs::current_path(Path);
}

TCurrentWorkDir::~TCurrentWorkDir()
{
    std::error_code ec;
    fs::current_path(FOld, ec);
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace vltest
