// glTF meshes as objects: node transforms through the hierarchy, one object
// per placing node where a mesh is placed several times, one per material.
#include "formats/gltf_objects.h"

#include <cmath>
#include <map>
#include <utility>

namespace formats {
namespace {

constexpr GltfMatrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Matrices are column-major as in glTF: row r of column c is element c * 4 + r, and the
// translation sits in elements 12 to 14. The product applies b first and then a, so a parent's
// matrix goes on the left.
GltfMatrix product(const GltfMatrix &a, const GltfMatrix &b) {
    GltfMatrix out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
    return out;
}

// Finite numbers in the file can still overflow when multiplied down a long chain of nodes, so the
// walk tests each world matrix and not just the input.
bool finite(const GltfMatrix &matrix) {
    for (double value : matrix)
        if (!std::isfinite(value))
            return false;
    return true;
}

// The node's own matrix: its matrix, or translation * rotation * scale.
bool local_matrix(const tinygltf::Node &node, GltfMatrix &out, std::string &what) {
    // A full matrix takes precedence over translation, rotation and scale. It is column-major in
    // the file too, so it is copied straight across.
    if (node.matrix.size() == 16) {
        for (std::size_t i = 0; i < 16; ++i)
            out[i] = node.matrix[i];
        return true;
    }
    // The values of a node that moves nothing; a part that is absent or has the wrong number of
    // elements keeps them.
    double t[3] = {0, 0, 0}, s[3] = {1, 1, 1}, q[4] = {0, 0, 0, 1};
    if (node.translation.size() == 3)
        for (int i = 0; i < 3; ++i)
            t[i] = node.translation[static_cast<std::size_t>(i)];
    if (node.scale.size() == 3)
        for (int i = 0; i < 3; ++i)
            s[i] = node.scale[static_cast<std::size_t>(i)];
    if (node.rotation.size() == 4) {
        double length = 0.0;
        for (int i = 0; i < 4; ++i) {
            q[i] = node.rotation[static_cast<std::size_t>(i)];
            length += q[i] * q[i];
        }
        length = std::sqrt(length);
        // Written so that a NaN length fails as well as zero; dividing by either would spoil the
        // whole matrix.
        if (!(length > 0.0) || !std::isfinite(length)) {
            what = "its rotation is not a unit quaternion";
            return false;
        }
        // Exporters write quaternions rounded to float; made unit again, the
        // rotation stays a rotation.
        for (double &component : q)
            component /= length;
    }
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // Indexed [row][column], unlike GltfMatrix. The quaternion (0, 0, 2, 2) is first scaled to (0,
    // 0, 0.707, 0.707), and its first column comes out as (0, 1, 0): a quarter turn that takes x
    // to y.
    const double rotation[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                                   {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                                   {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    out = identity;
    // Scales each column by its own axis, which is rotation * scale: a point is scaled first, then
    // turned. The bottom row stays 0, 0, 0, 1 from identity.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[static_cast<std::size_t>(c * 4 + r)] = rotation[r][c] * s[c];
    for (int r = 0; r < 3; ++r)
        out[static_cast<std::size_t>(12 + r)] = t[r];
    return true;
}

// Modes 4, 5 and 6 are triangles, strips and fans. A negative mode is one the file did not set,
// and glTF's default is triangles.
bool is_triangles(const tinygltf::Primitive &primitive) {
    return primitive.mode < 0 || primitive.mode == 4 || primitive.mode == 5 || primitive.mode == 6;
}

// Used in two ways. On the walk's stack, world is the matrix of the node's parent; in placements
// it is the one the mesh is placed by. node is -1 for a mesh that no visited node places.
struct Placement {
    int node;
    GltfMatrix world;
};

// A label for telling parts apart, never empty: a nameless material 3, or an index 3 that does not
// exist, gives "material3".
std::string material_name(const tinygltf::Model &model, int material) {
    if (material < 0)
        return "no material";
    if (static_cast<std::size_t>(material) < model.materials.size() &&
        !model.materials[static_cast<std::size_t>(material)].name.empty())
        return model.materials[static_cast<std::size_t>(material)].name;
    return "material" + std::to_string(material);
}

} // namespace

// The determinant of the upper left 3 by 3 part; translation has no bearing on it. It is negative
// when the matrix mirrors: a scale of (-1, 1, 1) gives -1.
double gltf_determinant(const GltfMatrix &m) {
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

// First walks the node hierarchy to collect where each mesh is placed, then goes through the
// meshes in file order and makes one part per placement and material group. All failures happen in
// the walk, and parts is replaced only at the end, so it is unchanged on false.
bool gltf_object_parts(const tinygltf::Model &model, const std::string &path, std::vector<GltfObjectPart> &parts,
                       std::string &error) {
    const std::size_t node_count = model.nodes.size();
    auto fail = [&](std::size_t node, const std::string &what) {
        error = path + ": node " + std::to_string(node) + ": " + what;
        return false;
    };

    std::vector<int> roots;
    // Only one scene is read: the default one, or the first when the default is unset or out of
    // range.
    if (!model.scenes.empty()) {
        const std::size_t scene =
            model.defaultScene >= 0 && static_cast<std::size_t>(model.defaultScene) < model.scenes.size()
                ? static_cast<std::size_t>(model.defaultScene)
                : 0;
        roots = model.scenes[scene].nodes;
        // Checked here because the walk below uses a stacked node number as an index without
        // testing it; children are checked likewise before they are pushed.
        for (int root : roots)
            if (root < 0 || static_cast<std::size_t>(root) >= node_count) {
                error = path + ": scene " + std::to_string(scene) + " names node " + std::to_string(root) +
                        ", which does not exist";
                return false;
            }
    } else {
        // Without a scene the roots are the nodes that no other names as a child. Child numbers
        // out of range are passed over here and reported by the walk when it gets to their parent.
        std::vector<bool> child(node_count, false);
        for (const tinygltf::Node &node : model.nodes)
            for (int c : node.children)
                if (c >= 0 && static_cast<std::size_t>(c) < node_count)
                    child[static_cast<std::size_t>(c)] = true;
        for (std::size_t n = 0; n < node_count; ++n)
            if (!child[n])
                roots.push_back(static_cast<int>(n));
    }

    // Depth first through an explicit stack: a chain of a million nodes costs
    // memory, not call depth.
    std::vector<std::vector<Placement>> placements(model.meshes.size());
    std::vector<bool> reached(node_count, false);
    std::vector<Placement> stack;
    // Pushed in reverse so that the first root is popped first, which keeps placements in file
    // order.
    for (auto root = roots.rbegin(); root != roots.rend(); ++root)
        stack.push_back({*root, identity});
    while (!stack.empty()) {
        const Placement parent = stack.back();
        stack.pop_back();
        const std::size_t n = static_cast<std::size_t>(parent.node);
        // Catches cycles, a child shared by two parents and a root listed twice. It also bounds
        // the walk, since no node is expanded more than once.
        if (reached[n])
            return fail(n, "is reached twice in the node hierarchy (a node has one parent, and no cycle)");
        reached[n] = true;
        const tinygltf::Node &node = model.nodes[n];
        GltfMatrix local;
        std::string what;
        if (!local_matrix(node, local, what))
            return fail(n, what);
        const GltfMatrix world = product(parent.world, local);
        if (!finite(world))
            return fail(n, "its transform, through its parents, is not finite");
        if (node.mesh >= 0) {
            if (static_cast<std::size_t>(node.mesh) >= model.meshes.size())
                return fail(n, "names mesh " + std::to_string(node.mesh) + ", which does not exist");
            // A skinned mesh is placed by its joints, not by its node: at rest
            // its positions are the stored ones.
            placements[static_cast<std::size_t>(node.mesh)].push_back({parent.node, node.skin >= 0 ? identity : world});
        }
        // Reversed for the same reason as the roots. Children get world even below a skinned node,
        // whose identity applies to its mesh alone.
        for (auto c = node.children.rbegin(); c != node.children.rend(); ++c) {
            if (*c < 0 || static_cast<std::size_t>(*c) >= node_count)
                return fail(n, "names child node " + std::to_string(*c) + ", which does not exist");
            stack.push_back({*c, world});
        }
    }

    std::vector<GltfObjectPart> found;
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        const tinygltf::Mesh &mesh = model.meshes[m];
        // Primitives grouped by material, in order of first use; points and
        // lines have no faces and follow no group of their own.
        std::vector<std::pair<int, std::vector<int>>> groups;
        // Maps a material to its position in groups. Primitives with materials 2, 0, 2 give two
        // groups: material 2 with primitives 0 and 2, then material 0 with primitive 1.
        std::map<int, std::size_t> group_of;
        for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
            const tinygltf::Primitive &primitive = mesh.primitives[p];
            if (!is_triangles(primitive))
                continue;
            auto found = group_of.emplace(primitive.material, groups.size());
            if (found.second)
                groups.push_back({primitive.material, {}});
            groups[found.first->second].second.push_back(static_cast<int>(p));
        }
        // A mesh of nothing but points and lines still gets one group, with all its primitives and
        // the first one's material; an empty mesh gets a group without primitives and material -1.
        // So every mesh yields at least one part.
        if (groups.empty()) {
            groups.push_back({mesh.primitives.empty() ? -1 : mesh.primitives.front().material, {}});
            for (std::size_t p = 0; p < mesh.primitives.size(); ++p)
                groups.back().second.push_back(static_cast<int>(p));
        }
        // Suffixes stay empty when there is a single group, and the part is then named by its base
        // alone.
        std::vector<std::string> suffixes(groups.size());
        if (groups.size() > 1) {
            std::map<std::string, int> uses;
            for (const auto &group : groups)
                ++uses[material_name(model, group.first)];
            for (std::size_t g = 0; g < groups.size(); ++g) {
                const std::string name = material_name(model, groups[g].first);
                // A name shared by several groups would not tell them apart: materials 1 and 4
                // both called "paint" become "material1" and "material4".
                suffixes[g] = uses[name] > 1 ? "material" + std::to_string(groups[g].first) : name;
            }
        }

        std::vector<Placement> &placed = placements[m];
        // A mesh that the walk did not place is still listed, untransformed. Being the only entry
        // it takes the mesh's name below, so its node of -1 is never used as an index.
        if (placed.empty())
            placed.push_back({-1, identity});
        for (const Placement &placement : placed) {
            std::string base;
            if (placed.size() == 1)
                base = mesh.name.empty() ? "mesh" + std::to_string(m) : mesh.name;
            else {
                // With several placements the mesh's name would repeat, so the placing node's name
                // is used instead.
                const std::string &node_name = model.nodes[static_cast<std::size_t>(placement.node)].name;
                base = node_name.empty() ? "node" + std::to_string(placement.node) : node_name;
            }
            for (std::size_t g = 0; g < groups.size(); ++g) {
                GltfObjectPart part;
                // For example "wheel/rubber" for the group of material "rubber" in a mesh called
                // "wheel".
                part.name = suffixes[g].empty() ? base : base + "/" + suffixes[g];
                part.material_label = suffixes[g];
                part.mesh = static_cast<int>(m);
                part.node = placement.node;
                part.material = groups[g].first;
                part.primitives = groups[g].second;
                part.world = placement.world;
                found.push_back(std::move(part));
            }
        }
    }
    parts = std::move(found);
    return true;
}

} // namespace formats
