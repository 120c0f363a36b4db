// The three functions the modeller finds in the library by name.
#ifndef OVELLINE_ENTRY_POINTS_H
#define OVELLINE_ENTRY_POINTS_H

#if defined(_WIN32)
#define OVELLINE_EXPORT __declspec(dllexport)
#else
#define OVELLINE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Registers the bake command and its Tools menu item. Always 0.
OVELLINE_EXPORT int AC3DPluginInit(void);
// Nothing to release. Always 0.
OVELLINE_EXPORT int AC3DPluginExit(void);
// The About text: one static string, the same pointer on every call.
OVELLINE_EXPORT const char *AC3DPluginAbout(void);
}

#endif
