/*
 * Divides plug-ins among the shards of a batch run by a hash of their names, turns a catalogue
 * into index.json text and back, and joins shard folders into one. A merge loads each folder
 * through LoadShard and ReadCatalogue, then compares versions, split, file contents and entries,
 * and looks at the output folder before it copies anything there. Then come the copies, the
 * preview page built from them when a shard had one, and the catalogue last. Failures come back as
 * false with a text in error, which RunMergeCommand prints and turns into an exit code.
 */
#include "BatchCatalogue.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "AtomicFile.h"
#include "BatchJson.h"
#include "BatchOptions.h"
#include "FileNames.h"
#include "Files.h"
#include "Preview.h"
#include "Process.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

// Orders by index file first, so entries with an empty Index, which have no index file, come
// before the others and are told apart by PlugIn. CatalogueJson and PreviewFilesOf both sort with
// it, which keeps the page and the catalogue in the same order.
bool EntryLess(const TCatalogueEntry& a, const TCatalogueEntry& b)
{
    return a.Index != b.Index ? a.Index < b.Index : a.PlugIn < b.PlugIn;
}

// 64-bit FNV-1a: fixed by its definition, the same on every machine.
uint64_t NameHash(const std::string& text)
{
    uint64_t h = 14695981039346656037ull;
    for (const char c : text) {
        // The cast matters for bytes from 0x80 up: where char is signed they would be
        // sign-extended and change the upper bits too, so machines would disagree on the shard.
        h ^= static_cast<unsigned char>(c);
        // The product wraps modulo 2^64, as the unsigned type defines and the hash expects.
        h *= 1099511628211ull;
    }
    return h;
}

// Compares every field of an entry, so a new field in TCatalogueEntry has to be added here, or the
// merge would drop an entry that differs only in it.
bool SameEntry(const TCatalogueEntry& a, const TCatalogueEntry& b)
{
    return a.PlugIn == b.PlugIn && a.Index == b.Index && a.Strips == b.Strips && a.Complete == b.Complete &&
           a.Error == b.Error;
}

// Files that a grab leaves only while it runs: our temporary names
// ("NAME.~PID-N.tmp") and the output folder's write probe.
bool IsTransientFile(const std::string& name)
{
    return name.rfind(".vorlatch-probe-", 0) == 0 ||
           (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0 && name.find(".~") != std::string::npos);
}

// Files of a shard that the merge writes anew instead of copying.
bool IsRebuiltFile(const std::string& name)
{
    return name == kCatalogueFile || name == PreviewPageName();
}

// The preview page's files of the catalogue's plug-ins in `dir`: each index
// and the strip JSON files it lists, in the catalogue's order.
std::vector<TPreviewFiles> PreviewFilesOf(const std::string& dir, const TCatalogue& catalogue)
{
    std::vector<TCatalogueEntry> entries = catalogue.PlugIns;
    std::sort(entries.begin(), entries.end(), EntryLess);
    std::vector<TPreviewFiles> r;
    for (const TCatalogueEntry& e : entries) {
        std::string text;
        // Plug-ins without an index file, or whose index cannot be read from dir, get no place on
        // the page; this is no error for the merge.
        if (e.Index.empty() || !ReadFileBytes((fs::path(dir) / e.Index).string(), text))
            continue;
        TPreviewFiles f;
        f.Index = e.Index;
        try {
            for (const nlohmann::json& strip : nlohmann::json::parse(text).at("strips"))
                if (const std::string json = strip.value("json", std::string()); !json.empty())
                    f.Strips.push_back(json);
        } catch (const std::exception&) {
            // An index the page cannot read: the plug-in without its strips.
        }
        r.push_back(f);
    }
    return r;
}

// The form K/N used in messages, such as "2/4".
std::string ShardText(const TCatalogue& c)
{
    return std::to_string(c.ShardIndex) + "/" + std::to_string(c.ShardCount);
}

