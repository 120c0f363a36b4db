/*
 * Readies the scene for one run of the plug-in, whose last object is the destination and whose
 * earlier ones are the sources. Bilinear filtering rewrites the bake's source images in place, so
 * it has to come before prepare_run, which registers those images with the host and returns the
 * objects to select. Both lay a texture's own coordinates over the mesh in the same way, so the
 * filter works on the layout that the run will use.
 */
#include "pipeline/run_textures.h"

#include "pipeline/errors.h"
#include "preparing/source_upsampling.h"

#include <optional>

namespace pipeline {

host::Mesh with_texcoords(host::Mesh mesh, const std::vector<std::array<float, 2>> &texcoords) {
    std::size_t next = 0;
    for (host::Face &face : mesh.faces)
        for (host::Corner &corner : face.corners) {
            // Corners past the end of a short list keep the mesh's own coordinates, and surplus
            // entries are ignored.
            if (next < texcoords.size()) {
                corner.tx = texcoords[next][0];
                corner.ty = texcoords[next][1];
            }
            ++next;
        }
    return mesh;
}

host::TextureTransform centred_on_texels(host::TextureTransform transform, const host::Image &image) {
    // An image without size would divide by zero. At width 4 the offset drops by 0.5 / 4 = 0.125,
    // half of one texel's 0.25.
    if (image.width > 0 && image.height > 0) {
        transform.offset_x = static_cast<float>(transform.offset_x - 0.5 / image.width);
        transform.offset_y = static_cast<float>(transform.offset_y - 0.5 / image.height);
    }
    return transform;
}

void filter_bake_sources_bilinear(TextureBake &bake, const std::vector<LoadedObject> &objects, int output_width,
                                  int output_height, const std::vector<matching::MeshMatch> &matches) {
    const host::Mesh &destination_mesh = objects.back().object.mesh;
    const std::optional<RunTexture> &own = bake.destination;
    const host::Mesh destination =
        own && own->texcoords ? with_texcoords(destination_mesh, *own->texcoords) : destination_mesh;
    const int width = own ? own->image.width : output_width, height = own ? own->image.height : output_height;
    // i + 1 keeps the destination out: of three objects, only 0 and 1 are sources.
    for (std::size_t i = 0; i < bake.sources.size() && i + 1 < objects.size(); ++i) {
        RunTexture &source = bake.sources[i];
        if (source.image.pixels.empty())
            continue;
        const host::Mesh layout =
            source.texcoords ? with_texcoords(objects[i].object.mesh, *source.texcoords) : objects[i].object.mesh;
        preparing::filter_source_bilinear(source.image, source.transform, layout, destination, width, height,
                                          i < matches.size() ? &matches[i] : nullptr);
    }
}

std::vector<HostObject *> prepare_run(const TextureBake &bake, const std::vector<LoadedObject> &objects,
                                      const std::vector<HostObject *> &selection, bool texel_centers) {
    std::vector<HostObject *> chosen = selection;
    for (std::size_t i = 0; i < bake.meshes.size() && i < chosen.size(); ++i) {
        HostObject *tile = host::add_object(*bake.meshes[i]);
        if (!tile)
            throw InputError(objects[i].argument.model + ": object '" + objects[i].object.mesh.name +
                             "' has a face corner that names a missing vertex");
        // The new object takes over the texture and transform of the one it replaces, since the
        // steps below set them only where the bake brings its own.
        host::set_object_texture(tile, host::object_texture(chosen[i]));
        host::set_texture_transform(tile, host::texture_transform(chosen[i]));
        chosen[i] = tile;
    }
    // Without coordinates of its own, the texture goes on the object already chosen, which may be
    // the caller's, so the change outlasts this call.
    auto apply = [&](std::size_t i, const RunTexture &texture, bool is_source) {
        if (texture.texcoords) {
            chosen[i] = host::add_object(with_texcoords(objects[i].object.mesh, *texture.texcoords));
            if (!chosen[i])
                throw InputError(objects[i].argument.model + ": object '" + objects[i].object.mesh.name +
                                 "' has a face corner that names a missing vertex");
        }
        // Only a destination may go in as a shape without pixels.
        host::set_object_texture(chosen[i], !is_source && texture.image.pixels.empty()
                                                ? host::add_texture_shape(texture.image, texture.file)
                                                : host::add_texture(texture.image, texture.file));
        // The half-texel shift is for sources alone; the destination keeps its transform.
        host::set_texture_transform(chosen[i], texel_centers && is_source
                                                   ? centred_on_texels(texture.transform, texture.image)
                                                   : texture.transform);
    };
    for (std::size_t i = 0; i < bake.sources.size() && i + 1 < chosen.size(); ++i)
        apply(i, bake.sources[i], true);
    // The destination is the last entry, so selection must not be empty here.
    if (bake.destination)
        apply(chosen.size() - 1, *bake.destination, false);
    return chosen;
}

} // namespace pipeline
