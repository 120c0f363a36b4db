// Dropping a glTF model's unused images and compacting the buffers they sat in.
#include "formats/gltf_unused_images.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace formats {
namespace {

using Value = tinygltf::Value;

// Calls visit on every integer member named key at any depth of value, and
// stores what visit leaves in it.
template <typename Visit>
void each_member(Value &value, const std::string &key, Visit &&visit) {
    if (value.IsObject()) {
        for (auto &[name, member] : value.Get<Value::Object>()) {
            // A member of this name that holds no integer is searched like any other, since the
            // key may occur again inside it.
            if (name == key && member.IsInt()) {
                int index = member.GetNumberAsInt();
                visit(index);
                member = Value(index);
            } else {
                each_member(member, key, visit);
            }
        }
    } else if (value.IsArray()) {
        for (Value &element : value.Get<Value::Array>())
            each_member(element, key, visit);
    }
}

// Searches what the extensions hold; the name of an extension itself is not compared with key.
template <typename Visit>
void each_member(tinygltf::ExtensionMap &extensions, const std::string &key, Visit &&visit) {
    for (auto &entry : extensions)
        each_member(entry.second, key, visit);
}

// The same over a model held const: visit gets a copy.
template <typename Visit>
void each_member(const tinygltf::ExtensionMap &extensions, const std::string &key, Visit &&visit) {
    // The search above writes to what it visits, so it runs on a copy of the whole map, which is
    // then dropped.
    tinygltf::ExtensionMap copy = extensions;
    each_member(copy, key, [&visit](int &index) { visit(static_cast<const int &>(index)); });
}

// Every extension map of the model that may name a buffer view or a buffer
// by index.
template <typename Visit>
void each_extension_map(tinygltf::Model &model, Visit &&visit) {
    visit(model.extensions);
    for (tinygltf::Accessor &accessor : model.accessors)
        visit(accessor.extensions);
    for (tinygltf::BufferView &view : model.bufferViews)
        visit(view.extensions);
    for (tinygltf::Mesh &mesh : model.meshes) {
        visit(mesh.extensions);
        for (tinygltf::Primitive &primitive : mesh.primitives)
            visit(primitive.extensions);
    }
    for (tinygltf::Image &image : model.images)
        visit(image.extensions);
    for (tinygltf::Texture &texture : model.textures)
        visit(texture.extensions);
    for (tinygltf::Material &material : model.materials)
        visit(material.extensions);
    for (tinygltf::Node &node : model.nodes)
        visit(node.extensions);
}

// The next multiple of alignment, or at itself when it is one: with 4, both 13 and 16 give 16.
// alignment must not be 0.
std::size_t round_up(std::size_t at, std::size_t alignment) { return (at + alignment - 1) / alignment * alignment; }

// Rewrites buffer b to hold only its views' bytes; offsets of the views
// follow.
void compact_buffer(tinygltf::Model &model, int b) {
    std::vector<unsigned char> &data = model.buffers[static_cast<std::size_t>(b)].data;
    struct Range {
        std::size_t begin, end;
    };
    std::vector<Range> ranges;
    // A view that starts past the end is left out, here and where the offsets are moved below; one
    // that runs past the end is cut there, so that the copying stays inside data.
    for (const tinygltf::BufferView &view : model.bufferViews)
        if (view.buffer == b && view.byteOffset <= data.size())
            ranges.push_back({view.byteOffset, std::min(data.size(), view.byteOffset + view.byteLength)});
    std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &c) { return a.begin < c.begin; });
    std::vector<Range> merged;
    // Sorted by their begin, ranges that overlap or touch can be joined in one pass, so that bytes
    // which several views share are stored once.
    for (const Range &range : ranges)
        if (!merged.empty() && range.begin <= merged.back().end)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.push_back(range);
    std::vector<unsigned char> compact;
    std::vector<std::size_t> placed; // the new offset of each merged range
    for (const Range &range : merged) {
        // Keeps each range's offset modulo 4, so that numbers aligned in the old buffer stay
        // aligned. Ranges 8 to 20 and 34 to 40 land at 0 and at 12 + 2 = 14, and a view at 36
        // moves to 14 + (36 - 34) = 16.
        const std::size_t at = round_up(compact.size(), 4) + range.begin % 4;
        compact.resize(at, 0);
        placed.push_back(at);
        compact.insert(compact.end(), data.begin() + static_cast<std::ptrdiff_t>(range.begin),
                       data.begin() + static_cast<std::ptrdiff_t>(range.end));
    }
    for (tinygltf::BufferView &view : model.bufferViews) {
        if (view.buffer != b || view.byteOffset > data.size())
            continue;
        for (std::size_t r = 0; r < merged.size(); ++r)
            if (view.byteOffset >= merged[r].begin && view.byteOffset <= merged[r].end) {
                view.byteOffset = placed[r] + (view.byteOffset - merged[r].begin);
                // Without this, the offset just rewritten would be compared with the remaining old
                // ranges and could be moved a second time.
                break;
            }
    }
    compact.resize(round_up(compact.size(), 4), 0);
    // Replaced last, since the loops above need the old bytes and the old size.
    data = std::move(compact);
}

} // namespace

