// A plug-in with the three entry points whose command only says that it ran.
#include "plugin/entry_points.h"
#include "plugin/host_interface.h"

static void stand_in_command(void) { display_message("stand-in plug-in ran"); }

extern "C" int AC3DPluginInit(void) {
    ac_add_command("stand_in_command", stand_in_command);
    ac_add_tools_menu_item("Stand-in", "ac3d stand_in_command", "Says that it ran.");
    return 0;
}

extern "C" int AC3DPluginExit(void) { return 0; }

extern "C" const char *AC3DPluginAbout(void) { return "stand-in plug-in"; }
