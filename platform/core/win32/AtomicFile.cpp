// The atomic file writer's system part on Windows: the C runtime's _O_EXCL
// open, MoveFileEx with MOVEFILE_REPLACE_EXISTING for the replacement.
#include "AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace vl::atomic_file {

FILE* CreateExclusive(const std::string& name)
{
    const int fd = ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, 0666);
    if (fd < 0)
        return nullptr;
    FILE* f = ::_fdopen(fd, "wb");
    if (f == nullptr) {
        const int saved = errno;
        ::_close(fd);
        ::_unlink(name.c_str());
        errno = saved;
    }
    return f;
}

std::string MoveOver(const std::string& from, const std::string& to)
{
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return {};
    return "System error " + std::to_string(::GetLastError());
}

} // namespace vl::atomic_file
