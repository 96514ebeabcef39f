/*
 * Gives tests their file paths, scratch folders, child processes, environment changes and parsed
 * JSON. Paths to fixtures and programs are all built on FixtureDir. The scoped classes make their
 * change in the constructor and undo it in the destructor; as the current folder and the
 * environment belong to the whole process, overlapping scopes must end in reverse order.
 */
#include "TestSupport.h"
#include "JsonParse.h"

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
    // A variable that is set but empty counts as not set.
    if (dir != nullptr && *dir != '\0')
        return dir;
    return ExtractFileDir(ExeName());
}

// Plain string work, no floating point on the way: the floating-point tests
// look up their fixture between setting the control words and loading it.
std::string Fixture(const std::string& name, const std::string& ext)
{
    return FixtureDir() + kPathSeparator + name + ext;
}

std::string Program(const std::string& name)
{
    return FixtureDir() + kPathSeparator + name + kExeExt;
}

TWorkDir::TWorkDir(const std::string& tag)
{
    // The counter keeps folders with the same tag apart within one process, the process id keeps
    // them apart between processes running together.
    static std::atomic<int> counter{0};
    Path = fs::temp_directory_path() /
           ("vl-" + tag + "-" + std::to_string(vl::CurrentProcessId()) + "-" + std::to_string(counter++));
    // Process ids get reused, so a folder left behind by an earlier run may bear this name; it is
    // cleared first to start empty.
    fs::remove_all(Path);
    fs::create_directories(Path);
}

TWorkDir::~TWorkDir()
{
    // The overload with an error code does not throw on a file system error, which in a destructor
    // would end the program; a folder that cannot be removed stays.
    std::error_code ec;
    fs::remove_all(Path, ec);
}

std::string TWorkDir::File(const std::string& name) const
{
    return (Path / name).string();
}

std::vector<std::string> TWorkDir::Files() const
{
    return EntryNames(Path);
}

std::vector<std::string> EntryNames(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Directory iteration has no specified order, so sorting is what lets a test compare with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The base class has already made the folder, and FOld is read before the body switches to it.
TCurrentWorkDir::TCurrentWorkDir(const std::string& tag) : TWorkDir(tag), FOld(fs::current_path())
{
    fs::current_path(Path);
}

// Runs before ~TWorkDir, so the process has left the folder by the time it is removed; Windows
// refuses to delete a current folder.
TCurrentWorkDir::~TCurrentWorkDir()
{
    std::error_code ec;
    fs::current_path(FOld, ec);
}

TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const TRunOptions& options)
{
    TProgramRun run;
    vl::TChildProcess child;
    vl::TChildOptions childOptions;
    childOptions.StdErr = options.WithStdErr ? vl::TChildStdErr::ceMerged : vl::TChildStdErr::ceShared;
    childOptions.WorkDir = options.WorkDir;
    childOptions.UnsetEnvironment = options.UnsetEnvironment;
    std::string error;
    // On a failed start Finished stays false and Code -1, with the reason in Output.
    if (!child.Start(program, args, error, childOptions)) {
        run.Output = program + ": " + error;
        return run;
    }
    const double end = vl::SteadyMs() + options.LimitMs;
    // Until it ends: its output pipe need not report the end by itself (a
    // grandchild may hold it open).
    while (!child.Poll().Ended && vl::SteadyMs() < end) {
        // Read on each turn, since a child writing to a full pipe would block and not end.
        child.ReadAvailable(run.Output);
        if (options.WhileRunning)
            options.WhileRunning(child);
        vl::SleepMs(10);
    }
    // Polled once more, so a child that ended during the last sleep still counts as finished; the
    // read after it fetches what was written since the loop's last one.
    run.Exit = child.Poll();
    child.ReadAvailable(run.Output);
    if (!run.Exit.Ended) {
        child.Kill();
        return run;
    }
    run.Finished = true;
    // A crash also gives -1 but with Finished true, which tells it from a timeout.
    run.Code = run.Exit.Crashed ? -1 : run.Exit.Code;
    return run;
}

bool ParseJson(const std::string& text, nlohmann::json& out, std::string& error)
{
    try {
        // When parsing throws, the assignment is not reached and `out` keeps its old value.
        out = nlohmann::json::parse(text);
        return true;
    } catch (const nlohmann::json::exception& e) {
        error = e.what();
        return false;
    }
}

bool ParseJsonFile(const std::string& path, nlohmann::json& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    if (!ParseJson(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TScopedEnv::TScopedEnv(const char* name, const char* value) : FName(name)
{
    // The old value is copied before Set, because changing the environment may invalidate the
    // pointer from getenv. FHad tells a variable that was empty from one that was not set.
    const char* old = std::getenv(name);
    FHad = old != nullptr;
    if (FHad)
        FOld = old;
    Set(value);
}

TScopedEnv::~TScopedEnv()
{
    Set(FHad ? FOld.c_str() : nullptr);
}

void TScopedEnv::Set(const char* value)
{
#ifdef _WIN32
    // On Windows an empty value removes the variable, so nullptr and "" have the same effect here,
    // unlike in the branch below.
    _putenv_s(FName.c_str(), value ? value : "");
#else
    if (value)
        setenv(FName.c_str(), value, 1);
    else
        unsetenv(FName.c_str());
#endif
}

} // namespace vltest
