// Taking a glTF model's unused images out: which images and buffer views go,
// how every index that is left is renumbered, and which bytes the buffers keep.
#include "formats/gltf_unused_images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tinygltf::Value;

// Appends a view of text to buffer b at a multiple of 4; its index.
int add_view(tinygltf::Model &model, int b, const std::string &text) {
    std::vector<unsigned char> &data = model.buffers[static_cast<std::size_t>(b)].data;
    data.resize((data.size() + 3) / 4 * 4, '.');
    tinygltf::BufferView view;
    view.buffer = b;
    view.byteOffset = data.size();
    view.byteLength = text.size();
    data.insert(data.end(), text.begin(), text.end());
    model.bufferViews.push_back(view);
    return static_cast<int>(model.bufferViews.size() - 1);
}

int add_image(tinygltf::Model &model, int view, const std::string &uri = "") {
    tinygltf::Image image;
    image.bufferView = view;
    image.uri = uri;
    image.mimeType = view >= 0 ? "image/png" : "";
    model.images.push_back(image);
    return static_cast<int>(model.images.size() - 1);
}

int add_texture(tinygltf::Model &model, int source) {
    tinygltf::Texture texture;
    texture.source = source;
    model.textures.push_back(texture);
    return static_cast<int>(model.textures.size() - 1);
}

std::string view_text(const tinygltf::Model &model, int v) {
    const tinygltf::BufferView &view = model.bufferViews.at(static_cast<std::size_t>(v));
    const std::vector<unsigned char> &data = model.buffers.at(static_cast<std::size_t>(view.buffer)).data;
    return std::string(data.begin() + static_cast<std::ptrdiff_t>(view.byteOffset),
                       data.begin() + static_cast<std::ptrdiff_t>(view.byteOffset + view.byteLength));
}

Value object(const std::string &key, int index) {
    Value::Object members;
    members[key] = Value(index);
    return Value(std::move(members));
}

// Buffer 0: positions, a used image, a replaced one, indices and an image
// EXT_texture_webp names; buffer 1: another mesh's bytes with a gap no view
// covers. An external image nothing names, and a view only an extension of
// a primitive names (KHR_draco_mesh_compression's).
struct Fixture {
    tinygltf::Model model;
    int positions, used, replaced, indices, webp, other, compressed;
    Fixture() {
        model.buffers.resize(2);
        positions = add_view(model, 0, "POSITIONS123");
        used = add_view(model, 0, "USED-PNG");
        replaced = add_view(model, 0, "REPLACED-PNG-BYTES!");
        indices = add_view(model, 0, "IDX1");
        webp = add_view(model, 0, "WEBP");
        other = add_view(model, 1, "OTHER");
        model.buffers[1].data.insert(model.buffers[1].data.end(), {'g', 'a', 'p'});
        compressed = add_view(model, 0, "DRACO");
        tinygltf::Accessor accessor;
        accessor.bufferView = positions;
        model.accessors.push_back(accessor);
        accessor.bufferView = indices;
        model.accessors.push_back(accessor);
        accessor.bufferView = other;
        model.accessors.push_back(accessor);
        tinygltf::Primitive primitive;
        primitive.extensions["KHR_draco_mesh_compression"] = object("bufferView", compressed);
        model.meshes.emplace_back();
        model.meshes[0].primitives.push_back(primitive);

        add_image(model, -1, "nobody.png");                        // image 0: unused
        add_image(model, replaced);                                // image 1: unused, its bytes inside
        const int kept = add_image(model, used);                   // image 2
        const int fallback = add_image(model, -1, "fallback.png"); // image 3: the webp texture's plain source
        const int webp_image = add_image(model, webp);             // image 4: named by an extension only
        add_texture(model, kept);
        add_texture(model, fallback);
        model.textures[1].extensions["EXT_texture_webp"] = object("source", webp_image);
        model.materials.emplace_back();
        model.materials[0].pbrMetallicRoughness.baseColorTexture.index = 0;
        model.materials[0].emissiveTexture.index = 1;
    }
};

