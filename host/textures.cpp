// Texture images and the texture settings of objects.
#include "host/operation_guard.h"
#include "host/scene_state.h"
#include "host/targa_reader.h"

#include <algorithm>
#include <cstring>

using namespace host::detail;

namespace {

// An id is an index into the texture list. Null comes back for ids outside the list and for slots
// emptied by release_texture.
HostImage *image_by_id(int id) {
    auto &textures = scene().textures;
    if (id < 0 || static_cast<std::size_t>(id) >= textures.size())
        return nullptr;
    return textures[id].get();
}

// Compares addresses without reading through entity, so a pointer to something else can be asked
// about. Null must be ruled out beforehand, since a released slot compares equal to it.
bool is_image(const void *entity) {
    for (const auto &texture : scene().textures)
        if (texture.get() == entity)
            return true;
    return false;
}

} // namespace

namespace host {

int add_texture(Image image, std::string path) {
    // The plug-in reads width x height x depth bytes from the pixel address,
    // so an image is never shorter than its dimensions say.
    if (image.width > 0 && image.height > 0 && image.depth > 0) {
        // Each factor is widened before multiplying: 32768 x 32768 x 4 is 2^32, too much for an
        // int.
        std::size_t needed = std::size_t(image.width) * std::size_t(image.height) * std::size_t(image.depth);
        if (image.pixels.size() < needed)
            image.pixels.resize(needed, 0);
    }
    auto &textures = scene().textures;
    textures.push_back(std::make_unique<HostImage>(HostImage{std::move(image), std::move(path)}));
    return static_cast<int>(textures.size() - 1);
}

// Keeps the address of the caller's image instead of copying its pixels, so that image must stay
// alive and in place while the texture is used. One with too few pixel bytes is copied and padded
// by add_texture instead. Negative dimensions count as 0 in the size test.
int add_texture_in_place(const Image &image, std::string path) {
    const std::size_t needed = std::size_t(std::max(image.width, 0)) * std::size_t(std::max(image.height, 0)) *
                               std::size_t(std::max(image.depth, 0));
    if (image.pixels.size() < needed)
        return add_texture(image, std::move(path));
    auto &textures = scene().textures;
    textures.push_back(std::make_unique<HostImage>(
        HostImage{Image{image.width, image.height, image.depth, {}}, std::move(path), &image}));
    return static_cast<int>(textures.size() - 1);
}

// Registers the dimensions with no pixels behind them; ac_entity_get_int_value then reports no
// data for the texture.
int add_texture_shape(const Image &shape, std::string path) {
    auto &textures = scene().textures;
    textures.push_back(
        std::make_unique<HostImage>(HostImage{Image{shape.width, shape.height, shape.depth, {}}, std::move(path)}));
    return static_cast<int>(textures.size() - 1);
}

// Empties the slot but keeps it in the list, so other ids do not shift: after releasing 1 out of
// 0, 1 and 2, id 2 still names the same texture. HostImage pointers handed out for the released id
// become invalid.
void release_texture(int id) {
    auto &textures = scene().textures;
    if (id >= 0 && static_cast<std::size_t>(id) < textures.size())
        textures[static_cast<std::size_t>(id)].reset();
}

const Image *texture_image(int id) {
    HostImage *image = image_by_id(id);
    return image ? &shown_image(*image) : nullptr;
}

Image take_texture_image(int id) {
    HostImage *texture = image_by_id(id);
    if (!texture)
        return {};
    // Pixels used in place belong to the caller, so they are copied rather than moved away.
    if (texture->in_place)
        return *texture->in_place;
    Image taken = std::move(texture->image);
    // The slot keeps its dimensions after its pixels have moved out, so the size can still be
    // asked for. A second take gives the same shape without pixels.
    texture->image = Image{taken.width, taken.height, taken.depth, {}};
    return taken;
}

OutputSize plugin_output_size(const Image *destination_texture) {
    const Image *t = destination_texture;
    return output_size(t != nullptr, t ? t->width : 0, t ? t->height : 0, t ? t->depth : 0);
}

// The static empty string gives unknown ids something to refer to. For a known id the reference
// lasts until the texture is released.
const std::string &texture_path(int id) {
    static const std::string none;
    HostImage *image = image_by_id(id);
    return image ? image->path : none;
}

void set_reload_pixels(bool reload) { scene().reload_pixels = reload; }

const std::string &last_texture_error() { return scene().last_texture_error; }

// Every negative id is stored as -1. Unlike object_texture_set, this does not check that the id
// names a texture.
void set_object_texture(HostObject *object, int id) {
    if (object)
        object->texture = id < 0 ? -1 : id;
}

int object_texture(const HostObject *object) { return object ? object->texture : -1; }

void set_texture_transform(HostObject *object, const TextureTransform &transform) {
    if (object)
        object->transform = transform;
}

TextureTransform texture_transform(const HostObject *object) { return object ? object->transform : TextureTransform{}; }

} // namespace host

