/*
 * Decides which runs the plug-in's command gets and with which textures. A plain bake yields one
 * entry that leaves the scene's textures alone. With all textures, offered_channels lists the
 * candidate channels, source_without drops those that some source lacks, and find_channel with
 * run_texture fetches each object's texture. baked_channels applies the same two tests without
 * loading images, so both agree on the channels. The results point into the loaded objects for
 * their texture coordinates, so those objects must outlive the bakes.
 */
#include "pipeline/texture_bakes.h"

#include "formats/file_support.h"
#include "formats/image_file.h"
#include "pipeline/model_saving.h"
#include "pipeline/output_paths.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>

namespace pipeline {
namespace {

// glTF's base colour is what an .mtl calls diffuse; the other channels the
// two share have one name.
std::string counterpart_name(const std::string &channel) {
    return channel == "basecolor" ? "diffuse" : channel == "diffuse" ? "basecolor" : channel;
}

// The object's texture of the channel, or of its counterpart in the other format.
const formats::MaterialTexture *find_channel(const formats::ModelObject &object, const std::string &channel) {
    // The exact name is tried on all textures before the counterpart, so a material with both
    // diffuse and basecolor gives the one asked for, whatever their order. The pointer refers into
    // object.textures.
    for (const std::string &name : {channel, counterpart_name(channel)})
        for (const formats::MaterialTexture &texture : object.textures)
            if (texture.channel == name)
                return &texture;
    return nullptr;
}

// Images shared by several channels or objects are read once.
class ImageCache {
public:
    const host::Image &image(const formats::MaterialTexture &texture) {
        // Embedded images are already in memory and bypass the map, which is keyed by file path.
        if (texture.embedded_texture)
            return *texture.embedded_texture;
        auto found = images_.find(texture.texture);
        if (found == images_.end()) {
            host::Image image;
            std::string error;
            if (!formats::load_image(texture.texture, image, error))
                throw InputError(error);
            // Stored only after a successful load, so a failed one leaves no empty entry. Map
            // entries stay put when others are added, so references handed out earlier remain
            // valid.
            found = images_.emplace(texture.texture, std::move(image)).first;
        }
        return found->second;
    }

private:
    std::map<std::string, host::Image> images_;
};

RunTexture run_texture(const formats::MaterialTexture &texture, ImageCache &cache) {
    RunTexture run;
    run.file = texture.texture;
    // A copy, so that texture_bakes can put another image into one run without changing the cached
    // one.
    run.image = cache.image(texture);
    run.transform = texture.transform;
    // Null tells later steps to use the mesh's own coordinates; otherwise this borrows the
    // material's list.
    run.texcoords = texture.texcoords.empty() ? nullptr : &texture.texcoords;
    return run;
}

} // namespace

namespace {

// A channel that some object's material has, with the object whose material
// names it first (the destination's list comes first, then each source's).
struct OfferedChannel {
    std::string channel;
    std::size_t object;
};

std::vector<OfferedChannel> offered_channels(const std::vector<const formats::ModelObject *> &objects) {
    std::vector<OfferedChannel> offered;
    // The destination, last in objects, goes to the front: three objects are visited as 2, 0, 1.
    // objects must not be empty, or the subtraction wraps around.
    std::vector<std::size_t> order{objects.size() - 1};
    for (std::size_t i = 0; i + 1 < objects.size(); ++i)
        order.push_back(i);
    for (std::size_t i : order)
        for (const formats::MaterialTexture &texture : objects[i]->textures)
            if (std::none_of(offered.begin(), offered.end(), [&](const OfferedChannel &each) {
                    // Comparing with the counterpart as well keeps one map from being listed
                    // twice: a destination's diffuse hides a source's basecolor, and the channel
                    // goes by the name diffuse.
                    return each.channel == texture.channel || each.channel == counterpart_name(texture.channel);
                }))
                offered.push_back({texture.channel, i});
    return offered;
}

// The first source whose material has no texture of channel; objects.size() when all have one.
std::size_t source_without(const std::vector<const formats::ModelObject *> &objects, const std::string &channel) {
    // The destination is not examined, since it may lack a channel; its index is therefore never
    // returned, and objects.size() is free to mean that no source lacks it.
    for (std::size_t i = 0; i + 1 < objects.size(); ++i)
        if (!find_channel(*objects[i], channel))
            return i;
    return objects.size();
}

} // namespace

std::vector<std::string> baked_channels(const std::vector<const formats::ModelObject *> &objects) {
    std::vector<std::string> channels;
    for (const OfferedChannel &offered : offered_channels(objects))
        if (source_without(objects, offered.channel) == objects.size())
            channels.push_back(offered.channel);
    return channels;
}

bool uses_own_coordinate_set(const TextureBake &bake) {
    bool own = bake.destination && bake.destination->texcoords;
    for (const RunTexture &source : bake.sources)
        own = own || source.texcoords;
    return own;
}

std::string channel_output(const std::string &output, const std::string &channel) {
    const std::filesystem::path path(output);
    // Only the last extension is split off: maps/a.b.png with normal becomes maps/a.b_normal.png.
    return (path.parent_path() / (path.stem().string() + "_" + channel + path.extension().string())).string();
}

std::vector<TextureBake> texture_bakes(const std::vector<LoadedObject> &objects, const std::string &output,
                                       bool all_textures, bool blank_destination,
                                       const std::vector<std::string> &normal_maps, std::ostream &err) {
    auto marked = [&](const std::string &channel) {
        return std::find(normal_maps.begin(), normal_maps.end(), channel) != normal_maps.end();
    };
    if (!all_textures) {
        TextureBake plain;
        plain.output = output;
        plain.normal_map = marked("texture");
        // The plain bake has no channels, so "texture" is the one name that makes sense here.
        for (const std::string &channel : normal_maps)
            if (channel != "texture")
                throw UsageError("--normal-map " + channel +
                                 " names a channel, which only --all-textures bakes; "
                                 "the one texture of a plain bake is --normal-map texture");
        // With sources empty and destination unset, the run uses the textures that the scene was
        // built with.
        return {plain};
    }

    const LoadedObject &destination = objects.back();
    const formats::ModelObject &first_source = objects.front().object;
    std::vector<const formats::ModelObject *> models;
    for (const LoadedObject &object : objects)
        models.push_back(&object.object);

    std::vector<TextureBake> bakes;
    ImageCache cache;
    for (const OfferedChannel &wanted : offered_channels(models)) {
        // The index names the first source at fault in the message; further sources without the
        // channel are not mentioned.
        const std::size_t missing = source_without(models, wanted.channel);
        if (missing < models.size()) {
            err << "ovelline: " << objects[wanted.object].argument.text << ": its " << wanted.channel
                << " texture is left out: " << objects[missing].argument.text << " has none\n";
            continue;
        }
        TextureBake bake;
        bake.channel = wanted.channel;
        bake.output = channel_output(output, wanted.channel);
        // Cannot be null here, because the test above found the channel in every source. The
        // destination's own may be, and its scale is then 1.0.
        const formats::MaterialTexture &first = *find_channel(first_source, wanted.channel);
        const formats::MaterialTexture *own = find_channel(destination.object, wanted.channel);
        // The first source speaks for all: its flag and its normal scale are used for the whole
        // bake, whatever the other sources' materials say.
        bake.normal_map = first.tangent_space_normals || marked(wanted.channel);
        bake.decode_scale = first.normal_scale;
        bake.encode_scale = own ? own->normal_scale : 1.0;
        // --texture stands in for the material's main map, as in a plain bake.
        const bool main_channel = wanted.channel == "basecolor" || wanted.channel == "diffuse";
        for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
            const formats::MaterialTexture &texture = *find_channel(objects[i].object, wanted.channel);
            bake.sources.push_back(run_texture(texture, cache));
            // Only the image and its file name are exchanged; the material's transform and
            // coordinate set still apply to the given texture.
            if (main_channel && objects[i].argument.texture && objects[i].image) {
                bake.sources.back().image = *objects[i].image;
                bake.sources.back().file = objects[i].texture_file;
            }
        }
        // --size's blank image, or the destination's --texture for its main
        // map, stand in as in a plain bake.
        const bool stand_in = blank_destination || (main_channel && destination.argument.texture && destination.image);
        if (own) {
            if (!stand_in)
                bake.destination = run_texture(*own, cache);
            else
                bake.destination = RunTexture{destination.texture_file,
                                              *destination.image,
                                              {},
                                              own->texcoords.empty() ? nullptr : &own->texcoords};
        }
        bakes.push_back(std::move(bake));
    }
    // More than two objects means several sources, any of which may be to blame, so a name is
    // given only when there is a single source.
    if (bakes.empty())
        throw UsageError("--all-textures: no channel has a texture in every source's material" +
                         std::string(objects.size() > 2 ? "" : " (" + objects.front().argument.text + " has none)"));
    // Checked against the finished bakes, so a channel that was left out above is refused too. The
    // name must be the listed one: basecolor does not match a bake called diffuse.
    for (const std::string &channel : normal_maps)
        if (std::none_of(bakes.begin(), bakes.end(), [&](const TextureBake &bake) { return bake.channel == channel; }))
            throw UsageError("--normal-map " + channel + ": no " + channel + " texture is baked");
    return bakes;
}

} // namespace pipeline
