/*
 * Turns the messages between the batch parent and its workers into single lines of text and back.
 * A line is a keyword followed by fields separated by tabs; the encoders pick the format by the
 * variant's alternative, the decoders by the keyword and the shape of the rest. Fields have no
 * names, so their order and number are the whole contract, and an encoder and its decoder must be
 * changed together. A decoder returns false for a line it doesn't accept and then leaves the
 * caller's message as it was. No state is kept between calls.
 */
#include "WorkerMessages.h"

#include <cstdio>
#include <vector>

#include "Numbers.h"

namespace vl {

namespace {

// Inherits from all the given lambdas and merges their call operators into one overload set, from
// which std::visit picks by the type of the message. An alternative that no lambda accepts is a
// compile error, so a new message kind can't be forgotten in an encoder.
template <class... F>
struct TOverload : F... {
    using F::operator()...;
};
// Lets the base classes be deduced from the lambdas, whose types can't be written out.
template <class... F>
TOverload(F...) -> TOverload<F...>;

// Keeps free text within its one field. A name with a tab in it would add a field, and "none" with
// four fields instead of three is refused by the decoder; a line break would split the message
// into two lines. Each such character becomes one space, so the receiver gets "A B" for "A", tab,
// "B".
std::string Clean(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return r;
}

// Keeps empty fields, so a line with n tabs gives n + 1 fields and an empty name still counts.
// Even an empty line gives one empty field, which is why the caller may read field 0 unchecked.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> r;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        r.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return r;
        start = tab + 1;
    }
}

std::string N(int32_t v)
{
    return std::to_string(v);
}

// Left, top, width and height.
std::string RectText(const TRect& r)
{
    return N(r.Left) + "\t" + N(r.Top) + "\t" + N(r.Width()) + "\t" + N(r.Height());
}

// Four fields from `at` on: left, top, width, height (each > 0).
bool ParseRect(const std::vector<std::string>& f, size_t at, TRect& r)
{
    int32_t left = 0, top = 0, width = 0, height = 0;
    // The size is tested first, which keeps the indexing below in range. It must match exactly, so
    // the rectangle has to be the last thing on the line.
    if (f.size() != at + 4 || !ParseInt32(f[at], left) || !ParseInt32(f[at + 1], top) ||
        !ParseInt32(f[at + 2], width) || !ParseInt32(f[at + 3], height) || width <= 0 || height <= 0)
        return false;
    // Size becomes right and bottom edge: the fields 10, 20, 30, 40 give left 10, top 20, right
    // 40, bottom 60. `r` is written only on success.
    r = TRect{left, top, left + width, top + height};
    return true;
}

// Nine significant digits read back as the same float.
std::string F(float v)
{
    // Room to spare: a long result such as -1.17549435e-38 has 15 characters.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

} // namespace

// Free text goes through Clean in each kind that carries it. No line end is added to the result.
std::string EncodeWorkerMessage(const TWorkerMessage& m)
{
    return std::visit(TOverload{
                          [](const TWorkerParam& p) { return "param\t" + N(p.Index) + "\t" + Clean(p.Name); },
                          [](const TWorkerHello& h) {
                              return "hello\t" + N(h.Count) + "\t" + N(h.UniqueId) + "\t" + N(h.PlugIn.Program) + "\t" +
                                     Clean(h.PlugIn.EffectName) + "\t" + Clean(h.PlugIn.Vendor) + "\t" +
                                     Clean(h.PlugIn.Product) + "\t" + Clean(h.PlugIn.ProgramName);
                          },
                          [](const TWorkerLoadFail& f) { return "loadfail\t" + Clean(f.Text); },
                          [](const TWorkerUsage& u) { return "usage\t" + Clean(u.Text); },
                          [](const TWorkerWarning& w) { return "warning\t" + Clean(w.Text); },
                          [](const TWorkerBegin& b) {
                              return "begin\t" + N(b.Index) + "\t" + F(b.InitialValue) + "\t" + Clean(b.Name);
                          },
                          [](const TWorkerStep& s) {
                              return "step\t" + N(s.Index) + "\t" + std::string(1, s.Phase) + "\t" + N(s.Step);
                          },
                          [](const TWorkerStrip& s) {
                              // Grid is tested before Vertical, so a strip with both set travels
                              // as "G" and arrives with Vertical false.
                              return "strip\t" + N(s.Index) + "\t" + N(s.Frames) + "\t" + N(s.Width) + "\t" +
                                     N(s.Height) + "\t" +
                                     (s.Grid       ? "G"
                                      : s.Vertical ? "V"
                                                   : "H") +
                                     "\t" + Clean(s.File) + "\t" + Clean(s.Name);
                          },
                          [](const TWorkerNone& n) { return "none\t" + N(n.Index) + "\t" + Clean(n.Name); },
                          [](const TWorkerFail& f) { return "fail\t" + N(f.Index) + "\t" + Clean(f.Text); },
                          [](const TWorkerNote& n) { return "note\t" + Clean(n.Text); },
                          [](const TWorkerArea& a) {
                              return "area\t" + N(a.Area.Left) + "\t" + N(a.Area.Top) + "\t" + N(a.Area.Width()) +
                                     "\t" + N(a.Area.Height());
                          },
                          [](const TWorkerDone&) { return std::string("done"); },
                          [](const TWorkerCut& c) { return "cut\t" + N(c.Index) + "\t" + RectText(c.Region); },
                          [](const TWorkerFootprint& f) {
                              std::string r =
                                  "footprint\t" + N(f.Index) + "\t" + N(f.EditorWidth) + "\t" + N(f.EditorHeight);
                              // An empty box is left out, because ParseRect refuses a width or
                              // height of zero. The line then has 4 fields instead of 8, and the
                              // decoder tells the two forms apart by that count.
                              if (f.Box.Width() > 0 && f.Box.Height() > 0)
                                  r += "\t" + RectText(f.Box);
                              return r;
                          },
                          [](const TWorkerAlone& a) { return "alone\t" + N(a.Index); },
                      },
                      m);
}

