/*
 * Writes the test files into a work folder and pairs each with the reports that count as right for
 * it. The cases of the hostile plug-in are byte-identical copies, so the file name is the one
 * thing that tells them apart. The other files come from cutting or patching a good library, from
 * seeded random bytes, or from the file system itself. The lambdas in MakeHostileCorpus append to
 * one shared list, whose order is the order of the cases. ChildProcessesOf stands apart: a test
 * calls it before and after a run to see which processes were left behind.
 */
#include "HostileCorpus.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "Numbers.h"
#include "TestSupport.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h.
#include <tlhelp32.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vltest {

namespace {

#ifdef _WIN32
// How a report names a memory access fault: Windows gives the exception code, Linux the number of
// SIGSEGV.
const std::string kFault = "exception 0xC0000005";
#else
const std::string kFault = "signal 11";
#endif

// Binary mode matters on Windows, where text mode would write each newline byte as two bytes and
// so alter a library.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// `where` brings its own full stop, so "effOpen." completes the sentence.
std::string Crashed(const std::string& where)
{
    return "The plug-in crashed (" + kFault + ") in " + where;
}

} // namespace

// `dir` must exist, since the first copies are written before any folder is made. With `withPipes`
// on Linux it must also be fresh: create_symlink throws when the name is already taken.
std::vector<THostileCase> MakeHostileCorpus(const std::string& dir, bool withPipes)
{
    std::vector<THostileCase> cases;
    const std::string hostile = ReadBytes(Fixture("hostile"));
    const auto copy = [&](const std::string& name) {
        const std::string path = (fs::path(dir) / ("hostile-" + name + kModuleExt)).string();
        WriteBytes(path, hostile);
        return path;
    };
    // An empty `texts` means success is expected: the case is then marked as grabbed. Otherwise
    // any one of the texts is accepted.
    const auto add = [&](const std::string& name, std::vector<std::string> texts, bool inProcess = true,
                         bool hangs = false) {
        THostileCase c;
        c.Path = copy(name);
        c.Texts = std::move(texts);
        // Asks c.Texts and not `texts`, which has been moved from by now.
        c.Grabbed = c.Texts.empty();
        c.InProcess = inProcess;
        c.Hangs = hangs;
        cases.push_back(c);
    };

    // The plug-in's own misbehaviour.
    add("plain", {});
    add("params-negative", {"The plug-in reports -5 parameters; a count from 0 to 100000 is expected."});
    add("params-huge", {"The plug-in reports 2147483647 parameters; a count from 0 to 100000 is expected."});
    add("names-long", {});
    add("rect-null", {});
    add("rect-huge", {});
    add("rect-wild", {Crashed("the editor rectangle it handed out.")});
    add("rect-negative", {"Invalid editor rectangle: the plug-in's editor is -100 x -50 pixels."});
    add("rect-garbage", {"Invalid editor rectangle: the plug-in's editor is 1767 x -20423 pixels."});
    add("crash-entry", {Crashed("its entry point.")});
    add("crash-open", {Crashed("effOpen.")});
    add("crash-editopen", {Crashed("effEditOpen.")});
    add("crash-getrect", {Crashed("effEditGetRect.")});
    add("crash-idle", {Crashed("effEditIdle.")});
    add("crash-setparam", {Crashed("setParameter.")});
    // No text here, so unlike the crash cases above this one must still end in a grab.
    add("crash-editclose", {});
    add("callback-foreign", {});
    add("callback-garbage", {});
    add("resize-huge", {});
    add("resize-negative", {});
    // The window tries these in a child process and refuses them with what
    // the child did (hangs after the short time-out the test gives them).
    const auto outOfProcess = [&](const std::string& name, std::vector<std::string> texts,
                                  std::vector<std::string> windowTexts, bool hangs = false) {
        add(name, std::move(texts), false, hangs);
        // Relies on add having just appended this case, so nothing may be added between the two
        // lines.
        cases.back().WindowTexts = std::move(windowTexts);
    };
    // Makes the window's sentence from the batch's fragment: "ended unexpectedly (exit code 3)
    // while loading" becomes "The plug-in ended unexpectedly (exit code 3) while loading."
    const auto inWindow = [](const std::vector<std::string>& batchTexts) {
        std::vector<std::string> texts;
        for (const std::string& t : batchTexts)
            texts.push_back("The plug-in " + t + ".");
        return texts;
    };
#ifdef _WIN32
    // The C runtime's abort ends the process with exit code 3.
    const std::vector<std::string> aborted = {"ended unexpectedly (exit code 3) while loading"};
    outOfProcess("abort-editopen", aborted, inWindow(aborted));
    const std::vector<std::string> threadCrash = {"crashed (exception 0xC0000005) while loading"};
#else
    // Signal 6 is SIGABRT. Here the abort is reported like any other crash in a call, so the case
    // stays in process, unlike on Windows.
    add("abort-editopen", {"The plug-in crashed (signal 6) in effEditOpen."});
    // A sanitizer's handler ends the process with an abort or exit code 1.
    const std::vector<std::string> threadCrash = {"crashed (signal 11) while loading",
                                                  "crashed (signal 6) while loading",
                                                  "ended unexpectedly (exit code 1) while loading"};
#endif
    outOfProcess("crash-thread", threadCrash, inWindow(threadCrash));
    const std::vector<std::string> exited = {"ended unexpectedly (exit code 3) while loading"};
    outOfProcess("exit-editopen", exited, inWindow(exited));
    char hangSeconds[32];
    // %g drops the trailing zeros, so 2.0 gives "2 s" and not "2.000000 s".
    std::snprintf(hangSeconds, sizeof hangSeconds, "%g s", kWindowHangTimeout);
    const std::string unanswered = "The plug-in did not answer within " + std::string(hangSeconds);
    const std::string loading = "timed out while loading, after " + std::string(kHangTimeout) + " s";
    // The two texts name different times because the batch and the window run with different
    // limits: 3 s in the first, 2 s in the second.
    for (const char* call : {"open", "editopen", "getrect", "idle"})
        outOfProcess(std::string("hang-") + call, {loading}, {unanswered + " while loading."}, true);
    // On a loaded machine the start alone may take the time.
    outOfProcess("hang-setparam", {"timed out at parameter 0 (P0) after " + std::string(kHangTimeout) + " s", loading},
                 {unanswered + " when a parameter was set."}, true);

    // Files no loader should take.
    const auto file = [&](const std::string& name, const std::string& bytes, std::vector<std::string> texts) {
        THostileCase c;
        c.Path = (fs::path(dir) / name).string();
        WriteBytes(c.Path, bytes);
        c.Texts = std::move(texts);
        cases.push_back(c);
        return c.Path;
    };
    const std::string library = ReadBytes(Fixture("fixture_plugin"));
    std::vector<std::pair<std::string, std::string>> libraries = {{"fixture", library}};
#ifndef _WIN32
    // Optional second library: when nothing is read, only the fixture is cut.
    const std::string real = ReadBytes("/usr/lib/vst/3BandEQ-vst.so");
    if (!real.empty())
        libraries.push_back({"real", real});
#endif
    for (const auto& [tag, bytes] : libraries) {
        // The fixed lengths lie around the limits of the ELF header, the last three depend on the
        // library: 30000 bytes give cuts at 10000, 15000 and 29999. The library must not be empty,
        // or size() - 1 would wrap round.
        for (const size_t length : {size_t(0), size_t(10), size_t(16), size_t(40), size_t(64), size_t(200),
                                    size_t(1000), size_t(4096), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
            std::vector<std::string> texts{""}; // Windows: the system's text, whatever it is
#ifndef _WIN32
            // The first 16 bytes of an ELF file identify it, and the 64-bit header is 64 bytes
            // long. So a cut at 10 has no ELF header, cuts at 16 and 40 end within it, and from 64
            // on the header can be read and describes more than is there. That last text stops
            // before the size, which differs by library.
            if (length < 16)
                texts = {"The file is not a shared library (no ELF header)."};
            else if (length < 64)
                texts = {"The file is truncated: " + std::to_string(length) + " bytes, shorter than its ELF header."};
            else
                texts = {"The file is truncated: " + std::to_string(length) + " bytes, its headers describe "};
#endif
            file(tag + "-cut-" + std::to_string(length) + kModuleExt, bytes.substr(0, length), texts);
        }
    }
    // The fixed seed gives the same bytes in every run. The three files draw from one generator in
    // turn, so changing a length also changes the files after it.
    std::mt19937 random(20261231);
    for (const size_t length : {size_t(1), size_t(100), size_t(70000)}) {
        std::string bytes(length, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random() & 0xFF);
#ifdef _WIN32
        file("random-" + std::to_string(length) + kModuleExt, bytes, {""});
#else
        file("random-" + std::to_string(length) + kModuleExt, bytes,
             {"The file is not a shared library (no ELF header)."});
#endif
    }
    // Overwrites bytes of a copy from offset `at` on and keeps the length. The range must lie
    // within the library, since the index is not checked.
    const auto patched = [&library](size_t at, std::initializer_list<unsigned char> bytes) {
        std::string b = library;
        for (unsigned char c : bytes)
            b[at++] = static_cast<char>(c);
        return b;
    };
#ifdef _WIN32
    // The PE header's machine field says ARM64.
    const uint32_t pe = uint8_t(library[60]) | uint32_t(uint8_t(library[61])) << 8;
    // The machine field follows the 4-byte PE signature, low byte first, so these bytes read as
    // 0xAA64.
    file("arm64.dll", patched(pe + 4, {0x64, 0xAA}),
         {"The plug-in is built for ARM64; this is the " + std::string(sizeof(void*) == 8 ? "64" : "32") +
          "-bit build of the program."});
#else
    // Byte 4 of an ELF file is its class, where 1 means 32-bit. Byte 5, patched below, is the byte
    // order, and the two bytes at 18 are the machine, low byte first.
    file("elf32.so", patched(4, {1}),
         {"The file is a 32-bit library; this is the 64-bit build of the program, the plug-in needs a 32-bit "
          "build."});
    file("arm64.so", patched(18, {183, 0}),
         {"The file is a library for ARM64; this build of the program loads x86-64 plug-ins."});
    file("riscv.so", patched(18, {243, 0}),
         {"The file is a library for RISC-V; this build of the program loads x86-64 plug-ins."});
    file("bigendian.so", patched(5, {2}),
         {"The file is a big-endian library for another processor; this program loads x86-64 plug-ins."});
#endif

    // Paths that are no file to load.
    {
        THostileCase folder;
        folder.Path = (fs::path(dir) / ("folder" + std::string(kModuleExt))).string();
        fs::create_directories(folder.Path);
        folder.Texts = {"The path is a folder, not a plug-in file."};
        cases.push_back(folder);
    }
#ifndef _WIN32
    if (withPipes) {
        // Opening a pipe to read waits until somebody writes to it, so a program that opened this
        // one would hang.
        THostileCase pipe;
        pipe.Path = (fs::path(dir) / "pipe.so").string();
        ::mkfifo(pipe.Path.c_str(), 0600);
        pipe.Texts = {"The path is a named pipe, not a plug-in file; it was not opened."};
        cases.push_back(pipe);
        THostileCase dangling;
        dangling.Path = (fs::path(dir) / "dangling.so").string();
        fs::create_symlink(fs::path(dir) / "nothing-here.so", dangling.Path);
        dangling.Texts = {"The path is a symbolic link to a file that does not exist."};
        cases.push_back(dangling);
        // Each link names the other, so following them never reaches a file. The first is made
        // while its target does not exist yet, which create_symlink allows.
        THostileCase loop;
        loop.Path = (fs::path(dir) / "loop-a.so").string();
        fs::create_symlink(fs::path(dir) / "loop-b.so", loop.Path);
        fs::create_symlink(loop.Path, fs::path(dir) / "loop-b.so");
        loop.Texts = {"The path is a symbolic link that leads round in a loop."};
        cases.push_back(loop);
        // Unreadable; root reads it anyway, and then it is a cut library.
        const std::string unreadable = file(
            "unreadable.so", library.substr(0, 200),
            {"The file cannot be read: Permission denied.", "The file is truncated: 200 bytes, its headers describe "});
        ::chmod(unreadable.c_str(), 0);
        // A name no ASCII tool expects.
        THostileCase wide;
        // Spelled as UTF-8 bytes, so the name does not depend on the encoding of this source.
        wide.Path = (fs::path(dir) / "hostile-plain-\xC3\xBCn\xC3\xAF-\xE5\x90\x8D\xE5\x89\x8D.so").string();
        WriteBytes(wide.Path, hostile);
        wide.Grabbed = true;
        cases.push_back(wide);
    }
#endif
    // A 240-character file name: its strips' temporary names must still fit.
    // (Windows programs of the narrow file interface take no path longer
    // than 260 characters, so there the case cannot arise.)
#ifndef _WIN32
    {
        // With a 3-character extension the name is 237 times "g" plus the extension. Linux file
        // systems commonly allow 255 bytes, which leaves 15 for what a temporary name adds.
        THostileCase longName;
        longName.Path =
            (fs::path(dir) / (std::string(240 - std::string(kModuleExt).size(), 'g') + kModuleExt)).string();
        WriteBytes(longName.Path, ReadBytes(Fixture("grabfix-small")));
        longName.Grabbed = true;
        cases.push_back(longName);
    }
#endif
    return cases;
}

// Lists direct children only, not their children in turn. An empty result can also mean that the
// process list could not be read.
std::vector<int64_t> ChildProcessesOf(int64_t pid)
{
    std::vector<int64_t> children;
#ifdef _WIN32
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return children;
    PROCESSENTRY32 entry{};
    // Process32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (static_cast<int64_t>(entry.th32ParentProcessID) == pid)
            children.push_back(static_cast<int64_t>(entry.th32ProcessID));
    CloseHandle(snapshot);
#else
    std::error_code ec;
    // increment(ec) reports an error through `ec` where ++ would throw. The first error ends the
    // walk with what was found so far.
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = ReadBytes((it->path() / "stat").string());
        // The command name may itself hold spaces and parentheses, so only the last ")" surely
        // ends it.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        // "pid (comm) state ppid ..."
        const std::string_view rest = std::string_view(stat).substr(close + 1); // " S 1234 ..."
        // The shortest usable rest is " S 1 ": the state at 1, spaces at 0 and 2, and the parent's
        // first digit at 3.
        if (rest.size() < 5 || rest[0] != ' ' || rest[2] != ' ')
            continue;
        // In " S 1234 5" the next space is at 7, so 7 - 3 = 4 characters are taken: "1234".
        const std::string_view ppid = rest.substr(3, rest.find(' ', 3) - 3);
        int64_t parent = 0, child = 0;
        if (vl::ParseInt64(ppid, parent) && parent == pid && vl::ParseInt64(name, child))
            children.push_back(child);
    }
#endif
    return children;
}

} // namespace vltest
