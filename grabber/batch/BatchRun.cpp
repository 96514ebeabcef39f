#include "BatchRun.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <variant>

#include "AtomicFile.h"
#include "BatchCatalogue.h"
#include "BatchGrab.h"
#include "BatchProgress.h"
#include "BatchWorker.h"
#include "Files.h"
#include "PlugInGrab.h"
#include "Preview.h"
#include "Process.h"
#include "Version.h"
#include "WorkerLink.h"
#include "WorkerMessages.h"
#include "XvfbSession.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

// How often the names' worker is looked at, and how long it may take to end.
constexpr int32_t kNamesPollMs = 5;
constexpr int32_t kNamesEndMs = 10000;

// Creates the output folder and makes sure a file can be written in it.
bool PrepareOutDir(const std::string& dir, std::string& error)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        error = "cannot create the output folder " + dir + ": " + (ec ? ec.message() : "not a folder");
        return false;
    }
    const std::string probe = (fs::path(dir) / (".vorlatch-probe-" + std::to_string(CurrentProcessId()))).string();
    FILE* f = std::fopen(probe.c_str(), "wb");
    if (f == nullptr) {
        error = "cannot write into the output folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(f);
    std::remove(probe.c_str());
    return true;
}

// Temporary files of our naming that a run which is gone left behind (it
// was killed while writing): removed when the folder is used again. Those
// of running processes (another batch into the same folder) stay.
void RemoveStalePartFiles(const std::string& dir)
{
    std::error_code ec;
    const int64_t self = CurrentProcessId();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const int64_t owner = TempFileOwner(it->path().filename().string());
        std::error_code fileError;
        if (owner > 0 && owner != self && !ProcessAlive(owner) && it->is_regular_file(fileError))
            fs::remove(it->path(), fileError);
    }
}

// The parameters' names of `plugIn`, from a worker that only loads it;
// false when it could not be loaded (its grab will tell why).
bool ReadParamNames(const TWorkerLinkFactory& links, const std::string& plugIn, double timeoutSeconds,
                    std::vector<std::string>& names)
{
    names.clear();
    TWorkerArgs args;
    args.PlugIn = plugIn;
    args.NamesOnly = true;
    const std::unique_ptr<TWorkerLink> worker = links();
    std::string error, buffer;
    if (!FileExists(plugIn) || !worker->Start(WorkerCommandLine(args), error))
        return false;
    const double end = SteadyMs() + timeoutSeconds * 1000.0;
    bool done = false, failed = false;
    for (;;) {
        const bool open = worker->ReadAvailable(buffer);
        for (std::string line; TakeLine(buffer, line);) {
            TWorkerMessage m;
            if (!DecodeWorkerMessage(line, m))
                continue;
            if (const auto* p = std::get_if<TWorkerParam>(&m); p && p->Index == static_cast<int32_t>(names.size()))
                names.push_back(p->Name);
            done |= std::holds_alternative<TWorkerDone>(m);
            failed |= std::holds_alternative<TWorkerLoadFail>(m);
        }
        if (done || failed || !open || worker->Poll(0).Ended || SteadyMs() > end)
            break;
        SleepMs(kNamesPollMs);
    }
    if (!worker->Poll(kNamesEndMs).Ended)
        worker->Kill();
    return done && !failed;
}

// A --params name or glob that matches no parameter of any plug-in of the
// batch: the one line saying so and which names there are ("" when every
// pattern matched something, or no plug-in's names could be read).
std::string UnmatchedParamNames(const TBatchCommand& command, const std::vector<std::string>& plugIns,
                                const TWorkerLinkFactory& links)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> known;
    for (const std::string& p : plugIns) {
        std::vector<std::string> names;
        if (ReadParamNames(links, p, command.TimeoutSeconds, names))
            known.emplace_back(ExtractFileName(p), names);
    }
    if (known.empty())
        return "";
    for (const std::string& pattern : command.ParamNames) {
        bool found = false;
        for (const auto& k : known)
            for (const std::string& n : k.second)
                found = found || NameMatches(pattern, n);
        if (found)
            continue;
        std::string line = "--params: \"" + pattern + "\" matches no parameter; ";
        for (size_t i = 0; i < known.size(); ++i) {
            line += (i > 0 ? "; " : "") + known[i].first + " has ";
            if (known[i].second.empty())
                line += "none";
            for (size_t j = 0; j < known[i].second.size(); ++j)
                line += (j > 0 ? ", " : "") +
                        (known[i].second[j].empty() ? std::to_string(j) + " (no name)" : known[i].second[j]);
        }
        return line;
    }
    return "";
}

} // namespace

bool IsBatchCommand(int argc, char** argv)
{
    if (argc < 2)
        return false;
    const std::string first = argv[1];
    return first == "--grab" || first == kWorkerFlag;
}