// One input folder of a merge. The merge's maps point at these objects, so the vector that holds
// them must not change once the maps are filled.
struct TShardDir {
    std::string Dir;
    TCatalogue Catalogue;
    std::vector<std::string> Files; // to copy, by name
};

// Fills shard from one folder, or returns false with a reason. It only reads, so a failure here
// leaves nothing to take back.
bool LoadShard(const std::string& dir, TShardDir& shard, std::string& error)
{
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = dir + " is not a folder";
        return false;
    }
    shard.Dir = dir;
    std::string text;
    if (!ReadFileBytes((fs::path(dir) / kCatalogueFile).string(), text)) {
        error = dir + " holds no " + kCatalogueFile + ": grab each shard with --json";
        return false;
    }
    if (!ReadCatalogue(text, shard.Catalogue, error)) {
        // ReadCatalogue knows only the text, so the path of the file is put in front of its
        // message here.
        error = (fs::path(dir) / kCatalogueFile).string() + ": " + error;
        return false;
    }
    // The error_code forms report a listing failure through ec instead of throwing. A failed
    // increment ends the loop, so ec has to be looked at again after it, or a partly listed folder
    // would pass as a complete one.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsTransientFile(name) || IsRebuiltFile(name))
            continue;
        // A subfolder or other special entry stops the merge instead of being skipped, since only
        // plain files are copied and the result would silently lack it.
        if (!it->is_regular_file(ec)) {
            error = it->path().string() + " is not a file of a grab's output";
            return false;
        }
        shard.Files.push_back(name);
    }
    if (ec) {
        error = "cannot list " + dir + ": " + ec.message();
        return false;
    }
    // Directory order is up to the file system; sorting makes the first conflict reported the same
    // from run to run.
    std::sort(shard.Files.begin(), shard.Files.end());
    return true;
}

// The shards' split: one N for all, each K once, none missing when every
// folder is a shard.
bool CheckSplit(const std::vector<TShardDir>& shards, std::string& error)
{
    std::map<int32_t, const TShardDir*> byIndex;
    const TShardDir* first = nullptr;
    for (const TShardDir& s : shards) {
        // A count of 0 marks the catalogue of a run without --shard. It takes no part in the
        // split, and its presence also turns off the search for missing shards below.
        if (s.Catalogue.ShardCount == 0)
            continue;
        if (first != nullptr && first->Catalogue.ShardCount != s.Catalogue.ShardCount) {
            error = first->Dir + " is shard " + ShardText(first->Catalogue) + " but " + s.Dir + " is shard " +
                    ShardText(s.Catalogue) + ": different splits";
            return false;
        }
        // The first sharded folder stays the reference that the later ones are compared with.
        first = first != nullptr ? first : &s;
        const auto [at, added] = byIndex.emplace(s.Catalogue.ShardIndex, &s);
        if (!added) {
            error = at->second->Dir + " and " + s.Dir + " are both shard " + ShardText(s.Catalogue);
            return false;
        }
    }
    // The sizes are equal only when every folder is a shard, as the duplicates have been turned
    // away above. With folders 1/3 and 3/3 both sizes are 2, so the loop runs and reports 2/3 as
    // missing; with an unsharded folder added they are 2 and 3, and nothing is reported.
    const bool allShards = first != nullptr && byIndex.size() == shards.size();
    if (allShards)
        for (int32_t k = 1; k <= first->Catalogue.ShardCount; ++k)
            if (byIndex.count(k) == 0) {
                error = "shard " + std::to_string(k) + "/" + std::to_string(first->Catalogue.ShardCount) +
                        " is missing: merge the folders of all shards";
                return false;
            }
    return true;
}

} // namespace

int32_t ShardOfPlugIn(const std::string& path, int32_t count)
{
    // Besides the plain case of one shard, this keeps zero out of the modulo and a negative count
    // out of the unsigned cast.
    if (count <= 1)
        return 1;
    // The remainder is 0 to count - 1, and adding 1 gives the K of K/N: a hash of 10 with 4 shards
    // leaves 2, so shard 3. The modulo is done in 64 bits, before the result is narrowed.
    return static_cast<int32_t>(NameHash(StripFilePrefix(path)) % static_cast<uint64_t>(count)) + 1;
}

