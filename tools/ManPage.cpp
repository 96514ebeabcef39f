// Build tool: turns the program's usage text ("vorlatch --grab --help" on
// standard input) into the man page vorlatch.1 (roff, man macros) on standard
// output, so the page and the help text cannot drift apart.
//
//   ManPage VERSION < usage.txt > vorlatch.1
//
// The usage text's shape: a first block of "usage:" lines (SYNOPSIS), prose
// (DESCRIPTION), one-word headings ending in ":" ("options:", "examples:"),
// option items ("  -o DIR, --output DIR   text" with continuation lines
// indented further), example lines indented by two, further command forms
// indented by seven ("       vorlatch --merge ...").
#include <iostream>
#include <regex>
#include <string>
#include <vector>

namespace {

// Roff text: backslashes, dashes and a leading control character escaped.
std::string Roff(const std::string& text)
{
    std::string r;
    for (const char c : text) {
        if (c == '\\')
            r += "\\e";
        else if (c == '-')
            r += "\\-";
        else
            r.push_back(c);
    }
    if (!r.empty() && (r[0] == '.' || r[0] == '\''))
        r.insert(0, "\\&");
    return r;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string TrimLeft(const std::string& s)
{
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a);
}

size_t Indent(const std::string& s)
{
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? s.size() : a;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: ManPage VERSION < usage.txt > vorlatch.1\n";
        return 2;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    if (lines.empty() || lines[0].rfind("usage: ", 0) != 0) {
        std::cerr << "ManPage: the text does not start with \"usage: \"\n";
        return 1;
    }

    std::cout << ".\\\" Generated at build time from \"vorlatch --grab --help\"; do not edit.\n"
              << ".TH VORLATCH 1 \"\" \"vorlatch " << Roff(argv[1]) << "\" \"User Commands\"\n"
              << ".SH NAME\nvorlatch \\- film strips of a VST 2.x plug-in's knobs, grabbed from its editor\n"
              << ".SH SYNOPSIS\n.nf\n";
    size_t i = 0;
    for (; i < lines.size() && !lines[i].empty(); ++i)
        std::cout << Roff(TrimLeft(i == 0 ? lines[i].substr(7) : lines[i])) << "\n";
    std::cout << ".fi\n.SH DESCRIPTION\n";

    const std::regex heading("^([a-z]+):$");
    const std::regex option("^  (-\\S.*?)  +(\\S.*)$");
    enum { kProse, kOptions, kExamples } section = kProse;
    bool inItem = false, inExample = false;
    const auto endExample = [&] {
        if (inExample)
            std::cout << ".fi\n";
        inExample = false;
    };
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::smatch m;
        if (line.empty()) {
            endExample();
            inItem = false;
            std::cout << ".PP\n";
        } else if (std::regex_match(line, m, heading)) {
            endExample();
            inItem = false;
            section = m[1] == "options" ? kOptions : m[1] == "examples" ? kExamples : kProse;
            std::cout << ".SH " << Upper(m[1]) << "\n";
        } else if (section == kOptions && std::regex_match(line, m, option)) {
            std::cout << ".TP\n.B " << Roff(m[1]) << "\n" << Roff(m[2]) << "\n";
            inItem = true;
        } else if (section == kOptions && inItem && Indent(line) > 2) {
            std::cout << Roff(TrimLeft(line)) << "\n";
        } else if (section == kExamples || Indent(line) >= 7) {
            // A command line, kept as it stands.
            if (!inExample)
                std::cout << ".nf\n";
            inExample = true;
            std::cout << Roff(TrimLeft(line)) << "\n";
        } else {
            endExample();
            std::cout << Roff(TrimLeft(line)) << "\n";
        }
    }
    endExample();
    std::cout << ".SH SEE ALSO\nThe README in /usr/share/doc/vorlatch.\n";
    return std::cout.good() ? 0 : 1;
}