extern "C" {

// Goes by the stored id alone; whether that texture still exists is for texture_id_to_image to
// tell.
int ac_object_has_texture(HostObject *object) { return object && object->texture >= 0; }

int ac_object_get_texture_index(HostObject *object) { return object ? object->texture : -1; }

HostImage *texture_id_to_image(int id) { return image_by_id(id); }

void ac_image_get_dim(HostImage *image, int *width, int *height, int *depth) {
    if (width)
        *width = image ? shown_image(*image).width : 0;
    if (height)
        *height = image ? shown_image(*image).height : 0;
    if (depth)
        *depth = image ? shown_image(*image).depth : 0;
}

// The list lookup has to come before the cast, because entity arrives untyped. On a 0 return value
// is left untouched. The address given is good only while the texture keeps its pixels, so
// release_texture and take_texture_image end its use.
int ac_entity_get_int_value(void *entity, const char *name, intptr_t *value) {
    if (!entity || !name || !value || std::strcmp(name, "data") != 0 || !is_image(entity))
        return 0;
    // An image without a pixel block has no data to give.
    const host::Image &image = shown_image(*static_cast<HostImage *>(entity));
    if (image.pixels.empty())
        return 0;
    // The plug-in only reads the pixels.
    *value = reinterpret_cast<intptr_t>(image.pixels.data());
    return 1;
}

// A null object gives the defaults of TextureTransform, here and in the three below.
float ac_object_get_texture_repeat_x(HostObject *object) { return host::texture_transform(object).repeat_x; }
float ac_object_get_texture_repeat_y(HostObject *object) { return host::texture_transform(object).repeat_y; }
float ac_object_get_texture_offset_x(HostObject *object) { return host::texture_transform(object).offset_x; }
float ac_object_get_texture_offset_y(HostObject *object) { return host::texture_transform(object).offset_y; }

int add_new_texture_reload(const char *path, const char * /*name*/) {
    return without_exceptions(-1, [&] {
        SceneState &state = scene();
        // Tested before the path is turned into a std::string, which must not be built from null.
        if (!path) {
            state.last_texture_error = "no texture file given";
            return -1;
        }
        host::Image image;
        // With reload off only the dimensions are wanted. The entry is pushed directly because
        // add_texture would fill the missing pixels with zeros, allocating the full image.
        if (!state.reload_pixels) {
            if (!host::read_targa_shape(path, image, state.last_texture_error))
                return -1;
            state.last_texture_error.clear();
            state.textures.push_back(std::make_unique<HostImage>(HostImage{std::move(image), path}));
            return static_cast<int>(state.textures.size() - 1);
        }
        if (!host::read_targa(path, image, state.last_texture_error))
            return -1;
        // The reader writes the error text only when it fails, so an earlier failure's message
        // would otherwise outlive this success.
        state.last_texture_error.clear();
        return host::add_texture(std::move(image), path);
    });
}

void object_texture_set(HostObject *object, int texture_id) {
    // An id that names no texture (a failed load gives -1) leaves the object
    // as it was.
    if (object && image_by_id(texture_id))
        object->texture = texture_id;
}

} // extern "C"