std::vector<std::string> PlugInsOfShard(const std::vector<std::string>& paths, int32_t index, int32_t count)
{
    // For one count, the lists for index 1 to count hold every path exactly once between them,
    // since ShardOfPlugIn depends only on the path and the count.
    std::vector<std::string> r;
    for (const std::string& p : paths)
        if (ShardOfPlugIn(p, count) == index)
            r.push_back(p);
    return r;
}

std::string CatalogueJson(const TCatalogue& catalogue)
{
    // Sorts a copy, so the caller's catalogue keeps its order and the text does not depend on the
    // order in which plug-ins finished or shards were given.
    std::vector<TCatalogueEntry> entries = catalogue.PlugIns;
    std::sort(entries.begin(), entries.end(), EntryLess);
    std::string r = "{\n  \"version\": " + JsonString(catalogue.Version) + ",\n";
    // A ShardCount of 0 leaves the whole "shard" object out, and ReadCatalogue takes its absence
    // as 0 again.
    if (catalogue.ShardCount > 0)
        r += "  \"shard\": {\"index\": " + std::to_string(catalogue.ShardIndex) +
             ", \"count\": " + std::to_string(catalogue.ShardCount) + "},\n";
    r += "  \"plugins\": [";
    for (size_t i = 0; i < entries.size(); ++i) {
        const TCatalogueEntry& e = entries[i];
        r += i > 0 ? ",\n    " : "\n    ";
        r += "{\"plugin\": " + JsonString(e.PlugIn) + ", \"index\": " + JsonString(e.Index) +
             ", \"strips\": " + std::to_string(e.Strips) + ", \"complete\": " + (e.Complete ? "true" : "false");
        // The error is written only for a failed plug-in; ReadCatalogue likewise reads it only
        // then.
        if (!e.Complete)
            r += ", \"error\": " + JsonString(e.Error);
        r += "}";
    }
    r += entries.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return r;
}

bool ReadCatalogue(const std::string& text, TCatalogue& catalogue, std::string& error)
{
    // Starts from defaults, so nothing of an earlier catalogue remains. After a failure the object
    // may be partly filled and is not to be used.
    catalogue = TCatalogue{};
    try {
        const nlohmann::json j = nlohmann::json::parse(text);
        // at() and get() throw on a missing key or a wrong type, and the catch below turns that
        // into the error text. Fields added to the format later need contains() or value()
        // instead, or older catalogues would be refused.
        catalogue.Version = j.at("version").get<std::string>();
        if (j.contains("shard")) {
            catalogue.ShardIndex = j.at("shard").at("index").get<int32_t>();
            catalogue.ShardCount = j.at("shard").at("count").get<int32_t>();
            // CheckSplit relies on this range: with K within 1 to N and no K twice, looking for
            // each K is enough to find a gap.
            if (catalogue.ShardCount < 1 || catalogue.ShardIndex < 1 || catalogue.ShardIndex > catalogue.ShardCount)
                throw std::out_of_range("shard " + ShardText(catalogue) + " is no shard K of N");
        }
        for (const nlohmann::json& p : j.at("plugins")) {
            TCatalogueEntry e;
            e.PlugIn = p.at("plugin").get<std::string>();
            e.Index = p.at("index").get<std::string>();
            e.Strips = p.at("strips").get<int32_t>();
            e.Complete = p.at("complete").get<bool>();
            if (!e.Complete)
                e.Error = p.value("error", std::string());
            // A name with a folder in it would write outside the catalogue.
            if (e.Index != ExtractFileName(e.Index) || e.Index == "." || e.Index == "..")
                throw std::out_of_range("index file \"" + e.Index + "\" is not a plain file name");
            catalogue.PlugIns.push_back(e);
        }
    } catch (const std::exception& e) {
        error = std::string("not a catalogue index: ") + e.what();
        return false;
    }
    return true;
}

