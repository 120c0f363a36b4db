// glTF output of an object that was not read from glTF.
#include "formats/gltf_new_model.h"

#include "formats/gltf_empty_objects.h"
#include "formats/gltf_library.h"
#include "host/polygon_triangulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <tuple>

namespace formats {
namespace {

// glTF's own numeric codes, stored in the file as they are, so the values must not change.
enum : int {
    component_unsigned_int = 5125,
    component_float = 5126,
    target_array_buffer = 34962,
    target_element_array_buffer = 34963,
    filter_linear = 9729,
    filter_linear_mipmap_linear = 9987,
};
// The .ac face flag of a surface seen from both sides.
constexpr std::uint16_t ac_two_sided = 0x20;

// One vertex of the saved mesh: a corner's position, coordinates and normal.
struct SavedVertex {
    // The normal is all zeros throughout when the mesh has none, so it then never splits a vertex.
    std::array<float, 3> position, normal;
    std::array<float, 2> texcoord;
    // Orders the keys of the map that merges corners. Two corners become one vertex only when
    // position, normal and texture coordinates all compare equal; there is no tolerance.
    bool operator<(const SavedVertex &other) const {
        return std::tie(position, normal, texcoord) < std::tie(other.position, other.normal, other.texcoord);
    }
};

// The unit normal, or fallback when it has no length.
std::array<float, 3> unit_or(const std::array<float, 3> &normal, const std::array<float, 3> &fallback) {
    // Worked out in double so that squares of large floats do not overflow. The negated comparison
    // below also turns away NaN, which would pass a plain "length <= 1e-12" test.
    const double length =
        std::sqrt(double(normal[0]) * normal[0] + double(normal[1]) * normal[1] + double(normal[2]) * normal[2]);
    if (!(length > 1e-12) || !std::isfinite(length))
        return fallback;
    return {static_cast<float>(normal[0] / length), static_cast<float>(normal[1] / length),
            static_cast<float>(normal[2] / length)};
}

// Appends values' bytes to the buffer as a view of its own, 4-byte aligned.
template <typename T>
int add_view(tinygltf::Model &model, const std::vector<T> &values, int target) {
    // Needs model.buffers to hold its one buffer already; every view goes into that one.
    std::vector<unsigned char> &data = model.buffers.front().data;
    // Rounds the size up to a multiple of 4 with zero bytes, as glTF wants accessor data aligned
    // to its component size. A buffer of 10 bytes grows to 12, and one of 12 stays.
    data.resize((data.size() + 3) / 4 * 4, 0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = data.size();
    view.byteLength = values.size() * sizeof(T);
    view.target = target;
    const std::size_t at = data.size();
    data.resize(at + view.byteLength);
    // With no values, at equals the buffer's size and data[at] would be out of range.
    if (!values.empty())
        std::memcpy(&data[at], values.data(), view.byteLength);
    model.bufferViews.push_back(view);
    return static_cast<int>(model.bufferViews.size() - 1);
}

// count is in elements, not in floats: positions hold three floats for each vertex but are counted
// as vertices.size(). The accessor starts at the beginning of its view, which is why each array
// gets a view of its own.
int add_accessor(tinygltf::Model &model, int view, int component, int type, std::size_t count) {
    tinygltf::Accessor accessor;
    accessor.bufferView = view;
    accessor.componentType = component;
    accessor.type = type;
    accessor.count = count;
    model.accessors.push_back(accessor);
    return static_cast<int>(model.accessors.size() - 1);
}

// The texture slot of channel in material, or null when glTF has none.
tinygltf::TextureInfo *texture_slot(tinygltf::Material &material, const std::string &channel) {
    // The pointer refers into material and is good only as long as that object stays in place.
    // Normal and occlusion also come back as null, since tinygltf gives them types of their own;
    // gltf_of_object sets those two itself.
    if (channel == "basecolor")
        return &material.pbrMetallicRoughness.baseColorTexture;
    if (channel == "metallicroughness")
        return &material.pbrMetallicRoughness.metallicRoughnessTexture;
    if (channel == "emissive")
        return &material.emissiveTexture;
    return nullptr;
}

} // namespace

// Works in three stages: corners are merged into numbered vertices and polygons cut into
// triangles, the arrays and textures are laid into a tinygltf model, and the model is written to a
// string. saved is assigned only at the very end, so a failed call leaves it as it was.
bool gltf_of_object(const ModelObject &object, const std::vector<GltfNewTexture> &textures, bool binary,
                    const std::string &saved_path, std::string &saved, std::string &error) {
    const host::Mesh &mesh = object.mesh;
    bool has_normals = false, two_sided = false;
    for (const host::Face &face : mesh.faces) {
        // One corner with a nonzero normal is enough to give the whole mesh a NORMAL attribute,
        // because glTF needs as many normals as positions. This must be known before the vertices
        // are built, hence a pass of its own.
        two_sided = two_sided || (face.flags & ac_two_sided) != 0;
        for (const host::Corner &corner : face.corners)
            has_normals = has_normals || corner.normal != std::array<float, 3>{};
    }

    std::map<SavedVertex, std::uint32_t> numbered;
    std::vector<SavedVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<std::array<double, 3>> polygon;
    std::vector<int> triangles;
    for (const host::Face &face : mesh.faces) {
        if (face.corners.size() < 3)
            continue; // a line or a point: no surface to texture
        polygon.clear();
        // Runs parallel to polygon: entry k is the saved vertex number of the face's corner k.
        std::vector<std::uint32_t> corner_vertex;
        for (const host::Corner &corner : face.corners) {
            if (corner.vertex < 0 || static_cast<std::size_t>(corner.vertex) >= mesh.vertices.size()) {
                error = saved_path + ": the object '" + mesh.name + "' has a face corner that names a missing vertex";
                return false;
            }
            SavedVertex vertex;
            vertex.position = mesh.vertices[static_cast<std::size_t>(corner.vertex)];
            // A corner without a usable normal takes the face's, and if that has no length either,
            // +z, so that each normal written has unit length.
            vertex.normal =
                has_normals ? unit_or(corner.normal, unit_or(face.normal, {0.0f, 0.0f, 1.0f})) : std::array<float, 3>{};
            // Turns the host's upward ty back into glTF's downward v, the inverse of
            // host_texcoord.
            vertex.texcoord = {corner.tx, 1.0f - corner.ty};
            // Offers the next free number; if an equal vertex is known, emplace changes nothing
            // and found holds its earlier number. Two triangles that share an edge with matching
            // corners end up as four vertices and six indices.
            const auto [found, added] = numbered.emplace(vertex, static_cast<std::uint32_t>(vertices.size()));
            if (added) {
                // Stops one short of the full range: the highest index handed out is the maximum
                // less one, as glTF reserves the maximum itself for primitive restart.
                if (vertices.size() == std::numeric_limits<std::uint32_t>::max()) {
                    error = saved_path + ": the object '" + mesh.name + "' has more vertices than glTF indices reach";
                    return false;
                }
                vertices.push_back(vertex);
            }
            corner_vertex.push_back(found->second);
            polygon.push_back({vertex.position[0], vertex.position[1], vertex.position[2]});
        }
        triangles.clear();
        host::triangulate_polygon(polygon, triangles);
        // The triangulation answers in positions within polygon, which corner_vertex maps to the
        // mesh-wide numbers.
        for (int k : triangles)
            indices.push_back(corner_vertex[static_cast<std::size_t>(k)]);
    }

    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "Ovelline";
    // Must come before the first add_view, which writes to buffers.front().
    model.buffers.emplace_back();
    std::vector<float> positions, normals, texcoords;
    std::array<double, 3> low{}, high{};
    for (std::size_t v = 0; v < vertices.size(); ++v)
        for (int axis = 0; axis < 3; ++axis) {
            const float p = vertices[v].position[static_cast<std::size_t>(axis)];
            positions.push_back(p);
            // The first vertex sets both bounds; starting from the zeros instead would wrongly
            // pull the origin into the box.
            low[axis] = v == 0 ? p : std::min(low[axis], double(p));
            high[axis] = v == 0 ? p : std::max(high[axis], double(p));
        }
    for (const SavedVertex &vertex : vertices) {
        normals.insert(normals.end(), vertex.normal.begin(), vertex.normal.end());
        texcoords.insert(texcoords.end(), vertex.texcoord.begin(), vertex.texcoord.end());
    }

    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.indices = add_accessor(model, add_view(model, indices, target_element_array_buffer),
                                     component_unsigned_int, TINYGLTF_TYPE_SCALAR, indices.size());
    const int position = add_accessor(model, add_view(model, positions, target_array_buffer), component_float,
                                      TINYGLTF_TYPE_VEC3, vertices.size());
    if (!vertices.empty()) {
        // glTF requires minimum and maximum on the POSITION accessor. Without vertices there are
        // no bounds to give.
        model.accessors[static_cast<std::size_t>(position)].minValues = {low[0], low[1], low[2]};
        model.accessors[static_cast<std::size_t>(position)].maxValues = {high[0], high[1], high[2]};
    }
    primitive.attributes["POSITION"] = position;
    // Without normals the array holds only zero vectors, which are not valid glTF normals, so the
    // attribute is left out.
    if (has_normals)
        primitive.attributes["NORMAL"] = add_accessor(model, add_view(model, normals, target_array_buffer),
                                                      component_float, TINYGLTF_TYPE_VEC3, vertices.size());
    primitive.attributes["TEXCOORD_0"] = add_accessor(model, add_view(model, texcoords, target_array_buffer),
                                                      component_float, TINYGLTF_TYPE_VEC2, vertices.size());

    tinygltf::Material material;
    material.name = mesh.name;
    material.doubleSided = two_sided;
    // glTF's default is wholly metallic, which no .ac or .obj material means.
    material.pbrMetallicRoughness.metallicFactor = 0.0;
    tinygltf::Sampler sampler;
    sampler.magFilter = filter_linear;
    sampler.minFilter = filter_linear_mipmap_linear;
    // Each entry adds one image and one texture, so texture i uses image i, and all share sampler
    // 0.
    for (const GltfNewTexture &texture : textures) {
        tinygltf::Image image;
        image.name = mesh.name + "_" + texture.channel;
        if (binary) {
            // In a .glb the PNG bytes go into the same buffer as the mesh. An image read from a
            // view has no file name to tell its format, so glTF asks for the mimeType.
            image.bufferView = add_view(model, texture.png, 0);
            model.bufferViews.back().target = 0;
            image.mimeType = "image/png";
        } else {
            image.uri = texture.uri;
        }
        model.images.push_back(std::move(image));
        // Added with the first texture only, so a model without textures carries no unused
        // sampler.
        if (model.samplers.empty())
            model.samplers.push_back(sampler);
        tinygltf::Texture made;
        made.sampler = 0;
        made.source = static_cast<int>(model.images.size() - 1);
        model.textures.push_back(made);
        const int index = static_cast<int>(model.textures.size() - 1);
        if (tinygltf::TextureInfo *slot = texture_slot(material, texture.channel)) {
            slot->index = index;
        } else if (texture.channel == "normal") {
            material.normalTexture.index = index;
        } else if (texture.channel == "occlusion") {
            material.occlusionTexture.index = index;
        } else {
            error = saved_path + ": glTF has no " + texture.channel + " texture";
            return false;
        }
        // The factor multiplies the texture's metallic channel, so the 0 set above would blank it
        // out.
        if (texture.channel == "metallicroughness")
            material.pbrMetallicRoughness.metallicFactor = 1.0;
        // glTF's emissive factor defaults to black and multiplies the texture, which would
        // otherwise not show at all.
        if (texture.channel == "emissive")
            material.emissiveFactor = {1.0, 1.0, 1.0};
    }
    // Stored as a copy, so it has to follow the loop that fills in the texture slots.
    model.materials.push_back(material);
    primitive.material = 0;

    tinygltf::Mesh saved_mesh;
    saved_mesh.name = mesh.name;
    saved_mesh.primitives.push_back(primitive);
    model.meshes.push_back(saved_mesh);
    tinygltf::Node node;
    // The indices of 0 here and below tie the chain together: the scene holds the node, the node
    // the mesh, and the mesh's primitive the material.
    node.name = mesh.name;
    node.mesh = 0;
    model.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.name = mesh.name;
    scene.nodes.push_back(0);
    model.scenes.push_back(scene);
    model.defaultScene = 0;

    std::ostringstream stream;
    tinygltf::TinyGLTF writer;
    // The last two arguments are pretty printing and binary output: the text form is indented, the
    // .glb's JSON is not.
    if (!writer.WriteGltfSceneToStream(&model, stream, !binary, binary)) {
        error = saved_path + ": cannot write the glTF model";
        return false;
    }
    saved = with_empty_objects(stream.str(), binary);
    return true;
}

} // namespace formats
