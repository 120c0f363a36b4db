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

} // namespace pipeline
