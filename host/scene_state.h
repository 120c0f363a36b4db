// The one scene of the process, shared by the host's source files.
#pragma once

#include "host/host.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct HostObject {
    std::string name;
    HostList *vertices = nullptr; // HostList of HostVertex, object-owned records
    HostList *surfaces = nullptr; // HostList of HostSurface, object-owned records
    int texture = -1;
    host::TextureTransform transform;
    std::size_t surface_count = 0, corner_count = 0;

    HostObject() = default;
    HostObject(const HostObject &) = delete;
    HostObject &operator=(const HostObject &) = delete;
    ~HostObject();
};

struct HostImage {
    host::Image image;
    std::string path;
    const host::Image *in_place = nullptr; // the caller's image, read where it stands instead of image
};

// The image a texture shows the plug-in.
inline const host::Image &shown_image(const HostImage &texture) {
    return texture.in_place ? *texture.in_place : texture.image;
}

namespace host::detail {

struct Command {
    std::string name;
    HostCommandHandler handler;
};

struct SceneState {
    std::vector<std::unique_ptr<HostObject>> objects;
    std::vector<std::unique_ptr<HostImage>> textures;
    std::vector<HostObject *> selection;
    std::vector<HostList> selection_nodes;
    std::vector<Command> commands;
    std::vector<MenuItem> menu;
    std::optional<std::string> export_answer;
    std::vector<Event> events;
    std::function<void(const Event &)> listener;
    bool keep_events = true;
    std::string last_texture_error;
    bool reload_pixels = true;
    bool deferred_release = false;
    bool in_command = false; // run_action is running a command's handler
    bool out_of_memory = false; // a host operation could not allocate since the last reset

    SceneState();
    ~SceneState();
};

SceneState &scene();

void record_event(Event event);

// The count set_sort_threads gave: also the threads that lay out room for
// records ahead of a large object or bake.
unsigned sort_thread_count();

// Frees every record of a surface list that belongs to an object.
void free_object_surfaces(HostList *surfaces);

} // namespace host::detail
