#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "Exceptions.h"
#include "Numbers.h"
#include "Process.h"

namespace vl {

namespace {

const char kTempMark[] = ".~";
const char kTempEnd[] = ".tmp";

std::string CreateError(const std::string& target, const std::string& reason)
{
    return "Cannot create file \"" + target + "\". " + reason;
}

size_t NameStart(const std::string& path)
{
#ifdef _WIN32
    const size_t sep = path.find_last_of("\\/:");
#else
    const size_t sep = path.find_last_of('/');
#endif
    return sep == std::string::npos ? 0 : sep + 1;
}

bool AllDigits(const std::string& s, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

} // namespace

std::string TempFileName(const std::string& target, int64_t pid, uint64_t n)
{
    const std::string suffix = kTempMark + std::to_string(pid) + "-" + std::to_string(n) + kTempEnd;
    const size_t start = NameStart(target);
    size_t end = target.size();
    const size_t room = kMaxFileNameBytes - suffix.size();
    if (end - start > room) {
        end = start + room;
        // Not inside a UTF-8 sequence: back off its continuation bytes and
        // its lead byte.
        if (end < target.size() && (static_cast<unsigned char>(target[end]) & 0xC0u) == 0x80u) {
            while (end > start && (static_cast<unsigned char>(target[end]) & 0xC0u) == 0x80u)
                --end;
        }
    }
    return target.substr(0, end) + suffix;
}

bool IsTempFileOf(const std::string& name, int64_t pid)
{
    const std::string mark = kTempMark + std::to_string(pid) + "-";
    const size_t endLength = sizeof kTempEnd - 1;
    const size_t at = name.rfind(mark);
    if (at == std::string::npos || name.size() < at + mark.size() + endLength)
        return false;
    const size_t tail = name.size() - endLength;
    return name.compare(tail, endLength, kTempEnd) == 0 && AllDigits(name, at + mark.size(), tail);
}

int64_t TempFileOwner(const std::string& name)
{
    // The last mark starts our part; the process id is at most 10 digits.
    constexpr size_t kMaxPidDigits = 10;
    const size_t endLength = sizeof kTempEnd - 1;
    const std::string mark = kTempMark;
    const size_t at = name.rfind(mark);
    if (at == std::string::npos || name.size() < at + mark.size() + endLength)
        return -1;
    const size_t tail = name.size() - endLength;
    if (name.compare(tail, endLength, kTempEnd) != 0)
        return -1;
    const size_t dash = name.find('-', at + mark.size());
    if (dash == std::string::npos || dash == at + mark.size() || dash - (at + mark.size()) > kMaxPidDigits ||
        dash + 1 >= tail || !AllDigits(name, at + mark.size(), dash) || !AllDigits(name, dash + 1, tail))
        return -1;
    int64_t pid = -1;
    return ParseInt64(std::string_view(name).substr(at + mark.size(), dash - (at + mark.size())), pid) ? pid : -1;
}

TAtomicFile::TAtomicFile(const std::string& target) : FTarget(target)
{
    static std::atomic<uint64_t> counter{0};
    const int64_t pid = CurrentProcessId();
    // Another writer's name, or one left by a process that had our id.
    for (int attempt = 0; attempt < 100; ++attempt) {
        FTemp = TempFileName(target, pid, counter++);
        FFile = atomic_file::CreateExclusive(FTemp);
        if (FFile != nullptr)
            return;
        if (errno != EEXIST)
            break;
    }
    const std::string reason = std::strerror(errno);
    FTemp.clear();
    throw EInOutError(CreateError(target, reason));
}

TAtomicFile::~TAtomicFile()
{
    if (!FCommitted)
        Discard();
}

void TAtomicFile::Discard()
{
    if (FFile != nullptr)
        std::fclose(FFile);
    FFile = nullptr;
    if (!FTemp.empty())
        std::remove(FTemp.c_str());
    FTemp.clear();
}

void TAtomicFile::Write(const void* data, size_t size)
{
    if (FFile == nullptr)
        throw EInOutError("Cannot write file \"" + FTarget + "\". The file is closed.");
    if (std::fwrite(data, 1, size, FFile) != size)
        throw EInOutError("Cannot write file \"" + FTarget + "\". " + std::strerror(errno));
}

void TAtomicFile::Commit()
{
    if (FFile == nullptr)
        throw EInOutError(CreateError(FTarget, "The file is closed."));
    FILE* f = FFile;
    FFile = nullptr;
    std::string reason;
    if (std::fclose(f) != 0)
        reason = std::strerror(errno);
    else
        reason = atomic_file::MoveOver(FTemp, FTarget);
    if (!reason.empty()) {
        Discard();
        throw EInOutError(CreateError(FTarget, reason));
    }
    FCommitted = true;
}

void WriteFileAtomically(const std::string& fileName, const std::string& bytes)
{
    TAtomicFile file(fileName);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
}

} // namespace vl
