/*
 * Parses JSON text into a tree of TJson values by recursive descent. ParseJsonFile loads a file's
 * bytes and hands them to ParseJson, which has a reader take one value and then requires that only
 * white space is left. The reader picks a routine by the value's first character, and arrays and
 * objects call back into Value for what they hold. All routines share one offset into the text
 * and, on success, leave it just past what they took. The first failure ends the parse, with a
 * message that gives the offset.
 */
#include "JsonRead.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vltest {

namespace {

// Keeps a reference to the text, not a copy, so the text must outlive the reader.
class TReader {
public:
    explicit TReader(const std::string& s) : S(s) {}

    // Expects a newly made TJson: null sets nothing and false sets only the kind, so old contents
    // would show through.
    bool Value(TJson& v, std::string& error)
    {
        Space();
        if (P >= S.size())
            return Fail("unexpected end", error);
        const char c = S[P];
        if (c == '{')
            return Object(v, error);
        if (c == '[')
            return Array(v, error);
        if (c == '"') {
            v.Kind = TJson::jString;
            return String(v.Text, error);
        }
        if (Word("true")) {
            v.Kind = TJson::jBool;
            v.Bool = true;
            return true;
        }
        if (Word("false")) {
            v.Kind = TJson::jBool;
            return true;
        }
        if (Word("null"))
            return true;
        return Number(v, error);
    }

    bool End(std::string& error)
    {
        Space();
        return P == S.size() || Fail("text after the value", error);
    }

private:
    // Returns false so that callers can report and leave in one statement.
    bool Fail(const std::string& what, std::string& error)
    {
        error = what + " at offset " + std::to_string(P);
        return false;
    }
    void Space()
    {
        while (P < S.size() && (S[P] == ' ' || S[P] == '\n' || S[P] == '\r' || S[P] == '\t'))
            ++P;
    }
    bool Word(const char* w)
    {
        // Near the end of the text compare sees a shorter piece, which simply does not match. The
        // offset moves only on a match, so the words can be tried in turn.
        const std::string t = w;
        if (S.compare(P, t.size(), t) != 0)
            return false;
        P += t.size();
        return true;
    }
    bool Number(TJson& v, std::string& error)
    {
        const char* start = S.c_str() + P;
        char* end = nullptr;
        v.Number = std::strtod(start, &end);
        // strtod alone would also take "+1", ".5", "inf" or "nan"; the test of the first character
        // refuses these.
        if (end == start || !(*start == '-' || (*start >= '0' && *start <= '9')))
            return Fail("not a value", error);
        v.Kind = TJson::jNumber;
        P += size_t(end - start);
        return true;
    }
    // Three bytes are enough, as four hex digits reach at most 0xFFFF. For example, 0xE9 becomes
    // C3 A9 and 0x20AC becomes E2 82 AC.
    static void Utf8(std::string& out, unsigned cp)
    {
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    bool String(std::string& out, std::string& error)
    {
        ++P; // opening quote
        out.clear();
        while (P < S.size()) {
            const char c = S[P++];
            if (c == '"')
                return true;
            // Without the cast, bytes from 0x80 up would be negative where char is signed and be
            // refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("control character in a string", error);
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (P >= S.size())
                break;
            const char e = S[P++];
            switch (e) {
            case '"':
            case '\\':
            case '/': out.push_back(e); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'u': {
                if (P + 4 > S.size())
                    return Fail("short \\u escape", error);
                Utf8(out, unsigned(std::strtoul(S.substr(P, 4).c_str(), nullptr, 16)));
                P += 4;
                break;
            }
            default: return Fail("bad escape", error);
            }
        }
        return Fail("unterminated string", error);
    }
    bool Array(TJson& v, std::string& error)
    {
        v.Kind = TJson::jArray;
        ++P;
        Space();
        // The empty array is handled here because the loop requires a value after each comma,
        // which also refuses "[1,]".
        if (P < S.size() && S[P] == ']') {
            ++P;
            return true;
        }
        for (;;) {
            TJson item;
            if (!Value(item, error))
                return false;
            v.Items.push_back(std::move(item));
            Space();
            if (P < S.size() && S[P] == ',') {
                ++P;
                continue;
            }
            if (P < S.size() && S[P] == ']') {
                ++P;
                return true;
            }
            return Fail("expected , or ]", error);
        }
    }
    bool Object(TJson& v, std::string& error)
    {
        v.Kind = TJson::jObject;
        ++P;
        Space();
        if (P < S.size() && S[P] == '}') {
            ++P;
            return true;
        }
        for (;;) {
            Space();
            if (P >= S.size() || S[P] != '"')
                return Fail("expected a field name", error);
            std::string name;
            if (!String(name, error))
                return false;
            Space();
            if (P >= S.size() || S[P] != ':')
                return Fail("expected :", error);
            ++P;
            TJson item;
            if (!Value(item, error))
                return false;
            // A repeated name is an error rather than a silent overwrite.
            if (v.Fields.count(name))
                return Fail("field " + name + " twice", error);
            v.Fields[name] = std::move(item);
            Space();
            if (P < S.size() && S[P] == ',') {
                ++P;
                continue;
            }
            if (P < S.size() && S[P] == '}') {
                ++P;
                return true;
            }
            return Fail("expected , or }", error);
        }
    }

    const std::string& S;
    size_t P = 0;
};

} // namespace

const TJson& TJson::operator[](const std::string& name) const
{
    // An absent name gives this shared empty value, so lookups can be chained without checks. It
    // looks the same as a field that is null.
    static const TJson none;
    const auto it = Fields.find(name);
    return it == Fields.end() ? none : it->second;
}

bool ParseJson(const std::string& text, TJson& out, std::string& error)
{
    out = TJson{};
    TReader r(text);
    // End runs only after a good value, so it cannot replace the first error.
    return r.Value(out, error) && r.End(error);
}

bool ParseJsonFile(const std::string& path, TJson& out, std::string& error)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream s;
    s << f.rdbuf();
    return ParseJson(s.str(), out, error);
}

} // namespace vltest