// Counts uses, not materials: a texture that one material names for both base colour and emission
// counts twice. Any integer member called index in a material's extensions is taken as a texture's
// number.
std::size_t texture_uses(const tinygltf::Model &model, int texture) {
    std::size_t uses = 0;
    for (const tinygltf::Material &material : model.materials) {
        for (int index : {material.pbrMetallicRoughness.baseColorTexture.index,
                          material.pbrMetallicRoughness.metallicRoughnessTexture.index, material.normalTexture.index,
                          material.occlusionTexture.index, material.emissiveTexture.index})
            uses += index == texture ? 1 : 0;
        each_member(material.extensions, "index", [&](const int &index) { uses += index == texture ? 1 : 0; });
    }
    return uses;
}

// Goes from images to buffer views to buffers, because dropping one kind can leave some of the
// next without a use. Each kind gets a table from old number to new, through which the indices
// that name it are rewritten. An image counts as used when a texture names it, even if no material
// uses that texture. With no unused image, or no images at all, it returns before anything is
// moved.
void remove_unused_images(tinygltf::Model &model) {
    const std::size_t image_count = model.images.size();
    std::vector<bool> image_used(image_count, false);
    const auto mark_image = [&](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < image_count)
            image_used[static_cast<std::size_t>(index)] = true;
    };
    for (tinygltf::Texture &texture : model.textures) {
        mark_image(texture.source);
        // An extension such as KHR_texture_basisu names its own image under source, which must
        // count as used too.
        each_member(texture.extensions, "source", [&](int &index) { mark_image(index); });
    }
    if (std::all_of(image_used.begin(), image_used.end(), [](bool used) { return used; }))
        return;

    // The buffer views something other than a removed image names.
    const std::size_t view_count = model.bufferViews.size();
    std::vector<bool> view_kept(view_count, false), view_of_removed(view_count, false);
    const auto keep_view = [&](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < view_count)
            view_kept[static_cast<std::size_t>(index)] = true;
    };
    for (const tinygltf::Accessor &accessor : model.accessors) {
        keep_view(accessor.bufferView);
        if (accessor.sparse.isSparse) {
            keep_view(accessor.sparse.indices.bufferView);
            keep_view(accessor.sparse.values.bufferView);
        }
    }
    std::set<int> named_buffers; // by an extension: kept whole
    each_extension_map(model, [&](tinygltf::ExtensionMap &extensions) {
        each_member(extensions, "bufferView", [&](int &index) { keep_view(index); });
        each_member(extensions, "buffer", [&](int &index) { named_buffers.insert(index); });
    });
    for (std::size_t i = 0; i < image_count; ++i) {
        const int view = model.images[i].bufferView;
        if (view < 0 || static_cast<std::size_t>(view) >= view_count)
            continue;
        // A view shared by a removed image and something kept gets both marks, and view_kept
        // decides.
        if (image_used[i])
            keep_view(view);
        else
            view_of_removed[static_cast<std::size_t>(view)] = true;
    }
    // Views nothing named before stay: they are not ours to judge.
    for (std::size_t v = 0; v < view_count; ++v)
        if (!view_of_removed[v])
            view_kept[v] = true;

    // Old number to new, with -1 for what is removed: of images 0, 1 and 2 with only 1 unused,
    // new_image becomes 0, -1, 1.
    std::vector<int> new_image(image_count, -1), new_view(view_count, -1);
    std::vector<tinygltf::Image> images;
    for (std::size_t i = 0; i < image_count; ++i)
        if (image_used[i]) {
            new_image[i] = static_cast<int>(images.size());
            images.push_back(std::move(model.images[i]));
        }
    model.images = std::move(images);
    std::set<int> shrunk_buffers;
    std::vector<tinygltf::BufferView> views;
    for (std::size_t v = 0; v < view_count; ++v) {
        if (view_kept[v]) {
            new_view[v] = static_cast<int>(views.size());
            views.push_back(std::move(model.bufferViews[v]));
        } else {
            // Noted while the old list still exists: this buffer may now hold bytes that no view
            // names.
            shrunk_buffers.insert(model.bufferViews[v].buffer);
        }
    }
    model.bufferViews = std::move(views);

    // Gives a function that replaces an index through table and leaves one outside it, such as -1
    // for none, as it is. It holds the table by reference, so the table must outlive it.
    const auto renumber = [](const std::vector<int> &table) {
        return [&table](int &index) {
            if (index >= 0 && static_cast<std::size_t>(index) < table.size())
                index = table[static_cast<std::size_t>(index)];
        };
    };
    const auto image_index = renumber(new_image);
    const auto view_index = renumber(new_view);
    // Each index may pass through its table only once, as a second pass would take the new number
    // for an old one: in the example above, image 2 becomes 1 and would then become -1.
    for (tinygltf::Texture &texture : model.textures) {
        image_index(texture.source);
        each_member(texture.extensions, "source", image_index);
    }
    for (tinygltf::Accessor &accessor : model.accessors) {
        view_index(accessor.bufferView);
        if (accessor.sparse.isSparse) {
            view_index(accessor.sparse.indices.bufferView);
            view_index(accessor.sparse.values.bufferView);
        }
    }
    for (tinygltf::Image &image : model.images)
        view_index(image.bufferView);
    each_extension_map(model,
                       [&](tinygltf::ExtensionMap &extensions) { each_member(extensions, "bufferView", view_index); });

    // compact_buffer moves the offsets of buffer views only. An extension that names a buffer may
    // keep offsets of its own, which would then point at the wrong bytes, so such a buffer is left
    // alone.
    for (int b : shrunk_buffers)
        if (b >= 0 && static_cast<std::size_t>(b) < model.buffers.size() && named_buffers.count(b) == 0)
            compact_buffer(model, b);

    // A buffer that held only removed images goes too: a .glb's buffer of
    // no bytes has no BIN chunk to read it from, and readers refuse it.
    std::vector<bool> buffer_named(model.buffers.size(), false);
    for (const tinygltf::BufferView &view : model.bufferViews)
        if (view.buffer >= 0 && static_cast<std::size_t>(view.buffer) < buffer_named.size())
            buffer_named[static_cast<std::size_t>(view.buffer)] = true;
    std::vector<int> new_buffer(model.buffers.size(), -1);
    std::vector<tinygltf::Buffer> buffers;
    // A buffer goes only if it lost a view here, has no bytes left and is named by no view or
    // extension. One that was empty but lost no view stays.
    for (std::size_t b = 0; b < model.buffers.size(); ++b) {
        const bool emptied = shrunk_buffers.count(static_cast<int>(b)) > 0 && model.buffers[b].data.empty() &&
                             !buffer_named[b] && named_buffers.count(static_cast<int>(b)) == 0;
        if (emptied)
            continue;
        new_buffer[b] = static_cast<int>(buffers.size());
        buffers.push_back(std::move(model.buffers[b]));
    }
    // The buffers were moved out of the model above, so they must be put back even when none was
    // dropped. Their numbers are then the old ones, and no index needs to change.
    if (buffers.size() == model.buffers.size()) {
        model.buffers = std::move(buffers);
        return;
    }
    model.buffers = std::move(buffers);
    const auto buffer_index = renumber(new_buffer);
    for (tinygltf::BufferView &view : model.bufferViews)
        buffer_index(view.buffer);
    each_extension_map(model,
                       [&](tinygltf::ExtensionMap &extensions) { each_member(extensions, "buffer", buffer_index); });
}

} // namespace formats
