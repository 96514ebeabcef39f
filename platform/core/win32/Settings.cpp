#include "Settings.h"

#include <windows.h>

#include <vector>

#include "Exceptions.h"

namespace {
// Closes the key in every case.
class TRegistryKey {
public:
    explicit TRegistryKey(HKEY key) : FKey(key) {}
    ~TRegistryKey()
    {
        if (FKey)
            RegCloseKey(FKey);
    }
    TRegistryKey(const TRegistryKey&) = delete;
    TRegistryKey& operator=(const TRegistryKey&) = delete;
    HKEY Get() const { return FKey; }

private:
    HKEY FKey;
};
} // namespace

std::optional<std::string> MachineDefaultPlugInDir()
{
    static const char* const kValue = "VstPluginsPath";
    HKEY raw = nullptr;
    // Read access suffices and, unlike full access, is granted to users
    // without administrator rights; the key is never created.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vst", 0, KEY_READ, &raw) != ERROR_SUCCESS)
        return std::nullopt;
    TRegistryKey key(raw);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key.Get(), kValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw Exception(std::string("Invalid data type for '") + kValue + "'");
    std::vector<char> data(size + 1, 0);
    DWORD got = size;
    if (RegQueryValueExA(key.Get(), kValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::string(data.data());
}
