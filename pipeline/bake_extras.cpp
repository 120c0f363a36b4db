/*
 * Turns away option combinations that the extra outputs cannot serve, and after a bake writes the
 * report picture and the JSON summary. The summary is a copy that grows on the way: textures
 * first, then the saved model, then the report, so the JSON, written last, lists them all. A
 * failed report or JSON is told on err and ends the work with exit_bake_failed.
 */
#include "pipeline/bake_extras.h"

#include "finishing/report.h"
#include "formats/file_support.h"
#include "formats/image_file.h"
#include "formats/model_file.h"
#include "pipeline/bake_run.h"
#include "pipeline/peak_memory.h"
#include "pipeline/report_file.h"
#include "pipeline/summary_json.h"
#include "pipeline/summary_record.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace pipeline {
namespace {

// Called again before each use, so that later outputs count the time spent on earlier ones: the
// JSON's seconds include drawing the report.
void finish_times(finishing::BakeSummary &summary, const PhaseClock &clock) {
    summary.phases = clock.phases();
    summary.seconds = clock.seconds();
    summary.peak_memory_bytes = peak_memory_bytes();
}

} // namespace

void check_extra_options(const BakeOptions &options) {
    if (options.all_objects && (options.json || options.report))
        throw UsageError(std::string(options.json ? "--json" : "--report") +
                         " describes one bake: run --all-objects without it, or each object on its own");
    if (options.udim && options.report)
        throw UsageError("--report draws one layout: a --udim bake has one per tile");
    if (options.report && formats::lower_extension(*options.report) != "png")
        throw UsageError("--report " + *options.report + ": the report is a .png file");
}

int write_bake_extras(const BakeOptions &options, const std::vector<LoadedObject> &objects,
                      finishing::BakeSummary summary, const std::vector<BakedTexture> &baked, const PhaseClock &clock,
                      std::ostream &out, std::ostream &err, std::string *summary_text) {
    std::string error;
    for (const BakedTexture &texture : baked)
        add_output(summary, "texture", texture.file, texture.channel);
    // This must come before the model is added: so far the list holds textures only, and with none
    // baked the front entry would be the model.
    if (!summary.outputs.empty())
        summary.supersampling = finishing::supersampling_for_width(summary.outputs.front().image.width);
    if (options.save) {
        add_output(summary, "model", *options.save);
        // The material is listed only if it has a path of its own and is there on disk.
        const std::string material = formats::obj_material_path(*options.save);
        if (material != *options.save && std::filesystem::exists(material))
            add_output(summary, "material", material);
    }

    if (options.report && !baked.empty()) {
        // The finished output (after closest-surface painting, --padding and
        // any conversion), as the user gets it.
        host::Image shown;
        if (!formats::load_image(baked.front().file, shown, error)) {
            err << "ovelline: " << error << '\n';
            return exit_bake_failed;
        }
        std::vector<finishing::ReportPanel> panels;
        // The destination is the last of objects and gets the first panel; the sources follow in
        // order. Panels point into objects and shown, so both must outlive the drawing.
        panels.push_back({"baked: " + objects.back().argument.text, &objects.back().object.mesh, &shown,
                          finishing::destination_painting(summary), std::nullopt});
        for (std::size_t i = 0; i + 1 < objects.size(); ++i)
            panels.push_back({"source " + objects[i].argument.text,
                              &objects[i].object.mesh,
                              objects[i].image ? &*objects[i].image : nullptr,
                              {},
                              objects[i].object.transform});
        finish_times(summary, clock);
        const finishing::Canvas picture =
            finishing::draw_report(panels, finishing::report_figures(summary),
                                   finishing::count_faces(finishing::destination_painting(summary)));
        if (!write_report_png(*options.report, picture, error)) {
            err << "ovelline: " << error << '\n';
            return exit_bake_failed;
        }
        // Added only once it is written, so the JSON lists the report while the figures drawn in
        // the picture do not.
        add_output(summary, "report", *options.report);
    }

    // Filled with or without --json, but left untouched when the report failed above.
    if (summary_text) {
        finish_times(summary, clock);
        *summary_text = summary_json(summary);
    }
    if (options.json) {
        finish_times(summary, clock);
        if (!write_summary_json(*options.json, summary, out, error)) {
            err << "ovelline: " << error << '\n';
            return exit_bake_failed;
        }
    }
    return exit_success;
}

} // namespace pipeline
