// File-name helpers and the running program's path. Pure string work except
// FileExists, ReadFileBytes, PathKind and ExeName; all may be called from any
// thread.
//
// Path separators: "/" everywhere; on Windows also "\" and the drive colon.
#pragma once

#include <string>

// True when `fileName` names an existing file that is not a directory.
bool FileExists(const std::string& fileName);
// The whole content of `fileName` into `bytes`; false when it cannot be
// opened or read (`bytes` is then undefined).
bool ReadFileBytes(const std::string& fileName, std::string& bytes);
// What a path names, looked at without opening it (links followed).
enum class TPathKind {
    pkMissing,      // nothing at all is there
    pkRegular,      // a regular file
    pkFolder,       // a folder
    pkDanglingLink, // a symbolic link whose target does not exist
    pkLinkLoop,     // symbolic links that lead back into themselves
    pkPipe,         // a named pipe (FIFO)
    pkDevice,       // a character or block device
    pkSocket,       // a socket
    pkUnreachable   // it cannot be looked at (a folder on the way denies access)
};
TPathKind PathKind(const std::string& path);
// Why `path` cannot be opened as a plug-in library, in words without the
// path ("The path is a folder, not a plug-in file"), for any kind but
// pkRegular and pkMissing (empty for those two).
std::string PlugInPathProblem(const std::string& path);

// The folder part of `fileName`, without a trailing separator (the root
// keeps its separator: "/" or "C:\"); empty when there is none.
std::string ExtractFileDir(const std::string& fileName);
// The part after the last separator.
std::string ExtractFileName(const std::string& fileName);
// The extension of the last path element, from its last dot, dot included;
// empty when it has none.
std::string ExtractFileExt(const std::string& fileName);
// ASCII lower case.
std::string LowerCase(const std::string& text);
// ASCII upper case.
std::string UpperCase(const std::string& text);
// The full path of the running program's executable file.
std::string ExeName();
