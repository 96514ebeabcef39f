// The shard split, the catalogue index and the merge of shards' folders,
// in-process over small folders the tests write.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>

#include "BatchCatalogue.h"
#include "BatchOptions.h"
#include "Process.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

using TFiles = std::map<std::string, std::string>; // name -> bytes

// Reads in binary mode, so comparisons see the exact bytes with no line-end translation. A file
// that cannot be opened gives an empty string, the same as an empty file.
std::string Bytes(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Takes a snapshot of one folder level, keyed by file name, so two folders compare with a plain
// ==. A folder that does not exist gives an empty map just like an empty one; a test that cares
// about the difference has to ask fs::exists itself.
TFiles ReadFolder(const fs::path& dir)
{
    TFiles r;
    if (!fs::exists(dir))
        return r;
    for (const auto& e : fs::directory_iterator(dir))
        r[e.path().filename().string()] = Bytes(e.path());
    return r;
}

// Adds to what the folder holds: missing parents are created, files of the same name are replaced
// and the others stay. The tests rely on this to lay extra or altered files over a folder that
// Shard has already written.
void WriteFolder(const fs::path& dir, const TFiles& files)
{
    fs::create_directories(dir);
    for (const auto& [name, bytes] : files)
        std::ofstream(dir / name, std::ios::binary) << bytes;
}

vl::TEnvLookup Env(std::map<std::string, std::string> vars)
{
    // The lambda keeps its own copy of the variables, so the lookup stays valid after the argument
    // is gone. An absent name gives nullopt, which differs from a variable set to an empty string.
    return [vars](const std::string& name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end())
            return std::nullopt;
        return it->second;
    };
}

} // namespace

