// Machine-wide settings the host library reads.
#pragma once

#include <optional>
#include <string>

// The machine-wide default plug-in folder, or nothing when the machine has
// none set.
//   Windows: the string value "VstPluginsPath" under HKEY_LOCAL_MACHINE
//            "SOFTWARE\Vst" (the key is opened for reading only, never
//            created, and closed in every case). A value of a non-string
//            type raises Exception "Invalid data type for 'VstPluginsPath'".
//   Linux:   the first folder of the colon-separated environment variable
//            VST_PATH; nothing when it is unset or starts with an empty
//            entry.
// Called on the user-interface thread.
std::optional<std::string> MachineDefaultPlugInDir();
