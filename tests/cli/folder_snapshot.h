// What a command did to a folder: every entry before and after, compared.
#pragma once

#include "tests/cli/file_text.h"

#include <map>
#include <string>

namespace cli_test {

// Every file and folder under root, with each file's bytes.
inline std::map<std::string, std::string> snapshot(const fs::path &root) {
    std::map<std::string, std::string> entries;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        // Lexically: fs::relative would follow a link to the file it names.
        const std::string name = entry.path().lexically_relative(root).string();
        // Links, pipes and devices by what they are: reading them could block or never end.
        if (entry.is_symlink())
            entries[name] = "<link to " + fs::read_symlink(entry.path()).string() + ">";
        else if (entry.is_directory())
            entries[name] = "<folder>";
        else if (!entry.is_regular_file())
            entries[name] = "<special file>";
        else
            entries[name] = read_text(entry.path());
    }
    return entries;
}

// The names that were added, removed or changed between two snapshots.
inline std::string differences(const std::map<std::string, std::string> &before,
                               const std::map<std::string, std::string> &after) {
    std::string names;
    for (const auto &[name, contents] : before) {
        const auto found = after.find(name);
        if (found == after.end())
            names += " removed " + name;
        else if (found->second != contents)
            names += " changed " + name;
    }
    for (const auto &entry : after)
        if (!before.count(entry.first))
            names += " added " + entry.first;
    return names;
}

} // namespace cli_test
