// `ovelline bake`: loads the files, hands them to the plug-in as the
// modeller's selection, runs its command through its Tools menu item and
// reports what happened.
#pragma once

#include "cli/command_line.h"

#include <ostream>
#include <vector>

namespace cli {

enum ExitStatus {
    exit_success = 0, // the Targa file was written and applied
    exit_bake_failed = 1,
    exit_usage = 2, // usage errors and unreadable input
};

struct BakedTexture;

// Runs one bake; messages go to err. err_is_terminal decides the progress bar.
// baked, when given, receives the outputs written, channel by channel.
// Before its first write it checks its run plan (every file it writes
// against every file it reads and each other), unless planned: the caller
// (--all-objects, for all its objects at once) has checked one that holds it.
int run_bake(const BakeOptions &options, std::ostream &err, bool err_is_terminal,
             std::vector<BakedTexture> *baked = nullptr, bool planned = false);

// `ovelline about`: loads the plug-in and prints its About text to out.
int run_about(const std::string &plugin_path, std::ostream &out, std::ostream &err);

} // namespace cli
