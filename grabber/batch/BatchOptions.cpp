/*
 * Turns the command line of a batch grab into a checked TBatchCommand, and holds the small rules
 * that a run applies afterwards. ParseBatchCommand walks the arguments once, hands list, shard,
 * layout and settle values to their own parsers, and checks combinations of options after the
 * loop. Parsers report failure by returning false with a message in error. The parameter list is
 * parsed before any plug-in's parameter count is needed, so SelectParams later turns the stored
 * ranges and name patterns into indices. StripWarnings and PlugInPrefix then work from the parsed
 * options, and BatchUsage holds the help text by hand.
 */
#include "BatchOptions.h"

#include <algorithm>
#include <cctype>

#include "FileNames.h"

#include "Numbers.h"

namespace vl {

namespace {

// Strips spaces and tabs only; other whitespace such as a newline stays part of the text. A blank
// string gives an empty one.
std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    // Needed before substr, which throws when its start is npos.
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

} // namespace

// Keeps an unset variable (nullopt) apart from one set to an empty string, a difference
// ParseShardSpec relies on when it tests has_value. The text is copied because the buffer getenv
// returns can change with later changes to the environment.
std::optional<std::string> ProcessEnvironment(const std::string& name)
{
    const char* v = std::getenv(name.c_str());
    if (v == nullptr)
        return std::nullopt;
    return std::string(v);
}

// Resolves K/N, auto or auto/N to a shard numbered from 1. The index and count are written only
// just before a successful return, so a failure leaves the caller's values as they were. The
// environment comes in through env, and an explicit K/N never consults it.
bool ParseShardSpec(const std::string& text, const TEnvLookup& env, int32_t& index, int32_t& count, std::string& error)
{
    constexpr int32_t kMaxShards = 1000000;
    // Returns false so that a failing check can set the message and leave in one statement.
    const auto bad = [&](const std::string& why) {
        error = "--shard " + text + ": " + why;
        return false;
    };
    const size_t slash = text.find('/');
    // Without a slash, substr(0, npos) yields the whole text, so "auto" and "auto/8" both give
    // first == "auto".
    const std::string first = text.substr(0, slash);
    // Stays 0 when no N was given. An N that passes the check below is at least 1, so 0 can serve
    // as the mark for plain "auto" further down.
    int32_t n = 0;
    if (slash != std::string::npos && (!ParseDigits(text.substr(slash + 1), n) || n < 1 || n > kMaxShards))
        return bad("N must be a whole number from 1 to " + std::to_string(kMaxShards));
    if (first != "auto") {
        int32_t k = 0;
        if (slash == std::string::npos || !ParseDigits(first, k))
            return bad("needs K/N (shard K of N, e.g. 2/8), auto or auto/N");
        if (k < 1 || k > n)
            return bad("K must be from 1 to N (shards count from 1)");
        index = k;
        count = n;
        return true;
    }

    // A variable that must be a whole number when set.
    const auto number = [&](const char* name, int32_t& v, bool& set) {
        const std::optional<std::string> s = env(name);
        set = s.has_value();
        if (set && !ParseDigits(*s, v)) {
            error = "--shard " + text + ": " + name +
                    " is "
                    " + *s + "
                    ", not a whole number";
            return false;
        }
        return true;
    };
    // The defaults for min and step make an array without those two variables count as starting at
    // 0 in steps of 1.
    int32_t job = 0, id = 0, tasks = 0, min = 0, step = 1;
    bool hasJob = false, hasId = false, hasTasks = false, hasMin = false, hasStep = false;
    // All five are read before a scheduler is chosen, so a malformed Slurm variable fails the
    // parse even when the Kubernetes index would have been used.
    if (!number("JOB_COMPLETION_INDEX", job, hasJob) || !number("SLURM_ARRAY_TASK_ID", id, hasId) ||
        !number("SLURM_ARRAY_TASK_COUNT", tasks, hasTasks) || !number("SLURM_ARRAY_TASK_MIN", min, hasMin) ||
        !number("SLURM_ARRAY_TASK_STEP", step, hasStep))
        return false;
    // The completion index counts from 0 and shards from 1: with auto/8, index 0 is shard 1 and
    // index 7 is shard 8, while 8 is refused. The index is used only when N was given, because no
    // count is read from the environment for this case. When both schedulers' variables are set,
    // auto/N takes this branch and plain auto goes on to the Slurm one.
    if (n > 0 && hasJob) {
        if (job >= n)
            return bad("JOB_COMPLETION_INDEX " + std::to_string(job) + " is not below N");
        index = job + 1;
        count = n;
        return true;
    }
    if (!hasId)
        return bad(n > 0 ? "neither JOB_COMPLETION_INDEX nor SLURM_ARRAY_TASK_ID is set"
                         : "SLURM_ARRAY_TASK_ID is not set (a Kubernetes indexed Job needs auto/N)");
    if (n == 0 && !hasTasks)
        return bad("SLURM_ARRAY_TASK_COUNT is not set (give the count: auto/N)");
    // Plain auto takes the count from the array. With auto/N, a count in the environment must
    // agree with N, since a different split would leave shards that no task grabs or tasks without
    // a shard.
    if (n == 0)
        n = tasks;
    else if (hasTasks && tasks != n)
        return bad("the job array has " + std::to_string(tasks) + " tasks, not " + std::to_string(n));
    // The order matters: step is proved positive before the modulo, and id is proved not below min
    // before the subtraction.
    if (step < 1 || id < min || (id - min) % step != 0)
        return bad("SLURM_ARRAY_TASK_ID " + std::to_string(id) + " is not on the array's range");
    // Turns an array id into a position from 1. For ids 1, 3, 5, 7 and 9, min is 1 and step 2, so
    // id 5 gives (5 - 1) / 2 + 1 = 3, shard 3 of 5.
    const int32_t k = (id - min) / step + 1;
    // The limit on n is tested again because a count taken from the environment has not passed the
    // check on N above. A count of 0 fails here too, as k is at least 1.
    if (k > n || n > kMaxShards)
        return bad("SLURM_ARRAY_TASK_ID " + std::to_string(id) + " is task " + std::to_string(k) + " of only " +
                   std::to_string(n));
    index = k;
    count = n;
    return true;
}

// Splits the list at commas and sorts the items into index ranges and names. "0,2,5-9,Rel*" gives
// the ranges 0-0, 2-2 and 5-9 and the name "Rel*". Overlaps and duplicates are kept, since
// SelectParams removes them. Both vectors are cleared first, and after a failure they hold the
// items read before the bad one.
bool ParseParamList(const std::string& text, std::vector<TParamRange>& ranges, std::vector<std::string>& names,
                    std::string& error)
{
    ranges.clear();
    names.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item =
            Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // An item made up only of digits, dashes and blanks is taken as an index or range, so a
        // parameter whose name is just "12" cannot be chosen by that name. One other character, as
        // in "7th" or "1?", makes it a name. An empty item is not a name and goes on to
        // ParseDigits.
        const bool numeric = !item.empty() && item.find_first_not_of("0123456789- \t") == std::string::npos;
        if (!numeric && !item.empty()) {
            names.push_back(item);
        } else {
            const size_t dash = item.find('-');
            TParamRange r;
            bool ok;
            // A single index becomes a range of one, so later code handles ranges only.
            if (dash == std::string::npos) {
                ok = ParseDigits(item, r.First);
                r.Last = r.First;
            } else {
                // The ends are trimmed separately, which lets "5 - 9" through. The split is at the
                // first dash, so "1-2-3" leaves "2-3" for ParseDigits as the upper end.
                ok = ParseDigits(Trim(item.substr(0, dash)), r.First) &&
                     ParseDigits(Trim(item.substr(dash + 1)), r.Last);
            }
            if (!ok) {
                error = "--params: \"" + item + "\" is not an index, a range like 5-9 or a name";
                return false;
            }
            if (r.Last < r.First) {
                error = "--params: the range " + item + " runs backwards";
                return false;
            }
            ranges.push_back(r);
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

// The form for callers that accept indices only: it runs the full parser and then refuses the list
// if a name turned up, quoting the first one. The ranges may already be filled when it fails.
bool ParseParamList(const std::string& text, std::vector<TParamRange>& ranges, std::string& error)
{
    std::vector<std::string> names;
    if (!ParseParamList(text, ranges, names, error))
        return false;
    if (!names.empty()) {
        error = "--params: \"" + names.front() + "\" is not an index or a range like 5-9";
        return false;
    }
    return true;
}

// Gives sorted indices without duplicates, all below count. No ranges at all means every
// parameter, which is the default when --params is absent.
std::vector<int32_t> SelectParams(const std::vector<TParamRange>& ranges, int32_t count)
{
    std::vector<int32_t> r;
    if (ranges.empty()) {
        for (int32_t i = 0; i < count; ++i)
            r.push_back(i);
        return r;
    }
    // Ranges are cut at count without an error: with 8 parameters, 5-9 gives 5, 6 and 7, and 20-30
    // gives nothing. The result can therefore be empty although ranges were given.
    for (const TParamRange& range : ranges)
        for (int64_t i = range.First; i <= range.Last && i < count; ++i)
            r.push_back(static_cast<int32_t>(i));
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(r.begin(), r.end());
    r.erase(std::unique(r.begin(), r.end()), r.end());
    return r;
}

// Compares the pattern with the whole name, not with a part of it. Case is folded for A to Z only,
// which keeps the result independent of the locale. Comparison is by byte, so a "?" stands for one
// byte and a character of several bytes in UTF-8 needs several of them.
bool NameMatches(const std::string& pattern, const std::string& name)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // Greedy match with one back-track point: the last "*" seen.
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            // On a mismatch the last star takes in one more character and matching resumes just
            // behind it. With "a*b" and "aXbYb", the star first covers "X", then the "Y" finds the
            // pattern used up, and the star grows until it covers "XbY" and the final b matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up here, so stars left at the end of the pattern may stand for nothing:
    // "Rel*" matches "Rel".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Joins the indices from ranges with those whose name matches a pattern. The position in names is
// the parameter index, so names must hold one entry per parameter, in order. A pattern that
// matches nothing adds nothing and raises no error here.
std::vector<int32_t> SelectParams(const std::vector<TParamRange>& ranges, const std::vector<std::string>& patterns,
                                  const std::vector<std::string>& names)
{
    const int32_t count = static_cast<int32_t>(names.size());
    if (patterns.empty())
        return SelectParams(ranges, count);
    // The other overload reads empty ranges as "all", so calling it here for a list of names only
    // would select every parameter instead of the named ones.
    std::vector<int32_t> r = ranges.empty() ? std::vector<int32_t>{} : SelectParams(ranges, count);
    for (int32_t i = 0; i < count; ++i)
        for (const std::string& p : patterns)
            if (NameMatches(p, names[size_t(i)])) {
                r.push_back(i);
                // One matching pattern is enough; going on could add the same index again.
                break;
            }
    std::sort(r.begin(), r.end());
    r.erase(std::unique(r.begin(), r.end()), r.end());
    return r;
}

// These spellings are also what ParseLayoutName accepts, so a change here changes the command
// line. A layout without a case of its own comes out as "auto".
const char* LayoutName(TStripLayout layout)
{
    switch (layout) {
    case TStripLayout::slHorizontal: return "horizontal";
    case TStripLayout::slVertical: return "vertical";
    case TStripLayout::slGrid: return "grid";
    default: return "auto";
    }
}

// Looks the name up through LayoutName, so the spelling lives in one place. A new layout has to be
// added to this list as well as to that switch. The match is exact in case, and layout is
// untouched on failure.
bool ParseLayoutName(const std::string& name, TStripLayout& layout)
{
    for (const TStripLayout l :
         {TStripLayout::slAuto, TStripLayout::slHorizontal, TStripLayout::slVertical, TStripLayout::slGrid})
        if (name == LayoutName(l)) {
            layout = l;
            return true;
        }
    return false;
}

namespace {

// Vertical strips everywhere (every one of them loads those); square frames
// where the loader derives the count from the image's shape; 128 frames,
// a customary count; the 16384 px that GPUs, NanoVG and browsers load.
constexpr TConsumerPreset kPresets[] = {
    {TConsumer::cnJuce, "juce", TStripLayout::slVertical, true, 128, kSafeStripSide},
    {TConsumer::cnIPlug2, "iplug2", TStripLayout::slVertical, false, 128, kSafeStripSide},
    {TConsumer::cnVstgui, "vstgui", TStripLayout::slVertical, false, 128, kSafeStripSide},
    {TConsumer::cnDpf, "dpf", TStripLayout::slVertical, true, 128, kSafeStripSide},
    {TConsumer::cnWeb, "web", TStripLayout::slVertical, false, 128, kSafeStripSide},
};

} // namespace

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed. Null means the name is unknown; the error text in ParseBatchCommand lists the accepted
// names by hand and has to follow the table.
const TConsumerPreset* FindConsumerPreset(const std::string& name)
{
    for (const TConsumerPreset& p : kPresets)
        if (name == p.Name)
            return &p;
    return nullptr;
}

// Null for a consumer without a row in the table, which makes ParseBatchCommand skip its preset
// step.
const TConsumerPreset* ConsumerPreset(TConsumer consumer)
{
    for (const TConsumerPreset& p : kPresets)
        if (consumer == p.Consumer)
            return &p;
    return nullptr;
}

// Both ends of the range are allowed, 0 included, and ms is written only on success.
bool ParseSettleMs(const std::string& text, double& ms, std::string& error)
{
    double v = 0.0;
    if (!ParseDouble(text, v) || v < 0.0 || v > 60000.0) {
        error = "--settle needs milliseconds from 0 to 60000, not \"" + text + "\"";
        return false;
    }
    ms = v;
    return true;
}

// Fills command from the arguments, stopping at the first error. The command is reset at the start
// and filled as options are read, so after a failure it holds a partial result that should not be
// used.
bool ParseBatchCommand(const std::vector<std::string>& args, TBatchCommand& command, std::string& error,
                       const TEnvLookup& env)
{
    command = TBatchCommand{};
    // These record that an option appeared, which its value alone cannot tell: an explicit
    // "--layout auto" may look the same as none. They catch repeats and feed the checks after the
    // loop.
    bool outGiven = false, paramsGiven = false, layoutGiven = false, framesGiven = false, timeoutGiven = false,
         jobsGiven = false, settleGiven = false, columnsGiven = false, padGiven = false, squareGiven = false,
         forGiven = false, nameGiven = false, prefixGiven = false, programGiven = false, shardGiven = false,
         groupGiven = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-", an empty argument and everything after "--" count as plug-ins, so a file
        // whose name starts with a dash can still be given.
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            command.PlugIns.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = a;
        std::string value;
        bool hasValue = false;
        const size_t eq = a.find('=');
        // Only long options take the "=value" form. "-o=dir" keeps its full text as the name and
        // ends up as an unknown option.
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasValue = true;
        }
        // For options without a value: "--json=1" is refused, while a repeated "--json" is
        // harmless and accepted.
        const auto flag = [&](bool& target) {
            if (hasValue) {
                error = name + " takes no value";
                return false;
            }
            target = true;
            return true;
        };
        // Gets the value from behind the "=" or from the next argument. Both spellings of an
        // option share one given flag, so "-o a --output b" counts as a repeat.
        const auto takeValue = [&](bool& given) {
            if (given) {
                error = name + " given twice";
                return false;
            }
            given = true;
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    error = name + " needs a value";
                    return false;
                }
                // Advancing i keeps the loop from reading the value again as a plug-in. The
                // argument is taken as it stands, even with a leading dash: "-o --json" names a
                // folder "--json".
                value = args[++i];
            }
            return true;
        };

