// Linux backend of library loading, file helpers, settings and the fault
// guard (these need no window system; they sit with the Qt backend because
// that is the Linux one).
#include "Library.h"

#include <dlfcn.h>

#include "FloatingPoint.h"

bool TDynamicLibrary::Load(const std::string& fileName, std::string& error)
{
    Release();
    void* handle = nullptr;
    {
        TFpuControlGuard keepControlWord;
        dlerror();
        handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }
    if (!handle) {
        const char* text = dlerror();
        error = (text && *text) ? std::string(text) : std::string("0");
        return false;
    }
    FHandle = reinterpret_cast<TLibraryHandle>(handle);
    return true;
}

void* TDynamicLibrary::Symbol(const char* name) const
{
    if (!FHandle)
        return nullptr;
    return dlsym(reinterpret_cast<void*>(FHandle), name);
}

bool TDynamicLibrary::Release() noexcept
{
    if (!FHandle)
        return true;
    int rc = dlclose(reinterpret_cast<void*>(FHandle));
    FHandle = 0;
    return rc == 0;
}
