/*
 * Classifies paths through stat, without opening them, so a named pipe or device cannot block the
 * caller, and finds the program's own file through /proc.
 */
#include "Files.h"

#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <vector>

bool FileExists(const std::string& fileName)
{
    struct stat st {};
    // Pipes, sockets and devices count as existing; a dangling link does not, since stat follows
    // links.
    return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

TPathKind PathKind(const std::string& path)
{
    struct stat st {};
    if (path.empty())
        return TPathKind::pkMissing;
    if (::stat(path.c_str(), &st) != 0) {
        // Kept at once, before a later call can change errno.
        const int error = errno;
        struct stat link {};
        if (error == ELOOP)
            return TPathKind::pkLinkLoop;
        if (error == EACCES)
            return TPathKind::pkUnreachable;
        // lstat looks at the link itself, so it succeeds where stat failed on the missing target.
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return TPathKind::pkDanglingLink;
        return TPathKind::pkMissing;
    }
    if (S_ISREG(st.st_mode))
        return TPathKind::pkRegular;
    if (S_ISDIR(st.st_mode))
        return TPathKind::pkFolder;
    if (S_ISFIFO(st.st_mode))
        return TPathKind::pkPipe;
    if (S_ISSOCK(st.st_mode))
        return TPathKind::pkSocket;
    return TPathKind::pkDevice;
}

std::string ExeName()
{
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return std::string();
    // readlink writes no terminating zero, so the length must come from `n`.
    return std::string(buf.data(), static_cast<size_t>(n));
}
