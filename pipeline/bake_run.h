// `ovelline bake`: loads the files, hands them to the plug-in as the
// modeller's selection, runs its command through its Tools menu item and
// reports what happened.
#pragma once

#include "host/host.h"
#include "pipeline/bake_options.h"
#include "pipeline/bake_progress.h"

#include <ostream>
#include <vector>

namespace pipeline {

enum ExitStatus {
    exit_success = 0, // the Targa file was written and applied
    exit_bake_failed = 1,
    exit_usage = 2, // usage errors and unreadable input
};

struct BakedTexture;

// What the library keeps of a bake besides its files: each finished image
// in memory and the summary --json writes.
struct BakeCapture {
    // False: the outputs are temporary files, removed once read back here.
    bool write_outputs = true;
    // False: the images (the summary) are not kept.
    bool keep_images = true;
    bool keep_summary = true;
    struct Image {
        std::string channel;
        int tile = 0;
        std::string file; // the output written, empty when none
        host::Image image;
    };
    std::vector<Image> images;
    std::string summary_json;
};

// Runs one bake; messages go to err, the plug-in's run to progress.
// baked, when given, receives the outputs written, channel by channel.
// Before its first write it checks its run plan (every file it writes
// against every file it reads and each other), unless planned: the caller
// (--all-objects, for all its objects at once) has checked one that holds it.
// capture, when given, receives the images and the summary.
int run_bake(const BakeOptions &options, std::ostream &err, BakeProgress &progress,
             std::vector<BakedTexture> *baked = nullptr, bool planned = false, BakeCapture *capture = nullptr);

// `ovelline about`: loads the plug-in and prints its About text to out.
int run_about(const std::string &plugin_path, std::ostream &out, std::ostream &err);

} // namespace pipeline
