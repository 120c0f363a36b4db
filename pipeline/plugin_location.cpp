#include "pipeline/plugin_location.h"

#include <system_error>

namespace pipeline {

std::string plugin_beside(const std::filesystem::path &executable_folder) {
    const std::filesystem::path installed = executable_folder.parent_path() / "lib" / "ovelline" / "Ovelline.p";
    std::error_code error;
    if (std::filesystem::is_regular_file(installed, error))
        return installed.string();
    return (executable_folder / "Ovelline.p").string();
}

} // namespace pipeline