bool MergeCatalogues(const std::string& outDir, const std::vector<std::string>& shardDirs, std::string& summary,
                     std::string& error)
{
    std::error_code ec;
    std::vector<TShardDir> shards;
    std::set<fs::path> seen;
    for (const std::string& dir : shardDirs) {
        // Resolves links and dot parts, so "a" and "./a" count as the same folder. If that fails,
        // the path is compared as it was given.
        const fs::path canonical = fs::weakly_canonical(dir, ec);
        if (!seen.insert(ec ? fs::path(dir) : canonical).second) {
            error = dir + " is given twice";
            return false;
        }
        TShardDir s;
        if (!LoadShard(dir, s, error))
            return false;
        shards.push_back(std::move(s));
    }
    // All versions are compared with the first folder's, which becomes the version of the merged
    // catalogue.
    for (const TShardDir& s : shards)
        if (s.Catalogue.Version != shards.front().Catalogue.Version) {
            error = "shards of different versions: " + shards.front().Dir + " was grabbed by vorlatch " +
                    shards.front().Catalogue.Version + ", " + s.Dir + " by " + s.Catalogue.Version;
            return false;
        }
    if (!CheckSplit(shards, error))
        return false;

    // Every file once; one name with other bytes in two shards is a conflict.
    std::map<std::string, const TShardDir*> source;
    // From here on shards no longer changes, so the map can keep pointers to its elements. For a
    // name found twice with equal bytes, the earlier folder stays the source.
    for (const TShardDir& s : shards)
        for (const std::string& name : s.Files) {
            const auto [at, added] = source.emplace(name, &s);
            if (added)
                continue;
            std::string a, b;
            if (!ReadFileBytes((fs::path(at->second->Dir) / name).string(), a) ||
                !ReadFileBytes((fs::path(s.Dir) / name).string(), b) || a != b) {
                error = "conflict: " + name + " differs between " + at->second->Dir + " and " + s.Dir;
                return false;
            }
        }

    // LoadShard leaves the preview pages out of Files, so their presence is noted separately; one
    // shard with a page is enough.
    bool hasPreview = false;
    for (const TShardDir& s : shards)
        hasPreview |= fs::exists(fs::path(s.Dir) / PreviewPageName(), ec);

    // ShardIndex and ShardCount stay 0, so the merged text has no "shard" object, like that of a
    // run that was never split.
    TCatalogue merged;
    merged.Version = shards.front().Catalogue.Version;
    for (const TShardDir& s : shards)
        for (const TCatalogueEntry& e : s.Catalogue.PlugIns) {
            bool duplicate = false;
            for (const TCatalogueEntry& m : merged.PlugIns) {
                // Identical entries have to be recognised first, as they would also meet the
                // conflict condition that follows.
                if (SameEntry(m, e)) {
                    duplicate = true;
                    break;
                }
                // The same plug-in with other results, or two plug-ins claiming one index file,
                // cannot both stand. An empty Index is exempt, because several plug-ins may each
                // have failed to load.
                if (m.PlugIn == e.PlugIn || (!e.Index.empty() && m.Index == e.Index)) {
                    error = "conflict: " + (m.PlugIn == e.PlugIn ? e.PlugIn : e.Index) +
                            " is in two shards' catalogues, the second time in " + s.Dir;
                    return false;
                }
            }
            if (!duplicate)
                merged.PlugIns.push_back(e);
        }

    // The output folder: no catalogue and none of the files there already.
    if (fs::exists(outDir, ec) && !fs::is_directory(outDir, ec)) {
        error = outDir + " is not a folder";
        return false;
    }
    if (fs::is_directory(outDir, ec)) {
        std::vector<std::string> present;
        for (fs::directory_iterator it(outDir, ec), end; !ec && it != end; it.increment(ec))
            present.push_back(it->path().filename().string());
        // Sorted so that the message names the same file whatever order the folder is listed in.
        std::sort(present.begin(), present.end());
        // 11 is the length of ".index.json". The size test keeps compare from starting before the
        // beginning of a short name.
        const auto isIndex = [](const std::string& name) {
            return name == kCatalogueFile ||
                   (name.size() > 11 && name.compare(name.size() - 11, 11, ".index.json") == 0);
        };
        if (const auto it = std::find_if(present.begin(), present.end(), isIndex); it != present.end()) {
            error = outDir + " holds a catalogue already (" + *it + "); merge into a new folder";
            return false;
        }
        for (const std::string& name : present)
            if (source.count(name) != 0) {
                error = (fs::path(outDir) / name).string() + " exists already; merge into a new folder";
                return false;
            }
    }
    // The return value would be false for a folder that exists already, so the test after it asks
    // whether the folder is there now.
    fs::create_directories(outDir, ec);
    if (!fs::is_directory(outDir, ec)) {
        error = "cannot create the output folder " + outDir + (ec ? ": " + ec.message() : "");
        return false;
    }

    // A path is added only after its write has returned, so undo removes files that this merge has
    // put there.
    std::vector<fs::path> written;
    const auto undo = [&]() {
        for (const fs::path& p : written)
            fs::remove(p, ec);
    };
    try {
        for (const auto& [name, s] : source) {
            std::string bytes;
            // The bytes are read again here instead of being kept from the comparison, so only one
            // file at a time is held in memory.
            if (!ReadFileBytes((fs::path(s->Dir) / name).string(), bytes)) {
                error = "cannot read " + (fs::path(s->Dir) / name).string();
                undo();
                return false;
            }
            const fs::path target = fs::path(outDir) / name;
            WriteFileAtomically(target.string(), bytes);
            written.push_back(target);
        }
        // One preview page for the whole catalogue when the shards had one.
        if (hasPreview)
            WritePreviewPage(outDir, PreviewFilesOf(outDir, merged));
        // Comes after the copies and the preview page, so the catalogue does not appear before the
        // files it describes.
        const fs::path index = fs::path(outDir) / kCatalogueFile;
        WriteFileAtomically(index.string(), CatalogueJson(merged));
    } catch (const std::exception& e) {
        error = e.what();
        undo();
        return false;
    }
    // The file count is that of the copies, without the index.json and the preview page made here.
    summary = "merged " + std::to_string(shards.size()) + (shards.size() == 1 ? " folder: " : " folders: ") +
              std::to_string(merged.PlugIns.size()) + (merged.PlugIns.size() == 1 ? " plug-in, " : " plug-ins, ") +
              std::to_string(source.size()) + (source.size() == 1 ? " file" : " files") + " into " + outDir;
    return true;
}

