// PluginModule on Windows: LoadLibrary and GetProcAddress, as the modeller
// loads its plug-ins. The library's imports from "ac3d.exe" bind to the
// running program, so the executable must carry that name.
#ifdef _WIN32

#include "pipeline/plugin_module.h"

#include "pipeline/errors.h"
#include "pipeline/plugin_location.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <system_error>

namespace pipeline {
namespace {

std::string last_error_text() {
    // Read first, since later calls may replace the code.
    const DWORD code = GetLastError();
    char *text = nullptr;
    // With ALLOCATE_BUFFER the system makes the buffer and stores its address in text, hence the
    // cast; LocalFree gives it back once reason holds a copy.
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string reason = length ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    // System messages end in a line break, which would split the error line.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    return reason;
}

template <typename Function>
Function find_entry_point(HMODULE module, const char *name, const std::string &path) {
    // Nothing checks the signature behind name, so Function has to match what the plug-in exports.
    FARPROC address = GetProcAddress(module, name);
    if (!address)
        throw InputError(path + ": not an Ovelline plug-in: it has no " + name);
    return reinterpret_cast<Function>(reinterpret_cast<void *>(address));
}

} // namespace

PluginModule::PluginModule(const std::string &path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw InputError(path + ": plug-in file not found");
    // An absolute path keeps LoadLibrary from searching the system folders.
    const std::string load_path = std::filesystem::absolute(path, error).string();
    // error is set when no absolute path could be made; the path then goes in as given.
    HMODULE module = LoadLibraryA(error ? path.c_str() : load_path.c_str());
    if (!module)
        throw InputError(path + ": cannot load the plug-in: " + last_error_text());
    handle_ = module;
    try {
        init_ = find_entry_point<int (*)()>(module, "AC3DPluginInit", path);
        exit_ = find_entry_point<int (*)()>(module, "AC3DPluginExit", path);
        about_ = find_entry_point<const char *(*)()>(module, "AC3DPluginAbout", path);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the library is released
        // here.
        FreeLibrary(module);
        throw;
    }
}

// The entry points must not be called after this, as their code may be unloaded with the library.
PluginModule::~PluginModule() { FreeLibrary(static_cast<HMODULE>(handle_)); }

std::string default_plugin_path() {
    char buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    // A length equal to the buffer means the path was cut off, so it is not used; 0 means the call
    // failed.
    if (length == 0 || length == MAX_PATH)
        return "Ovelline.p";
    return plugin_beside(std::filesystem::path(std::string(buffer, length)).parent_path());
}

std::string library_plugin_path() {
    HMODULE module = nullptr;
    // The address of this function picks the module that holds it, and the unchanged count means
    // there is nothing to free.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&library_plugin_path), &module))
        return default_plugin_path();
    char buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, buffer, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return default_plugin_path();
    return plugin_near(std::filesystem::path(std::string(buffer, length)).parent_path());
}

} // namespace pipeline

#endif
