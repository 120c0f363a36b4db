// A plug-in library loaded the way the modeller loads it: by file, with its
// three entry points found by name.
#pragma once

#include <string>

namespace pipeline {

class PluginModule {
public:
    // Loads the library at path; throws InputError naming the file
    // when it cannot be loaded or lacks an entry point.
    explicit PluginModule(const std::string &path);
    ~PluginModule();
    PluginModule(const PluginModule &) = delete;
    PluginModule &operator=(const PluginModule &) = delete;

    int init() const { return init_(); }
    int exit() const { return exit_(); }
    const char *about() const { return about_(); }

private:
    void *handle_ = nullptr;
    int (*init_)() = nullptr;
    int (*exit_)() = nullptr;
    const char *(*about_)() = nullptr;
};

// Ovelline.p in the folder of the running executable.
std::string default_plugin_path();

// Ovelline.p near the file that holds this code: the executable, or the
// library when the library's API is loaded as one (see plugin_near).
std::string library_plugin_path();

} // namespace pipeline
