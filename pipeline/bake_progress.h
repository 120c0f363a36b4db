// What a bake shows while it runs: the plug-in's messages and progress. The
// command draws them on the terminal; the library hands them to its callbacks.
#pragma once

#include "host/host.h"

namespace pipeline {

struct BakeProgress {
    virtual ~BakeProgress() = default;
    // Every event of the plug-in's run, as it happens, its messages naming
    // the output rather than the temporary file the plug-in writes.
    virtual void on_event(const host::Event &event) = 0;
    // A run of the plug-in's command has ended: a progress bar still shown ends.
    virtual void finish() = 0;
    // A run failed: messages held back (quiet) are shown now.
    virtual void show_held_messages() = 0;
};

} // namespace pipeline
