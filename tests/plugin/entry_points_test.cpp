// The module's face towards the modeller: its exports, About text and the
// registration that Init makes.
#include "host/host.h"
#include "plugin/entry_points.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

const char expected_about[] =
    "Ovelline Layout bakes the texture of one or more objects onto a different mesh.\n"
    "Select the source objects first and last the object with the texture layout to be\n"
    "filled, then choose Ovelline Layout from the Tools menu.";

// Names in the built module's dynamic symbol table that it defines.
std::set<std::string> exported_names() {
    // The adjacent literals join at compile time, so OVELLINE_MODULE_PATH has to expand to a
    // string literal. The single quotes keep a path with spaces in one piece, and 2>&1 sends nm's
    // error text through the pipe, so a failed run can print it.
    std::string command = "nm -D --defined-only '" OVELLINE_MODULE_PATH "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string text;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    // A failed popen leaves no stream to close; -1 then fails the status check as well. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    int status = pipe ? pclose(pipe) : -1;
    EXPECT_EQ(status, 0) << text;
    std::set<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // "address type name", the address missing for absolute symbols
        std::istringstream fields(line);
        // The name is the last field whether or not an address precedes it, so only the last one
        // read is kept; a blank line leaves it empty.
        std::string field, last;
        while (fields >> field)
            last = field;
        if (!last.empty())
            names.insert(last);
    }
    return names;
}

TEST(EntryPoints, ModuleExportsExactlyTheThreeEntryPoints) {
    std::set<std::string> expected = {"AC3DPluginAbout", "AC3DPluginExit", "AC3DPluginInit"};
    EXPECT_EQ(exported_names(), expected);
}

TEST(EntryPoints, AboutIsOneExactStringBeforeAndAfterInit) {
    host::reset();
    const char *before = AC3DPluginAbout();
    ASSERT_NE(before, nullptr);
    EXPECT_STREQ(before, expected_about);
    std::string text = before;
    // "different mesh." is 15 characters long, so its start plus 15 is where the first line break
    // must be. Likewise "layout to be" is 12 long and the last break follows it.
    EXPECT_EQ(text.find('\n'), text.find("different mesh.") + 15);
    EXPECT_EQ(text.rfind('\n'), text.find("layout to be") + 12);
    EXPECT_NE(text.back(), '\n');

    EXPECT_EQ(AC3DPluginInit(), 0);
    // On two char pointers EXPECT_EQ compares addresses, so the same string must come back, not an
    // equal copy. EXPECT_STREQ below compares the text.
    EXPECT_EQ(AC3DPluginAbout(), before);
    EXPECT_EQ(AC3DPluginExit(), 0);
    EXPECT_EQ(AC3DPluginAbout(), before);
    EXPECT_STREQ(AC3DPluginAbout(), expected_about);
}

TEST(EntryPoints, InitRegistersTheCommandThenTheToolsMenuItem) {
    host::reset();
    EXPECT_EQ(AC3DPluginInit(), 0);
    // Comparing whole vectors fixes the order and the number of events too: an extra or repeated
    // registration fails.
    std::vector<host::Event> expected = {
        {host::EventKind::add_command, "qvnovelline_bakeselected"},
        {host::EventKind::add_menu_item,
         "Ovelline Layout|ac3d qvnovelline_bakeselected|Bakes the texture from the first "
         "selected object to the second selected object."},
    };
    EXPECT_EQ(host::events(), expected);
    // This must be an ASSERT, because the next line indexes the first item.
    ASSERT_EQ(host::tools_menu().size(), 1u);
    EXPECT_EQ(host::tools_menu()[0].action, "ac3d qvnovelline_bakeselected");

    // Exit right after Init does nothing visible.
    host::clear_events();
    EXPECT_EQ(AC3DPluginExit(), 0);
    EXPECT_TRUE(host::events().empty());
}

TEST(EntryPoints, MenuActionRunsTheBakeCommand) {
    host::reset();
    AC3DPluginInit();
    // Drops the two registration events, so that the message is the only event left to compare.
    host::clear_events();
    ASSERT_TRUE(host::run_action(host::tools_menu().at(0).action));
    std::vector<host::Event> expected = {{host::EventKind::message, "You must select two objects."}};
    EXPECT_EQ(host::events(), expected);
}

} // namespace