// Tests keyword and field count together before touching a field, so the indexing in each branch
// stays in range. A number that doesn't parse ends the decoding at once; an unknown keyword or a
// wrong count falls through to the last return.
bool DecodeWorkerMessage(const std::string& line, TWorkerMessage& m)
{
    const std::vector<std::string> f = SplitTabs(line);
    const std::string& k = f[0];
    if (k == "hello" && f.size() == 8) {
        TWorkerHello h;
        if (!ParseInt32(f[1], h.Count) || !ParseInt32(f[2], h.UniqueId) || !ParseInt32(f[3], h.PlugIn.Program))
            return false;
        h.PlugIn.EffectName = f[4];
        h.PlugIn.Vendor = f[5];
        h.PlugIn.Product = f[6];
        h.PlugIn.ProgramName = f[7];
        m = h;
        return true;
    }
    if (k == "loadfail" && f.size() == 2) {
        m = TWorkerLoadFail{f[1]};
        return true;
    }
    if (k == "usage" && f.size() == 2) {
        m = TWorkerUsage{f[1]};
        return true;
    }
    if (k == "warning" && f.size() == 2) {
        m = TWorkerWarning{f[1]};
        return true;
    }
    if (k == "begin" && f.size() == 4) {
        TWorkerBegin b;
        double value = 0.0;
        if (!ParseInt32(f[1], b.Index) || !ParseDouble(f[2], value))
            return false;
        // Parsed as a double, then narrowed: 0.1f is sent as 0.100000001 and comes back as the
        // same float.
        b.InitialValue = static_cast<float>(value);
        b.Name = f[3];
        m = b;
        return true;
    }
    // These three kinds have the same shape, an index and a text, and differ only in the type they
    // become.
    if ((k == "none" || k == "fail" || k == "param") && f.size() == 3) {
        int32_t index = 0;
        if (!ParseInt32(f[1], index))
            return false;
        if (k == "param")
            m = TWorkerParam{index, f[2]};
        else if (k == "none")
            m = TWorkerNone{index, f[2]};
        else
            m = TWorkerFail{index, f[2]};
        return true;
    }
    // The phase must be exactly one character, which makes reading its first character valid.
    // Which character it is isn't checked here.
    if (k == "step" && f.size() == 4 && f[2].size() == 1) {
        TWorkerStep s;
        s.Phase = f[2][0];
        if (!ParseInt32(f[1], s.Index) || !ParseInt32(f[3], s.Step))
            return false;
        m = s;
        return true;
    }
    // "H" has no flag of its own: it leaves both Vertical and Grid false.
    if (k == "strip" && f.size() == 8 && (f[5] == "V" || f[5] == "H" || f[5] == "G")) {
        TWorkerStrip s;
        s.Vertical = f[5] == "V";
        s.Grid = f[5] == "G";
        s.File = f[6];
        s.Name = f[7];
        if (!ParseInt32(f[1], s.Index) || !ParseInt32(f[2], s.Frames) || !ParseInt32(f[3], s.Width) ||
            !ParseInt32(f[4], s.Height))
            return false;
        m = s;
        return true;
    }
    if (k == "note" && f.size() == 2) {
        m = TWorkerNote{f[1]};
        return true;
    }
    if (k == "area" && f.size() == 5) {
        int32_t left = 0, top = 0, width = 0, height = 0;
        if (!ParseInt32(f[1], left) || !ParseInt32(f[2], top) || !ParseInt32(f[3], width) || !ParseInt32(f[4], height))
            return false;
        m = TWorkerArea{TRect{left, top, left + width, top + height}};
        return true;
    }
    if (k == "done" && f.size() == 1) {
        m = TWorkerDone{};
        return true;
    }
    if (k == "footprint" && (f.size() == 4 || f.size() == 8)) {
        TWorkerFootprint p;
        // With 4 fields the box is not parsed and keeps its default; with 8 it takes fields 4 to
        // 7.
        if (!ParseInt32(f[1], p.Index) || !ParseInt32(f[2], p.EditorWidth) || !ParseInt32(f[3], p.EditorHeight) ||
            (f.size() == 8 && !ParseRect(f, 4, p.Box)))
            return false;
        m = p;
        return true;
    }
    if (k == "alone" && f.size() == 2) {
        TWorkerAlone a;
        if (!ParseInt32(f[1], a.Index))
            return false;
        m = a;
        return true;
    }
    if (k == "cut" && f.size() == 6) {
        TWorkerCut c;
        if (!ParseInt32(f[1], c.Index) || !ParseRect(f, 2, c.Region))
            return false;
        m = c;
        return true;
    }
    return false;
}

