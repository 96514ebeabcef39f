// Linux backend of library loading, file helpers, settings and the fault
// guard (these need no window system; they sit with the Qt backend because
// that is the Linux one).
#include "Library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "FloatingPoint.h"

namespace {

// The ELF machine this build loads, and its pointer width.
constexpr uint16_t kOwnMachine = EM_X86_64;
constexpr int kOwnBits = sizeof(void*) * 8;

std::string MachineName(uint16_t machine)
{
    switch (machine) {
    case EM_386: return "x86 (32-bit)";
    case EM_X86_64: return "x86-64";
    case EM_ARM: return "ARM (32-bit)";
    case EM_AARCH64: return "ARM64";
    case EM_PPC: return "PowerPC";
    case EM_PPC64: return "PowerPC 64";
    case EM_MIPS: return "MIPS";
    case EM_RISCV: return "RISC-V";
    case EM_S390: return "S/390";
    default: return "ELF machine " + std::to_string(machine);
    }
}

// Reads `size` bytes at `offset`; false when the file is shorter.
bool ReadAt(int fd, uint64_t offset, void* to, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, static_cast<char*>(to) + done, size - done, static_cast<off_t>(offset + done));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Looks at the file before the loader maps it: the loader trusts the
// headers, and a file shorter than they say ends the program with a bus
// error on the first touch of a missing page. Empty when it may be loaded,
// else why not. Only opened when it is a regular file (never blocks).
std::string CheckLibraryFile(const std::string& fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::string("The file cannot be read: ") + std::strerror(errno);
    struct TClose {
        int fd;
        ~TClose() { ::close(fd); }
    } closeAtEnd{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::string("The file cannot be read: ") + std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return "The file is not a regular file";
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    unsigned char ident[EI_NIDENT] = {};
    if (!ReadAt(fd, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return "The file is not a shared library (no ELF header)";
    if (ident[EI_CLASS] != ELFCLASS32 && ident[EI_CLASS] != ELFCLASS64)
        return "The file is not a shared library (unknown ELF class " + std::to_string(ident[EI_CLASS]) + ")";
    const int bits = ident[EI_CLASS] == ELFCLASS64 ? 64 : 32;
    if (ident[EI_DATA] != ELFDATA2LSB)
        return "The file is a big-endian library for another processor; this program loads " +
               MachineName(kOwnMachine) + " plug-ins";
    if (bits != kOwnBits)
        return "The file is a " + std::to_string(bits) + "-bit library; this is the " + std::to_string(kOwnBits) +
               "-bit build of the program, the plug-in needs a " + std::to_string(bits) + "-bit build";
    Elf64_Ehdr header{};
    if (!ReadAt(fd, 0, &header, sizeof header))
        return "The file is truncated: " + std::to_string(size) + " bytes, shorter than its ELF header";
    if (header.e_machine != kOwnMachine)
        return "The file is a library for " + MachineName(header.e_machine) + "; this build of the program loads " +
               MachineName(kOwnMachine) + " plug-ins";
    if (header.e_type != ET_DYN)
        return "The file is not a shared library (ELF type " + std::to_string(header.e_type) + ")";
    // Everything the headers place in the file must be in it.
    uint64_t needed = 0;
    const auto reach = [&needed](uint64_t offset, uint64_t length) {
        // Offsets near 2^64 are as absurd as a short file: no wrap-around.
        needed = std::max(needed, offset > UINT64_MAX - length ? UINT64_MAX : offset + length);
    };
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0)
        return "The file is not a loadable library (no program headers)";
    reach(header.e_phoff, uint64_t(header.e_phnum) * sizeof(Elf64_Phdr));
    if (header.e_shoff != 0)
        reach(header.e_shoff, uint64_t(header.e_shnum) * header.e_shentsize);
    if (needed <= size) {
        for (uint16_t i = 0; i < header.e_phnum; ++i) {
            Elf64_Phdr ph{};
            if (!ReadAt(fd, header.e_phoff + uint64_t(i) * sizeof ph, &ph, sizeof ph))
                break;
            if (ph.p_type == PT_LOAD || ph.p_type == PT_DYNAMIC)
                reach(ph.p_offset, ph.p_filesz);
        }
    }
    if (needed > size)
        return "The file is truncated: " + std::to_string(size) + " bytes, its headers describe " +
               (needed == UINT64_MAX ? std::string("more") : std::to_string(needed));
    return std::string();
}

// dlerror's text starts with the file's name; the callers name the file
// themselves.
std::string WithoutFileName(const std::string& text, const std::string& fileName)
{
    const std::string prefix = fileName + ": ";
    return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

} // namespace

bool TDynamicLibrary::Load(const std::string& fileName, std::string& error)
{
    Release();
    const std::string problem = CheckLibraryFile(fileName);
    if (!problem.empty()) {
        error = problem + ".";
        return false;
    }
    void* handle = nullptr;
    {
        TFpuControlGuard keepControlWord;
        dlerror();
        handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }
    if (!handle) {
        const char* text = dlerror();
        error = (text && *text) ? WithoutFileName(text, fileName) : std::string("0");
        return false;
    }
    FHandle = reinterpret_cast<TLibraryHandle>(handle);
    return true;
}

void* TDynamicLibrary::Symbol(const char* name) const
{
    if (!FHandle)
        return nullptr;
    return dlsym(reinterpret_cast<void*>(FHandle), name);
}

bool TDynamicLibrary::Release() noexcept
{
    if (!FHandle)
        return true;
    int rc = dlclose(reinterpret_cast<void*>(FHandle));
    FHandle = 0;
    return rc == 0;
}
