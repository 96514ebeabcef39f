// Child processes on Windows: CreateProcess with inherited pipe handles.
#include "Process.h"

#include <cstdio>
#include <io.h>
#include <windows.h>

namespace vl {

namespace {

// Quoting of one argument as the C runtime's command-line parser reads it.
std::string QuoteArg(const std::string& a)
{
    if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos)
        return a;
    std::string r = "\"";
    size_t backslashes = 0;
    for (const char c : a) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            r.append(backslashes * 2 + 1, '\\');
        else
            r.append(backslashes, '\\');
        backslashes = 0;
        r.push_back(c);
    }
    r.append(backslashes * 2, '\\');
    r.push_back('"');
    return r;
}

// Exit codes from 0xC0000000 up are NTSTATUS codes of an unhandled exception.
bool IsExceptionCode(DWORD code)
{
    return (code & 0xF0000000u) == 0xC0000000u;
}

} // namespace

std::string DescribeExit(const TProcessExit& e)
{
    if (!e.Ended)
        return "running";
    if (e.Crashed) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "crashed (exception 0x%08lX)", static_cast<unsigned long>(uint32_t(e.Code)));
        return buf;
    }
    return "exit code " + std::to_string(e.Code);
}

struct TChildProcess::TImpl {
    HANDLE Process = nullptr;
    DWORD Pid = 0;
    HANDLE In = nullptr;
    HANDLE Out = nullptr;
    TProcessExit Exit;

    void CloseIn()
    {
        if (In != nullptr)
            ::CloseHandle(In);
        In = nullptr;
    }
    void CloseOut()
    {
        if (Out != nullptr)
            ::CloseHandle(Out);
        Out = nullptr;
    }
    void Collect()
    {
        DWORD code = 1;
        ::GetExitCodeProcess(Process, &code);
        Exit.Ended = true;
        Exit.Crashed = IsExceptionCode(code);
        Exit.Code = static_cast<int32_t>(code);
    }
};

TChildProcess::TChildProcess() : FImpl(std::make_unique<TImpl>())
{}

TChildProcess::~TChildProcess()
{
    if (FImpl->Process != nullptr && !FImpl->Exit.Ended)
        Kill();
    FImpl->CloseIn();
    FImpl->CloseOut();
    if (FImpl->Process != nullptr)
        ::CloseHandle(FImpl->Process);
}

bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error,
                          bool mergeStdErr)
{
    if (FImpl->Process != nullptr) {
        error = "already started";
        return false;
    }
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    if (!::CreatePipe(&inRead, &inWrite, &sa, 0)) {
        error = "CreatePipe failed";
        return false;
    }
    if (!::CreatePipe(&outRead, &outWrite, &sa, 0)) {
        ::CloseHandle(inRead);
        ::CloseHandle(inWrite);
        error = "CreatePipe failed";
        return false;
    }
    // Our ends stay ours: the child inherits only its own ends.
    ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);

    std::string cmd = QuoteArg(program);
    for (const std::string& a : args)
        cmd.append(1, ' ').append(QuoteArg(a));
    std::vector<char> cmdBuf(cmd.begin(), cmd.end());
    cmdBuf.push_back('\0');

    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    // Standard error is shared; an inheritable copy, as the parent's own
    // handle need not be one.
    HANDLE errDup = nullptr;
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (mergeStdErr)
        err = outWrite;
    if (err != nullptr && err != INVALID_HANDLE_VALUE)
        ::DuplicateHandle(::GetCurrentProcess(), err, ::GetCurrentProcess(), &errDup, 0, TRUE, DUPLICATE_SAME_ACCESS);
    si.hStdError = errDup;
    PROCESS_INFORMATION pi{};
    const BOOL ok =
        ::CreateProcessA(program.c_str(), cmdBuf.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    const DWORD lastError = ::GetLastError();
    ::CloseHandle(inRead);
    ::CloseHandle(outWrite);
    if (errDup != nullptr)
        ::CloseHandle(errDup);
    if (!ok) {
        ::CloseHandle(inWrite);
        ::CloseHandle(outRead);
        error = "CreateProcess failed (error " + std::to_string(lastError) + ")";
        return false;
    }
    ::CloseHandle(pi.hThread);
    FImpl->Process = pi.hProcess;
    FImpl->Pid = pi.dwProcessId;
    FImpl->In = inWrite;
    FImpl->Out = outRead;
    return true;
}