TEST(ShardSpec, ExplicitAndFromTheSchedulersEnvironment)
{
    // The accepted Slurm rows follow (ID - MIN) / STEP + 1, with MIN taken as 0 and STEP as 1 when
    // they are not set. ID 8 with MIN 0 and STEP 4 gives shard 3 of 4; ID 6 with the same step
    // falls between two tasks and is refused.
    struct {
        const char* Spec;
        std::map<std::string, std::string> Vars;
        // Shards count from 1, which leaves 0 free to mark a row that must be refused.
        int32_t Index; // 0: refused
        int32_t Count;
        // Where a spec has two faults, the text pins which one is reported: "0/0" must complain of
        // N, not of K.
        const char* Says; // part of the reason when refused
    } cases[] = {
        {"1/1", {}, 1, 1, ""},
        {"2/8", {}, 2, 8, ""},
        {"8/8", {}, 8, 8, ""},
        {"0/2", {}, 0, 0, "K must be from 1 to N"},
        {"3/2", {}, 0, 0, "K must be from 1 to N"},
        {"a/b", {}, 0, 0, "N must be a whole number"},
        {"1/0", {}, 0, 0, "N must be a whole number"},
        {"0/0", {}, 0, 0, "N must be a whole number"},
        {"2", {}, 0, 0, "needs K/N"},
        {"-1/2", {}, 0, 0, "needs K/N"},
        {"1/2/3", {}, 0, 0, "N must be a whole number"},
        {"", {}, 0, 0, "needs K/N"},
        // Slurm: --array=0-3 and --array=1-4 and --array=0-12:4 all give 4 tasks.
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "4"}, {"SLURM_ARRAY_TASK_MIN", "0"}},
         1,
         4,
         ""},
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_COUNT", "4"}, {"SLURM_ARRAY_TASK_MIN", "1"}},
         4,
         4,
         ""},
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "8"},
          {"SLURM_ARRAY_TASK_COUNT", "4"},
          {"SLURM_ARRAY_TASK_MIN", "0"},
          {"SLURM_ARRAY_TASK_STEP", "4"}},
         3,
         4,
         ""},
        {"auto", {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 4, 4, ""},
        {"auto", {{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 0, 0, "is task 5 of only 4"},
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "6"},
          {"SLURM_ARRAY_TASK_COUNT", "4"},
          {"SLURM_ARRAY_TASK_MIN", "0"},
          {"SLURM_ARRAY_TASK_STEP", "4"}},
         0,
         0,
         "not on the array's range"},
        {"auto", {{"SLURM_ARRAY_TASK_ID", "x1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 0, 0, "not a whole number"},
        {"auto", {{"SLURM_ARRAY_TASK_ID", "1"}}, 0, 0, "SLURM_ARRAY_TASK_COUNT is not set"},
        {"auto", {}, 0, 0, "SLURM_ARRAY_TASK_ID is not set"},
        {"auto", {{"JOB_COMPLETION_INDEX", "2"}}, 0, 0, "needs auto/N"},
        // Kubernetes indexed Job: the completion index counts from 0.
        {"auto/5", {{"JOB_COMPLETION_INDEX", "0"}}, 1, 5, ""},
        {"auto/5", {{"JOB_COMPLETION_INDEX", "4"}}, 5, 5, ""},
        {"auto/5", {{"JOB_COMPLETION_INDEX", "5"}}, 0, 0, "is not below N"},
        {"auto/5", {}, 0, 0, "neither JOB_COMPLETION_INDEX nor SLURM_ARRAY_TASK_ID"},
        {"auto/4", {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 3, 4, ""},
        {"auto/3", {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, 0, 0, "has 4 tasks, not 3"},
        {"auto/0", {{"JOB_COMPLETION_INDEX", "0"}}, 0, 0, "N must be a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Spec) + " with " + std::to_string(c.Vars.size()) + " variables");
        // No row expects -1, so an accepted spec that leaves an output unset fails the comparisons
        // below.
        int32_t index = -1, count = -1;
        std::string error;
        const bool ok = vl::ParseShardSpec(c.Spec, Env(c.Vars), index, count, error);
        EXPECT_EQ(ok, c.Index != 0) << error;
        if (c.Index != 0) {
            EXPECT_EQ(index, c.Index);
            EXPECT_EQ(count, c.Count);
        } else {
            // For a refused spec only the reason is checked, not what index and count hold
            // afterwards.
            EXPECT_NE(error.find(c.Says), std::string::npos) << error;
            // The reason has to stay on a single line.
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
}

TEST(ShardSpec, TheCommandLineTakesItOnceAndReadsTheEnvironmentGiven)
{
    vl::TBatchCommand c;
    std::string error;
    // The completion index counts from 0 and shards from 1, so index 1 must come out as shard 2 of
    // 3.
    ASSERT_TRUE(vl::ParseBatchCommand({"a.so", "--shard=auto/3"}, c, error, Env({{"JOB_COMPLETION_INDEX", "1"}})))
        << error;
    EXPECT_EQ(c.ShardIndex, 2);
    EXPECT_EQ(c.ShardCount, 3);
    // The command still holds shard 2 of 3 from the parse above, so this also requires that
    // parsing clears what an earlier call left.
    ASSERT_TRUE(vl::ParseBatchCommand({"a.so"}, c, error, Env({{"JOB_COMPLETION_INDEX", "1"}})));
    EXPECT_EQ(c.ShardCount, 0) << "the environment alone does not shard a run";
    // Both values are valid on their own, so the repetition is what gets refused. This also uses
    // the form with the value as a separate argument.
    EXPECT_FALSE(vl::ParseBatchCommand({"--shard", "1/2", "--shard", "2/2"}, c, error, Env({})));
    EXPECT_NE(error.find("given twice"), std::string::npos) << error;
    EXPECT_FALSE(vl::ParseBatchCommand({"--shard"}, c, error, Env({})));
    EXPECT_NE(error.find("needs a value"), std::string::npos) << error;
}

TEST(ShardSplit, StableByPrefixAndEven)
{
    // 64-bit FNV-1a's published values: the split does not depend on the
    // machine, the compiler or the platform's char signedness.
    const std::pair<const char*, uint64_t> known[] = {
        {"a", 0xaf63dc4c8601ec8cull}, {"foobar", 0x85944171f73967e8ull}, {"\xff", 0xaf64724c8602eb6eull}};
    // The expected shard is the hash of the bare name modulo n, plus 1. For "a" the hash is even,
    // so of 2 shards it falls into shard 1; modulo 3 it leaves 1, so of 3 shards it falls into
    // shard 2. The modulo is taken in 64 bits before narrowing, since a cut hash would give other
    // remainders.
    for (const auto& [text, hash] : known)
        for (const int32_t n : {2, 3, 7, 1000})
            EXPECT_EQ(vl::ShardOfPlugIn(std::string("/x/") + text + ".so", n), int32_t(hash % uint64_t(n)) + 1)
                << text << " of " << n;

    // The folder and everything after the first "." leave the shard alone:
    // plug-ins whose strips would share names share a shard.
    for (const int32_t n : {2, 5, 16}) {
        // All three spellings reduce to "Synth", including the path with backslashes, which must
        // be split the same way on every platform.
        const int32_t k = vl::ShardOfPlugIn("/usr/lib/vst/Synth.x64.so", n);
        EXPECT_EQ(vl::ShardOfPlugIn("C:\\VST\\Synth.x86.dll", n), k);
        EXPECT_EQ(vl::ShardOfPlugIn("Synth", n), k);
    }
    // Any hash modulo 1 is 0, so a single shard takes everything.
    EXPECT_EQ(vl::ShardOfPlugIn("/a/anything.so", 1), 1);

    // Every name falls into exactly one shard, and shards get similar shares.
    std::vector<std::string> names;
    // The names are fixed and the hash does not vary, so the shares checked below are the same on
    // each run and the bounds cannot fail by chance.
    for (int i = 0; i < 3000; ++i)
        names.push_back("/lib/vst/plugin-" + std::to_string(i) + ".so");
    size_t total = 0;
    for (int32_t k = 1; k <= 3; ++k) {
        const std::vector<std::string> part = vl::PlugInsOfShard(names, k, 3);
        // An even split would give 1000 names a shard; the bounds allow 200 either way.
        EXPECT_GT(part.size(), 800u) << "shard " << k;
        EXPECT_LT(part.size(), 1200u) << "shard " << k;
        total += part.size();
    }
    // A name that falls into no shard, or into two, moves the sum away from 3000.
    EXPECT_EQ(total, names.size());
}

TEST(CatalogueJson, RoundTripInAFixedOrder)
{
    vl::TCatalogue c;
    c.Version = "1.2.3+abc";
    c.ShardIndex = 2;
    c.ShardCount = 5;
    // The entries are deliberately out of order. Sorted by index file they become gone.so (empty
    // name), then Alpha (capital A sorts before small z), then zeta. The quotes in Alpha's name
    // check that strings are escaped on writing and restored on reading.
    c.PlugIns = {{"zeta.so", "zeta.index.json", 3, true, ""},
                 {"gone.so", "", 0, false, "File /x/gone.so does not exists"},
                 {"Alpha \"q\".so", "Alpha \"q\".index.json", 0, true, ""}};
    const std::string text = vl::CatalogueJson(c);
    vl::TCatalogue back;
    std::string error;
    ASSERT_TRUE(vl::ReadCatalogue(text, back, error)) << error << "\n" << text;
    EXPECT_EQ(back.Version, c.Version);
    EXPECT_EQ(back.ShardIndex, 2);
    EXPECT_EQ(back.ShardCount, 5);
    ASSERT_EQ(back.PlugIns.size(), 3u);
    // Ordered by index file: the plug-in without one first.
    EXPECT_EQ(back.PlugIns[0].PlugIn, "gone.so");
    EXPECT_FALSE(back.PlugIns[0].Complete);
    EXPECT_EQ(back.PlugIns[0].Error, "File /x/gone.so does not exists");
    EXPECT_EQ(back.PlugIns[1].PlugIn, "Alpha \"q\".so");
    EXPECT_EQ(back.PlugIns[2].Strips, 3);
    // Writing what was read must give the same bytes, which also covers the fields not compared
    // one by one above.
    EXPECT_EQ(vl::CatalogueJson(back), text);
    // Any order in, the same bytes out.
    std::swap(c.PlugIns[0], c.PlugIns[2]);
    EXPECT_EQ(vl::CatalogueJson(c), text);

    // In order: no text, no fields, no plug-in list, a version of the wrong type, an entry that
    // lacks fields, a shard number above its count, and an index name that leads out of the
    // catalogue's own folder.
    const char* bad[] = {
        "",
        "{}",
        "{\"version\": \"1\"}",
        "{\"version\": 1, \"plugins\": []}",
        "{\"version\": \"1\", \"plugins\": [{\"plugin\": \"a.so\"}]}",
        "{\"version\": \"1\", \"shard\": {\"index\": 3, \"count\": 2}, \"plugins\": []}",
        "{\"version\": \"1\", \"plugins\": [{\"plugin\": \"a.so\", \"index\": \"../a.index.json\", \"strips\": 0, "
        "\"complete\": true}]}",
    };
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        // The same catalogue object is reused from row to row, so only the result and the error
        // count here, not its contents.
        EXPECT_FALSE(vl::ReadCatalogue(b, back, error));
        EXPECT_NE(error.find("not a catalogue index"), std::string::npos) << error;
    }
}

// The members are public because the table of refusals calls them through a Merge&; a test class
// derived from this one could not reach protected members that way.
class Merge : public ::testing::Test {
public:
    // A shard's folder: its index.json and, per plug-in, an index and one strip.
    std::string Shard(const std::string& name, int32_t k, int32_t n, const std::vector<std::string>& prefixes,
                      const std::string& version = "1.0.0")
    {
        // Passing 0 for both k and n makes the folder of an unsharded run. The prefix "a" yields
        // a.so in the catalogue and the files a.index.json and a0.png, so shards with different
        // prefixes share no file name except the catalogue's.
        vl::TCatalogue c;
        c.Version = version;
        c.ShardIndex = k;
        c.ShardCount = n;
        TFiles files;
        for (const std::string& p : prefixes) {
            c.PlugIns.push_back({p + ".so", p + ".index.json", 1, true, ""});
            files[p + ".index.json"] = "{\"plugin\": \"" + p + "\"}\n";
            files[p + "0.png"] = "PNG of " + p;
        }
        // Written after the loop, because the catalogue has to list every plug-in gathered there.
        files[vl::kCatalogueFile] = vl::CatalogueJson(c);
        const fs::path dir = FDir / name;
        WriteFolder(dir, files);
        return dir.string();
    }

    // Has to stay above FDir, which refers to its Path; members are initialised in the order they
    // are declared.
    vltest::TWorkDir FWork{"merge"};
    const fs::path& FDir = FWork.Path;
};

TEST_F(Merge, JoinsTheShardsIntoTheCatalogueOfOneRun)
{
    const std::string s1 = Shard("s1", 1, 2, {"a", "c"});
    const std::string s2 = Shard("s2", 2, 2, {"b"});
    // What a grab leaves only while it runs.
    WriteFolder(s2, {{"b1.png.~123-4.tmp", "half"}, {".vorlatch-probe-77", ""}});
    const fs::path out = FDir / "out";
    std::string summary, error;
    ASSERT_TRUE(vl::MergeCatalogues(out.string(), {s1, s2}, summary, error)) << error;
    // Two files for each of three plug-ins make 6: neither the shards' catalogues nor the two
    // leftovers count.
    EXPECT_NE(summary.find("2 folders: 3 plug-ins, 6 files"), std::string::npos) << summary;

    // The shard fields keep their defaults, since the merged catalogue must read like that of an
    // unsharded run. The plug-ins go in backwards, as CatalogueJson puts them in order.
    vl::TCatalogue whole;
    whole.Version = "1.0.0";
    for (const char* p : {"c", "b", "a"})
        whole.PlugIns.push_back({std::string(p) + ".so", std::string(p) + ".index.json", 1, true, ""});
    TFiles expected;
    for (const char* p : {"a", "b", "c"}) {
        expected[std::string(p) + ".index.json"] = "{\"plugin\": \"" + std::string(p) + "\"}\n";
        expected[std::string(p) + "0.png"] = std::string("PNG of ") + p;
    }
    expected[vl::kCatalogueFile] = vl::CatalogueJson(whole);
    // Compares the whole folder, so a copied leftover or any other extra file fails as surely as a
    // missing one.
    EXPECT_EQ(ReadFolder(out), expected);

    // A shard's page is not copied: with one, the merge writes a page of its
    // own over every plug-in's index.
    const std::string p1 = Shard("p1", 1, 2, {"a"});
    const std::string p2 = Shard("p2", 2, 2, {"b"});
    // Only the first shard gets a page, so one is enough for the merge to write its own.
    WriteFolder(p1, {{"index.html", "<p>only a</p>"}});
    ASSERT_TRUE(vl::MergeCatalogues((FDir / "paged").string(), {p1, p2}, summary, error)) << error;
    const std::string page = Bytes(FDir / "paged" / "index.html");
    EXPECT_EQ(page.find("<p>only a</p>"), std::string::npos);
    EXPECT_NE(page.find("<html"), std::string::npos);
    for (const char* p : {"a", "b"})
        EXPECT_NE(page.find("{\"plugin\": \"" + std::string(p) + "\"}"), std::string::npos) << p;
    EXPECT_FALSE(fs::exists(out / "index.html")) << "no page without a shard's page";

    // One unsharded run merged alone gives its own catalogue back.
    const std::string one = Shard("one", 0, 0, {"a", "b", "c"});
    const fs::path out2 = FDir / "out2";
    ASSERT_TRUE(vl::MergeCatalogues(out2.string(), {one}, summary, error)) << error;
    // Holds for the catalogue too: reading and rewriting it must not change a byte.
    EXPECT_EQ(ReadFolder(out2), ReadFolder(one));
}

TEST_F(Merge, RefusesConflictsAndWritesNothing)
{
    struct {
        const char* Case;
        // A function rather than a list, so each row's folders are made only when its turn comes.
        // All rows build inside the same FDir, so a new row needs folder names that no other row
        // uses.
        std::function<std::vector<std::string>(Merge&)> Shards; // made in FDir
        std::function<void(const fs::path& out)> Out;           // what the output folder holds before
        const char* Says;
    } cases[] = {
        {"different versions",
         [](Merge& m) {
             // The split itself is complete, 1/2 and 2/2, so the version is the only reason to
             // refuse.
             return std::vector<std::string>{m.Shard("v1", 1, 2, {"a"}), m.Shard("v2", 2, 2, {"b"}, "1.0.1")};
         },
         nullptr, "shards of different versions"},
        {"one shard twice",
         [](Merge& m) {
             // Different prefixes keep the files apart, leaving the repeated shard number as the
             // only clash.
             return std::vector<std::string>{m.Shard("t1", 1, 2, {"a"}), m.Shard("t2", 1, 2, {"b"})};
         },
         nullptr, "are both shard 1/2"},
        {"a folder given twice",
         [](Merge& m) {
             const std::string s = m.Shard("d1", 1, 2, {"a"});
             // Shards 1/2 and 2/2 are both there, so only the repeated folder is wrong.
             return std::vector<std::string>{s, m.Shard("d2", 2, 2, {"b"}), s};
         },
         nullptr, "is given twice"},
        {"different splits",
         [](Merge& m) {
             return std::vector<std::string>{m.Shard("p1", 1, 2, {"a"}), m.Shard("p2", 2, 3, {"b"})};
         },
         nullptr, "different splits"},
        {"a shard missing",
         [](Merge& m) {
             return std::vector<std::string>{m.Shard("m1", 1, 3, {"a"}), m.Shard("m3", 3, 3, {"b"})};
         },
         nullptr, "shard 2/3 is missing"},
        {"one file name, other bytes",
         [](Merge& m) {
             const std::string a = m.Shard("c1", 1, 2, {"a"});
             const std::string b = m.Shard("c2", 2, 2, {"b"});
             // The same name with different bytes; equal bytes are accepted, as
             // TheSameFileInTwoShardsIsNoConflict checks.
             WriteFolder(a, {{"notes.txt", "one"}});
             WriteFolder(b, {{"notes.txt", "two"}});
             return std::vector<std::string>{a, b};
         },
         nullptr, "conflict: notes.txt differs between"},
        {"one plug-in in two catalogues with other results",
         [](Merge& m) {
             // Both folders are unsharded, so no shard number can clash and the merge gets as far
             // as comparing entries.
             const std::string a = m.Shard("x0", 0, 0, {"a"});
             const std::string b = m.Shard("x1", 0, 0, {"b"});
             vl::TCatalogue c;
             c.Version = "1.0.0";
             c.PlugIns = {{"b.so", "b.index.json", 1, true, ""}, {"a.so", "", 0, false, "crashed"}};
             // Replaces the catalogue that Shard wrote. The new one lists a.so as crashed and
             // without an index file, so the clash lies in the entries and not in any copied file.
             WriteFolder(b, {{vl::kCatalogueFile, vl::CatalogueJson(c)}});
             return std::vector<std::string>{a, b};
         },
         nullptr, "conflict: a.so is in two shards' catalogues"},
        {"a folder without a catalogue",
         [](Merge& m) {
             WriteFolder(m.FDir / "plain", {{"a0.png", "PNG"}});
             return std::vector<std::string>{m.Shard("n1", 1, 2, {"a"}), (m.FDir / "plain").string()};
         },
         nullptr, "holds no index.json: grab each shard with --json"},
        {"no folder",
         [](Merge& m) {
             return std::vector<std::string>{m.Shard("f1", 1, 1, {"a"}), (m.FDir / "nowhere").string()};
         },
         nullptr, "is not a folder"},
        {"a malformed catalogue",
         [](Merge& m) {
             const std::string s = m.Shard("j1", 1, 1, {"a"});
             // Replaces a good catalogue with broken JSON, so the file is found but cannot be
             // read.
             WriteFolder(s, {{"index.json", "{\"version\": \"1.0.0\", \"plugins\": [}"}});
             return std::vector<std::string>{s};
         },
         nullptr, "not a catalogue index"},
        {"the output holds a catalogue", [](Merge& m) { return std::vector<std::string>{m.Shard("o1", 1, 1, {"a"})}; },
         [](const fs::path& out) {
             // The second file belongs to no catalogue and must still be there, unchanged, after
             // the refusal.
             WriteFolder(out, {{"index.json", "{}"}, {"keep.txt", "mine"}});
         },
         "holds a catalogue already (index.json)"},
        {"the output holds a plug-in's index",
         [](Merge& m) { return std::vector<std::string>{m.Shard("o2", 1, 1, {"a"})}; },
         [](const fs::path& out) {
             // No shard brings a zz.index.json: any plug-in's index in the output is enough to
             // refuse, even without a name clash.
             WriteFolder(out, {{"zz.index.json", "{}"}});
         },
         "holds a catalogue already"},
        {"the output holds one of the files",
         [](Merge& m) { return std::vector<std::string>{m.Shard("o3", 1, 1, {"a"})}; },
         [](const fs::path& out) {
             WriteFolder(out, {{"a0.png", "older"}});
         },
         "a0.png exists already"},
        {"the output is a shard's folder",
         [](Merge& m) {
             // A valid pair of shards; what is wrong is the output, which the loop below sets to
             // the first of these folders.
             return std::vector<std::string>{m.Shard("o4", 1, 2, {"a"}), m.Shard("o5", 2, 2, {"b"})};
         },
         nullptr, "holds a catalogue already"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const fs::path sub = FDir / ("case" + std::to_string(n++));
        fs::create_directories(sub);
        // Has to run before the output path is chosen, because the last case takes it from the
        // first shard.
        std::vector<std::string> shards = c.Shards(*this);
        // The last case merges into its first shard's folder.
        const fs::path out =
            std::string(c.Case) == "the output is a shard's folder" ? fs::path(shards[0]) : sub / "out";
        if (c.Out)
            c.Out(out);
        // Taken after both the shards and the output are set up and before the merge, so any
        // difference later is the merge's doing.
        std::map<std::string, TFiles> before;
        for (const std::string& s : shards)
            before[s] = ReadFolder(s);
        const TFiles outBefore = ReadFolder(out);

        std::string summary, error;
        EXPECT_FALSE(vl::MergeCatalogues(out.string(), shards, summary, error));
        EXPECT_NE(error.find(c.Says), std::string::npos) << error;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(ReadFolder(out), outBefore);
        for (const std::string& s : shards)
            EXPECT_EQ(ReadFolder(s), before[s]) << s;
        // ReadFolder cannot tell a missing folder from an empty one, so this checks that a refused
        // merge did not create the output. It may exist only where the row filled it beforehand or
        // where it is a shard's folder.
        EXPECT_EQ(fs::exists(out), c.Out != nullptr || fs::path(out) == fs::path(shards[0]));
    }
}

TEST_F(Merge, TheSameFileInTwoShardsIsNoConflict)
{
    const std::string a = Shard("s1", 1, 2, {"a"});
    const std::string b = Shard("s2", 2, 2, {"b"});
    WriteFolder(a, {{"README.txt", "same"}});
    WriteFolder(b, {{"README.txt", "same"}});
    std::string summary, error;
    ASSERT_TRUE(vl::MergeCatalogues((FDir / "out").string(), {a, b}, summary, error)) << error;
    // A file that was not copied would read as an empty string here and fail the comparison.
    EXPECT_EQ(ReadFolder(FDir / "out")["README.txt"], "same");
}
