#include "pipeline/plugin_module.h"

#include "host/host.h"
#include "pipeline/errors.h"
#include "pipeline/plugin_location.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace pipeline {
namespace {

template <typename Function>
Function find_entry_point(void *handle, const char *name, const std::string &path) {
    void *address = dlsym(handle, name);
    if (!address)
        throw InputError(path + ": not an Ovelline plug-in: it has no " + name);
    return reinterpret_cast<Function>(address);
}

// The plug-in binds the host's operations by name. A program's own symbols
// are there for it; a library loaded locally (as Python loads extension
// modules and what they link) must first be made visible to later loads.
void make_host_operations_global() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&host::reset), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL); // kept open: the plug-in needs it
}

} // namespace

PluginModule::PluginModule(const std::string &path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw InputError(path + ": plug-in file not found");
    make_host_operations_global();
    // A name without a slash would make dlopen search the library path.
    const std::string load_path = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(load_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *reason = dlerror();
        throw InputError(path + ": cannot load the plug-in: " + (reason ? reason : "unknown reason"));
    }
    try {
        init_ = find_entry_point<int (*)()>(handle_, "AC3DPluginInit", path);
        exit_ = find_entry_point<int (*)()>(handle_, "AC3DPluginExit", path);
        about_ = find_entry_point<const char *(*)()>(handle_, "AC3DPluginAbout", path);
    } catch (...) {
        dlclose(handle_);
        throw;
    }
}

PluginModule::~PluginModule() { dlclose(handle_); }

std::string default_plugin_path() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "Ovelline.p";
    return plugin_beside(executable.parent_path());
}

std::string library_plugin_path() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&library_plugin_path), &info) || !info.dli_fname)
        return default_plugin_path();
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(info.dli_fname, error);
    return error ? default_plugin_path() : plugin_near(file.parent_path());
}

} // namespace pipeline
