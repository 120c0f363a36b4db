/*
 * Rebuilds a bake's meshes on its own texture coordinate set while reusing the pairing already
 * found. It copies each object with its coordinates swapped, splits the copies by the existing
 * matches, and stores both results in the bake.
 */
#include "pipeline/coordinate_set_parts.h"

#include "matching/plugin_meshes.h"
#include "pipeline/run_textures.h"

namespace pipeline {

void follow_matched_parts(TextureBake &bake, const std::vector<LoadedObject> &objects, const PairingPlan &pairing) {
    if (!pairing.meshes || !uses_own_coordinate_set(bake))
        return;
    auto on_set = std::make_shared<std::vector<LoadedObject>>();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const bool is_destination = i + 1 == objects.size();
        RunTexture *texture = is_destination ? (bake.destination ? &*bake.destination : nullptr)
                                             : (i < bake.sources.size() ? &bake.sources[i] : nullptr);
        LoadedObject object;
        object.argument = objects[i].argument;
        object.object.mesh = texture && texture->texcoords ? with_texcoords(objects[i].object.mesh, *texture->texcoords)
                                                           : objects[i].object.mesh;
        // Cleared only after the copy above has read it; the mesh itself now carries the
        // coordinates.
        if (texture)
            texture->texcoords = nullptr;
        on_set->push_back(std::move(object));
    }
    // These pointers aim into on_set, which no longer grows from here; moving the shared pointer
    // at the end does not move the objects.
    std::vector<const host::Mesh *> sources;
    for (std::size_t i = 0; i + 1 < on_set->size(); ++i)
        sources.push_back(&(*on_set)[i].object.mesh);
    matching::PluginMeshes parts = matching::plugin_meshes(on_set->back().object.mesh, sources, pairing.matches);
    bake.meshes.clear();
    for (host::Mesh &mesh : parts.sources)
        bake.meshes.push_back(std::make_shared<const host::Mesh>(std::move(mesh)));
    // The destination goes last, the same order as in objects.
    bake.meshes.push_back(std::make_shared<const host::Mesh>(std::move(parts.destination)));
    bake.objects = std::move(on_set);
}

} // namespace pipeline