// Follows the same scheme as EncodeWorkerMessage, but carries only numbers, so nothing needs
// Clean.
std::string EncodeParentMessage(const TParentMessage& m)
{
    return std::visit(TOverload{
                          [](const TParentGrab& g) { return "grab\t" + N(g.Index); },
                          [](const TParentQuit&) { return std::string("quit"); },
                          [](const TParentRegrab& g) { return "regrab\t" + N(g.Index); },
                          [](const TParentMask& k) { return "mask\t" + RectText(k.Area); },
                          [](const TParentProbe& p) { return "probe\t" + N(p.Index); },
                          [](const TParentGroup& g) {
                              std::string r = "group";
                              // Each member takes exactly five fields, an index and a box, since
                              // the decoder cuts the list into fives. An empty box is therefore
                              // spelled out as four zeros here and not left out as in "footprint".
                              for (const TFootprint& f : g.Members)
                                  r += "\t" + N(f.Index) + "\t" +
                                       (f.Box.Width() > 0 && f.Box.Height() > 0 ? RectText(f.Box) : "0\t0\t0\t0");
                              return r;
                          },
                      },
                      m);
}

// Matches the keyword with its tab at the very start of the line, so "regrab" is not mistaken for
// "grab" and the order of the tests doesn't matter. The numbers given to substr are the lengths of
// these prefixes, 6 for "probe" and its tab, and must change with the keyword.
bool DecodeParentMessage(const std::string& line, TParentMessage& m)
{
    if (line == "quit") {
        m = TParentQuit{};
        return true;
    }
    if (line.rfind("mask\t", 0) == 0) {
        TParentMask k;
        if (!ParseRect(SplitTabs(line), 1, k.Area))
            return false;
        m = k;
        return true;
    }
    int32_t index = 0;
    if (line.rfind("probe\t", 0) == 0) {
        if (!ParseDigits(std::string_view(line).substr(6), index))
            return false;
        m = TParentProbe{index};
        return true;
    }
    if (line.rfind("group\t", 0) == 0) {
        const std::vector<std::string> f = SplitTabs(line);
        // One keyword and at least one full member: 6 or 11 fields pass, 8 do not, as 7 is no
        // multiple of 5. This also keeps the ranges taken in the loop inside `f`.
        if (f.size() < 6 || (f.size() - 1) % 5 != 0)
            return false;
        TParentGroup g;
        for (size_t at = 1; at < f.size(); at += 5) {
            TFootprint p;
            // Copied out because ParseRect wants the box to end its list, and in `f` more members
            // may follow.
            const std::vector<std::string> one(f.begin() + long(at) + 1, f.begin() + long(at) + 5);
            // A member whose probe changed nothing has the empty box 0 0 0 0.
            const bool empty = one == std::vector<std::string>{"0", "0", "0", "0"};
            // Indices must rise strictly, so a repeated or unsorted member refuses the whole
            // group; the first has none before it to compare with. An empty box skips ParseRect,
            // which would reject its zero size, and leaves the default box.
            if (!ParseDigits(f[at], p.Index) || (!empty && !ParseRect(one, 0, p.Box)) ||
                (!g.Members.empty() && p.Index <= g.Members.back().Index))
                return false;
            g.Members.push_back(p);
        }
        m = g;
        return true;
    }
    if (line.rfind("regrab\t", 0) == 0) {
        if (!ParseDigits(std::string_view(line).substr(7), index))
            return false;
        m = TParentRegrab{index};
        return true;
    }
    // The last kind left, so a line that matched no keyword above and isn't a "grab" with a valid
    // index is refused here.
    if (line.rfind("grab\t", 0) != 0 || !ParseDigits(std::string_view(line).substr(5), index))
        return false;
    m = TParentGrab{index};
    return true;
}

} // namespace vl
