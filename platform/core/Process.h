// Child processes, the one place that starts them: the batch grab's
// workers (the running program started again with other arguments), the
// private X server, and the programs tests run. A child's standard input
// and output are joined to the parent by pipes; its standard error is the
// parent's, joins the output pipe or is discarded (TChildOptions).
//
// Linux: fork + exec; Windows: CreateProcess with inherited pipe handles.
// The parent reads without blocking (ReadAvailable) and looks at the exit
// without blocking (Poll), so one thread can watch several workers.
//
// Threads: one object is used by one thread at a time; any thread.
// Order: Start, then WriteLine / ReadAvailable / Poll in any order, then
// (optionally) Kill or Terminate; the destructor kills a worker still running and
// collects it, so no zombie and no orphan is left. A child also ends when
// its parent dies without a word (killed, crashed): on Linux it gets
// SIGKILL when the thread that started it ends (PR_SET_PDEATHSIG), on
// Windows every child is in one job object of the parent that kills its
// processes when the parent's last handle to it closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vl {

// How a child process ended.
struct TProcessExit {
    bool Ended = false;   // false: still running
    bool Crashed = false; // ended by a signal (Linux) or an unhandled exception (Windows)
    int32_t Code = 0;     // exit code; the signal number or the exception code when Crashed
};

// "crashed (signal 11)" / "crashed (exception 0xC0000005)" / "exit code 3".
std::string DescribeExit(const TProcessExit& e);

// How a child that was not asked to end ended: "crashed (signal 11)" or
// "ended unexpectedly (exit code 3)".
inline std::string DescribeUnexpectedExit(const TProcessExit& e)
{
    return e.Crashed ? DescribeExit(e) : "ended unexpectedly (" + DescribeExit(e) + ")";
}

// Takes the first whole line off `buffer` (what a child wrote so far) into
// `line`, without its "\n" or "\r\n"; false when no whole line is there.
inline bool TakeLine(std::string& buffer, std::string& line)
{
    const size_t nl = buffer.find('\n');
    if (nl == std::string::npos)
        return false;
    line.assign(buffer, 0, nl);
    buffer.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// Where a child's standard error goes.
enum class TChildStdErr {
    ceShared,   // the parent's standard error
    ceMerged,   // the pipe of its standard output (for callers that read all it says)
    ceDiscarded // nowhere (a server whose chatter no one reads)
};

// How a child is started, beyond its program and arguments.
struct TChildOptions {
    TChildStdErr StdErr = TChildStdErr::ceShared;
    std::string WorkDir;                       // its current folder; empty: the parent's
    std::vector<std::string> UnsetEnvironment; // variables it does not inherit, e.g. "DISPLAY"
};

class TChildProcess {
public:
    TChildProcess();
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Starts `program` with `args` (not including the program's own name).
    // With `mergeStdErr` its standard error goes into the same pipe as its
    // standard output (for callers that read everything it says).
    // False with a reason in `error` when it could not be started.
    bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error,
               bool mergeStdErr = false);
    // The same with every choice of TChildOptions. A program that cannot be
    // run or a folder that cannot be entered ends the child with exit code
    // 127 or 126 (Linux) or fails the start (Windows).
    bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error,
               const TChildOptions& options);

    // Writes `line` and a newline to the child's standard input. False when
    // the child no longer reads it (ended, or closed its input).
    bool WriteLine(const std::string& line);

    // Appends what the child has written to its standard output so far and
    // returns at once. False once the output is closed and all was read.
    bool ReadAvailable(std::string& out);

    // The exit state now, without waiting; collects the child once ended.
    TProcessExit Poll();

    // Waits up to `ms` milliseconds for the end; the exit state then.
    TProcessExit Wait(int32_t ms);

    // Ends the child at once (SIGKILL / TerminateProcess) and collects it.
    void Kill();

    // Asks the child to end (SIGTERM on Linux; Windows has no such request
    // and ends it at once), waits up to `graceMs` milliseconds, then Kill.
    void Terminate(int32_t graceMs);

    // The child's process id (0 before Start).
    int64_t Id() const;

private:
    // The system's request to end (SIGTERM); false where there is none
    // (Windows).
    bool RequestEnd();

    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The full path of the program `name` as the shell finds it on PATH (on
// Windows also with ".exe" appended); empty when it is not there.
std::string FindOnPath(const std::string& name);

// The running program's executable, for starting it again as a worker:
// /proc/self/exe on Linux (stays valid if the file is replaced), the
// module's path on Windows.
std::string SelfExecutable();

// True when standard error is a terminal (a console on Windows).
bool StdErrIsTerminal();

// Turns this process's standard output into a private channel for the
// parent: returns a writer to what was standard output and points standard
// output at standard error, so what a plug-in prints cannot mix into the
// channel. Call once, before any plug-in is loaded.
class TParentChannel {
public:
    TParentChannel();
    ~TParentChannel();
    TParentChannel(const TParentChannel&) = delete;
    TParentChannel& operator=(const TParentChannel&) = delete;
    // Writes one line and flushes it. False when the parent is gone.
    bool WriteLine(const std::string& line);
    // Reads one line from standard input (without the newline), blocking.
    // False at the end of the input.
    bool ReadLine(std::string& line);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The process id of the running program.
int64_t CurrentProcessId();

// True while a process with this id runs (or cannot be looked at, so it
// may still run).
bool ProcessAlive(int64_t pid);

// Stop requests from outside: after InstallStopSignals, SIGINT, SIGTERM
// and SIGHUP (Windows: Ctrl-C and Ctrl-Break as SIGINT, closing the
// console as SIGHUP) no longer end the process at once; the first one is
// noted and StopSignal returns its number (0: none yet). The caller ends
// its children, removes its temporary files and exits with
// StopExitCode(signal) = 128 + signal (130, 143, 129). Main thread; the
// notes are read from any thread.
void InstallStopSignals();
int32_t StopSignal();
inline int32_t StopExitCode(int32_t signal)
{
    return 128 + signal;
}

// Milliseconds on a steady clock.
double SteadyMs();
// Sleeps about `ms` milliseconds.
void SleepMs(int32_t ms);

// Windows: a crash of this process (an exception nothing handles) ends it
// at once with the exception's code as its exit code, without a debugger
// being started or an error-reporting dialog; the parent reports it. Call
// early in a worker. Linux: nothing (the signal ends the process).
void EndAtOnceOnCrash();

// On Windows a window program has no console: attach to the parent's
// console (when standard error is not redirected) so messages reach it.
// Nothing elsewhere.
void AttachParentConsole();

} // namespace vl
