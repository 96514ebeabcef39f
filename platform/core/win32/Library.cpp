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
        error = SystemErrorText(code);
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