        // Only sets the flag; parsing goes on, so a wrong argument elsewhere still makes the call
        // fail.
        if (name == "--help" || name == "-h") {
            if (!flag(command.Help))
                return false;
        } else if (name == "--json") {
            if (!flag(command.Json))
                return false;
        } else if (name == "--preview") {
            if (!flag(command.Preview))
                return false;
        } else if (name == "--quiet" || name == "-q") {
            if (!flag(command.Quiet))
                return false;
        } else if (name == "-o" || name == "--output") {
            if (!takeValue(outGiven))
                return false;
            if (value.empty()) {
                error = name + " needs a folder";
                return false;
            }
            command.OutDir = value;
        } else if (name == "--params") {
            if (!takeValue(paramsGiven) || !ParseParamList(value, command.Params, command.ParamNames, error))
                return false;
            command.ParamsText = value;
        } else if (name == "--layout") {
            if (!takeValue(layoutGiven))
                return false;
            if (!ParseLayoutName(value, command.Strip.Layout)) {
                error = "--layout must be auto, horizontal, vertical or grid, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--columns") {
            if (!takeValue(columnsGiven))
                return false;
            if (!ParseDigits(value, command.Strip.Columns) || command.Strip.Columns < 1 ||
                command.Strip.Columns > kMaxFrames) {
                error = "--columns must be a whole number from 1 to " + std::to_string(kMaxFrames) + ", not \"" +
                        value + "\"";
                return false;
            }
        } else if (name == "--pad") {
            if (!takeValue(padGiven))
                return false;
            if (!ParseDigits(value, command.Strip.Pad) || command.Strip.Pad > kMaxPad) {
                error = "--pad must be a whole number of pixels from 0 to " + std::to_string(kMaxPad) + ", not \"" +
                        value + "\"";
                return false;
            }
        } else if (name == "--square") {
            // Unlike the other plain flags this one refuses a repeat, and its given flag also
            // feeds the conflict check with --for.
            if (squareGiven) {
                error = name + " given twice";
                return false;
            }
            if (!flag(command.Strip.Square))
                return false;
            squareGiven = true;
        } else if (name == "--for") {
            if (!takeValue(forGiven))
                return false;
            const TConsumerPreset* preset = FindConsumerPreset(value);
            if (preset == nullptr) {
                error = "--for must be juce, iplug2, vstgui, dpf or web, not \"" + value + "\"";
                return false;
            }
            command.For = preset->Consumer;
        } else if (name == "--name") {
            if (!takeValue(nameGiven))
                return false;
            if (value == "index")
                command.Naming = TFileNaming::fnIndex;
            else if (value == "param")
                command.Naming = TFileNaming::fnParam;
            else {
                error = "--name must be index or param, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--group") {
            if (!takeValue(groupGiven))
                return false;
            if (value == "on" || value == "off") {
                command.Group = value == "on";
            } else {
                error = "--group must be on or off, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--frames") {
            if (!takeValue(framesGiven))
                return false;
            int32_t n = 0;
            if (!ParseDigits(value, n) || n < kMinFrames || n > kMaxFrames) {
                error = "--frames must be a whole number from " + std::to_string(kMinFrames) + " to " +
                        std::to_string(kMaxFrames) + ", not \"" + value + "\"";
                return false;
            }
            command.Strip.Frames = n;
        } else if (name == "--timeout") {
            if (!takeValue(timeoutGiven))
                return false;
            double s = 0.0;
            // The upper limit is 86400 * 7 = 604800 seconds, or seven days; 0 is refused.
            if (!ParseDouble(value, s) || s <= 0.0 || s > 86400.0 * 7) {
                error = "--timeout must be a number of seconds above 0, not \"" + value + "\"";
                return false;
            }
            command.TimeoutSeconds = s;
        } else if (name == "--settle") {
            if (!takeValue(settleGiven) || !ParseSettleMs(value, command.SettleMs, error))
                return false;
            command.SettleText = value;
        } else if (name == "--prefix") {
            if (!takeValue(prefixGiven))
                return false;
            // The cast matters where char is signed: without it, bytes from 0x80 up, as in UTF-8
            // names, would be negative and count as control characters.
            const bool control =
                std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
            // The same characters are refused on every platform, so a prefix accepted on Linux
            // does not break on Windows, where these cannot appear in a file name.
            if (value.empty() || value == "." || value == ".." || control ||
                value.find_first_of("/\\:*?\"<>|") != std::string::npos) {
                error = "--prefix needs the start of a file name, without a folder or any of / \\ : * ? \" < > |, "
                        "not \"" +
                        value + "\"";
                return false;
            }
            command.Prefix = value;
        } else if (name == "--program") {
            if (!takeValue(programGiven))
                return false;
            if (!ParseDigits(value, command.Program)) {
                error = "--program needs a program number from 0 up, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--jobs" || name == "-j") {
            if (!takeValue(jobsGiven))
                return false;
            int32_t n = 0;
            if (!ParseDigits(value, n) || n < 1 || n > kMaxJobs) {
                error =
                    "--jobs must be a whole number from 1 to " + std::to_string(kMaxJobs) + ", not \"" + value + "\"";
                return false;
            }
            command.Jobs = n;
        } else if (name == "--shard") {
            if (!takeValue(shardGiven) || !ParseShardSpec(value, env, command.ShardIndex, command.ShardCount, error))
                return false;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    // Checked after the loop because options may come in any order, such as "--columns 4 --layout
    // grid". It also has to run before the preset replaces the layout, so that it judges what was
    // typed.
    if (command.Strip.Layout == TStripLayout::slGrid && !columnsGiven) {
        error = "--layout grid needs --columns N";
        return false;
    }
    if (columnsGiven && command.Strip.Layout != TStripLayout::slGrid) {
        error = "--columns needs --layout grid";
        return false;
    }
    if (const TConsumerPreset* preset = ConsumerPreset(command.For)) {
        // The preset's layout is what its loader reads: not to be changed.
        if (layoutGiven || squareGiven) {
            error = std::string("--for ") + preset->Name + " sets the layout itself; leave out " +
                    (layoutGiven ? "--layout" : "--square");
            return false;
        }
        command.Strip.Layout = preset->Layout;
        command.Strip.Square = preset->Square;
        command.Strip.MaxSide = preset->MaxSide;
        if (!framesGiven)
            command.Strip.Frames = preset->Frames;
        command.Json = true; // the loader's numbers are written there
    }
    if (command.Preview)
        command.Json = true; // the page is built from the JSON side files
    return true;
}

// Builds messages for a finished strip and changes nothing. The two checks are independent, so a
// strip can get no warning, one or both.
std::vector<std::string> StripWarnings(const TStripOptions& options, const TStripResult& strip, const std::string& file)
{
    std::vector<std::string> warnings;
    const int32_t fw = strip.Frame.Width(), fh = strip.Frame.Height(), n = strip.Frames;
    const TStripShape& shape = strip.Shape;
    const auto size = [](int32_t w, int32_t h) { return std::to_string(w) + " x " + std::to_string(h); };
    // The frame size is tested here because the block divides by both the width and the height.
    if (std::max(shape.Width, shape.Height) > kSafeStripSide && fw > 0 && fh > 0) {
        std::vector<std::string> ways;
        const bool grid = options.Layout == TStripLayout::slGrid;
        if (!grid) {
            // The number of frames that fit along the strip's long side. With frames 100 px high
            // in a vertical strip, 16384 / 100 gives 163, so a strip of 200 frames gets "--frames
            // 163".
            const int32_t fit = kSafeStripSide / (shape.Vertical ? fh : fw);
            if (fit >= kMinFrames && fit < n)
                ways.push_back("--frames " + std::to_string(fit));
            // The length if the frames ran the other way, in 64 bits so the product cannot
            // overflow. 128 frames of 60 x 200 are 25600 px long when stacked but only 7680 px
            // side by side, so "--layout horizontal" is offered.
            const int64_t across = int64_t(n) * (shape.Vertical ? fw : fh);
            if (across <= kSafeStripSide && (shape.Vertical ? fh : fw) <= kSafeStripSide)
                ways.push_back(shape.Vertical ? "--layout horizontal" : "--layout vertical");
        }
        if (const int32_t rows = kSafeStripSide / fh; rows >= 1) {
            // Division rounded up: 200 frames with 163 rows need (200 + 162) / 163 = 2 columns.
            const int32_t columns = (n + rows - 1) / rows;
            // One column would be the vertical strip again, and a grid that already has this
            // column count gains nothing from the advice.
            if (columns > 1 && int64_t(columns) * fw <= kSafeStripSide && (!grid || columns != shape.Columns))
                ways.push_back("--layout grid --columns " + std::to_string(columns));
        }
        std::string line = file + " is " + size(shape.Width, shape.Height) + " px, longer than the " +
                           std::to_string(kSafeStripSide) + " px that many GPUs, NanoVG and browsers load";
        if (ways.empty()) {
            line += "; frames of " + size(fw, fh) + " do not fit within it in any layout";
        } else {
            line += "; ";
            for (size_t i = 0; i < ways.size(); ++i)
                line += (i == 0 ? "" : " or ") + ways[i];
            line += " keeps it within";
        }
        warnings.push_back(line);
    }
    // With --square, unequal sides mean the editor had no room for the longer one, so the shorter
    // side is reported as the limit: 90 x 120 gives "only 90 px wide".
    if (options.Square && fw != fh)
        warnings.push_back(file + " has frames of " + size(fw, fh) + ", not square: the editor is only " +
                           std::to_string(std::min(fw, fh)) + " px " + (fw < fh ? "wide" : "high"));
    return warnings;
}

// Position counts from 0, while the number in the name counts from 1. With the prefix "A", a
// single plug-in gets "A", and the second of three gets "A2-", which keeps their files apart.
std::string PlugInPrefix(const TBatchCommand& command, const std::string& plugIn, size_t position, size_t count)
{
    if (command.Prefix.empty())
        return StripFilePrefix(plugIn);
    if (count <= 1)
        return command.Prefix;
    return command.Prefix + std::to_string(position + 1) + "-";
}

// Tells whether two prefixes would lead to the same files. Windows file names normally ignore
// case, so "Synth" and "synth" clash there but not elsewhere. The cast to unsigned char is
// required, since tolower is undefined for other negative values than EOF.
bool SamePrefix(const std::string& a, const std::string& b)
{
#ifdef _WIN32
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
#else
    return a == b;
#endif
}

// The limits in this text, such as 2..1001, 1..64 and 16384, are typed in, while the error
// messages take theirs from the constants, so a changed constant has to be carried over here. A
// closing parenthesis directly followed by a double quote would end the raw string early.
std::string BatchUsage()
{
    return R"(usage: vorlatch --grab [PLUGIN...] [options]
       vorlatch [PLUGIN]            (opens the window)
       vorlatch --help              (this text)

Grabs the film strips of every plug-in named, without interaction, and exits.
Each plug-in is loaded as "Open VST Plugin..." loads it and grabbed as
"Grab Knobs..." grabs: one PNG per parameter whose control was found, named
after the plug-in file and the parameter's index. Without a plug-in the
bundled demo plug-in is grabbed. On Linux without DISPLAY a private Xvfb is
started for the run.

options:
  -o DIR, --output DIR   write the strips into DIR (created if missing;
                         default: the current folder)
  --params LIST          only these parameters: indices, ranges, names and
                         globs, e.g. 0,2,5-9 or 'Attack,Rel*' (names without
                         regard to case; default: all)
  --name index|param     name the files PREFIX<index>.png (default) or
                         PREFIX-<parameter name>.png (letters, digits, - and
                         _; the index when two names would clash)
  --layout MODE          auto: frames one under another when the control is
                         wider than high, side by side otherwise (default);
                         horizontal: always side by side; vertical: always
                         one under another; grid: rows of --columns frames
  --columns N            frames per row of --layout grid
  --pad N                N editor pixels more around the control on every
                         side (within the editor)
  --square               square frames around the control, centred (within
                         the editor)
  --frames N             exactly N frames (2..1001): frame k shows the value
                         k/(N-1), written and settled for it, so the first
                         is 0 and the last exactly 1; default: every frame
                         that differs from the one before, from 0 to just
                         below 1
  --for FRAMEWORK        strips as juce, iplug2, vstgui, dpf or web load
                         them: vertical, 128 frames (or --frames N) lowered
                         to keep within 16384 px, square frames for juce and
                         dpf; writes the JSON with how to load it there (and
                         for web a sprite sheet NAME.sprites.json)
  --json                 beside each strip NAME.json (plug-in, its names,
                         program, parameter, name, label, value before the
                         grab, frames, frame size, orientation, frames per
                         row and rows, sampling: "linear" with --frames,
                         else "changes", the region and the frame cut, the
                         value and display text of every frame) and one
                         PREFIX.index.json per plug-in
  --preview              also PREFIX.editor.png (the editor after loading)
                         and index.html, a page with every plug-in's editor,
                         its found controls outlined, and every strip as a
                         knob to turn (drag or wheel); implies --json
  --jobs N, -j N         grab each plug-in's parameters in N worker processes
                         at once (1..64, default 1); the files are the same
  --group on|off         on (default): parameters whose controls lie apart
                         from every other control are swept together, a
                         few at a time, each cut from the same pictures
                         (each parameter's footprint is first probed with a
                         few values; a parameter whose check afterwards
                         fails is grabbed alone); off: one parameter after
                         another, as the window grabs. Only for settled
                         grabs without --frames, --pad or --square
  --timeout SECONDS      end a worker that spends longer than this on one
                         parameter (default 300)
  --settle MS            wait until the editor's picture has been still for MS
                         milliseconds after each value (0: take the picture
                         right after one idle, as the window's plain sweep;
                         default: measured per plug-in from a few jumps)
  --prefix TEXT          name the files TEXT0.png, TEXT1.png, ... instead of
                         after the plug-in file; with several plug-ins the
                         k-th gets TEXTk-0.png, TEXTk-1.png, ...
  --program N            switch the plug-in to its program N (0 is the
                         first) before grabbing; a number beyond its
                         programs is a command-line error
  --shard K/N            grab only the plug-ins of shard K of N (1 <= K <= N),
                         split by a hash of each file name's prefix, so every
                         machine agrees on the share; auto: K and N of a Slurm
                         job array task; auto/N: K from a Kubernetes indexed
                         Job's completion index; vorlatch --merge joins the
                         shards' folders (grab them with --json)
  --quiet, -q            no progress and no line per strip; failures only
  --help, -h             this text

A strip whose long side passes 16384 px gets a warning naming the options
that keep it within. Progress goes to standard error: a one-line bar on a terminal, else one line
per strip written. Two plug-ins of one run whose files would have the same
names (Synth.x64.so and Synth.x86.so) are not both grabbed: the second one
fails (use -o per plug-in or --prefix). Exit status: 0 when every plug-in was
grabbed, 1 when any failed (one line per failure on standard error; also
when --params selects none of a plug-in's parameters), 2 for a wrong command
line (also --program beyond a plug-in's programs).
With --json the output folder also gets index.json, the catalogue of the run:
the program's version and every plug-in's index file.

       vorlatch --merge OUTDIR SHARD_DIR...
joins the output folders of shards grabbed with --json into one catalogue in
OUTDIR: their files and one index.json. It fails, writing nothing, when two
shards hold different files of one name, when the shards come from
different versions of the program, or when OUTDIR holds a catalogue already.

       vorlatch --version
prints the program's version.

examples:
  vorlatch --grab
  vorlatch --grab /usr/lib/vst/3BandEQ-vst.so -o strips --jobs 4
  vorlatch --grab Synth.dll --params 0,2,5-9 --layout vertical --frames 128 --json
  vorlatch --grab /usr/lib/vst/ZamComp-vst.so --for juce --name param
  vorlatch --grab /usr/lib/vst/*.so --json --shard 3/8 -o shard3
  vorlatch --merge catalogue shard1 shard2 shard3 shard4 shard5 shard6 shard7 shard8
)";
}

} // namespace vl
