#include "plugin/entry_points.h"
// placeholder: replaced by the real entry points
extern "C" int AC3DPluginInit(void) { return 0; }
extern "C" int AC3DPluginExit(void) { return 0; }
extern "C" const char *AC3DPluginAbout(void) { return ""; }
