/*
 * Splits paths, folds ASCII case and reads whole files. ExtractFileExt works on the result of
 * ExtractFileName, so a dot in a folder name is never taken for the start of an extension.
 * PlugInPathProblem turns the kind that PathKind finds into words.
 */
#include "Files.h"

#include <fstream>
#include <sstream>

namespace {
#if defined(_WIN32)
constexpr const char* kDelimiters = "\\/:";
bool IsPathDelim(char c)
{
    // The colon is left out because it belongs to the drive and must not be cut off: "C:file"
    // gives the folder "C:".
    return c == '\\' || c == '/';
}
#else
constexpr const char* kDelimiters = "/";
bool IsPathDelim(char c)
{
    return c == '/';
}
#endif
} // namespace

std::string ExtractFileDir(const std::string& fileName)
{
    size_t i = fileName.find_last_of(kDelimiters);
    if (i == std::string::npos)
        return std::string();
    // "a/b" -> "a"; but the root keeps its separator ("/" , "C:\").
    if (i > 0 && IsPathDelim(fileName[i]) && std::string(kDelimiters).find(fileName[i - 1]) == std::string::npos)
        return fileName.substr(0, i);
    return fileName.substr(0, i + 1);
}

std::string ExtractFileName(const std::string& fileName)
{
    size_t i = fileName.find_last_of(kDelimiters);
    return i == std::string::npos ? fileName : fileName.substr(i + 1);
}

std::string ExtractFileExt(const std::string& fileName)
{
    std::string name = ExtractFileName(fileName);
    size_t dot = name.rfind('.');
    // A leading or final dot counts too: ".vst" is all extension, and "a." gives ".".
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string LowerCase(const std::string& text)
{
    std::string r = text;
    // Bytes outside A to Z stay as they are, so UTF-8 text keeps its length and its multibyte
    // characters whatever the locale.
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return r;
}

std::string UpperCase(const std::string& text)
{
    std::string r = text;
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return r;
}

std::string PlugInPathProblem(const std::string& path)
{
    // The callers name the path themselves.
    switch (PathKind(path)) {
    // A missing path also gives the empty text, so an empty result does not prove that the file
    // exists.
    case TPathKind::pkMissing:
    case TPathKind::pkRegular: return std::string();
    case TPathKind::pkFolder: return "The path is a folder, not a plug-in file";
    case TPathKind::pkDanglingLink: return "The path is a symbolic link to a file that does not exist";
    case TPathKind::pkLinkLoop: return "The path is a symbolic link that leads round in a loop";
    case TPathKind::pkPipe: return "The path is a named pipe, not a plug-in file; it was not opened";
    case TPathKind::pkDevice: return "The path is a device, not a plug-in file; it was not opened";
    case TPathKind::pkSocket: return "The path is a socket, not a plug-in file";
    case TPathKind::pkUnreachable: return "The path cannot be looked at: access to a folder on it is denied";
    }
    return std::string();
}

bool ReadFileBytes(const std::string& fileName, std::string& bytes)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    // For an empty file this sets failbit on `s`, not on `in`, so the result is still true, with
    // `bytes` empty.
    s << in.rdbuf();
    bytes = s.str();
    return !in.bad();
}
