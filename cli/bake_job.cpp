/*
 * Copies the parsed command-line options, field by field, into the job that the library's API
 * takes. Nothing is loaded or checked here, so an option without a line in this function is absent
 * from the job.
 */
#include "cli/bake_job.h"

namespace cli {

ovelline::Job bake_job(const BakeOptions &options, const std::string &plugin) {
    ovelline::Job job;
    for (std::size_t i = 0; i < options.objects.size(); ++i) {
        const ObjectArgument &argument = options.objects[i];
        ovelline::Object object{argument.text, argument.texture, std::nullopt};
        // The order of the arguments decides the roles: of three objects, 0 and 1 become sources
        // and 2 the destination.
        if (i + 1 < options.objects.size())
            job.sources.push_back(std::move(object));
        else
            job.destination = std::move(object);
    }
    job.pairing.matched = options.pairing == PairingMode::matched;
    job.pairing.pose = options.pose_text;
    // The options as the parser settled them (--best already spelled out).
    job.prepare.texel_centers = options.texel_centers;
    job.prepare.filter_bilinear = options.filter_bilinear;
    // Any mode other than nearest turns this off; samples and max_distance are copied either way.
    job.unmatched.closest_surface = options.unmatched.chosen_mode() == pipeline::UnmatchedMode::nearest;
    job.unmatched.samples = options.unmatched.samples_per_side();
    job.unmatched.max_distance = options.unmatched.max_distance;
    if (options.unmatched.miss_colour)
        job.unmatched.miss_color =
            std::array<std::uint8_t, 3>{(*options.unmatched.miss_colour)[0], (*options.unmatched.miss_colour)[1],
                                        (*options.unmatched.miss_colour)[2]};
    job.finish.padding = options.padding;
    job.finish.padding_adjacent = options.padding_adjacent;
    job.finish.transparent_gutter = options.transparent_gutter;
    job.finish.normal_maps = options.normal_maps;
    job.output.path = options.output;
    // Stays unset when no size was given, so that the job can tell that from a real size.
    if (options.size)
        job.output.size = std::array<int, 2>{options.size->width, options.size->height};
    job.output.all_textures = options.all_textures;
    job.output.udim = options.udim;
    job.output.save = options.save;
    job.output.json = options.json;
    job.output.report = options.report;
    job.output.all_objects = options.all_objects;
    // The one field set to a constant, not taken from the options or the plugin argument.
    job.output.images_in_result = false;
    job.run.threads = options.threads;
    job.run.whole_buffer = options.whole_buffer;
    job.run.plugin = plugin;
    job.run.quiet = options.quiet;
    return job;
}

} // namespace cli
