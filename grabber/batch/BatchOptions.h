// The command line of the batch grab, "vorlatch --grab [PLUGIN...] [options]":
// what it asks for, its help text and the exit codes.
//
// Pure string work: any thread, no order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "StripLayout.h"

namespace vl {

// Exit codes of the batch grab.
inline constexpr int kExitGrabbed = 0; // every plug-in was grabbed
inline constexpr int kExitFailed = 1;  // at least one plug-in failed
inline constexpr int kExitUsage = 2;   // the command line was wrong

// A range of parameter indices, both ends included.
struct TParamRange {
    int32_t First = 0;
    int32_t Last = 0;
};

// The frameworks --for prepares strips for.
enum class TConsumer { cnNone, cnJuce, cnIPlug2, cnVstgui, cnDpf, cnWeb };

// What --for sets: the layout, square frames, the frame count (unless
// --frames is given) and the long side the count is lowered to fit.
struct TConsumerPreset {
    TConsumer Consumer = TConsumer::cnNone;
    const char* Name = "";
    TStripLayout Layout = TStripLayout::slVertical;
    bool Square = false;
    int32_t Frames = 128;
    int32_t MaxSide = kSafeStripSide;
};

// The preset of a --for name ("juce", "iplug2", "vstgui", "dpf", "web");
// nullptr for any other. ConsumerPreset(TConsumer) for the enum's.
const TConsumerPreset* FindConsumerPreset(const std::string& name);
const TConsumerPreset* ConsumerPreset(TConsumer consumer);

// How strip files are named: PREFIX<index>.png or PREFIX-<name>.png.
enum class TFileNaming { fnIndex, fnParam };

// Per-parameter time limit without --timeout, in seconds.
inline constexpr double kDefaultTimeoutSeconds = 300.0;
inline constexpr int32_t kMaxJobs = 64;
inline constexpr int32_t kMaxPad = 4096;

struct TBatchCommand {
    std::vector<std::string> PlugIns;    // empty: the bundled demo plug-in
    std::string OutDir;                  // empty: the current folder
    std::vector<TParamRange> Params;     // empty (and no names): every parameter
    std::vector<std::string> ParamNames; // --params names and globs
    std::string ParamsText;              // --params as given ("" without it)
    TStripOptions Strip;                 // layout, frames, columns, pad, square, limit
    TConsumer For = TConsumer::cnNone;
    TFileNaming Naming = TFileNaming::fnIndex;
    bool Json = false;
    bool Preview = false; // --preview: PREFIX.editor.png and index.html (implies Json)
    bool Quiet = false;
    bool Help = false;
    double TimeoutSeconds = kDefaultTimeoutSeconds;
    double SettleMs = -1.0; // < 0 calibrate per plug-in, 0 the plain sweep, > 0 this quiet time
    std::string SettleText; // --settle as given ("" without it)
    int32_t Jobs = 1;
    bool Group = true;      // --group: sweep independent parameters together
    std::string Prefix;     // --prefix ("" : each plug-in's file name up to its first ".")
    int32_t Program = -1;   // --program (-1: the program the plug-in starts in)
    int32_t ShardIndex = 0; // --shard K/N: K, 1..ShardCount; 0 without --shard
    int32_t ShardCount = 0; // N
};

// The file prefix of plug-in `position` (0-based) of `count` in one run:
// the plug-in file's own (StripFilePrefix) without --prefix; with it, the
// text itself for a single plug-in, else the text, the 1-based position
// and "-" ("Synth1-", "Synth2-"), so the files of several plug-ins never
// meet.
std::string PlugInPrefix(const TBatchCommand& command, const std::string& plugIn, size_t position, size_t count);

// True when two prefixes name the same files in one folder (on Windows,
// whose file names ignore case, also when they differ only in case).
bool SamePrefix(const std::string& a, const std::string& b);

// An environment variable's value, or none when it is not set.
using TEnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process's own environment.
std::optional<std::string> ProcessEnvironment(const std::string& name);

// Reads "--shard SPEC": "K/N" (shard K of N, 1 <= K <= N); "auto" (a Slurm
// job array's task: SLURM_ARRAY_TASK_ID, _COUNT and, when set, _MIN and
// _STEP); "auto/N" (a Kubernetes indexed Job's JOB_COMPLETION_INDEX, from 0,
// else a Slurm task, with N given). False with a one-line reason otherwise.
bool ParseShardSpec(const std::string& text, const TEnvLookup& env, int32_t& index, int32_t& count, std::string& error);

// Reads the arguments after "--grab"; "--shard auto" reads `env`. Options take their value as the next
// argument or after "=" ("--jobs 4", "--jobs=4"); "--" ends the options.
// False with a one-line reason in `error` on anything it cannot use.
bool ParseBatchCommand(const std::vector<std::string>& args, TBatchCommand& command, std::string& error,
                       const TEnvLookup& env = ProcessEnvironment);

// Reads "0,2,5-9,Attack,Rel*" into ranges and name patterns: an item of
// digits (and one "-") is an index or a range, any other a parameter name
// or a glob ("*" any run of characters, "?" one). False with a reason when
// malformed.
bool ParseParamList(const std::string& text, std::vector<TParamRange>& ranges, std::string& error);
bool ParseParamList(const std::string& text, std::vector<TParamRange>& ranges, std::vector<std::string>& names,
                    std::string& error);

// The parameters of a plug-in with `count` parameters that `ranges` select,
// ascending, each once (all of them when `ranges` is empty). Indices at or
// beyond `count` are dropped.
std::vector<int32_t> SelectParams(const std::vector<TParamRange>& ranges, int32_t count);

// The same with name patterns, matched case-insensitively against
// `names` (one per parameter); all parameters when both are empty.
std::vector<int32_t> SelectParams(const std::vector<TParamRange>& ranges, const std::vector<std::string>& patterns,
                                  const std::vector<std::string>& names);

// True when `name` matches the glob `pattern`, letters compared without case.
bool NameMatches(const std::string& pattern, const std::string& name);

// "auto" / "horizontal" / "vertical" / "grid".
const char* LayoutName(TStripLayout layout);
// The layout of such a name; false for any other.
bool ParseLayoutName(const std::string& name, TStripLayout& layout);

// Reads "--settle MS" (a number of milliseconds, 0 or more); false with a
// reason when it is not one.
bool ParseSettleMs(const std::string& text, double& ms, std::string& error);

// The warnings on a strip just cut (file name `file`): a long side over
// kSafeStripSide, naming the options that keep it within; frames that are
// not square although square frames were asked for (the editor is too
// small for them). Empty when there is nothing to say.
std::vector<std::string> StripWarnings(const TStripOptions& options, const TStripResult& strip,
                                       const std::string& file);

// The text of --help.
std::string BatchUsage();

} // namespace vl