bool TChildProcess::WriteLine(const std::string& line)
{
    if (FImpl->In == nullptr)
        return false;
    const std::string data = line + "\n";
    DWORD done = 0;
    while (done < data.size()) {
        DWORD n = 0;
        if (!::WriteFile(FImpl->In, data.data() + done, DWORD(data.size() - done), &n, nullptr) || n == 0) {
            FImpl->CloseIn();
            return false;
        }
        done += n;
    }
    return true;
}

bool TChildProcess::ReadAvailable(std::string& out)
{
    if (FImpl->Out == nullptr)
        return false;
    for (;;) {
        DWORD avail = 0;
        if (!::PeekNamedPipe(FImpl->Out, nullptr, 0, nullptr, &avail, nullptr)) {
            FImpl->CloseOut(); // broken pipe: the child closed its output
            return false;
        }
        if (avail == 0)
            return true;
        char buf[4096];
        DWORD n = 0;
        if (!::ReadFile(FImpl->Out, buf, avail < sizeof buf ? avail : DWORD(sizeof buf), &n, nullptr) || n == 0) {
            FImpl->CloseOut();
            return false;
        }
        out.append(buf, n);
    }
}

TProcessExit TChildProcess::Poll()
{
    if (FImpl->Process == nullptr || FImpl->Exit.Ended)
        return FImpl->Exit;
    if (::WaitForSingleObject(FImpl->Process, 0) == WAIT_OBJECT_0)
        FImpl->Collect();
    return FImpl->Exit;
}

void TChildProcess::Kill()
{
    if (FImpl->Process == nullptr || FImpl->Exit.Ended)
        return;
    ::TerminateProcess(FImpl->Process, 1);
    ::WaitForSingleObject(FImpl->Process, 10000);
    FImpl->Collect();
    FImpl->Exit.Crashed = false; // ended by us, not by a fault
    FImpl->CloseIn();
}

int64_t TChildProcess::Id() const
{
    return FImpl->Pid;
}

std::string SelfExecutable()
{
    char path[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n);
}

bool StdErrIsTerminal()
{
    return ::_isatty(::_fileno(stderr)) != 0;
}

struct TParentChannel::TImpl {
    HANDLE Out = nullptr;
    HANDLE In = nullptr;
};

TParentChannel::TParentChannel() : FImpl(std::make_unique<TImpl>())
{
    std::fflush(stdout);
    // Own copies: pointing the C runtime's standard output elsewhere below
    // closes the handle it had.
    const HANDLE self = ::GetCurrentProcess();
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE &&
        !::DuplicateHandle(self, out, self, &FImpl->Out, 0, FALSE, DUPLICATE_SAME_ACCESS))
        FImpl->Out = nullptr;
    FImpl->In = ::GetStdHandle(STD_INPUT_HANDLE);
    // What a plug-in prints goes to standard error; modules loaded later
    // take their standard handles from here.
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, err);
    const int errFd = ::_fileno(stderr);
    if (errFd >= 0)
        ::_dup2(errFd, ::_fileno(stdout));
}

TParentChannel::~TParentChannel()
{
    if (FImpl->Out != nullptr)
        ::CloseHandle(FImpl->Out);
}

bool TParentChannel::WriteLine(const std::string& line)
{
    if (FImpl->Out == nullptr || FImpl->Out == INVALID_HANDLE_VALUE)
        return false;
    const std::string data = line + "\n";
    DWORD done = 0;
    while (done < data.size()) {
        DWORD n = 0;
        if (!::WriteFile(FImpl->Out, data.data() + done, DWORD(data.size() - done), &n, nullptr) || n == 0)
            return false;
        done += n;
    }
    return true;
}

bool TParentChannel::ReadLine(std::string& line)
{
    line.clear();
    if (FImpl->In == nullptr || FImpl->In == INVALID_HANDLE_VALUE)
        return false;
    for (;;) {
        char c;
        DWORD n = 0;
        if (!::ReadFile(FImpl->In, &c, 1, &n, nullptr) || n == 0)
            return !line.empty();
        if (c == '\n')
            return true;
        if (c != '\r')
            line.push_back(c);
    }
}

void AttachParentConsole()
{
    // Redirected handles are kept; only a window program without any gets
    // the console it was started from.
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE)
        return;
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stderr);
        std::freopen("CONOUT$", "w", stdout);
    }
}

int64_t CurrentProcessId()
{
    return ::GetCurrentProcessId();
}

} // namespace vl
