#include "XvfbSession.h"

#include <cstdlib>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace vl {

bool TXvfbSession::DisplayAvailable()
{
#ifdef _WIN32
    return true;
#else
    const char* d = std::getenv("DISPLAY");
    return d != nullptr && *d != '\0';
#endif
}

TXvfbSession::~TXvfbSession()
{
    Stop();
}

#ifdef _WIN32

bool TXvfbSession::Start(std::string& error)
{
    error = "no private X server on this platform";
    return false;
}

void TXvfbSession::Stop()
{}

int TXvfbSession::RunChild(const std::string&, const std::vector<std::string>&)
{
    return 1;
}

#else

namespace {

// The Xvfb executable on PATH, or empty.
std::string FindXvfb()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/Xvfb";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

} // namespace

bool TXvfbSession::Start(std::string& error)
{
    if (FPid > 0)
        return true;
    const std::string xvfb = FindXvfb();
    if (xvfb.empty()) {
        error = "DISPLAY is not set and Xvfb is not installed";
        return false;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // Child: ends with the parent, however the parent ends; the display
        // number goes to fd 3; quiet otherwise.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::close(fds[0]);
        if (fds[1] != 3) {
            ::dup2(fds[1], 3);
            ::close(fds[1]);
        }
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        ::execl(xvfb.c_str(), "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    FPid = pid;

    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    for (int waited = 0; waited < 100; ++waited) { // 100 x 100 ms
        const int r = ::poll(&p, 1, 100);
        if (r > 0) {
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            number.append(buf, static_cast<size_t>(n));
            if (number.find('\n') != std::string::npos)
                break;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            FPid = 0;
            break;
        }
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (FPid == 0 || number.empty()) {
        error = "Xvfb did not report a display";
        Stop();
        return false;
    }
    FDisplay = ":" + number;
    ::setenv("DISPLAY", FDisplay.c_str(), 1);
    return true;
}

void TXvfbSession::Stop()
{
    if (FPid <= 0)
        return;
    const pid_t pid = static_cast<pid_t>(FPid);
    FPid = 0;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) { // up to 5 s, then force
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return;
        ::usleep(100000);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

int TXvfbSession::RunChild(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

#endif

} // namespace vl
