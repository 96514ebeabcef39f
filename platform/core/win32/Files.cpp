#include "Files.h"

#include <windows.h>

#include <vector>

bool FileExists(const std::string& fileName)
{
    if (fileName.empty())
        return false;
    DWORD attributes = GetFileAttributesA(fileName.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

TPathKind PathKind(const std::string& path)
{
    if (path.empty())
        return TPathKind::pkMissing;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED)
            return TPathKind::pkUnreachable;
        if (error == ERROR_CANT_RESOLVE_FILENAME)
            return TPathKind::pkLinkLoop;
        return TPathKind::pkMissing;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return TPathKind::pkFolder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return TPathKind::pkDevice;
    return TPathKind::pkRegular;
}

std::string ExeName()
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return std::string();
        if (n < buffer.size())
            return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}
