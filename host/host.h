// Our stand-in for the modeller: an in-memory scene behind the C operations of
// plugin/host_interface.h, and the C++ calls that tests and the `ovelline`
// command use to fill it, run commands and read back what happened.
//
// There is one scene per process (the C operations take no context).
#pragma once

#include "plugin/host_interface.h"
#include "plugin/texture_rules.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct Corner {
    int vertex = 0; // index into Mesh::vertices
    float tx = 0.0f;
    float ty = 0.0f;
    std::array<float, 3> normal{};
};

struct Face {
    std::vector<Corner> corners;
    std::uint16_t flags = 0;
    std::array<float, 3> normal{};
};

struct Mesh {
    std::string name;
    std::vector<std::array<float, 3>> vertices;
    std::vector<Face> faces;
};

// Pixels row after row; row 0 is the picture's bottom row (texture ty = 0).
struct Image {
    int width = 0;
    int height = 0;
    int depth = 0; // bytes per pixel, 1 to 4
    std::vector<unsigned char> pixels;
};

struct TextureTransform {
    float repeat_x = 1.0f;
    float repeat_y = 1.0f;
    float offset_x = 0.0f;
    float offset_y = 0.0f;
};

// Drops every object, texture, command, menu item, selection, dialog answer,
// recorded event and the event listener, and frees what they hold, loose
// records the plug-in did not release included.
void reset();

// Whether, since the last reset, a host operation the plug-in called could not
// allocate and returned its failure value instead (see operation_guard.h):
// the plug-in's result is then not to be trusted.
bool ran_out_of_memory();

// Adds an object built from mesh; nullptr (and nothing added) when a corner
// names a vertex that does not exist.
HostObject *add_object(const Mesh &mesh);
Mesh object_mesh(const HostObject *object);
// The centre of mesh's bounding box by the plug-in's rule (geometry_rules.h),
// as the plug-in centres a working copy; (0, 0, 0) without vertices.
std::array<float, 3> mesh_centre(const Mesh &mesh);
const std::string &object_name(const HostObject *object);
// Every object, oldest first.
std::vector<HostObject *> objects();

// Textures: ids from 0 up; -1 means none. add_texture pads pixels with zeros
// up to width x height x depth bytes.
int add_texture(Image image, std::string path = {});
// A texture that reads image where it stands rather than a copy, for a large
// source the caller keeps anyway: image must stay alive, in place, and
// unchanged while the plug-in runs, until reset() or release_texture. An
// image with fewer pixel bytes than its size says is copied and padded, as
// add_texture does.
int add_texture_in_place(const Image &image, std::string path = {});
// A texture of shape's width, height and depth that holds no pixels: a
// blank destination's, which only sizes the output (the plug-in reads no
// pixel of its destination).
int add_texture_shape(const Image &shape, std::string path = {});
// Frees the texture's image: from now on the id names no texture (an object
// that still holds it has an id without an image). For copies made for one
// run of the plug-in's command.
void release_texture(int id);
const Image *texture_image(int id);
// Moves the texture's image out to the caller, leaving the texture its size
// and no pixels (as a reload without pixels leaves it); an empty image when
// the id names no texture. For the plug-in's output, which nothing in the
// scene reads again once it is taken.
Image take_texture_image(int id);
// The size the plug-in gives its output for a destination with this texture
// (null: none), by output_size: the texture's width, height and
// bytes per pixel, or 512 x 512 x 3; alpha from the first source not added.
OutputSize plugin_output_size(const Image *destination_texture);
inline OutputSize plugin_output_size(const std::optional<Image> &destination_texture) {
    return plugin_output_size(destination_texture ? &*destination_texture : nullptr);
}
const std::string &texture_path(int id);
// Whether a texture the plug-in has reloaded from its file
// (add_new_texture_reload) gets the file's pixels. Off, only the file's
// header is read and checked: the texture has the file's size and no pixels,
// for a run whose file becomes the output as it is and is not read. On again
// after reset().
void set_reload_pixels(bool reload);
// Why the last add_new_texture_reload failed (file name first); empty after a
// success.
const std::string &last_texture_error();
// Any id is stored, also one that names no texture, so that an object can
// "have a texture" whose image is missing; a negative id removes the texture.
// (The plug-in's object_texture_set ignores ids that name no texture.)
void set_object_texture(HostObject *object, int id);
int object_texture(const HostObject *object);
void set_texture_transform(HostObject *object, const TextureTransform &transform);
TextureTransform texture_transform(const HostObject *object);

// First selected first.
void select(const std::vector<HostObject *> &objects);

struct MenuItem {
    std::string label;
    std::string action;
    std::string description;
};
std::vector<std::string> command_names();
std::vector<MenuItem> tools_menu();
// Runs the command named by an action string "ac3d NAME"; false when no such
// command is registered.
bool run_action(const std::string &action);

// What the export file dialog answers: a path, or nullopt for cancel.
void set_export_answer(std::optional<std::string> path);

enum class EventKind {
    message,       // text: the formatted message
    status,        // display_status()
    redraw,        // redraw_all()
    progress,      // a: percent
    progress_tick, // a: total, b: done
    export_dialog, // text: title, then each filter entry, joined by '|'
    add_command,   // text: command name
    add_menu_item, // text: label|action|description
};

struct Event {
    EventKind kind;
    std::string text;
    int a = 0;
    int b = 0;
    bool operator==(const Event &other) const {
        return kind == other.kind && text == other.text && a == other.a && b == other.b;
    }
};

// Every call of the message, status, redraw, progress, dialog and registration
// operations, in order.
const std::vector<Event> &events();
void clear_events();
// Whether events() keeps the events from now on (on after reset()). A bake
// that only shows them live through the listener turns it off: a large bake
// shows millions of progress ticks.
void set_event_recording(bool keep);
// Called for every event as it is recorded (for live progress display), also
// while recording is off.
void set_event_listener(std::function<void(const Event &)> listener);

// Number of loose records (surfaces, corners, vertices, list nodes, cloned
// items) the plug-in made or cloned through the host and has not released: 0
// after a clean command. Only records the host made may be handed back to the
// host: surfaces, corners and vertices of a test's own making are not.
std::size_t live_plugin_records();

// How many threads list_sort may use (1, the default, sorts on the caller's
// thread alone). The order is the same for every count. Room for the records
// of a large object (add_object) or bake (reserve_bake_records) is laid out on
// as many.
void set_sort_threads(unsigned count);

// Makes room at once for the records the plug-in's banded bake makes of the
// selection (the last object the destination): for each source, working
// copies of it and of the destination, and bake surfaces for the faces they
// share. Only speed changes: what the plug-in is handed is the same.
void reserve_bake_records();

// Whether a command that run_action runs is taken for a bake that holds its
// working lists to its end (the banded bake): room for them is laid out
// before it starts (reserve_bake_records), and its records are freed together
// when it returns, ac_surfacelist_free then only letting a list go. Walking
// millions of sorted records to free them one list at a time costs more than
// one pass over all the plug-in's records, and such a bake keeps the same
// peak either way. Outside a command lists are freed as they are handed back.
// Off again after reset().
void set_deferred_release(bool deferred);

} // namespace host
