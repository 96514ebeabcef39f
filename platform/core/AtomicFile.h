// Files written whole or not at all. A file is written under a temporary
// name of its own in the target's folder and renamed over the target when
// complete, so a reader sees the old file or the new one, never a part; a
// write that fails or is abandoned leaves no temporary file behind.
//
// Temporary names are "<target>.~<process id>-<n>.tmp", the target's name
// shortened where needed so that the name stays within the 255 bytes a file
// system allows for one name. A process that dies while writing leaves such
// a file; IsTempFileOf recognises it by the process id.
//
// Threads: one TAtomicFile is used by one thread at a time; any thread.
// Order: construct (creates the temporary file), Write any number of times,
// then Commit; destroying it uncommitted removes the temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vl {

// The longest name one folder entry may have, in bytes.
inline constexpr size_t kMaxFileNameBytes = 255;

class TAtomicFile {
public:
    // Creates a new temporary file beside `target` that no other writer
    // uses. Raises EInOutError ("Cannot create file \"<target>\". <reason>")
    // when the folder does not allow it.
    explicit TAtomicFile(const std::string& target);
    // Removes the temporary file unless Commit succeeded.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Appends `size` bytes. Raises EInOutError ("Cannot write file
    // \"<target>\". <reason>") on failure.
    void Write(const void* data, size_t size);

    // Closes the temporary file and renames it over the target, replacing an
    // existing file in one step. Raises EInOutError ("Cannot create file
    // \"<target>\". <reason>") on failure; the temporary file is gone then.
    void Commit();

    const std::string& Target() const { return FTarget; }
    const std::string& TempName() const { return FTemp; }

private:
    void Discard();

    std::string FTarget;
    std::string FTemp;
    FILE* FFile = nullptr;
    bool FCommitted = false;
};

// Writes `bytes` to `fileName` whole through a TAtomicFile; raises what it
// raises.
void WriteFileAtomically(const std::string& fileName, const std::string& bytes);

// The temporary name for `target` of process `pid` with sequence number
// `n`: "<target>.~<pid>-<n>.tmp" in the same folder; the target's last name
// element is cut (never inside a UTF-8 sequence) so that the temporary
// file's name has at most kMaxFileNameBytes bytes.
std::string TempFileName(const std::string& target, int64_t pid, uint64_t n);

// True when `name` (a file name without folder) is a temporary file that
// process `pid` made through TAtomicFile.
bool IsTempFileOf(const std::string& name, int64_t pid);
// The process id in such a temporary file name, or -1 when `name` is none.
int64_t TempFileOwner(const std::string& name);

// Backend, one per system (core/posix, core/win32), for TAtomicFile only.
namespace atomic_file {
// Opens `name` for binary writing only when it does not exist yet; nullptr
// with errno set otherwise (EEXIST when it exists).
FILE* CreateExclusive(const std::string& name);
// Renames `from` over `to`, replacing `to`; empty on success, else the
// system's reason.
std::string MoveOver(const std::string& from, const std::string& to);
} // namespace atomic_file

} // namespace vl
