// glTF 2.0 (.gltf, .glb) through tinygltf: each mesh becomes one object per
// placing node and material (see gltf_objects.h), placed where its node puts it.
#include "formats/file_support.h"
#include "formats/gltf_library.h"
#include "formats/gltf_material_textures.h"
#include "formats/gltf_nesting_check.h"
#include "formats/gltf_objects.h"
#include "formats/gltf_version_check.h"
#include "formats/image_file.h"
#include "formats/model_file.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>

namespace formats {
namespace {

// glTF's numbers for an accessor's componentType. Signed bytes and signed shorts have no name
// here, so component and index_value send them to their default cases.
enum : int {
    component_unsigned_byte = 5121,
    component_unsigned_short = 5123,
    component_unsigned_int = 5125,
    component_float = 5126,
};
// The primitive modes that make faces; read_primitive skips a primitive of another mode without an
// error.
enum : int { mode_triangles = 4, mode_triangle_strip = 5, mode_triangle_fan = 6 };

// Positions that the nodes' copies of meshes may add up to, past what the
// file holds once.
constexpr std::uint64_t max_placed_positions = std::uint64_t(1) << 26;

// Rows of an embedded image go into tinygltf's record already bottom first.
// loading is the model being read: the library hands an image's buffer view
// on without checking that it lies inside its buffer.
bool decode_embedded_image(tinygltf::Image *image, const int index, std::string *err, std::string *, int, int,
                           const unsigned char *bytes, int size, void *loading) {
    // load_gltf_model hands SetImageLoader the same model that the library fills, so the buffers
    // and views read before the images can be looked up here.
    const tinygltf::Model &model = *static_cast<const tinygltf::Model *>(loading);
    if (image->bufferView >= 0) {
        // at throws on an index out of range, a negative one included since the cast makes it
        // huge; load_gltf_model catches the exception and reports it as an error.
        const tinygltf::BufferView &view = model.bufferViews.at(static_cast<std::size_t>(image->bufferView));
        const std::size_t buffer = model.buffers.at(static_cast<std::size_t>(view.buffer)).data.size();
        // Compared by subtraction, because byteOffset + byteLength could wrap around. In a buffer
        // of 100 bytes, a view at offset 90 may have a length of up to 10.
        if (view.byteOffset > buffer || view.byteLength > buffer - view.byteOffset) {
            *err += "image " + std::to_string(index) + ": its buffer view lies outside its buffer";
            return false;
        }
    }
    host::Image decoded;
    std::string what;
    // A negative size is passed as 0, since the cast to size_t would make it a huge length.
    if (!decode_image(bytes, size > 0 ? static_cast<std::size_t>(size) : 0, decoded, what)) {
        *err += "image " + std::to_string(index) + ": " + what;
        return false;
    }
    // The record describes the decoded pixels, not the encoded file: 8 bits a channel, held as
    // unsigned bytes.
    image->width = decoded.width;
    image->height = decoded.height;
    image->component = decoded.depth;
    image->bits = 8;
    image->pixel_type = component_unsigned_byte;
    image->image = std::move(decoded.pixels);
    return true;
}

// One accessor's elements, checked to lie inside their buffer.
struct Elements {
    // Points into the model's own buffer, so an Elements is good only while the model lives and
    // its buffers stay unchanged.
    const unsigned char *first = nullptr;
    // Bytes from the start of one element to the start of the next; more than an element's size
    // when attributes are interleaved.
    std::size_t stride = 0;
    std::size_t count = 0;
    int component_type = 0;
    int components = 0;
};

// Turns each GltfObjectPart into a ModelObject, one read_part call per part. elements checks an
// accessor once and describes where its bytes lie; component and index_value then read them
// without further range checks. A failure leaves its message in error_ and makes read_part return
// false. The model and the path are held by reference and must outlive the reader.
class GltfMeshReader {
public:
    GltfMeshReader(const tinygltf::Model &model, const std::string &path) : model_(model), path_(path) {}
    bool read_part(const GltfObjectPart &part, ModelObject &object);
    const std::string &error() const { return error_; }

private:
    bool fail(const std::string &what) {
        error_ = path_ + ": " + where_ + what;
        return false;
    }
    bool elements(int accessor_index, const char *what, Elements &out);
    bool read_primitive(const tinygltf::Primitive &primitive, ModelObject &object);

