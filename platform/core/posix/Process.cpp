// Child processes on Linux: fork + exec, pipes for standard input and output.
#include "Process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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
                          bool mergeStdErr)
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
    // Everything exec needs is prepared before fork: the child only dups,
    // execs and exits.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close(fd);
        return false;
    }
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        if (mergeStdErr)
            ::dup2(out[1], 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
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

int64_t TChildProcess::Id() const
{
    return FImpl->Pid;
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

int64_t CurrentProcessId()
{
    return ::getpid();
}

} // namespace vl
