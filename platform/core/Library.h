// Run-time loading of dynamic libraries (plug-in modules).
//
// TDynamicLibrary owns one loaded module. Load shows no system error boxes
// and leaves the x87 control word (and MXCSR) as it was before the load.
// On Linux the file's ELF headers are checked first (class, byte order,
// machine, type, and that the file holds everything they describe), since
// the loader would fault on the missing pages of a truncated file; the
// failure then says what is wrong in words. On Windows a module of another
// processor or pointer width is named as such, with the build of the
// program it needs. On Linux the module is opened with RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE:
// unloading GTK-based plug-ins and then loading another crashes inside
// GLib, so Release drops the reference but the code stays mapped.
// Load, Symbol and Release are called on the user-interface thread; Symbol
// may be called from any thread while the library is loaded.
#pragma once

#include <cstdint>
#include <string>

// An operating-system module handle; 0 when none.
using TLibraryHandle = uintptr_t;

class TDynamicLibrary {
public:
    TDynamicLibrary() = default;
    ~TDynamicLibrary() { Release(); }
    TDynamicLibrary(const TDynamicLibrary&) = delete;
    TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;
    TDynamicLibrary(TDynamicLibrary&& other) noexcept : FHandle(other.FHandle) { other.FHandle = 0; }
    TDynamicLibrary& operator=(TDynamicLibrary&& other) noexcept;

    // Loads `fileName` (releasing a module held before). On failure returns
    // false, holds nothing and sets `error` to the system's text for the
    // failure, or to the error code in decimal when the system has no text.
    bool Load(const std::string& fileName, std::string& error);
    // The address of the export `name`, or nullptr (also when nothing is
    // loaded).
    void* Symbol(const char* name) const;
    // Releases the module; true when nothing was held or the system
    // released it. The handle is 0 afterwards in either case.
    bool Release() noexcept;

    TLibraryHandle Handle() const { return FHandle; }
    bool Loaded() const { return FHandle != 0; }

private:
    TLibraryHandle FHandle = 0;
};
