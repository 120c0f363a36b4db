/*
 * Keeps one running phase and a list of closed ones; each change of phase adds the running time to
 * the entry of the same name, or makes a new one.
 */
#include "pipeline/phase_clock.h"

#include <algorithm>

namespace pipeline {

PhaseClock::PhaseClock() : started_(Clock::now()), current_started_(started_), current_("loading") {}

void PhaseClock::close_current(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - current_started_).count();
    auto same = std::find_if(closed_.begin(), closed_.end(),
                             [this](const finishing::PhaseTime &phase) { return phase.name == current_; });
    if (same == closed_.end())
        closed_.push_back({current_, seconds});
    else
        same->seconds += seconds;
}

void PhaseClock::begin(const std::string &name) {
    const Clock::time_point now = Clock::now();
    // Has to come before current_ changes, as it books the time under that name; the shared now
    // leaves no gap between phases.
    close_current(now);
    current_ = name;
    current_started_ = now;
}

void PhaseClock::on_message(const std::string &text) {
    const std::string ellipsis = "...";
    // A bare "..." has no name in it and changes nothing.
    if (text.size() > ellipsis.size() && text.compare(text.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
        begin(text.substr(0, text.size() - ellipsis.size()));
    else if (text == "Done")
        begin("finishing");
}

std::vector<finishing::PhaseTime> PhaseClock::phases() const {
    // Closing a copy lets the running phase go on.
    PhaseClock copy = *this;
    copy.close_current(Clock::now());
    return copy.closed_;
}

double PhaseClock::seconds() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

} // namespace pipeline