    const tinygltf::Model &model_;
    const std::string &path_;
    // The mesh and primitive, or the node, being worked on, ending in a colon and a space.
    // read_part sets it ahead of the steps that can fail, so that fail can put it before the
    // message.
    std::string where_;
    std::string error_;
};

// Goes from accessor to buffer view to buffer, checking each index before it is used, then the
// byte ranges from the outside in: the view in its buffer, the accessor's offset in the view, the
// elements in what remains. The order matters, as each subtraction relies on the comparison before
// it not to wrap below 0. out is written only on success.
bool GltfMeshReader::elements(int accessor_index, const char *what, Elements &out) {
    if (accessor_index < 0 || static_cast<std::size_t>(accessor_index) >= model_.accessors.size())
        return fail(std::string(what) + " accessor " + std::to_string(accessor_index) + " does not exist");
    const tinygltf::Accessor &accessor = model_.accessors[static_cast<std::size_t>(accessor_index)];
    const std::string name = std::string(what) + " accessor " + std::to_string(accessor_index);
    // A sparse accessor replaces some of its elements from a second list, which reading the buffer
    // view alone would miss.
    if (accessor.sparse.isSparse)
        return fail(name + " is sparse, which is not supported");
    if (accessor.bufferView < 0 || static_cast<std::size_t>(accessor.bufferView) >= model_.bufferViews.size())
        return fail(name + " has no buffer view");
    const tinygltf::BufferView &view = model_.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model_.buffers.size())
        return fail(name + ": its buffer view names no buffer");
    const std::vector<unsigned char> &buffer = model_.buffers[static_cast<std::size_t>(view.buffer)].data;
    const int component_size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(accessor.componentType));
    const int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(accessor.type));
    if (component_size <= 0 || components <= 0)
        return fail(name + " has an unknown element type");
    const std::size_t element_size = static_cast<std::size_t>(component_size) * static_cast<std::size_t>(components);
    // A stride of 0 means that the elements lie packed, one right after the other.
    const std::size_t stride = view.byteStride ? view.byteStride : element_size;
    if (stride < element_size)
        return fail(name + ": its byte stride " + std::to_string(stride) + " is less than an element");
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
        return fail(name + ": its buffer view lies outside its buffer");
    if (accessor.byteOffset > view.byteLength)
        return fail(name + ": its offset lies outside its buffer view");
    const std::size_t available = view.byteLength - accessor.byteOffset;
    // The last element needs only its own size, not a whole stride. With 100 bytes available, a
    // stride of 16 and elements of 12, six fit (5 * 16 + 12 = 92) and seven do not (6 * 16 + 12 =
    // 108). The division comes first so that the product cannot overflow.
    if (accessor.count > 0 &&
        (accessor.count - 1 > available / stride || (accessor.count - 1) * stride + element_size > available))
        return fail(name + ": its " + std::to_string(accessor.count) + " elements do not fit in its buffer view");
    out.first = buffer.data() + view.byteOffset + accessor.byteOffset;
    out.stride = stride;
    out.count = accessor.count;
    out.component_type = accessor.componentType;
    out.components = components;
    return true;
}

