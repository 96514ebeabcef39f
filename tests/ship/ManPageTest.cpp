// The installed man page says what "vorlatch --grab --help" says: the page
// is made from the help text at build time; this reads the page back as
// plain text and compares it word for word with what the program prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "TestSupport.h"
#include "Version.h"

namespace {

// What the program prints on standard output.
std::string Help()
{
    vltest::TRunOptions options;
    options.WithStdErr = false;
    return vltest::RunProgram(vltest::Program("vorlatch"), {"--grab", "--help"}, options).Output;
}

std::string Page()
{
    const char* path = std::getenv("VL_MAN_PAGE");
    std::ifstream f(path ? path : "");
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream s(text);
    std::vector<std::string> r;
    for (std::string w; s >> w;)
        r.push_back(w);
    return r;
}

// The page's text from its SYNOPSIS to before SEE ALSO, as a reader sees it:
// requests dropped (their arguments kept for .B), escapes undone.
std::string PageText(const std::string& page)
{
    std::istringstream s(page);
    std::string r;
    bool on = false;
    for (std::string line; std::getline(s, line);) {
        if (line == ".SH SYNOPSIS")
            on = true;
        if (line == ".SH SEE ALSO")
            on = false;
        if (!on)
            continue;
        if (line.rfind(".B ", 0) == 0)
            line = line.substr(3);
        else if (!line.empty() && line[0] == '.')
            continue;
        line = std::regex_replace(line, std::regex("\\\\&"), "");
        line = std::regex_replace(line, std::regex("\\\\-"), "-");
        line = std::regex_replace(line, std::regex("\\\\e"), "\\");
        r += line + "\n";
    }
    return r;
}

} // namespace

TEST(ManPage, SaysWhatTheHelpSays)
{
    const std::string help = Help();
    const std::string page = Page();
    ASSERT_NE(help.find("usage: vorlatch --grab"), std::string::npos) << help;
    ASSERT_FALSE(page.empty()) << "no man page at VL_MAN_PAGE";

    // The help's words but its "usage:" and its headings, which the page's
    // sections stand for.
    std::vector<std::string> expected;
    for (const std::string& w : Words(help))
        if (w != "usage:" && !std::regex_match(w, std::regex("[a-z]+:")))
            expected.push_back(w);
    std::vector<std::string> got;
    for (const std::string& w : Words(PageText(page)))
        if (!std::regex_match(w, std::regex("[a-z]+:")))
            got.push_back(w);
    EXPECT_EQ(got, expected) << PageText(page);

    // Each option of the help is an item of the page's OPTIONS section.
    const std::regex option("^  (-\\S.*?)  +\\S.*$");
    std::istringstream lines(help);
    int options = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, option))
            continue;
        ++options;
        const std::string item = ".TP\n.B " + std::regex_replace(m[1].str(), std::regex("-"), "\\-") + "\n";
        EXPECT_NE(page.find(item), std::string::npos) << item;
    }
    EXPECT_GE(options, 10);
    EXPECT_NE(page.find(".TH VORLATCH 1 \"\" \"vorlatch " + std::string(vl::ProgramVersion()) + "\""),
              std::string::npos);
    EXPECT_NE(page.find(".SH OPTIONS"), std::string::npos);
    EXPECT_NE(page.find(".SH EXAMPLES"), std::string::npos);
}
