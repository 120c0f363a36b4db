// Times the phases of a bake from the plug-in's own messages: a message
// "Rendering..." begins the phase "Rendering", "Done" ends the plug-in's part.
#pragma once

#include "finishing/bake_summary.h"

#include <chrono>
#include <string>
#include <vector>

namespace pipeline {

class PhaseClock {
public:
    // Starts the clock in the phase "loading".
    PhaseClock();

    void begin(const std::string &name);
    // A message ending in "..." begins the phase it names; "Done" begins
    // "finishing"; any other message changes nothing.
    void on_message(const std::string &text);

    // Every phase so far, the current one up to now, in the order first
    // begun; a phase begun again (the second bake of --padding) adds up.
    std::vector<finishing::PhaseTime> phases() const;
    double seconds() const;

private:
    using Clock = std::chrono::steady_clock;
    void close_current(Clock::time_point now);

    Clock::time_point started_, current_started_;
    std::string current_;
    std::vector<finishing::PhaseTime> closed_;
};

} // namespace pipeline
