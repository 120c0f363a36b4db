/*
 * Tries fixed places for the plug-in relative to a folder and falls back to a path that may not
 * exist, which the caller has to expect.
 */
#include "pipeline/plugin_location.h"

#include <system_error>

namespace pipeline {

std::string plugin_beside(const std::filesystem::path &executable_folder) {
    // From /opt/x/bin this gives /opt/x/lib/ovelline/Ovelline.p.
    const std::filesystem::path installed = executable_folder.parent_path() / "lib" / "ovelline" / "Ovelline.p";
    std::error_code error;
    // With error passed, a failed lookup counts as absent instead of throwing.
    if (std::filesystem::is_regular_file(installed, error))
        return installed.string();
    return (executable_folder / "Ovelline.p").string();
}

std::string plugin_near(const std::filesystem::path &folder) {
    std::error_code error;
    for (const std::filesystem::path &candidate :
         {folder / "Ovelline.p", folder / "ovelline" / "Ovelline.p", folder.parent_path() / "ovelline" / "Ovelline.p",
          folder.parent_path() / "lib" / "ovelline" / "Ovelline.p"})
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate.string();
    return (folder / "Ovelline.p").string();
}

} // namespace pipeline
