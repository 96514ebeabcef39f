// Child processes on Windows: CreateProcess with inherited pipe handles.
#include "Process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The job every child is put in: closed by the system when this process
// ends however it ends, which kills the children still in it.
HANDLE ChildJob()
{
    static const HANDLE job = [] {
        HANDLE j = ::CreateJobObjectA(nullptr, nullptr);
        if (j != nullptr) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            ::SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return j;
    }();
    return job;
}

// Exit codes from 0xC0000000 up are NTSTATUS codes of an unhandled exception.
bool IsExceptionCode(DWORD code)
{
    return (code & 0xF0000000u) == 0xC0000000u;
}

// The parent's environment block without the variables `names` (compared
// without regard to case, as Windows does); empty when nothing is left out,
// so the child inherits the block as it is.
std::vector<char> EnvironmentWithout(const std::vector<std::string>& names)
{
    std::vector<char> block;
    if (names.empty())
        return block;
    char* all = ::GetEnvironmentStringsA();
    if (all == nullptr)
        return block;
    for (const char* e = all; *e != '\0'; e += std::strlen(e) + 1) {
        const size_t length = std::strlen(e);
        bool unset = false;
        for (const std::string& name : names)
            unset = unset ||
                    (length > name.size() && e[name.size()] == '=' && ::_strnicmp(e, name.c_str(), name.size()) == 0);
        if (!unset)
            block.insert(block.end(), e, e + length + 1);
    }
    ::FreeEnvironmentStringsA(all);
    block.push_back('\0');
    if (block.size() == 1)
        block.push_back('\0'); // an empty block is two NULs
    return block;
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
                          const TChildOptions& options)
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
    // Standard error: an inheritable copy of the parent's (its own handle
    // need not be one) or of the output pipe, or the null device.
    HANDLE errDup = nullptr;
    if (options.StdErr == TChildStdErr::ceDiscarded) {
        errDup =
            ::CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
        if (errDup == INVALID_HANDLE_VALUE)
            errDup = nullptr;
    } else {
        HANDLE err = options.StdErr == TChildStdErr::ceMerged ? outWrite : ::GetStdHandle(STD_ERROR_HANDLE);
        if (err != nullptr && err != INVALID_HANDLE_VALUE)
            ::DuplicateHandle(::GetCurrentProcess(), err, ::GetCurrentProcess(), &errDup, 0, TRUE,
                              DUPLICATE_SAME_ACCESS);
    }
    si.hStdError = errDup;
    const std::vector<char> environment = EnvironmentWithout(options.UnsetEnvironment);
    PROCESS_INFORMATION pi{};
    const BOOL ok = ::CreateProcessA(program.c_str(), cmdBuf.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                     environment.empty() ? nullptr : const_cast<char*>(environment.data()),
                                     options.WorkDir.empty() ? nullptr : options.WorkDir.c_str(), &si, &pi);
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
    // In the job before it runs a single instruction.
    if (HANDLE job = ChildJob())
        ::AssignProcessToJobObject(job, pi.hProcess);
    ::ResumeThread(pi.hThread);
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

bool TChildProcess::RequestEnd()
{
    return false;
}

int64_t TChildProcess::Id() const
{
    return FImpl->Pid;
}

std::string FindOnPath(const std::string& name)
{
    const auto isFile = [](const std::string& p) {
        const DWORD a = ::GetFileAttributesA(p.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
    };
    const auto tryBoth = [&](const std::string& p) {
        if (isFile(p))
            return p;
        if (isFile(p + ".exe"))
            return p + ".exe";
        return std::string();
    };
    if (name.empty())
        return {};
    if (name.find_first_of("\\/:") != std::string::npos)
        return tryBoth(name);
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "";
    size_t start = 0;
    for (;;) {
        const size_t end = dirs.find(';', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty()) {
            const std::string found = tryBoth(dir + "\\" + name);
            if (!found.empty())
                return found;
        }
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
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

namespace {
LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS* info)
{
    ::TerminateProcess(::GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}
} // namespace

void EndAtOnceOnCrash()
{
    // No system error boxes, no error-reporting dialog; the filter ends the
    // process before any debugger (Wine's included) is asked to attach.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::SetUnhandledExceptionFilter(&EndWithExceptionCode);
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

bool ProcessAlive(int64_t pid)
{
    if (pid <= 0 || pid > 0xFFFFFFFFll)
        return false;
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

namespace {
volatile LONG gStopSignal = 0;

BOOL WINAPI NoteStop(DWORD event)
{
    const LONG signal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 2 : event == CTRL_CLOSE_EVENT ? 1 : 0;
    if (signal == 0)
        return FALSE;
    ::InterlockedCompareExchange(&gStopSignal, signal, 0);
    return TRUE;
}
} // namespace

void InstallStopSignals()
{
    ::SetConsoleCtrlHandler(&NoteStop, TRUE);
}

int32_t StopSignal()
{
    return static_cast<int32_t>(::InterlockedCompareExchange(&gStopSignal, 0, 0));
}

} // namespace vl
