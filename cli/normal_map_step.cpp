/*
 * Loads the baked file, has the finishing library correct its normals against the chosen objects'
 * meshes, and writes the result back over the same file as Targa. A load or write failure is
 * reported to err and returns false. Faces without a partner only bring a warning, and the
 * corrected image is still saved.
 */
#include "cli/normal_map_step.h"

#include "cli/plugin_output.h"
#include "finishing/normal_map_frames.h"
#include "formats/image_file.h"
#include "formats/targa_writer.h"

namespace cli {

bool correct_normal_map_file(const TextureBake &bake, const std::string &baked_file,
                             const std::vector<HostObject *> &chosen, bool padded, std::ostream &err) {
    host::Image image;
    std::string error;
    if (!formats::load_image(baked_file, image, error)) {
        err << "ovelline: " << as_output_named(error) << '\n';
        return false;
    }
    std::vector<finishing::FrameSource> sources;
    // The destination is last in chosen, which must therefore not be empty; everything before it
    // is a source.
    for (std::size_t i = 0; i + 1 < chosen.size(); ++i)
        sources.push_back({host::object_mesh(chosen[i]), host::texture_transform(chosen[i])});
    const host::Mesh destination = host::object_mesh(chosen.back());
    const std::size_t unpaired =
        finishing::correct_normal_map(image, destination, sources, {bake.decode_scale, bake.encode_scale}, padded);
    const std::string what = bake.channel.empty() ? std::string("the normal map") : bake.channel;
    if (unpaired > 0)
        err << "ovelline: " << what << ": " << unpaired << " of " << destination.faces.size()
            << " faces have no partner of the same shape in a source; their normals are left as baked\n";
    if (!formats::write_targa(baked_file, image, error)) {
        err << "ovelline: " << as_output_named(error) << '\n';
        return false;
    }
    return true;
}

} // namespace cli
