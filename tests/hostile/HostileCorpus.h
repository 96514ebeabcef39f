// The hostile corpus, made at test time in a work folder: copies of the
// hostile test plug-in under the names of its cases, and files no loader
// should take (truncated and patched libraries, random bytes, a named pipe,
// links that lead nowhere or round, a folder, an unreadable file, long and
// non-ASCII names). Each entry says what the program must report for it:
// the text after "vorlatch: PATH: " in the batch (one of `Texts`), or that
// the plug-in is grabbed (`Grabbed`: the summary line, exit status 0).
// The window shows the same text in its message box, or for a case that
// ends or stops its process (not `InProcess`) the text of its trial run in
// a child process (one of `WindowTexts`).
//
// Test thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vltest {

// The --timeout the hang cases run with, in seconds.
inline constexpr const char* kHangTimeout = "3";

struct THostileCase {
    std::string Path;                     // the file handed to the program
    std::vector<std::string> Texts;       // any one of them is the right report
    bool Grabbed = false;                 // no failure: the summary line instead
    bool InProcess = true;                // the window survives it in its own process
    bool Hangs = false;                   // a hang: reported after --timeout
    std::vector<std::string> WindowTexts; // not InProcess: what the window's trial run reports
};

// The time-out of the window's trial run in the hang cases, in seconds.
inline constexpr double kWindowHangTimeout = 2.0;

// Builds the corpus in `dir`. `withPipes` adds a named pipe and symbolic
// links (Linux).
std::vector<THostileCase> MakeHostileCorpus(const std::string& dir, bool withPipes);

// The processes whose parent is `pid` now (Linux: /proc; Windows: the
// system's process list).
std::vector<int64_t> ChildProcessesOf(int64_t pid);

} // namespace vltest
