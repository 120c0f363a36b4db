// Shows what the plug-in reports: its messages as lines, and while a phase
// runs, a progress bar with a percentage (only on a terminal, which can
// redraw a line in place).
#pragma once

#include "host/host.h"
#include "pipeline/bake_progress.h"

#include <ostream>
#include <string>
#include <vector>

namespace cli {

class ProgressDisplay : public pipeline::BakeProgress {
public:
    // quiet: show nothing as it happens, but keep the messages for
    // show_held_messages(). draw_bar: the stream is a terminal.
    ProgressDisplay(std::ostream &out, bool quiet, bool draw_bar);
    ~ProgressDisplay() override;

    void on_event(const host::Event &event) override;
    // A line of the bake (the library's message callback): said at once, a
    // bar still drawn cleared first.
    void say(const std::string &line);
    // How far the phase is (the library's progress callback); 0 ends the bar.
    void show_progress(double fraction);
    // Ends a bar still drawn.
    void finish() override;
    // In quiet mode, writes the messages held back so far (for a failed bake).
    void show_held_messages() override;

private:
    void draw(int percent);
    void clear_bar();

    std::ostream &out_;
    bool quiet_;
    bool draw_bar_;
    bool bar_shown_ = false;
    int shown_percent_ = -1;
    std::vector<std::string> held_;
};

} // namespace cli
