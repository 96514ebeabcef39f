// What every test program shares: where the test plug-ins and programs lie,
// the platform's module and program extensions, folders of their own for
// tests that write files, and running a program to its end.
//
// Test thread only; TCurrentWorkDir changes the process's current folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Process.h"

namespace vltest {

#ifdef _WIN32
inline constexpr const char* kModuleExt = ".dll";
inline constexpr const char* kExeExt = ".exe";
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr const char* kModuleExt = ".so";
inline constexpr const char* kExeExt = "";
inline constexpr char kPathSeparator = '/';
#endif

// The folder of the test programs, our programs and the test plug-ins:
// VL_FIXTURE_DIR when set, else the folder of the running test program.
std::string FixtureDir();

// The test plug-in `name` in FixtureDir(), with the platform's module
// extension, or with `ext` when given (".vst3").
std::string Fixture(const std::string& name, const std::string& ext = kModuleExt);

// Our program `name` (without extension) in FixtureDir().
std::string Program(const std::string& name);

// A fresh, empty folder "vl-TAG-<process id>-N" in the system's temporary
// folder, removed with everything in it when the object goes.
class TWorkDir {
public:
    explicit TWorkDir(const std::string& tag);
    ~TWorkDir();
    TWorkDir(const TWorkDir&) = delete;
    TWorkDir& operator=(const TWorkDir&) = delete;

    // The path of `name` in the folder.
    std::string File(const std::string& name) const;
    // The names of the entries in the folder, sorted.
    std::vector<std::string> Files() const;

    std::filesystem::path Path;
};

// A TWorkDir that is the current folder for its scope; the previous
// current folder is restored before the folder is removed.
class TCurrentWorkDir : public TWorkDir {
public:
    explicit TCurrentWorkDir(const std::string& tag);
    ~TCurrentWorkDir();

private:
    std::filesystem::path FOld;
};

// How RunProgram starts a program and how long it waits.
struct TRunOptions {
    bool WithStdErr = true;                    // standard error in Output too (else it goes to ours)
    std::string WorkDir;                       // its current folder; empty: ours
    std::vector<std::string> UnsetEnvironment; // variables it does not see, e.g. "DISPLAY"
    int32_t LimitMs = 240000;                  // a hang guard, not a time to meet
    // Called every few milliseconds while the program runs, with it.
    std::function<void(vl::TChildProcess&)> WhileRunning;
};

struct TProgramRun {
    bool Finished = false; // ended within the limit (else it was killed)
    int32_t Code = -1;     // its exit code; -1 when it crashed or did not finish
    vl::TProcessExit Exit; // how it ended
    std::string Output;    // what it said (TRunOptions::WithStdErr), or why it did not start
};

// Runs `program` with `args` as a child process (vl::TChildProcess), reads
// all it says and waits for its end.
TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const TRunOptions& options = {});

// Sets an environment variable (or removes it, for nullptr) for one scope.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const char* value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    void Set(const char* value);
    std::string FName;
    std::string FOld;
    bool FHad = false;
};

// The names of the entries of the folder `dir`, sorted.
std::vector<std::string> EntryNames(const std::filesystem::path& dir);

// The bytes of the file `path` (empty when it cannot be read).
std::string ReadBytes(const std::filesystem::path& path);

} // namespace vltest