// One number of an element: floats as stored, unsigned bytes and shorts scaled so that 255 or
// 65535 gives 1. Nothing is checked here, so element must be below count and index below
// components.
float component(const Elements &elements, std::size_t element, int index) {
    const unsigned char *at = elements.first + element * elements.stride;
    switch (elements.component_type) {
    case component_float: {
        float value;
        // Copied rather than read through a float pointer, as bytes at an offset that the file
        // chose need not be aligned for one.
        std::memcpy(&value, at + 4 * index, 4);
        return value;
    }
    case component_unsigned_byte:
        return static_cast<float>(at[index]) / 255.0f;
    case component_unsigned_short: {
        std::uint16_t value;
        std::memcpy(&value, at + 2 * index, 2);
        return static_cast<float>(value) / 65535.0f;
    }
    default:
        return 0.0f;
    }
}

// Widens an index to 32 bits without the scaling that component applies. False for a type other
// than the three unsigned ones, which read_primitive reports.
bool index_value(const Elements &elements, std::size_t element, std::uint32_t &value) {
    const unsigned char *at = elements.first + element * elements.stride;
    switch (elements.component_type) {
    case component_unsigned_byte:
        value = at[0];
        return true;
    case component_unsigned_short: {
        std::uint16_t small;
        std::memcpy(&small, at, 2);
        value = small;
        return true;
    }
    case component_unsigned_int:
        std::memcpy(&value, at, 4);
        return true;
    default:
        return false;
    }
}

// The part's primitives, one after the other, then placed by its node: the
// positions through the world matrix in double precision, the corners
// reversed where it mirrors.
bool GltfMeshReader::read_part(const GltfObjectPart &part, ModelObject &object) {
    const tinygltf::Mesh &mesh = model_.meshes[static_cast<std::size_t>(part.mesh)];
    object.mesh.name = part.name;
    // The primitives append to the same object, so the vertices, faces and texture coordinates of
    // each follow those of the one before.
    for (int p : part.primitives) {
        where_ = "mesh " + std::to_string(part.mesh) + " primitive " + std::to_string(p) + ": ";
        if (!read_primitive(mesh.primitives[static_cast<std::size_t>(p)], object))
            return false;
    }
    const GltfMatrix &m = part.world;
    // With exactly the identity, the positions keep the very floats that the file stores.
    const bool moved = m != GltfMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (moved) {
        where_ = "node " + std::to_string(part.node) + ": ";
        for (std::array<float, 3> &vertex : object.mesh.vertices) {
            // Copied out first, since the loop below overwrites vertex while each row still needs
            // all three old coordinates.
            const double x = vertex[0], y = vertex[1], z = vertex[2];
            for (int r = 0; r < 3; ++r) {
                // Row r of the column-major matrix is elements r, 4 + r, 8 + r and 12 + r, the
                // last being the translation. A node that only moves by 5 along y gives y + 5 for
                // r = 1, the 5 coming from m[13].
                const double placed = m[static_cast<std::size_t>(r)] * x + m[static_cast<std::size_t>(4 + r)] * y +
                                      m[static_cast<std::size_t>(8 + r)] * z + m[static_cast<std::size_t>(12 + r)];
                // Written as a negation so that NaN, for which <= is false, is refused too.
                if (!(std::fabs(placed) <= FLT_MAX))
                    return fail("its transform places a position of mesh " + std::to_string(part.mesh) +
                                " out of the range of floats");
                vertex[static_cast<std::size_t>(r)] = static_cast<float>(placed);
            }
        }
        if (gltf_determinant(m) < 0.0) {
            // A corner holds its vertex and its base colour coordinates together, so reversing the
            // corners keeps each pair intact.
            for (host::Face &face : object.mesh.faces)
                std::reverse(face.corners.begin(), face.corners.end());
            // The other coordinate sets' corners, face after face, follow.
            for (MaterialTexture &texture : object.textures) {
                // Where the current face's coordinates begin in the flat list. Counting triangles
                // from 0, face 2 has entries 6 to 8.
                std::size_t at = 0;
                for (const host::Face &face : object.mesh.faces) {
                    const std::size_t corners = face.corners.size();
                    // read_primitive adds no coordinates for a texture that shares the base
                    // colour's set, and an empty list ends the loop at its first face.
                    if (at + corners > texture.texcoords.size())
                        break;
                    std::reverse(texture.texcoords.begin() + static_cast<std::ptrdiff_t>(at),
                                 texture.texcoords.begin() + static_cast<std::ptrdiff_t>(at + corners));
                    at += corners;
                }
            }
        }
    }
    // Comes after the placing and the reversal, so that it sees the final positions and corner
    // order.
    set_face_normals(object.mesh);
    if (object.texture.empty() && !object.embedded_texture)
        object.no_texture_reason = "its material has no base colour texture (baseColorTexture)";
    return true;
}

