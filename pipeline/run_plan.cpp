// The run plan: what a run writes and reads, and the check of one against the other.
#include "pipeline/run_plan.h"

#include "formats/file_identity.h"
#include "formats/file_support.h"
#include "formats/model_file.h"
#include "formats/temporary_files.h"
#include "pipeline/model_saving.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace pipeline {
namespace {

std::string of_object(const PlannedWrite &write) {
    return write.object.empty() ? "" : " of object '" + write.object + "'";
}

std::string describe(const PlannedWrite &write) { return "the " + write.role + " " + write.path + of_object(write); }

std::string as_named(const PlannedWrite &write) {
    return write.option.empty() ? describe(write) : write.option + " " + write.path;
}

std::string read_collision(const PlannedWrite &write, const PlannedRead &read) {
    if (!write.option.empty())
        return as_named(write) + " would write over " + read.path + ", " +
               (read.note.empty() ? "a file the run reads" : read.note);
    return describe(write) + " is an input file (" + read.path + ")" + (read.note.empty() ? "" : ", " + read.note) +
           "; it would be overwritten";
}

std::string write_collision(const PlannedWrite &later, const PlannedWrite &earlier) {
    if (!later.option.empty())
        return as_named(later) + " would write over " + earlier.path + ", the " + earlier.role + of_object(earlier);
    return describe(later) + " is also " + describe(earlier);
}

} // namespace

void plan_output(RunPlan &plan, const std::string &path, const std::string &channel, int tile,
                 const std::string &object) {
    // "basecolor tile 1001 output file"
    std::string role = channel.empty() ? "" : channel + " ";
    if (tile)
        role += "tile " + std::to_string(tile) + " ";
    plan.writes.push_back({path, role + "output file", object, ""});
}

void plan_object_reads(RunPlan &plan, const ObjectArgument &argument, const formats::ModelObject &object,
                       const std::vector<std::string> &model_references, const std::string &texture_file) {
    if (argument.in_memory)
        return;
    plan.reads.push_back({argument.model, ""});
    for (const std::string &reference : model_references)
        plan.reads.push_back({reference, "read with " + argument.model});
    // The .mtl named like an input .obj: the user's library for it, even
    // where the model names another.
    if (formats::lower_extension(argument.model) == "obj")
        plan.reads.push_back(
            {formats::obj_material_path(argument.model), "the material library beside " + argument.model});
    if (!texture_file.empty())
        plan.reads.push_back({texture_file, "the texture of " + argument.text});
    // Kept safe when --texture or --size stands in for it.
    if (!object.texture.empty() && object.texture != texture_file)
        plan.reads.push_back({object.texture, "the texture " + argument.model + " names for " + argument.text});
    for (const formats::MaterialTexture &texture : object.textures)
        if (!texture.texture.empty())
            plan.reads.push_back({texture.texture, "the " + texture.channel + " texture of " + argument.text});
}

void plan_saved_files(RunPlan &plan, const std::string &save, const std::vector<std::string> &channels,
                      const std::string &object, bool model_too) {
    const std::string extension = formats::lower_extension(save);
    if (model_too)
        plan.writes.push_back({save, "saved model", object, ""});
    if (extension == "obj" && model_too)
        plan.writes.push_back({formats::obj_material_path(save), "saved material file", object, ""});
    if (extension != "gltf")
        return;
    std::vector<std::string> named;
    for (const std::string &baked : channels) {
        const std::string channel = gltf_channel(baked);
        if (channel.empty())
            continue; // not saved: glTF has no slot for it
        if (std::find(named.begin(), named.end(), channel) != named.end())
            continue; // one file per channel, whatever its tiles
        named.push_back(channel);
        const std::string part = object.empty() ? channel : file_name_part(object) + "_" + channel;
        plan.writes.push_back({gltf_texture_file(save, part), "texture file beside --save " + save, object, ""});
    }
}

RunPlan plan_bake(const BakeOptions &options, const std::vector<LoadedObject> &objects,
                  const std::vector<TextureBake> &bakes, const std::string &plugin_path) {
    RunPlan plan;
    for (const TextureBake &bake : bakes)
        plan_output(plan, bake.output, bake.channel, bake.tile, "");
    if (options.save) {
        std::vector<std::string> channels;
        for (const TextureBake &bake : bakes)
            channels.push_back(bake.channel);
        plan_saved_files(plan, *options.save, channels, "", true);
    }
    if (options.report)
        plan.writes.push_back({*options.report, "--report picture", "", "--report"});
    if (options.json && *options.json != "-")
        plan.writes.push_back({*options.json, "--json summary", "", "--json"});

    for (const LoadedObject &object : objects)
        plan_object_reads(plan, object.argument, object.object, object.model_references, object.texture_file);
    plan.reads.push_back({plugin_path, "the plug-in"});
    return plan;
}

void check_run_plan(const RunPlan &plan) {
    std::map<std::string, const PlannedRead *> reads;
    for (const PlannedRead &read : plan.reads)
        reads.emplace(formats::identity_key(formats::file_identity(read.path)), &read);
    std::map<std::string, const PlannedWrite *> writes;
    for (const PlannedWrite &write : plan.writes) {
        const formats::FileIdentity identity = formats::file_identity(write.path);
        const std::string key = formats::identity_key(identity);
        const auto read = reads.find(key);
        if (read != reads.end())
            throw UsageError(read_collision(write, *read->second));
        if (identity.exists && !identity.regular && !identity.folder)
            continue; // a device or a pipe: nothing on disk to lose
        const auto [earlier, added] = writes.emplace(key, &write);
        if (!added)
            throw UsageError(write_collision(write, *earlier->second));
    }
    // A file whose folder is missing could not be written at the end, after
    // the others had been: the run would stop with half of its files. The
    // output images are left to the plug-in, which says so in its own words
    // before anything else is written (they share -o's folder).
    const std::string image_role = "output file";
    for (const PlannedWrite &write : plan.writes) {
        if (write.role.size() >= image_role.size() &&
            write.role.compare(write.role.size() - image_role.size(), image_role.size(), image_role) == 0)
            continue;
        const std::string problem = formats::folder_problem(write.path);
        if (!problem.empty())
            throw std::runtime_error(write.path + ": cannot write: " + problem);
    }
}

} // namespace pipeline
