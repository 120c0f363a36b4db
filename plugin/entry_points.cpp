#include "plugin/entry_points.h"

#include "bake/bake.h"
#include "plugin/host_interface.h"

// One static string, so every caller sees the same pointer.
static const char about_text[] =
    "Ovelline Layout bakes the texture of one or more objects onto a different mesh.\n"
    "Select the source objects first and last the object with the texture layout to be\n"
    "filled, then choose Ovelline Layout from the Tools menu.";

// Registers the command before the menu item whose action names it. The host's
// answers are not needed: a failed registration only means no menu entry.
extern "C" int AC3DPluginInit(void) {
    ac_add_command("qvnovelline_bakeselected", bake_selected);
    ac_add_tools_menu_item("Ovelline Layout", "ac3d qvnovelline_bakeselected",
                           "Bakes the texture from the first selected object to the second "
                           "selected object.");
    return 0;
}

// The plug-in holds nothing between runs, so there is nothing to release.
extern "C" int AC3DPluginExit(void) { return 0; }

// The returned text is static; callers must neither free nor change it.
extern "C" const char *AC3DPluginAbout(void) { return about_text; }
