// The program's version: the project's version number and, for a build from
// a git checkout, the `git describe` of the commit it was built from. The
// number comes from CMake's project(); the description is taken at build time.
//
// Constant texts: any thread.
#pragma once

#include <string>

namespace vl {

// "x.y.z".
const char* ProgramVersion();
// `git describe --tags --always --dirty` of the build, "" outside a checkout.
const char* BuildDescription();
// What "vorlatch --version" prints: "vorlatch x.y.z" plus " (git DESCRIBE)"
// when there is a description.
std::string VersionLine();
// The version as the JSON files record it: "x.y.z" or "x.y.z+DESCRIBE".
std::string VersionText();

} // namespace vl