// Appends one primitive to object: the attribute accessors are checked first, then the indices are
// read and checked, and only then are vertices and faces added. After a failure object can still
// hold earlier primitives, so it must be thrown away, as parse_gltf does.
bool GltfMeshReader::read_primitive(const tinygltf::Primitive &primitive, ModelObject &object) {
    // A primitive that names no mode is one of triangles in glTF.
    const int mode = primitive.mode < 0 ? mode_triangles : primitive.mode;
    if (mode != mode_triangles && mode != mode_triangle_strip && mode != mode_triangle_fan)
        return true; // points and lines have no faces
    auto position = primitive.attributes.find("POSITION");
    if (position == primitive.attributes.end())
        return fail("no POSITION attribute");
    // Draco that is only used, not required, must leave plain data beside it.
    const bool plain_data = position->second >= 0 &&
                            static_cast<std::size_t>(position->second) < model_.accessors.size() &&
                            model_.accessors[static_cast<std::size_t>(position->second)].bufferView >= 0;
    // An accessor without a buffer view would fail in elements as well; this message names the
    // compression instead, which tells the user what to change.
    if (!plain_data && primitive.extensions.count("KHR_draco_mesh_compression"))
        return fail(
            "is Draco-compressed (KHR_draco_mesh_compression) without uncompressed data beside it, which is "
            "not supported; export it without mesh compression");
    Elements positions;
    if (!elements(position->second, "POSITION", positions))
        return false;
    if (positions.component_type != component_float || positions.components != 3)
        return fail("POSITION is not 3 floats");

    // The base colour texture decides the texture and which coordinates the
    // corners hold; the material's other textures may name other sets.
    if (object.textures.empty() && !gltf_material_textures(model_, primitive.material, path_, object.textures, error_))
        return false;
    int texcoord_set = 0;
    // Only the front of the list is looked at, so this relies on the base colour coming first when
    // there is one. Without it the corners hold set 0. The part's primitives share one material,
    // so a list filled by the first of them serves the rest.
    if (!object.textures.empty() && object.textures.front().channel == "basecolor") {
        const MaterialTexture &base = object.textures.front();
        texcoord_set = base.texcoord_set;
        object.texture = base.texture;
        object.embedded_texture = base.embedded_texture;
        object.transform = base.transform;
    }
    // Holds pointers into object.textures, so that list must not grow or shrink until the last
    // add_triangle. A texture of the base colour's set needs no entry, as the corners hold its
    // coordinates already.
    std::vector<std::pair<MaterialTexture *, Elements>> other_sets;
    for (MaterialTexture &texture : object.textures) {
        if (texture.texcoord_set == texcoord_set)
            continue;
        const std::string name = "TEXCOORD_" + std::to_string(texture.texcoord_set);
        auto attribute = primitive.attributes.find(name);
        if (attribute == primitive.attributes.end())
            return fail("no " + name + " attribute, which the " + texture.channel + " texture uses");
        Elements set;
        if (!elements(attribute->second, name.c_str(), set))
            return false;
        if (set.components != 2 || set.count != positions.count || set.component_type == component_unsigned_int)
            return fail(name + " is not one pair of floats or normalized integers per position");
        other_sets.emplace_back(&texture, set);
    }
    Elements texcoords;
    bool has_texcoords = false;
    // A primitive without this set is still read: its corners keep their default coordinates and
    // its faces are counted in faces_without_texcoords. For another texture's set, above, the same
    // gap is an error.
    auto texcoord = primitive.attributes.find("TEXCOORD_" + std::to_string(texcoord_set));
    if (texcoord != primitive.attributes.end()) {
        if (!elements(texcoord->second, "TEXCOORD", texcoords))
            return false;
        if (texcoords.components != 2 ||
            (texcoords.component_type != component_float && texcoords.component_type != component_unsigned_byte &&
             texcoords.component_type != component_unsigned_short))
            return fail("TEXCOORD is not 2 floats or normalized integers");
        // Indices are checked against the number of positions only, yet corner reads the
        // coordinates by the same index, so the counts must agree to keep those reads inside the
        // buffer.
        if (texcoords.count != positions.count)
            return fail("TEXCOORD has " + std::to_string(texcoords.count) + " elements for " +
                        std::to_string(positions.count) + " positions");
        has_texcoords = true;
    }
    const std::size_t faces_before = object.mesh.faces.size();

    std::vector<std::uint32_t> indices;
    if (primitive.indices >= 0) {
        Elements index_elements;
        if (!elements(primitive.indices, "index", index_elements))
            return false;
        if (index_elements.components != 1 || index_elements.component_type == component_float)
            return fail("indices are not unsigned integers");
        indices.resize(index_elements.count);
        for (std::size_t i = 0; i < index_elements.count; ++i) {
            if (!index_value(index_elements, i, indices[i]))
                return fail("indices are not unsigned integers");
            if (indices[i] >= positions.count)
                return fail("index " + std::to_string(indices[i]) + " is out of range (" +
                            std::to_string(positions.count) + " positions)");
        }
    } else {
        // Without indices the positions are taken in order, as if the file listed 0, 1, 2 and so
        // on, which leaves one case for the code below.
        if (positions.count > UINT32_MAX)
            return fail("too many positions");
        indices.resize(positions.count);
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<std::uint32_t>(i);
    }

    const std::size_t base = object.mesh.vertices.size();
    // Corners hold vertex numbers as int, so the object's total over its primitives must fit one.
    // The earlier primitives passed this same check, so base is at most INT_MAX and the
    // subtraction cannot wrap.
    if (positions.count > static_cast<std::size_t>(INT_MAX) - base)
        return fail("too many positions");
    object.mesh.vertices.reserve(base + positions.count);
    for (std::size_t i = 0; i < positions.count; ++i)
        object.mesh.vertices.push_back(
            {component(positions, i, 0), component(positions, i, 1), component(positions, i, 2)});

    // index counts within this primitive, and base shifts it to the object's vertices: after 24
    // vertices of earlier primitives, index 3 becomes vertex 27.
    auto corner = [&](std::uint32_t index) {
        host::Corner c;
        c.vertex = static_cast<int>(base + index);
        if (has_texcoords) {
            const auto [tx, ty] = host_texcoord(component(texcoords, index, 0), component(texcoords, index, 1));
            c.tx = tx;
            c.ty = ty;
        }
        return c;
    };
    auto add_triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        host::Face face;
        face.corners = {corner(a), corner(b), corner(c)};
        object.mesh.faces.push_back(std::move(face));
        // One entry per corner, in the order of the face's corners; read_part counts on this when
        // it reverses both.
        for (auto &[texture, set] : other_sets)
            for (std::uint32_t index : {a, b, c})
                texture->texcoords.push_back(host_texcoord(component(set, index, 0), component(set, index, 1)));
    };
    if (mode == mode_triangles) {
        // One or two indices left over at the end make no face: 8 indices give two triangles.
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
            add_triangle(indices[i], indices[i + 1], indices[i + 2]);
    } else if (mode == mode_triangle_strip) {
        for (std::size_t i = 0; i + 2 < indices.size(); ++i) {
            // Neighbours in a strip run in opposite directions, so the odd triangles swap their
            // first two corners to face the same way. Indices 0, 1, 2, 3 give (0, 1, 2) and (2, 1,
            // 3).
            if (i % 2 == 0)
                add_triangle(indices[i], indices[i + 1], indices[i + 2]);
            else
                add_triangle(indices[i + 1], indices[i], indices[i + 2]);
        }
    } else {
        // All triangles share the first index: 0, 1, 2, 3, 4 give (0, 1, 2), (0, 2, 3) and (0, 3,
        // 4). With fewer than three indices the loop does not run, so an empty list is not read.
        for (std::size_t i = 1; i + 1 < indices.size(); ++i)
            add_triangle(indices[0], indices[i], indices[i + 1]);
    }
    if (!has_texcoords)
        object.faces_without_texcoords += object.mesh.faces.size() - faces_before;
    return true;
}