int RunBatch(const TBatchCommand& command, const std::string& program)
{
    TBatchReport report(command.Quiet        ? TReportMode::rmQuiet
                        : StdErrIsTerminal() ? TReportMode::rmBar
                                             : TReportMode::rmLines);
    std::error_code ec;
    const std::string outDir =
        fs::absolute(command.OutDir.empty() ? fs::current_path(ec) : fs::path(command.OutDir), ec)
            .lexically_normal()
            .string();
    std::string error;
    std::vector<std::string> plugIns = command.PlugIns;
    if (plugIns.empty())
        plugIns.push_back(DefaultDemoPlugIn());
    // Each plug-in's place on the command line, which --prefix numbers by,
    // the same in every shard.
    const size_t named = plugIns.size();
    std::vector<size_t> positions(named);
    for (size_t k = 0; k < named; ++k)
        positions[k] = k;
    if (command.ShardCount > 0) {
        const std::vector<std::string> all = plugIns;
        plugIns = PlugInsOfShard(plugIns, command.ShardIndex, command.ShardCount);
        positions.clear();
        std::vector<bool> used(all.size(), false);
        for (const std::string& p : plugIns)
            for (size_t k = 0; k < all.size(); ++k)
                if (!used[k] && all[k] == p) {
                    used[k] = true;
                    positions.push_back(k);
                    break;
                }
    }
    std::vector<std::string> paths;
    for (const std::string& p : plugIns)
        paths.push_back(fs::absolute(p, ec).lexically_normal().string());

    TXvfbSession xvfb;
    if (!plugIns.empty() && !TXvfbSession::DisplayAvailable() && !xvfb.Start(error)) {
        report.Always("vorlatch: cannot grab: " + error);
        return kExitFailed;
    }
    // Names are known only once loaded: with names in --params each
    // plug-in is loaded once for them before anything is written.
    if (!command.ParamNames.empty()) {
        const std::string unmatched = UnmatchedParamNames(command, paths, ProcessWorkerLinks(program));
        if (!unmatched.empty()) {
            report.Always("vorlatch: " + unmatched);
            return kExitUsage;
        }
    }
    if (!PrepareOutDir(outDir, error)) {
        report.Always("vorlatch: " + error);
        return kExitFailed;
    }
    if (command.ShardCount > 0)
        report.Summary("vorlatch: shard " + std::to_string(command.ShardIndex) + "/" +
                       std::to_string(command.ShardCount) + ": " + std::to_string(plugIns.size()) + " of " +
                       std::to_string(named) + (named == 1 ? " plug-in" : " plug-ins"));
    TCatalogue catalogue;
    catalogue.Version = VersionText();
    catalogue.ShardIndex = command.ShardIndex;
    catalogue.ShardCount = command.ShardCount;

    RemoveStalePartFiles(outDir);

    bool allGrabbed = true;
    bool usageError = false;
    std::vector<TPreviewFiles> preview;
    // The plug-ins grabbed so far and their prefixes: a second plug-in with
    // the same prefix would overwrite the first one's files.
    std::vector<std::pair<std::string, std::string>> taken;
    for (size_t k = 0; k < plugIns.size(); ++k) {
        if (StopSignal() != 0)
            break;
        const std::string& plugIn = paths[k];
        const std::string prefix = PlugInPrefix(command, plugIn, positions[k], named);
        const auto clash =
            std::find_if(taken.begin(), taken.end(), [&](const auto& t) { return SamePrefix(t.second, prefix); });
        if (clash != taken.end()) {
            report.Always("vorlatch: " + plugIn + ": not grabbed: its files would be named like those of " +
                          clash->first + " (\"" + prefix + "0.png\", ...); grab it with -o DIR of its own or with " +
                          "--prefix TEXT");
            allGrabbed = false;
            continue;
        }
        taken.emplace_back(plugIn, prefix);
        TPlugInGrab grab(command, plugIn, outDir, report, ProcessWorkerLinks(program));
        grab.SetFilePrefix(prefix);
        allGrabbed &= grab.Run();
        usageError |= grab.UsageError();
        catalogue.PlugIns.push_back(grab.CatalogueEntry());
        if (command.Preview && grab.IndexWritten())
            preview.push_back(grab.PreviewFiles());
    }
    // A shard's catalogue is written even when none of its plug-ins could be
    // (the merge needs every shard's); another run's only when some plug-in's
    // index was.
    const bool anyIndex = std::any_of(catalogue.PlugIns.begin(), catalogue.PlugIns.end(),
                                      [](const TCatalogueEntry& e) { return !e.Index.empty(); });
    if (command.Json && (command.ShardCount > 0 || anyIndex)) {
        try {
            WriteFileAtomically((fs::path(outDir) / kCatalogueFile).string(), CatalogueJson(catalogue));
        } catch (const std::exception& e) {
            report.Always("vorlatch: " + MessageBoxText(e.what()));
            allGrabbed = false;
        }
    }
    if (command.Preview) {
        try {
            WritePreviewPage(outDir, preview);
        } catch (const std::exception& e) {
            report.Always("vorlatch: " + std::string(e.what()));
            allGrabbed = false;
        }
    }
    if (const int32_t stop = StopSignal()) {
        // The workers are gone; the X server goes with `xvfb`.
        report.Always("vorlatch: stopped by signal " + std::to_string(stop));
        return StopExitCode(stop);
    }
    return usageError ? kExitUsage : allGrabbed ? kExitGrabbed : kExitFailed;
}

int RunBatchCommand(int argc, char** argv)
{
    AttachParentConsole();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == kWorkerFlag)
        return RunBatchWorker(args, argv[0]);
    args.erase(args.begin()); // "--grab"
    TBatchCommand command;
    std::string error;
    if (!ParseBatchCommand(args, command, error)) {
        std::fprintf(stderr, "vorlatch: %s\nTry \"vorlatch --grab --help\".\n", error.c_str());
        return kExitUsage;
    }
    if (command.Help) {
        std::fputs(BatchUsage().c_str(), stdout);
        std::fflush(stdout);
        return kExitGrabbed;
    }
    InstallStopSignals();
    return RunBatch(command, SelfExecutable());
}

} // namespace vl
