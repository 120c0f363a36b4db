/*
 * Turns plug-in events and library callbacks into lines and a bar redrawn in place on one stream.
 * Text output first clears a drawn bar, so that the two never share a line, and bar_shown_ and
 * shown_percent_ record what is on screen.
 */
#include "cli/progress_display.h"

#include <algorithm>

namespace cli {
namespace {
constexpr int bar_width = 40;
}

ProgressDisplay::ProgressDisplay(std::ostream &out, bool quiet, bool draw_bar)
    : out_(out), quiet_(quiet), draw_bar_(draw_bar && !quiet) {}

ProgressDisplay::~ProgressDisplay() { finish(); }

void ProgressDisplay::on_event(const host::Event &event) {
    switch (event.kind) {
    case host::EventKind::message:
        if (quiet_) {
            held_.push_back(event.text);
            return;
        }
        clear_bar();
        out_ << event.text << '\n' << std::flush;
        break;
    case host::EventKind::progress:
        // The plug-in sets the bar to 0 when a phase ends.
        if (event.a == 0)
            clear_bar();
        else
            draw(event.a);
        break;
    case host::EventKind::progress_tick:
        // Here a is the total and b the part done: 7 of 20 draws 35. The long long product cannot
        // overflow int, and a total of 0 draws 0.
        draw(event.a > 0 ? static_cast<int>(100LL * event.b / event.a) : 0);
        break;
    default:
        break;
    }
}

void ProgressDisplay::say(const std::string &line) {
    clear_bar();
    out_ << line << '\n' << std::flush;
}

void ProgressDisplay::show_progress(double fraction) {
    // The small addition makes up for rounding: 0.29 * 100.0 falls just below 29 and would be cut
    // to 28.
    if (fraction <= 0.0)
        clear_bar();
    else
        draw(static_cast<int>(fraction * 100.0 + 1e-9));
}

void ProgressDisplay::finish() { clear_bar(); }

void ProgressDisplay::show_held_messages() {
    for (const std::string &text : held_)
        out_ << text << '\n';
    out_ << std::flush;
    held_.clear();
}

void ProgressDisplay::draw(int percent) {
    if (!draw_bar_)
        return;
    percent = std::clamp(percent, 0, 100);
    // Skips redrawing when the rounded percentage has not changed.
    if (bar_shown_ && percent == shown_percent_)
        return;
    // At 37 percent this gives 14 of the 40 cells.
    const int filled = percent * bar_width / 100;
    out_ << "\r[" << std::string(filled, '#') << std::string(bar_width - filled, ' ') << "] ";
    out_ << (percent < 10 ? "  " : percent < 100 ? " " : "") << percent << '%' << std::flush;
    bar_shown_ = true;
    shown_percent_ = percent;
}

void ProgressDisplay::clear_bar() {
    if (!bar_shown_)
        return;
    out_ << "\r\033[K" << std::flush;
    bar_shown_ = false;
    shown_percent_ = -1;
}

} // namespace cli