// External buffers go through our own file reading, regular files only:
// tinygltf's own opens a folder as a file and allocates its reported size.
// Anything but a folder is found, so that a pipe or a device in a buffer's
// place is refused by name rather than reported missing.
bool external_file_exists(const std::string &path, void *) {
    std::error_code code;
    return std::filesystem::exists(path, code) && !std::filesystem::is_directory(path, code);
}

// Gives the path back as it is, so that a $ or ~ in a file name is taken literally.
std::string external_name(const std::string &path, void *) { return path; }

// Every external file read, so that the command never writes over one.
struct FilesRead {
    std::vector<std::string> paths;
};

bool read_external_file(std::vector<unsigned char> *out, std::string *err, const std::string &path, void *files) {
    std::string data, error;
    // A pipe or device is refused by name before it is opened.
    if (!regular_file_or_missing(path, error) || !read_whole_file(path, data, error)) {
        if (err)
            *err += error.empty() ? path + ": not a file" : error;
        return false;
    }
    // Recorded only once the read has succeeded. files is the FilesRead that load_gltf_model gives
    // to SetFsCallbacks.
    static_cast<FilesRead *>(files)->paths.push_back(path);
    out->assign(data.begin(), data.end());
    return true;
}

bool refuse_writing(std::string *err, const std::string &path, const std::vector<unsigned char> &, void *) {
    if (err)
        *err += path + ": the reader writes no files";
    return false;
}

