#pragma once

namespace host {

// This build's version: the project's, and the commit it was built from when it was built from a
// git checkout ("2.5 (git 0123456789ab)", "-dirty" after the commit when files had changed).
// Written at each build by build_version.cmake.
extern const char* const kBuildVersion;

}  // namespace host
