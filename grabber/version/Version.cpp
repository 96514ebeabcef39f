#include "Version.h"

namespace vl {

std::string VersionLine()
{
    std::string r = std::string("vorlatch ") + ProgramVersion();
    if (*BuildDescription() != '\0')
        r += std::string(" (git ") + BuildDescription() + ")";
    return r;
}

std::string VersionText()
{
    std::string r = ProgramVersion();
    if (*BuildDescription() != '\0')
        r += std::string("+") + BuildDescription();
    return r;
}

} // namespace vl
