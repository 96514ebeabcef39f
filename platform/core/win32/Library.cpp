// Windows backend of library loading.
#include "Library.h"

#include <windows.h>

#include "FloatingPoint.h"

namespace {
// SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOALIGNMENTFAULTEXCEPT:
// no system error boxes while a library loads.
constexpr UINT kQuietErrorMode = 7;

// The system's text for `code`; FORMAT_MESSAGE_IGNORE_INSERTS since some
// system texts hold %1 placeholders that would otherwise read arguments.
std::string SystemErrorText(DWORD code)
{
    char buffer[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                             sizeof buffer, nullptr);
    if (n == 0 || buffer[0] == 0)
        return std::to_string(code);
    return std::string(buffer, n < sizeof buffer ? n : sizeof buffer - 1);
}

// The PE header's machine field of `fileName`, 0 when it has none.
uint16_t PeMachine(const std::string& fileName)
{
    HANDLE f = CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return 0;
    auto readAt = [f](DWORD offset, void* to, DWORD size) {
        DWORD got = 0;
        return SetFilePointer(f, static_cast<LONG>(offset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
               ReadFile(f, to, size, &got, nullptr) && got == size;
    };
    uint16_t machine = 0;
    unsigned char dos[64] = {};
    unsigned char pe[6] = {};
    if (readAt(0, dos, sizeof dos) && dos[0] == 'M' && dos[1] == 'Z') {
        const DWORD at = DWORD(dos[60]) | DWORD(dos[61]) << 8 | DWORD(dos[62]) << 16 | DWORD(dos[63]) << 24;
        if (at < 0x10000000 && readAt(at, pe, sizeof pe) && pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0)
            machine = static_cast<uint16_t>(pe[4] | pe[5] << 8);
    }
    CloseHandle(f);
    return machine;
}

std::string MachineName(uint16_t machine)
{
    switch (machine) {
    case 0x014C: return "32-bit x86";
    case 0x8664: return "64-bit x64";
    case 0xAA64: return "ARM64";
    case 0x01C4: return "32-bit ARM";
    default: {
        char text[32];
        wsprintfA(text, "machine 0x%04X", unsigned(machine));
        return text;
    }
    }
}

// Why a module of another processor or pointer width cannot load, naming
// the build of the program it needs; empty when the file is no such module.
std::string MismatchText(const std::string& fileName)
{
#ifdef _WIN64
    constexpr uint16_t kOwn = 0x8664;
    const char* own = "64-bit";
#else
    constexpr uint16_t kOwn = 0x014C;
    const char* own = "32-bit";
#endif
    const uint16_t machine = PeMachine(fileName);
    if (machine == 0 || machine == kOwn)
        return std::string();
    std::string text =
        "The plug-in is built for " + MachineName(machine) + "; this is the " + own + " build of the program";
    if (machine == 0x014C)
        text += ", the plug-in needs the 32-bit build";
    else if (machine == 0x8664)
        text += ", the plug-in needs the 64-bit build";
    return text;
}

// The system's texts name the file as "%1": its name without the folder
// goes there (the callers show the whole path themselves).
std::string WithFileName(std::string text, const std::string& fileName)
{
    const size_t slash = fileName.find_last_of("\\/:");
    const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    for (size_t at; (at = text.find("%1")) != std::string::npos;)
        text.replace(at, 2, name);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}
} // namespace

bool TDynamicLibrary::Load(const std::string& fileName, std::string& error)
{
    Release();
    HMODULE module = nullptr;
    DWORD code = 0;
    {
        TFpuControlGuard keepControlWord;
        UINT previousMode = SetErrorMode(kQuietErrorMode);
        module = LoadLibraryA(fileName.c_str());
        code = module ? 0 : GetLastError();
        SetErrorMode(previousMode);
    }
    if (!module) {
        error = code == ERROR_BAD_EXE_FORMAT ? MismatchText(fileName) : std::string();
        if (error.empty())
            error = WithFileName(SystemErrorText(code), fileName);
        return false;
    }
    FHandle = reinterpret_cast<TLibraryHandle>(module);
    return true;
}

void* TDynamicLibrary::Symbol(const char* name) const
{
    if (!FHandle)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(FHandle), name));
}

bool TDynamicLibrary::Release() noexcept
{
    if (!FHandle)
        return true;
    BOOL ok = FreeLibrary(reinterpret_cast<HMODULE>(FHandle));
    FHandle = 0;
    return ok != FALSE;
}
