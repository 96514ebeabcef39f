// Child processes on Linux: fork + exec, pipes for standard input and output.
#include "Process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vl {

std::string DescribeExit(const TProcessExit& e)
{
    if (!e.Ended)
        return "running";
    if (e.Crashed)
        return "crashed (signal " + std::to_string(e.Code) + ")";
    return "exit code " + std::to_string(e.Code);
}

struct TChildProcess::TImpl {
    pid_t Pid = 0;
    int In = -1;  // our end of the child's standard input
    int Out = -1; // our end of the child's standard output
    TProcessExit Exit;

    void CloseIn()
    {
        if (In >= 0)
            ::close(In);
        In = -1;
    }
    void CloseOut()
    {
        if (Out >= 0)
            ::close(Out);
        Out = -1;
    }
    void Collect(int status)
    {
        Exit.Ended = true;
        if (WIFSIGNALED(status)) {
            Exit.Crashed = true;
            Exit.Code = WTERMSIG(status);
        } else {
            Exit.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        }
    }
};

TChildProcess::TChildProcess() : FImpl(std::make_unique<TImpl>())
{}

TChildProcess::~TChildProcess()
{
    if (FImpl->Pid > 0 && !FImpl->Exit.Ended)
        Kill();
    FImpl->CloseIn();
    FImpl->CloseOut();
}

bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error,
                          const TChildOptions& options)
{
    // A worker that is gone must give a write error, not end the parent.
    static const bool brokenPipesIgnored = (::signal(SIGPIPE, SIG_IGN), true);
    (void)brokenPipesIgnored;
    if (FImpl->Pid > 0) {
        error = "already started";
        return false;
    }
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    int err = -1; // the child's standard error when not the parent's
    if (options.StdErr == TChildStdErr::ceMerged)
        err = out[1];
    else if (options.StdErr == TChildStdErr::ceDiscarded)
        err = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Everything exec needs is prepared before fork: the child only dups,
    // changes folder, execs and exits.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        bool unset = false;
        for (const std::string& name : options.UnsetEnvironment)
            unset = unset || (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                              entry[name.size()] == '=');
        if (!unset)
            envp.push_back(*e);
    }
    envp.push_back(nullptr);
    const char* workDir = options.WorkDir.empty() ? nullptr : options.WorkDir.c_str();

    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close(fd);
        if (options.StdErr == TChildStdErr::ceDiscarded && err >= 0)
            ::close(err);
        return false;
    }
    if (pid == 0) {
        // Ends with the parent, also when the parent died before this line.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        if (err >= 0)
            ::dup2(err, 2);
        if (workDir != nullptr && ::chdir(workDir) != 0)
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (options.StdErr == TChildStdErr::ceDiscarded && err >= 0)
        ::close(err);
    FImpl->Pid = pid;
    FImpl->In = in[1];
    FImpl->Out = out[0];
    ::fcntl(FImpl->Out, F_SETFL, ::fcntl(FImpl->Out, F_GETFL) | O_NONBLOCK);
    return true;
}

bool TChildProcess::WriteLine(const std::string& line)
{
    if (FImpl->In < 0)
        return false;
    const std::string data = line + "\n";
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL does not apply to pipes: a child gone gives EPIPE
        // only when SIGPIPE is ignored, which the batch parent does.
        const ssize_t n = ::write(FImpl->In, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            FImpl->CloseIn();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool TChildProcess::ReadAvailable(std::string& out)
{
    if (FImpl->Out < 0)
        return false;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(FImpl->Out, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        FImpl->CloseOut(); // end of output, or an error: nothing more comes
        return false;
    }
}

TProcessExit TChildProcess::Poll()
{
    if (FImpl->Pid <= 0 || FImpl->Exit.Ended)
        return FImpl->Exit;
    int status = 0;
    const pid_t r = ::waitpid(FImpl->Pid, &status, WNOHANG);
    if (r == FImpl->Pid)
        FImpl->Collect(status);
    return FImpl->Exit;
}

void TChildProcess::Kill()
{
    if (FImpl->Pid <= 0 || FImpl->Exit.Ended)
        return;
    ::kill(FImpl->Pid, SIGKILL);
    int status = 0;
    while (::waitpid(FImpl->Pid, &status, 0) < 0 && errno == EINTR) {
    }
    FImpl->Collect(status);
    FImpl->CloseIn();
}

bool TChildProcess::RequestEnd()
{
    return FImpl->Pid > 0 && !FImpl->Exit.Ended && ::kill(FImpl->Pid, SIGTERM) == 0;
}

int64_t TChildProcess::Id() const
{
    return FImpl->Pid;
}

std::string FindOnPath(const std::string& name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
}

std::string SelfExecutable()
{
    return "/proc/self/exe";
}

bool StdErrIsTerminal()
{
    return ::isatty(2) == 1;
}

struct TParentChannel::TImpl {
    FILE* Out = nullptr;
};

TParentChannel::TParentChannel() : FImpl(std::make_unique<TImpl>())
{
    std::fflush(stdout);
    const int fd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (fd >= 0) {
        FImpl->Out = ::fdopen(fd, "w");
        ::dup2(2, 1);
    }
}

TParentChannel::~TParentChannel()
{
    if (FImpl->Out != nullptr)
        std::fclose(FImpl->Out);
}

bool TParentChannel::WriteLine(const std::string& line)
{
    if (FImpl->Out == nullptr)
        return false;
    if (std::fputs(line.c_str(), FImpl->Out) < 0 || std::fputc('\n', FImpl->Out) < 0)
        return false;
    return std::fflush(FImpl->Out) == 0;
}

bool TParentChannel::ReadLine(std::string& line)
{
    line.clear();
    for (;;) {
        char c;
        const ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return !line.empty();
        if (c == '\n')
            return true;
        line.push_back(c);
    }
}

void AttachParentConsole()
{}

void EndAtOnceOnCrash()
{}

int64_t CurrentProcessId()
{
    return ::getpid();
}

bool ProcessAlive(int64_t pid)
{
    if (pid <= 0 || pid > INT32_MAX)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    // A zombie has ended (its parent, perhaps one that never collects, has
    // not looked yet): "pid (name) Z ...".
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    FILE* f = std::fopen(path, "r");
    if (f == nullptr)
        return true;
    char stat[512] = {};
    const size_t n = std::fread(stat, 1, sizeof stat - 1, f);
    std::fclose(f);
    const char* close = std::strrchr(stat, ')');
    return !(n > 0 && close != nullptr && close[1] == ' ' && close[2] == 'Z');
}

namespace {
volatile sig_atomic_t gStopSignal = 0;

void NoteStop(int signal)
{
    if (gStopSignal == 0)
        gStopSignal = signal;
}
} // namespace

void InstallStopSignals()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = &NoteStop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

int32_t StopSignal()
{
    return gStopSignal;
}

} // namespace vl
