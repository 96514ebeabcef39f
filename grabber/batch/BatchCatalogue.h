// A batch run's catalogue: the shard split of "--grab --shard K/N", the
// index.json that a "--grab --json" run writes into its output folder (a
// shard's run always, another run when it wrote some plug-in's index), and
// "vorlatch --merge OUTDIR SHARD_DIR...", which joins shards' folders into one
// catalogue.
//
// index.json: {"version": the program's version (VersionText()), "shard":
// {"index": K, "count": N} (a shard's run only), "plugins": [{"plugin": the
// file's base name, "index": its PREFIX.index.json ("" when the plug-in did
// not load), "strips": strips written, "complete": false when its grab
// failed, "error": the failure then}]}, the plug-ins ordered by index file and
// base name, so a run and the merge of its shards write the same bytes.
//
// The split and the text work: any thread. MergeCatalogues: the main thread
// of "vorlatch --merge" (or a test), nothing else writing the folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl {

inline constexpr const char* kCatalogueFile = "index.json";

// The shard (1..count) that the plug-in file `path` belongs to: a hash of its
// strip prefix (StripFilePrefix), so plug-ins whose strips would share names
// fall into one shard, and every machine agrees whatever the folder.
int32_t ShardOfPlugIn(const std::string& path, int32_t count);

// The plug-ins of `paths` in shard `index` of `count`, in their order.
std::vector<std::string> PlugInsOfShard(const std::vector<std::string>& paths, int32_t index, int32_t count);

struct TCatalogueEntry {
    std::string PlugIn; // base name of the file
    std::string Index;  // "PREFIX.index.json", "" when none was written
    int32_t Strips = 0;
    bool Complete = true;
    std::string Error;
};

struct TCatalogue {
    std::string Version;
    int32_t ShardIndex = 0; // 0: not a shard's catalogue
    int32_t ShardCount = 0;
    std::vector<TCatalogueEntry> PlugIns;
};

// The text of index.json (the entries sorted as described above).
std::string CatalogueJson(const TCatalogue& catalogue);

// Reads an index.json; false with a reason when it is not one.
bool ReadCatalogue(const std::string& text, TCatalogue& catalogue, std::string& error);

// Joins the catalogues in `shardDirs` into `outDir` (created if missing):
// every file of theirs (not their index.json and index.html, nor temporary
// files), one index.json and, when a shard had one, one preview page
// index.html over all the plug-ins. Checks everything before it writes: false with
// a one-line reason, and nothing written, when a folder is no catalogue, the
// versions differ, two shards claim the same K/N, a shard of a split is
// missing, one file name holds different bytes in two shards, or `outDir`
// holds a catalogue or one of the files already. `summary` says what was
// merged.
bool MergeCatalogues(const std::string& outDir, const std::vector<std::string>& shardDirs, std::string& summary,
                     std::string& error);

// "vorlatch --merge OUTDIR SHARD_DIR..." (the arguments after "--merge"):
// kExitGrabbed, kExitFailed or kExitUsage.
int RunMergeCommand(const std::vector<std::string>& args);

} // namespace vl
