/*
 * Turns the chosen objects into meshes and texture transforms and passes them with the baked image
 * to the finishing code, which changes the image in place.
 */
#include "pipeline/normal_map_step.h"

#include "finishing/normal_map_frames.h"
#include "formats/image_file.h"
#include "pipeline/plugin_output.h"
#include "pipeline/targa_replacement.h"

namespace pipeline {

void correct_normal_map(const TextureBake &bake, host::Image &image, const std::vector<HostObject *> &chosen,
                        bool padded, std::ostream &err) {
    std::vector<finishing::FrameSource> sources;
    // The last entry is the destination, so the loop stops one short of it; chosen must hold at
    // least that one, as back() is read next.
    for (std::size_t i = 0; i + 1 < chosen.size(); ++i)
        sources.push_back({host::object_mesh(chosen[i]), host::texture_transform(chosen[i])});
    const host::Mesh destination = host::object_mesh(chosen.back());
    const std::size_t unpaired =
        finishing::correct_normal_map(image, destination, sources, {bake.decode_scale, bake.encode_scale}, padded);
    const std::string what = bake.channel.empty() ? std::string("the normal map") : bake.channel;
    if (unpaired > 0)
        err << "ovelline: " << what << ": " << unpaired << " of " << destination.faces.size()
            << " faces have no partner of the same shape in a source; their normals are left as baked\n";
}

} // namespace pipeline
