// Where the command finds Ovelline.p when --plugin does not say.
#pragma once

#include <filesystem>
#include <string>

namespace pipeline {

// The plug-in for an executable in folder: lib/ovelline/Ovelline.p beside the
// executable's folder (an installed prefix: bin/ and lib/ovelline/), else
// Ovelline.p beside the executable (a build folder). When neither exists, the
// second, so that the message names the place a build would have put it.
std::string plugin_beside(const std::filesystem::path &executable_folder);

// The plug-in for a library or executable in folder: Ovelline.p beside it
// (a build folder), ovelline/Ovelline.p (lib/ beside lib/ovelline/),
// ../ovelline/Ovelline.p (a multiarch lib/TRIPLET/) or as plugin_beside
// gives it (bin/); the first that exists, else Ovelline.p beside it.
std::string plugin_near(const std::filesystem::path &folder);

} // namespace pipeline
