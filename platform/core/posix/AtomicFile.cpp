// The atomic file writer's system part on POSIX systems: open with O_EXCL,
// rename(2) replaces the target in one step.
#include "AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vl::atomic_file {

FILE* CreateExclusive(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) {
        const int saved = errno;
        ::close(fd);
        ::unlink(name.c_str());
        errno = saved;
    }
    return f;
}

std::string MoveOver(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return {};
    return std::strerror(errno);
}

} // namespace vl::atomic_file
