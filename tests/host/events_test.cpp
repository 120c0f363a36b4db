/*
 * Drives the host's plug-in calls and checks the events they leave behind. Each call under test
 * appends to one process-wide log, read through host::events(), and a listener can be handed the
 * same events as they happen. The log, the listener, the recording switch, the dialog answer and
 * the registered commands are shared state, so the fixture resets the host after every test.
 * Registration has to come before host::run_action, which finds a handler through the menu
 * action's text.
 */
#include "host/host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::Event;
using host::EventKind;

class Events : public ::testing::Test {
protected:
    // The listeners capture locals of the test body by reference, and those are gone by now, so no
    // event may reach a listener after the body returns.
    void TearDown() override { host::reset(); }
};

// Handlers take no arguments, so they report through this global. The steps of 1 and 100 let the
// total tell which handler ran: 101 means one run of each.
int handler_runs = 0;
void count_run() { ++handler_runs; }
void other_handler() { handler_runs += 100; }

TEST_F(Events, EveryCallIsRecordedInOrder) {
    std::vector<std::size_t> sizes_seen;
    std::vector<Event> seen;
    host::set_event_listener([&](const Event &event) {
        seen.push_back(event);
        // Reading the log's size inside the listener proves that an event is stored before the
        // listener is called: the first call sees 1, not 0.
        sizes_seen.push_back(host::events().size());
    });

    display_message("Examining geometry...");
    set_progress_bar_tick(10, 3);
    set_progress_bar(50);
    display_message("Could not write to file %s.", "/dev/full");
    display_status();
    redraw_all();
    set_progress_bar(0);

    const std::vector<Event> expected = {
        {EventKind::message, "Examining geometry..."},
        {EventKind::progress_tick, "", 10, 3},
        {EventKind::progress, "", 50},
        {EventKind::message, "Could not write to file /dev/full."},
        {EventKind::status, ""},
        {EventKind::redraw, ""},
        {EventKind::progress, "", 0},
    };
    EXPECT_EQ(host::events(), expected);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(sizes_seen, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7}));

    // Clearing drops past events; the expectations above must therefore come first.
    host::clear_events();
    EXPECT_TRUE(host::events().empty());
}

TEST_F(Events, MessagesAreFormattedAtAnyLength) {
    std::string long_name(5000, 'x');
    // The whole message is 24 + 5004 + 1 = 5029 characters, so a shorter fixed buffer would cut it
    // off.
    long_name += "%d%s"; // an argument is never taken as a format
    display_message("Could not write to file %s.", long_name.c_str());
    display_message("%d of %d at %.2f%%", 3, 7, 42.5);
    // An empty message still counts as an event, which makes the total three.
    display_message("");
    ASSERT_EQ(host::events().size(), 3u);
    EXPECT_EQ(host::events()[0].text, "Could not write to file " + long_name + ".");
    EXPECT_EQ(host::events()[1].text, "3 of 7 at 42.50%");
    EXPECT_EQ(host::events()[2].text, "");
}

TEST_F(Events, ExportDialogRecordsItsQuestionAndGivesTheAnswer) {
    // Labels and patterns alternate, and the null pointer marks the end of the array.
    const char *const filters[] = {"Truevision Targa", ".tga", "All files", "*", nullptr};
    EXPECT_EQ(ac_get_export_filename("Export Baked Texture", filters), nullptr); // no answer: cancel

    host::set_export_answer(std::string("/tmp/out.tga"));
    const char *path = ac_get_export_filename("Export Baked Texture", filters);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, "/tmp/out.tga");
    // The answer stays set after use, and a repeated call returns the same pointer, so the earlier
    // result remains readable. A null filter list is accepted and records the title alone.
    EXPECT_EQ(ac_get_export_filename("Again", nullptr), path);
    EXPECT_STREQ(path, "/tmp/out.tga");

    host::set_export_answer(std::nullopt);
    EXPECT_EQ(ac_get_export_filename("Export Baked Texture", filters), nullptr);

    // The title and the filter strings are joined with '|', and the closing null adds nothing.
    // Cancelled dialogs are logged too, hence four events for four calls.
    const Event question{EventKind::export_dialog, "Export Baked Texture|Truevision Targa|.tga|All files|*"};
    EXPECT_EQ(host::events(), (std::vector<Event>{question, question, {EventKind::export_dialog, "Again"}, question}));
}

TEST_F(Events, CommandsRunByTheirMenuAction) {
    handler_runs = 0;
    ac_add_command("qvnovelline_bakeselected", count_run);
    ac_add_tools_menu_item("Ovelline Layout", "ac3d qvnovelline_bakeselected", "Bakes it.");
    EXPECT_EQ(host::events(), (std::vector<Event>{
                                  {EventKind::add_command, "qvnovelline_bakeselected"},
                                  {EventKind::add_menu_item, "Ovelline Layout|ac3d qvnovelline_bakeselected|Bakes it."},
                              }));
    EXPECT_EQ(host::command_names(), (std::vector<std::string>{"qvnovelline_bakeselected"}));
    ASSERT_EQ(host::tools_menu().size(), 1u);
    EXPECT_EQ(host::tools_menu()[0].action, "ac3d qvnovelline_bakeselected");
    EXPECT_EQ(host::tools_menu()[0].description, "Bakes it.");

    EXPECT_TRUE(host::run_action(host::tools_menu()[0].action));
    EXPECT_EQ(handler_runs, 1);
    // The action must match "ac3d", one space and the name exactly. These try an unknown name, no
    // prefix, no space, a trailing space and an empty string.
    for (const char *action : {"ac3d other", "qvnovelline_bakeselected", "ac3dqvnovelline_bakeselected",
                               "ac3d qvnovelline_bakeselected ", ""})
        EXPECT_FALSE(host::run_action(action)) << action;
    EXPECT_EQ(handler_runs, 1);

    // Registering a name again replaces its handler.
    ac_add_command("qvnovelline_bakeselected", other_handler);
    EXPECT_TRUE(host::run_action("ac3d qvnovelline_bakeselected"));
    // 1 + 100: had the old handler run as well, the total would be 102.
    EXPECT_EQ(handler_runs, 101);
    EXPECT_EQ(host::command_names().size(), 1u);
}

} // namespace

namespace {

TEST_F(Events, WithRecordingOffTheListenerStillSeesEveryEventUntilReset) {
    display_message("kept");
    std::vector<Event> seen;
    host::set_event_listener([&](const Event &event) { seen.push_back(event); });
    host::set_event_recording(false);
    display_message("shown %d", 1);
    set_progress_bar_tick(4, 2);
    redraw_all();

    const std::vector<Event> shown = {
        {EventKind::message, "shown 1"}, {EventKind::progress_tick, "", 4, 2}, {EventKind::redraw, ""}};
    EXPECT_EQ(seen, shown);
    // Switching recording off keeps what was logged before, and the three later events go to the
    // listener alone.
    EXPECT_EQ(host::events(), (std::vector<Event>{{EventKind::message, "kept"}}));

    host::set_event_recording(true);
    display_status();
    // Switching it back on appends from here; the events missed meanwhile are not filled in.
    EXPECT_EQ(host::events(), (std::vector<Event>{{EventKind::message, "kept"}, {EventKind::status, ""}}));

    // Recording is left off on purpose, so the message below is logged only if the reset turns it
    // on again.
    host::set_event_recording(false);
    host::reset();
    display_message("after reset");
    EXPECT_EQ(host::events(), (std::vector<Event>{{EventKind::message, "after reset"}}));
}

} // namespace