int RunMergeCommand(const std::vector<std::string>& args)
{
    AttachParentConsole();
    // Help counts only as the sole argument; next to others it falls to the option test below and
    // is refused.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(BatchUsage().c_str(), stdout);
        std::fflush(stdout);
        return kExitGrabbed;
    }
    // Runs before the count of arguments is tested, so a mistyped option is named in the message.
    // A folder whose name begins with a dash has to be given as "./-name".
    for (const std::string& a : args)
        if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "vorlatch: --merge takes no option %s\nTry \"vorlatch --grab --help\".\n", a.c_str());
            return kExitUsage;
        }
    // Also guarantees MergeCatalogues at least one shard folder, which it needs because it takes
    // the version from shards.front().
    if (args.size() < 2) {
        std::fputs("vorlatch: --merge needs OUTDIR and at least one SHARD_DIR\n"
                   "Try \"vorlatch --grab --help\".\n",
                   stderr);
        return kExitUsage;
    }
    std::string summary, error;
    if (!MergeCatalogues(args[0], std::vector<std::string>(args.begin() + 1, args.end()), summary, error)) {
        std::fprintf(stderr, "vorlatch: --merge: %s; nothing written\n", error.c_str());
        return kExitFailed;
    }
    // The summary goes to stderr like the failures; only the help text goes to stdout.
    std::fprintf(stderr, "vorlatch: %s\n", summary.c_str());
    return kExitGrabbed;
}

} // namespace vl