TEST(GltfUnusedImagesTest, UnusedImagesGoAndEveryIndexLeftFollows) {
    Fixture fixture;
    tinygltf::Model &model = fixture.model;
    const std::vector<unsigned char> other_buffer = model.buffers[1].data;
    const std::size_t before = model.buffers[0].data.size();
    formats::remove_unused_images(model);

    ASSERT_EQ(model.images.size(), 3u);
    EXPECT_EQ(model.textures[0].source, 0);
    EXPECT_EQ(model.textures[1].source, 1);
    EXPECT_EQ(model.textures[1].extensions["EXT_texture_webp"].Get("source").GetNumberAsInt(), 2);
    EXPECT_EQ(model.images[1].uri, "fallback.png");
    // One view went (the replaced image's); each one left holds its bytes.
    ASSERT_EQ(model.bufferViews.size(), 6u);
    EXPECT_EQ(view_text(model, model.accessors[0].bufferView), "POSITIONS123");
    EXPECT_EQ(view_text(model, model.accessors[1].bufferView), "IDX1");
    EXPECT_EQ(view_text(model, model.accessors[2].bufferView), "OTHER");
    EXPECT_EQ(view_text(model, model.images[0].bufferView), "USED-PNG");
    EXPECT_EQ(view_text(model, model.images[2].bufferView), "WEBP");
    const int draco =
        model.meshes[0].primitives[0].extensions["KHR_draco_mesh_compression"].Get("bufferView").GetNumberAsInt();
    EXPECT_EQ(view_text(model, draco), "DRACO");
    // Buffer 0 lost the replaced image's 19 bytes and the byte that padded
    // them to 4 (its end is padded to 4); every view keeps its offset modulo
    // 4; buffer 1, which lost nothing, keeps even its gap.
    EXPECT_EQ(model.buffers[0].data.size(), (before - 20 + 3) / 4 * 4);
    const std::string kept(model.buffers[0].data.begin(), model.buffers[0].data.end());
    EXPECT_EQ(kept.find("REPLACED"), std::string::npos);
    for (const tinygltf::BufferView &view : model.bufferViews)
        EXPECT_EQ(view.byteOffset % 4, 0u);
    EXPECT_TRUE(model.buffers[1].data == other_buffer);
}

TEST(GltfUnusedImagesTest, AModelWithEveryImageUsedIsLeftAsItWas) {
    Fixture fixture;
    fixture.model.images.erase(fixture.model.images.begin(), fixture.model.images.begin() + 2);
    fixture.model.textures[0].source = 0;
    fixture.model.textures[1].source = 1;
    fixture.model.textures[1].extensions["EXT_texture_webp"] = object("source", 2);
    const tinygltf::Model before = fixture.model;
    formats::remove_unused_images(fixture.model);
    EXPECT_TRUE(fixture.model == before);
}

TEST(GltfUnusedImagesTest, ABufferAnExtensionNamesKeepsAllItsBytes) {
    // EXT_meshopt_compression reads offsets of its own into the buffer it names.
    Fixture fixture;
    fixture.model.bufferViews[static_cast<std::size_t>(fixture.indices)].extensions["EXT_meshopt_compression"] =
        object("buffer", 0);
    const std::vector<unsigned char> before = fixture.model.buffers[0].data;
    formats::remove_unused_images(fixture.model);
    EXPECT_EQ(fixture.model.images.size(), 3u);
    EXPECT_EQ(fixture.model.bufferViews.size(), 6u);
    EXPECT_TRUE(fixture.model.buffers[0].data == before);
    EXPECT_EQ(view_text(fixture.model, fixture.model.accessors[1].bufferView), "IDX1");
}

TEST(GltfUnusedImagesTest, ABufferThatHeldOnlyRemovedImagesGoesAndTheBuffersAfterItFollow) {
    // A .glb whose one buffer would be left with no bytes has no BIN chunk,
    // and readers refuse it (found by the glTF writer's fuzzer).
    tinygltf::Model model;
    model.buffers.resize(3);
    add_image(model, add_view(model, 0, "OLD-PNG"));
    const int kept = add_view(model, 1, "MESH");
    const int image = add_image(model, add_view(model, 2, "NEW-PNG"));
    add_texture(model, image);
    tinygltf::Accessor accessor;
    accessor.bufferView = kept;
    model.accessors.push_back(accessor);
    formats::remove_unused_images(model);
    ASSERT_EQ(model.buffers.size(), 2u);
    ASSERT_EQ(model.images.size(), 1u);
    EXPECT_EQ(view_text(model, model.accessors[0].bufferView), "MESH");
    EXPECT_EQ(view_text(model, model.images[0].bufferView), "NEW-PNG");
    EXPECT_EQ(model.bufferViews[static_cast<std::size_t>(model.images[0].bufferView)].buffer, 1);
}

TEST(GltfUnusedImagesTest, TextureUsesCountEverySlotAndExtension) {
    Fixture fixture;
    tinygltf::Material &material = fixture.model.materials[0];
    struct Case {
        const char *name;
        int texture;
        std::size_t uses;
    };
    material.occlusionTexture.index = 1;
    Value::Object clearcoat;
    clearcoat["clearcoatTexture"] = object("index", 1);
    material.extensions["KHR_materials_clearcoat"] = Value(std::move(clearcoat));
    for (const Case &c :
         {Case{"base colour only", 0, 1}, Case{"emissive, occlusion and a clearcoat", 1, 3}, Case{"none", 2, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formats::texture_uses(fixture.model, c.texture), c.uses);
    }
}

} // namespace