std::string first_line(const std::string &text) {
    std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? std::string("not a glTF 2.0 file") : line;
}

} // namespace

// Checks the raw bytes first, then lets the library parse them, with images and external files
// going through the callbacks above. After a failure error holds the message and model may be
// partly filled.
bool load_gltf_model(const std::string &data, const std::string &path, tinygltf::Model &model, std::string &error,
                     std::vector<std::string> *files_read) {
    if (data.empty()) {
        error = path + ": empty file";
        return false;
    }
    // The library takes the length as an unsigned int, so the casts below would cut a larger size
    // short.
    if (data.size() > UINT_MAX) {
        error = path + ": file too large";
        return false;
    }
    if (!gltf_nesting_within(data, max_gltf_nesting)) {
        error = path + ": JSON nested more than " + std::to_string(max_gltf_nesting) + " levels deep";
        return false;
    }
    const std::string unsupported = gltf_unsupported_needs(data);
    if (!unsupported.empty()) {
        error = path + ": " + unsupported;
        return false;
    }
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(decode_embedded_image, &model);
    FilesRead files;
    loader.SetFsCallbacks({external_file_exists, external_name, read_external_file, refuse_writing, &files});
    std::string library_error, warnings;
    std::string folder = std::filesystem::path(path).parent_path().string();
    // The content decides, not the file's extension: a .glb begins with these four bytes, and
    // anything else is read as JSON.
    const bool binary = data.size() >= 4 && std::memcmp(data.data(), "glTF", 4) == 0;
    bool loaded = false;
    try {
        if (binary)
            loaded = loader.LoadBinaryFromMemory(&model, &library_error, &warnings,
                                                 reinterpret_cast<const unsigned char *>(data.data()),
                                                 static_cast<unsigned int>(data.size()), folder);
        else
            loaded = loader.LoadASCIIFromString(&model, &library_error, &warnings, data.data(),
                                                static_cast<unsigned int>(data.size()), folder);
    } catch (const std::exception &exception) {
        library_error = exception.what();
        loaded = false;
    }
    // Done before loaded is looked at, so that the files read by a failed load are reported too.
    // They are added to what the caller's list already holds.
    if (files_read)
        files_read->insert(files_read->end(), files.paths.begin(), files.paths.end());
    if (!loaded) {
        error = path + ": " + first_line(library_error);
        return false;
    }
    return true;
}

