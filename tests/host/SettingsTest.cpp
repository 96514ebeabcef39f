// The machine-wide default plug-in folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Exceptions.h"
#include "SLV_VSTHost.h"
#include "Settings.h"

#if defined(_WIN32)
#include <windows.h>

namespace {
// Creates HKLM\SOFTWARE\Vst for the test and removes what it added.
class TVstKey {
public:
    // The registry call opens an existing key or creates a new one, and the disposition tells
    // which. On failure it stays 0, so FCreated is false as well.
    TVstKey()
    {
        DWORD disposition = 0;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vst", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &FKey,
                            &disposition) != ERROR_SUCCESS)
            FKey = nullptr;
        FCreated = disposition == REG_CREATED_NEW_KEY;
    }
    ~TVstKey()
    {
        if (!FKey)
            return;
        RegDeleteValueA(FKey, "VstPluginsPath");
        RegCloseKey(FKey);
        // Removal goes by path, after the handle is closed, and only for a key this object
        // created.
        if (FCreated)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vst");
    }
    // A key that was already there does not count, so the test is skipped on such a machine.
    bool Ok() const { return FKey != nullptr && FCreated; }
    void SetString(const char* text)
    {
        // The size of a REG_SZ value includes the terminating NUL, hence the + 1.
        RegSetValueExA(FKey, "VstPluginsPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>(strlen(text) + 1));
    }
    // Stores the value with a type that the folder lookup must refuse.
    void SetNumber(DWORD n)
    {
        RegSetValueExA(FKey, "VstPluginsPath", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
    }
    void Clear() { RegDeleteValueA(FKey, "VstPluginsPath"); }

private:
    HKEY FKey = nullptr;
    bool FCreated = false;
};
} // namespace

TEST(MachineSettings, RegistryValueDecidesThePlugInFolder)
{
    TVstKey key;
    if (!key.Ok())
        GTEST_SKIP() << "no rights to create HKLM\\SOFTWARE\\Vst, or it exists already";
    EXPECT_FALSE(MachineDefaultPlugInDir().has_value()); // key without the value

    key.SetString("C:\\Vst Plugins");
    EXPECT_EQ(MachineDefaultPlugInDir().value_or(""), "C:\\Vst Plugins");
    {
        TVstHost host(nullptr);
        EXPECT_EQ(host.PlugInDir(), "C:\\Vst Plugins");
    }

    key.SetNumber(7);
    // Stays empty if the constructor does not throw, and the comparison below then fails.
    std::string message;
    try {
        TVstHost host(nullptr);
    } catch (const Exception& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, "Invalid data type for 'VstPluginsPath'");

    key.Clear();
    EXPECT_FALSE(MachineDefaultPlugInDir().has_value());
}
#else
// Only the text before the first colon counts: "/a:/b" gives "/a". An empty first entry gives no
// folder, and ":/b" does not fall back to "/b".
TEST(MachineSettings, FirstFolderOfVstPathDecidesThePlugInFolder)
{
    const char* saved = std::getenv("VST_PATH");
    // Copied because setenv and unsetenv may invalidate the pointer from getenv; afterwards
    // `saved` only tells whether the variable was set.
    const std::string keep = saved ? saved : "";
    struct Case {
        const char* value;  // nullptr: unset
        const char* folder; // nullptr: none
    };
    for (const Case& c : {Case{"/a:/b", "/a"}, Case{"/only", "/only"}, Case{":/b", nullptr}, Case{"", nullptr},
                          Case{nullptr, nullptr}}) {
        if (c.value)
            setenv("VST_PATH", c.value, 1);
        else
            unsetenv("VST_PATH");
        auto folder = MachineDefaultPlugInDir();
        if (c.folder) {
            // The placeholder turns a missing folder into a readable mismatch.
            EXPECT_EQ(folder.value_or("<none>"), c.folder) << (c.value ? c.value : "unset");
        } else {
            EXPECT_FALSE(folder.has_value()) << (c.value ? c.value : "unset");
        }
    }
    // The environment belongs to the whole process, so later tests must find it as it was.
    if (saved)
        setenv("VST_PATH", keep.c_str(), 1);
    else
        unsetenv("VST_PATH");
}
#endif
