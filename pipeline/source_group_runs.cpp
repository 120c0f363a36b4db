#include "pipeline/source_group_runs.h"

#include "preparing/render_sample_centring.h"

#include <algorithm>

namespace pipeline {
namespace {

// Lays the pixels of run that are not the white ground over image. Where
// image too was painted (a pixel on the border of faces of two runs), each
// run's pixel is its faces' samples over white: their departures from white
// add up, as the samples would have in one run, but where their margins
// overlap (a coverage bake in black alike).
void lay_painted_pixels(const host::Image &run, host::Image &image) {
    const std::size_t depth = static_cast<std::size_t>(image.depth);
    const auto white = [depth](const unsigned char *p) {
        return std::all_of(p, p + depth, [](unsigned char b) { return b == 0xFF; });
    };
    for (std::size_t i = 0; i + depth <= run.pixels.size(); i += depth) {
        if (white(&run.pixels[i]))
            continue;
        if (white(&image.pixels[i])) {
            std::copy_n(&run.pixels[i], depth, &image.pixels[i]);
            continue;
        }
        for (std::size_t j = 0; j < depth; ++j)
            image.pixels[i + j] =
                static_cast<unsigned char>(std::max(0, image.pixels[i + j] + run.pixels[i + j] - 0xFF));
    }
}

} // namespace

bool bake_source_groups(const matching::PluginMeshes &meshes, const std::vector<HostObject *> &chosen,
                        int destination_texture, const host::TextureTransform &destination_transform,
                        bool texel_centers, const std::string &plugin_file, const std::function<bool()> &run_command,
                        host::Image &image, std::string &error) {
    if (meshes.groups.empty())
        return true;
    const host::Image *size = host::texture_image(destination_texture);
    const int width = size ? size->width : 512, height = size ? size->height : 512;
    // The plug-in gives its output an alpha byte when its first source's
    // texture has one; the stand-in keeps the bake's choice.
    const host::Image *first = host::texture_image(host::object_texture(chosen.front()));
    const int stand_in_depth = first && first->depth >= 4 ? 4 : 3;
    for (const matching::SourceGroup &group : meshes.groups) {
        std::vector<HostObject *> selection;
        std::vector<int> textures; // made for this run
        auto add = [&selection](const host::Mesh &mesh) {
            HostObject *object = host::add_object(mesh);
            if (object)
                selection.push_back(object);
            return object;
        };
        bool made = true;
        if (group.members.front() != 0) {
            HostObject *stand_in = add(group.destination);
            if (stand_in) {
                host::Image white{1, 1, stand_in_depth, std::vector<unsigned char>(stand_in_depth, 0xFF)};
                textures.push_back(host::add_texture(std::move(white)));
                host::set_object_texture(stand_in, textures.back());
            }
            made = stand_in != nullptr;
        }
        for (std::size_t k = 0; k < group.members.size() && made; ++k) {
            HostObject *source = add(group.sources[k]);
            made = source != nullptr;
            if (made) {
                host::set_object_texture(source, host::object_texture(chosen[group.members[k]]));
                host::set_texture_transform(source, host::texture_transform(chosen[group.members[k]]));
            }
        }
        HostObject *destination =
            made ? add(texel_centers ? preparing::centred_on_render_samples(group.destination, width, height)
                                     : group.destination)
                 : nullptr;
        if (!destination) {
            error = "a copy of the objects for the faces that only some sources hold could not be made";
            return false;
        }
        host::set_object_texture(destination, destination_texture);
        host::set_texture_transform(destination, destination_transform);
        host::select(selection);
        host::set_export_answer(plugin_file);
        const bool ran = run_command();
        const int baked = host::object_texture(destination);
        const host::Image *run = baked != destination_texture && baked >= 0 && host::texture_path(baked) == plugin_file
                                     ? host::texture_image(baked)
                                     : nullptr;
        if (!ran || !run || run->width != image.width || run->height != image.height || run->depth != image.depth) {
            error = "the bake of the faces that only some sources hold failed";
            return false;
        }
        lay_painted_pixels(*run, image);
        host::set_object_texture(destination, destination_texture);
        host::release_texture(baked);
        for (int texture : textures)
            host::release_texture(texture);
    }
    // Whatever runs next (the coverage bake of --padding) is the run of all sources.
    host::select(chosen);
    return true;
}

} // namespace pipeline