// Loads the model, splits it into parts, limits the positions that copies may add, then reads the
// parts in order. objects is replaced only when each part was read; after a failure it still holds
// what it did before.
bool parse_gltf(const std::string &data, const std::string &path, std::vector<ModelObject> &objects, std::string &error,
                std::vector<std::string> *files_read) {
    tinygltf::Model model;
    if (!load_gltf_model(data, path, model, error, files_read))
        return false;
    std::vector<GltfObjectPart> parts;
    if (!gltf_object_parts(model, path, parts, error))
        return false;
    // Nodes place copies of their meshes: a small file of many nodes must
    // not make us hold copies of a large mesh beyond what the file holds
    // once and a limit.
    std::uint64_t once = 0, placed = 0;                        // 64 bits on 32-bit builds too
    std::vector<int> first_node(model.meshes.size(), INT_MIN); // the node of each mesh's first copy
    for (const GltfObjectPart &part : parts) {
        int &first = first_node[static_cast<std::size_t>(part.mesh)];
        // INT_MIN marks a mesh not met yet; -1 would not do, as it is the node of a mesh that no
        // node places.
        if (first == INT_MIN)
            first = part.node;
        for (int p : part.primitives) {
            const tinygltf::Primitive &primitive =
                model.meshes[static_cast<std::size_t>(part.mesh)].primitives[static_cast<std::size_t>(p)];
            auto position = primitive.attributes.find("POSITION");
            if (position == primitive.attributes.end() || position->second < 0 ||
                static_cast<std::size_t>(position->second) >= model.accessors.size())
                continue; // refused by name when read
            // The count is the file's own claim, not yet checked against its buffer. The cap keeps
            // the sums from overflowing, and two copies at the cap still exceed the limit.
            const std::uint64_t count = std::min<std::uint64_t>(
                model.accessors[static_cast<std::size_t>(position->second)].count, max_placed_positions);
            placed += count;
            // Parts of one mesh that differ only in material have the same node and all count
            // here; only the copies by further nodes make placed larger than once.
            if (part.node == first)
                once += count;
        }
    }
    // A mesh of 3,000,000 positions placed by 30 nodes gives once = 3,000,000 and placed =
    // 90,000,000, above the limit of 67,108,864. Where no mesh is placed twice the sums are equal,
    // and the file passes this check whatever its size.
    if (placed > once && placed > max_placed_positions) {
        error = path + ": its nodes place " + std::to_string(placed) +
                " positions, copies of its meshes, more than the " + std::to_string(max_placed_positions) +
                " supported";
        return false;
    }
    std::vector<ModelObject> read;
    GltfMeshReader reader(model, path);
    for (const GltfObjectPart &part : parts) {
        ModelObject object;
        if (!reader.read_part(part, object)) {
            error = reader.error();
            return false;
        }
        read.push_back(std::move(object));
    }
    objects = std::move(read);
    return true;
}

} // namespace formats
