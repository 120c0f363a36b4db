// What the command shows of the plug-in's messages and progress.
#include "cli/progress_display.h"

#include <gtest/gtest.h>

#include <sstream>

namespace cli {
namespace {

using host::Event;
using host::EventKind;

// One phase as the plug-in reports it: a message, counted steps, the bar reset.
const std::vector<Event> phase = {
    {EventKind::message, "Rendering..."}, {EventKind::progress_tick, "", 4, 0}, {EventKind::progress_tick, "", 4, 1},
    {EventKind::progress_tick, "", 4, 1}, {EventKind::progress_tick, "", 4, 4}, {EventKind::redraw, ""},
    {EventKind::progress, "", 0},         {EventKind::message, "Done"},
};

// Returns everything a display writes for the events, including what finish() adds, such as
// clearing a bar that is still standing.
std::string shown(bool quiet, bool terminal, const std::vector<Event> &events) {
    std::ostringstream out;
    ProgressDisplay display(out, quiet, terminal);
    for (const Event &event : events)
        display.on_event(event);
    display.finish();
    return out.str();
}

// Forty cells, so 25% fills ten. The number is padded to three places, which lets each bar cover
// the one before it.
const std::string bar_0 = "\r[                                        ]   0%";
const std::string bar_25 = "\r[##########                              ]  25%";
const std::string bar_100 = "\r[########################################] 100%";
// Back to the start of the line, then the terminal code that erases to its end.
const std::string clear = "\r\033[K";

// Four ticks give three bars, as the second 1 of 4 is still 25%. The redraw and the reset to 0
// draw none.
TEST(ProgressDisplay, TerminalGetsABarRedrawnOnlyWhenThePercentageChanges) {
    EXPECT_EQ(shown(false, true, phase), "Rendering...\n" + bar_0 + bar_25 + bar_100 + clear + "Done\n");
}

// A tick of 0 out of 0 steps must show as 0%. The last clear comes from finish(), since that bar
// is still up when the events end.
TEST(ProgressDisplay, AMessageDuringAPhaseClearsTheBarFirst) {
    const std::vector<Event> events = {
        {EventKind::progress, "", 50}, {EventKind::message, "Resampling..."}, {EventKind::progress_tick, "", 0, 0}};
    EXPECT_EQ(shown(false, true, events),
              "\r[####################                    ]  50%" + clear + "Resampling...\n" + bar_0 + clear);
}

TEST(ProgressDisplay, OtherStreamsGetMessageLinesOnly) {
    EXPECT_EQ(shown(false, false, phase), "Rendering...\nDone\n");
}

// Quiet wins over the terminal flag: no bar is drawn, and the held messages come out in order
// without control codes.
TEST(ProgressDisplay, QuietHoldsMessagesUntilAsked) {
    std::ostringstream out;
    ProgressDisplay display(out, true, true);
    for (const Event &event : phase)
        display.on_event(event);
    EXPECT_EQ(out.str(), "");
    display.show_held_messages();
    EXPECT_EQ(out.str(), "Rendering...\nDone\n");
}

} // namespace
} // namespace cli
