// glTF 2.0 (.gltf, .glb) through tinygltf: each mesh becomes one object.
#include "formats/file_support.h"
#include "formats/gltf_library.h"
#include "formats/gltf_nesting_check.h"
#include "formats/gltf_version_check.h"
#include "formats/image_file.h"
#include "formats/model_file.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <cstring>
#include <exception>

namespace formats {
namespace {

enum : int {
    component_unsigned_byte = 5121,
    component_unsigned_short = 5123,
    component_unsigned_int = 5125,
    component_float = 5126,
};
enum : int { mode_triangles = 4, mode_triangle_strip = 5, mode_triangle_fan = 6 };

// Rows of an embedded image go into tinygltf's record already bottom first.
bool decode_embedded_image(tinygltf::Image *image, const int index, std::string *err, std::string *, int, int,
                           const unsigned char *bytes, int size, void *)
{
    host::Image decoded;
    std::string what;
    if (!decode_image(bytes, size > 0 ? static_cast<std::size_t>(size) : 0, decoded, what)) {
        *err += "image " + std::to_string(index) + ": " + what;
        return false;
    }
    image->width = decoded.width;
    image->height = decoded.height;
    image->component = decoded.depth;
    image->bits = 8;
    image->pixel_type = component_unsigned_byte;
    image->image = std::move(decoded.pixels);
    return true;
}

std::string percent_decoded(const std::string &uri)
{
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

// One accessor's elements, checked to lie inside their buffer.
struct Elements {
    const unsigned char *first = nullptr;
    std::size_t stride = 0;
    std::size_t count = 0;
    int component_type = 0;
    int components = 0;
};

class GltfMeshReader {
public:
    GltfMeshReader(const tinygltf::Model &model, const std::string &path) : model_(model), path_(path) {}
    bool read_mesh(std::size_t index, ModelObject &object);
    const std::string &error() const { return error_; }

private:
    bool fail(const std::string &what)
    {
        error_ = path_ + ": " + where_ + what;
        return false;
    }
    bool elements(int accessor_index, const char *what, Elements &out);
    static bool texture_transform(const tinygltf::TextureInfo &info, int &texcoord_set,
                                  host::TextureTransform &transform, std::string &refusal);
    bool read_primitive(const tinygltf::Primitive &primitive, ModelObject &object);

    const tinygltf::Model &model_;
    const std::string &path_;
    std::string where_;
    std::string error_;
};

bool GltfMeshReader::elements(int accessor_index, const char *what, Elements &out)
{
    if (accessor_index < 0 || static_cast<std::size_t>(accessor_index) >= model_.accessors.size())
        return fail(std::string(what) + " accessor " + std::to_string(accessor_index) + " does not exist");
    const tinygltf::Accessor &accessor = model_.accessors[static_cast<std::size_t>(accessor_index)];
    const std::string name = std::string(what) + " accessor " + std::to_string(accessor_index);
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
    const std::size_t stride = view.byteStride ? view.byteStride : element_size;
    if (stride < element_size)
        return fail(name + ": its byte stride " + std::to_string(stride) + " is less than an element");
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
        return fail(name + ": its buffer view lies outside its buffer");
    if (accessor.byteOffset > view.byteLength)
        return fail(name + ": its offset lies outside its buffer view");
    const std::size_t available = view.byteLength - accessor.byteOffset;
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

// KHR_texture_transform on the base colour texture: its offset and scale
// become the object's repeat and offset (v turned up, as the coordinates
// are). A rotation, which those cannot hold, leaves the object without its
// texture, refusal saying why; the file's other objects still load.
bool GltfMeshReader::texture_transform(const tinygltf::TextureInfo &info, int &texcoord_set,
                                       host::TextureTransform &transform, std::string &refusal)
{
    const auto found = info.extensions.find("KHR_texture_transform");
    if (found == info.extensions.end() || !found->second.IsObject())
        return true;
    const tinygltf::Value &extension = found->second;
    auto number = [&](const char *key, int index, double fallback) {
        const tinygltf::Value &value = extension.Get(key);
        if (index < 0)
            return value.IsNumber() ? value.GetNumberAsDouble() : fallback;
        return value.IsArray() && value.ArrayLen() > static_cast<std::size_t>(index) && value.Get(index).IsNumber()
                   ? value.Get(index).GetNumberAsDouble()
                   : fallback;
    };
    if (number("rotation", -1, 0.0) != 0.0) {
        refusal = "its base colour texture is turned by KHR_texture_transform (rotation), which is not supported";
        return false;
    }
    const double offset_u = number("offset", 0, 0.0), offset_v = number("offset", 1, 0.0);
    const double scale_u = number("scale", 0, 1.0), scale_v = number("scale", 1, 1.0);
    transform.repeat_x = static_cast<float>(scale_u);
    transform.offset_x = static_cast<float>(offset_u);
    transform.repeat_y = static_cast<float>(scale_v);
    transform.offset_y = static_cast<float>(1.0 - offset_v - scale_v);
    const int set = static_cast<int>(number("texCoord", -1, -1.0));
    if (set >= 0)
        texcoord_set = set;
    return true;
}

float component(const Elements &elements, std::size_t element, int index)
{
    const unsigned char *at = elements.first + element * elements.stride;
    switch (elements.component_type) {
    case component_float: {
        float value;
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

bool index_value(const Elements &elements, std::size_t element, std::uint32_t &value)
{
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

bool GltfMeshReader::read_mesh(std::size_t index, ModelObject &object)
{
    const tinygltf::Mesh &mesh = model_.meshes[index];
    object.mesh.name = mesh.name.empty() ? "mesh" + std::to_string(index) : mesh.name;
    for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
        where_ = "mesh " + std::to_string(index) + " primitive " + std::to_string(p) + ": ";
        if (!read_primitive(mesh.primitives[p], object))
            return false;
    }
    set_face_normals(object.mesh);
    if (object.texture.empty() && !object.embedded_texture && object.no_texture_reason.empty())
        object.no_texture_reason = "its material has no base colour texture (baseColorTexture)";
    return true;
}

bool GltfMeshReader::read_primitive(const tinygltf::Primitive &primitive, ModelObject &object)
{
    const int mode = primitive.mode < 0 ? mode_triangles : primitive.mode;
    if (mode != mode_triangles && mode != mode_triangle_strip && mode != mode_triangle_fan)
        return true; // points and lines have no faces
    auto position = primitive.attributes.find("POSITION");
    if (position == primitive.attributes.end())
        return fail("no POSITION attribute");
    // Draco that is only used, not required, must leave plain data beside it.
    const bool plain_data = position->second >= 0 && static_cast<std::size_t>(position->second) < model_.accessors.size() &&
                            model_.accessors[static_cast<std::size_t>(position->second)].bufferView >= 0;
    if (!plain_data && primitive.extensions.count("KHR_draco_mesh_compression"))
        return fail("is Draco-compressed (KHR_draco_mesh_compression) without uncompressed data beside it, which is "
                    "not supported; export it without mesh compression");
    Elements positions;
    if (!elements(position->second, "POSITION", positions))
        return false;
    if (positions.component_type != component_float || positions.components != 3)
        return fail("POSITION is not 3 floats");

    // The base colour texture decides the texture and which coordinates to use.
    int texcoord_set = 0;
    if (primitive.material >= 0 && static_cast<std::size_t>(primitive.material) < model_.materials.size()) {
        const tinygltf::TextureInfo &info =
            model_.materials[static_cast<std::size_t>(primitive.material)].pbrMetallicRoughness.baseColorTexture;
        texcoord_set = info.texCoord > 0 ? info.texCoord : 0;
        std::string refusal;
        if (!texture_transform(info, texcoord_set, object.transform, refusal) && object.no_texture_reason.empty())
            object.no_texture_reason = refusal;
        if (refusal.empty() && object.texture.empty() && !object.embedded_texture && info.index >= 0 &&
            static_cast<std::size_t>(info.index) < model_.textures.size()) {
            const int source = model_.textures[static_cast<std::size_t>(info.index)].source;
            if (source >= 0 && static_cast<std::size_t>(source) < model_.images.size()) {
                const tinygltf::Image &image = model_.images[static_cast<std::size_t>(source)];
                if (!image.image.empty()) {
                    host::Image embedded;
                    embedded.width = image.width;
                    embedded.height = image.height;
                    embedded.depth = image.component;
                    embedded.pixels = image.image;
                    object.embedded_texture = std::move(embedded);
                } else if (!image.uri.empty()) {
                    object.texture = resolve_beside(path_, percent_decoded(image.uri));
                }
            }
        }
    }
    Elements texcoords;
    bool has_texcoords = false;
    auto texcoord = primitive.attributes.find("TEXCOORD_" + std::to_string(texcoord_set));
    if (texcoord != primitive.attributes.end()) {
        if (!elements(texcoord->second, "TEXCOORD", texcoords))
            return false;
        if (texcoords.components != 2 || (texcoords.component_type != component_float &&
                                          texcoords.component_type != component_unsigned_byte &&
                                          texcoords.component_type != component_unsigned_short))
            return fail("TEXCOORD is not 2 floats or normalized integers");
        if (texcoords.count != positions.count)
            return fail("TEXCOORD has " + std::to_string(texcoords.count) + " elements for " +
                        std::to_string(positions.count) + " positions");
        has_texcoords = true;
    }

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
        if (positions.count > UINT32_MAX)
            return fail("too many positions");
        indices.resize(positions.count);
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<std::uint32_t>(i);
    }

    const std::size_t base = object.mesh.vertices.size();
    if (positions.count > static_cast<std::size_t>(INT_MAX) - base)
        return fail("too many positions");
    object.mesh.vertices.reserve(base + positions.count);
    for (std::size_t i = 0; i < positions.count; ++i)
        object.mesh.vertices.push_back(
            {component(positions, i, 0), component(positions, i, 1), component(positions, i, 2)});

    auto corner = [&](std::uint32_t index) {
        host::Corner c;
        c.vertex = static_cast<int>(base + index);
        if (has_texcoords) {
            c.tx = component(texcoords, index, 0);
            c.ty = 1.0f - component(texcoords, index, 1); // glTF's v runs down the image
        }
        return c;
    };
    auto add_triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        host::Face face;
        face.corners = {corner(a), corner(b), corner(c)};
        object.mesh.faces.push_back(std::move(face));
    };
    if (mode == mode_triangles) {
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
            add_triangle(indices[i], indices[i + 1], indices[i + 2]);
    } else if (mode == mode_triangle_strip) {
        for (std::size_t i = 0; i + 2 < indices.size(); ++i) {
            if (i % 2 == 0)
                add_triangle(indices[i], indices[i + 1], indices[i + 2]);
            else
                add_triangle(indices[i + 1], indices[i], indices[i + 2]);
        }
    } else {
        for (std::size_t i = 1; i + 1 < indices.size(); ++i)
            add_triangle(indices[0], indices[i], indices[i + 1]);
    }
    return true;
}

// tinygltf's file access, with every file it reads refused unless regular
// and noted, so that the command never writes over a buffer it read.
struct FileAccess {
    std::vector<std::string> read;
};

bool read_buffer_file(std::vector<unsigned char> *out, std::string *err, const std::string &path, void *user_data)
{
    std::string data, error;
    if (!read_whole_file(path, data, error)) {
        *err += error;
        return false;
    }
    static_cast<FileAccess *>(user_data)->read.push_back(path);
    out->assign(data.begin(), data.end());
    return true;
}

bool buffer_file_exists(const std::string &path, void *)
{
    std::error_code code;
    return std::filesystem::exists(path, code);
}

std::string path_as_written(const std::string &path, void *) { return path; }

bool refuse_write(std::string *err, const std::string &, const std::vector<unsigned char> &, void *)
{
    *err += "writing is not supported";
    return false;
}

std::string first_line(const std::string &text)
{
    std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? std::string("not a glTF 2.0 file") : line;
}

} // namespace

bool parse_gltf(const std::string &data, const std::string &path, std::vector<ModelObject> &objects,
                std::string &error, std::vector<std::string> *files_read)
{
    if (data.empty()) {
        error = path + ": empty file";
        return false;
    }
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
    loader.SetImageLoader(decode_embedded_image, nullptr);
    FileAccess access;
    loader.SetFsCallbacks({buffer_file_exists, path_as_written, read_buffer_file, refuse_write, &access});
    tinygltf::Model model;
    std::string library_error, warnings;
    std::string folder = std::filesystem::path(path).parent_path().string();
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
    if (files_read)
        files_read->insert(files_read->end(), access.read.begin(), access.read.end());
    if (!loaded) {
        error = path + ": " + first_line(library_error);
        return false;
    }
    std::vector<ModelObject> read;
    GltfMeshReader reader(model, path);
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        ModelObject object;
        if (!reader.read_mesh(m, object)) {
            error = reader.error();
            return false;
        }
        read.push_back(std::move(object));
    }
    objects = std::move(read);
    return true;
}

} // namespace formats
