#include "cli/summary_record.h"

#include <filesystem>
#include <system_error>

namespace cli {
namespace {

finishing::ObjectSummary object_summary(const LoadedObject &loaded) {
    finishing::ObjectSummary summary;
    summary.argument = loaded.argument.text;
    summary.model = loaded.argument.model;
    summary.name = loaded.object.mesh.name;
    summary.texture = loaded.texture_file;
    if (loaded.image)
        summary.texture_shape = {loaded.image->width, loaded.image->height, loaded.image->depth};
    summary.faces = loaded.object.mesh.faces.size();
    return summary;
}

} // namespace

finishing::BakeSummary begin_summary(const std::vector<LoadedObject> &objects) {
    finishing::BakeSummary summary;
    summary.destination = object_summary(objects.back());
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
        finishing::SourceSummary source;
        source.object = object_summary(objects[i]);
        source.destination_faces.assign(summary.destination.faces, finishing::FacePainting::paired);
        summary.sources.push_back(std::move(source));
    }
    return summary;
}

void add_output(finishing::BakeSummary &summary, const std::string &role, const std::string &path,
                const host::Image *image) {
    finishing::OutputSummary output;
    output.role = role;
    output.path = path;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    output.file_bytes = error ? 0 : size;
    if (image)
        output.image = {image->width, image->height, image->depth};
    summary.outputs.push_back(output);
}

} // namespace cli
