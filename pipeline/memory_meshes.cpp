/*
 * Converts images and meshes between the library's public types and those the bake works on,
 * checking the caller's arrays before reading through them. The two image functions mirror each
 * other: both copy rows in reverse order, so a round trip gives back the same pixels. For a mesh,
 * the array lengths are reconciled first, then the faces are filled corner by corner, and the
 * images are attached last through host_image(). Any mismatch throws, so a caller receives a
 * complete object or none. The data is copied and does not refer back to the caller's arrays.
 */
#include "pipeline/memory_meshes.h"

#include "formats/file_support.h"
#include "pipeline/errors.h"

#include <cmath>
#include <cstring>

namespace pipeline {
namespace {

// bake_options() sets the same upper limit for the output size.
constexpr int largest_side = 65535;

std::string at(std::size_t index) { return std::to_string(index); }

} // namespace

host::Image host_image(const ovelline::Image &image, const std::string &what) {
    if (image.width < 1 || image.height < 1 || image.width > largest_side || image.height > largest_side)
        throw UsageError(what + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                         " is no image size (each side from 1 to 65535)");
    if (image.channels < 1 || image.channels > 4)
        throw UsageError(what + ": " + std::to_string(image.channels) +
                         " channels; an image has 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA)");
    // Widened before multiplying, because the byte count of a large image exceeds an int: 65535 x
    // 65535 x 4 is over 17 thousand million.
    const std::size_t row = static_cast<std::size_t>(image.width) * image.channels;
    if (image.pixels.size() != row * image.height)
        throw UsageError(what + ": " + std::to_string(image.pixels.size()) + " bytes of pixels for " +
                         std::to_string(image.width) + " x " + std::to_string(image.height) + " x " +
                         std::to_string(image.channels) + " (" + std::to_string(row * image.height) + ")");
    host::Image turned;
    turned.width = image.width;
    turned.height = image.height;
    turned.depth = image.channels;
    turned.pixels.resize(image.pixels.size());
    // Row y lands at height - 1 - y: with three rows, 0 goes to 2, 1 stays and 2 goes to 0. The
    // size check above keeps both ends of each copy inside their arrays.
    for (int y = 0; y < image.height; ++y)
        std::memcpy(&turned.pixels[static_cast<std::size_t>(image.height - 1 - y) * row],
                    &image.pixels[static_cast<std::size_t>(y) * row], row);
    return turned;
}

ovelline::Image public_image(const host::Image &image) {
    ovelline::Image turned;
    turned.width = image.width;
    turned.height = image.height;
    turned.channels = image.depth;
    const std::size_t row = static_cast<std::size_t>(image.width) * image.depth;
    turned.pixels.resize(row * image.height);
    // Nothing is validated here, so an image of zero width or depth can arrive; the test for empty
    // pixels then keeps the loop from indexing an empty array.
    for (int y = 0; y < image.height && !turned.pixels.empty(); ++y)
        std::memcpy(&turned.pixels[static_cast<std::size_t>(image.height - 1 - y) * row],
                    &image.pixels[static_cast<std::size_t>(y) * row], row);
    return turned;
}

formats::ModelObject memory_object(const ovelline::Mesh &mesh, const std::string &label) {
    formats::ModelObject object;
    host::Mesh &built = object.mesh;
    built.name = mesh.name;
    if (mesh.positions.size() % 3 != 0)
        throw UsageError(label + ": " + at(mesh.positions.size()) + " position values are not whole x, y, z triples");
    const std::size_t vertices = mesh.positions.size() / 3;
    // Faces store vertex numbers as int. With at most 2^31 vertices the highest index is 2^31 - 1,
    // which still fits.
    if (vertices > std::size_t(1) << 31)
        throw UsageError(label + ": " + at(vertices) + " vertices are more than an object can hold");
    built.vertices.resize(vertices);
    for (std::size_t v = 0; v < vertices; ++v)
        built.vertices[v] = {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};

    std::size_t corners = 0;
    for (std::size_t f = 0; f < mesh.face_sizes.size(); ++f) {
        if (mesh.face_sizes[f] < 3)
            throw UsageError(label + ": face " + at(f) + " has " + at(mesh.face_sizes[f]) +
                             " corners; a face has at least 3");
        corners += mesh.face_sizes[f];
    }
    // No face sizes means plain triangles, so the index count itself is the corner count and must
    // divide by 3.
    if (mesh.face_sizes.empty()) {
        if (mesh.indices.size() % 3 != 0)
            throw UsageError(label + ": " + at(mesh.indices.size()) +
                             " corner indices are not whole triangles (give face_sizes for polygons)");
        corners = mesh.indices.size();
    } else if (corners != mesh.indices.size()) {
        throw UsageError(label + ": the face sizes add up to " + at(corners) + " corners, the indices give " +
                         at(mesh.indices.size()));
    }
    // Without indices, corner k uses coordinate pair k, so the counts must match exactly. With
    // them, corners may share pairs, and only the number of indices must equal the corners.
    const bool indexed_uvs = !mesh.uv_indices.empty();
    if (indexed_uvs && mesh.uv_indices.size() != corners)
        throw UsageError(label + ": " + at(mesh.uv_indices.size()) + " texture coordinate indices for " + at(corners) +
                         " corners");
    if (mesh.uvs.size() % 2 != 0)
        throw UsageError(label + ": " + at(mesh.uvs.size()) + " texture coordinate values are not whole u, v pairs");
    const std::size_t uv_count = mesh.uvs.size() / 2;
    if (!indexed_uvs && uv_count != corners)
        throw UsageError(label + ": " + at(uv_count) + " texture coordinates for " + at(corners) +
                         " corners (one per corner, or give uv_indices)");

    // k counts corners across the whole mesh and is not reset per face: with face sizes 4 and 3,
    // the second face starts at k = 4. The sums checked above keep it within the index arrays.
    std::size_t k = 0;
    const std::size_t faces = mesh.face_sizes.empty() ? corners / 3 : mesh.face_sizes.size();
    built.faces.resize(faces);
    for (std::size_t f = 0; f < faces; ++f) {
        const std::uint32_t size = mesh.face_sizes.empty() ? 3 : mesh.face_sizes[f];
        host::Face &face = built.faces[f];
        face.corners.resize(size);
        for (std::uint32_t c = 0; c < size; ++c, ++k) {
            // Checked before the cast to int below, and before the normal is worked out from these
            // vertices.
            if (mesh.indices[k] >= vertices)
                throw UsageError(label + ": corner " + at(k) + " names vertex " + at(mesh.indices[k]) + " of " +
                                 at(vertices));
            const std::size_t uv = indexed_uvs ? mesh.uv_indices[k] : k;
            if (uv >= uv_count)
                throw UsageError(label + ": corner " + at(k) + " names texture coordinate " + at(uv) + " of " +
                                 at(uv_count));
            face.corners[c].vertex = static_cast<int>(mesh.indices[k]);
            face.corners[c].tx = mesh.uvs[2 * uv];
            face.corners[c].ty = mesh.uvs[2 * uv + 1];
        }
        // Has to follow the corner loop, since the normal is computed from the finished corners.
        face.normal = formats::newell_normal(built, face);
    }

    if (mesh.image) {
        object.embedded_texture = host_image(*mesh.image, label + ": image");
        // The image is also listed as the "basecolor" channel, so a further texture of that name
        // is caught as a duplicate below.
        formats::MaterialTexture base;
        base.channel = "basecolor";
        base.embedded_texture = object.embedded_texture;
        object.textures.push_back(std::move(base));
    } else {
        object.no_texture_reason = "the mesh was handed without an image";
    }
    for (const ovelline::ChannelImage &channel : mesh.textures) {
        if (channel.channel.empty())
            throw UsageError(label + ": a texture without a channel name");
        // Compares with the textures added so far, including the base image, so the second of two
        // equal names is the one refused.
        for (const formats::MaterialTexture &known : object.textures)
            if (known.channel == channel.channel)
                throw UsageError(label + ": the " + channel.channel + " texture is given twice");
        formats::MaterialTexture texture;
        texture.channel = channel.channel;
        texture.embedded_texture = host_image(channel.image, label + ": the " + channel.channel + " texture");
        // Set only for the exact channel name "normal".
        texture.tangent_space_normals = channel.channel == "normal";
        object.textures.push_back(std::move(texture));
    }
    return object;
}

} // namespace pipeline
