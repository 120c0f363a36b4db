/*
 * Drives the host from both sides: tests set up meshes, textures and selections through the host
 * namespace, then read them through the C calls a plug-in uses. Objects are reached as linked
 * lists of vertex and surface records, and textures as ids that lead to images. Texture files are
 * written on the spot, so reloads can be checked against known pixels. The host's state is global,
 * so the fixture resets it after each test, and some tests reset it midway to return to the
 * defaults.
 */
#include "host/host.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Two triangles over four vertices, both using vertices 0 and 2, so sharing can be checked. Only
// the first face gives its corners normals, and the flags differ to tell the faces apart. The
// texture coordinates are exact in binary, so the tests can compare floats for equality.
host::Mesh cube_corner() {
    host::Mesh mesh;
    mesh.name = "corner";
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    mesh.faces.push_back(
        {{{0, 0.0f, 0.0f, {0, 0, -1}}, {2, 0.0f, 1.0f, {0, 0, -1}}, {1, 1.0f, 0.0f, {0, 0, -1}}}, 0x10, {0, 0, -1}});
    mesh.faces.push_back({{{0, 0.5f, 0.5f}, {3, 0.25f, 0.75f}, {2, 0.125f, 0.0f}}, 0x20, {-1, 0, 0}});
    return mesh;
}

class Scene : public ::testing::Test {
protected:
    void TearDown() override { host::reset(); }
};

TEST_F(Scene, ObjectRecordsShareTheObjectsVertices) {
    host::Mesh mesh = cube_corner();
    HostObject *object = host::add_object(mesh);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(host::object_name(object), "corner");

    HostList *vertices = ac_object_get_vertexlist(object);
    ASSERT_EQ(list_count(vertices), 4);
    // This pointer is kept to compare identity further down, where a corner of the second face has
    // to lead to the same record.
    auto *v3 = static_cast<HostVertex *>(list_get_item(vertices, 3));
    EXPECT_EQ(v3->z, 1.0f);

    HostList *surfaces = ac_object_get_surfacelist(object);
    ASSERT_EQ(list_count(surfaces), 2);
    auto *second = static_cast<HostSurface *>(list_get_item(surfaces, 1));
    EXPECT_EQ(second->numvert, 3);
    EXPECT_EQ(second->flags, 0x20);
    EXPECT_EQ(second->normal[0], -1.0f);
    auto *corner = static_cast<SurfaceVertex *>(list_get_item(second->vertlist, 1));
    // Compares addresses, not coordinates: the corner has to point at the record in the object's
    // own vertex list. A copy with equal values would fail, and moving the vertex would then not
    // move the corner.
    EXPECT_EQ(corner->vertex, v3);
    EXPECT_EQ(corner->tx, 0.25f);
    EXPECT_EQ(corner->ty, 0.75f);
    auto *first = static_cast<HostSurface *>(list_get_item(surfaces, 0));
    // Corner 0 of both faces names vertex 0, so the two surfaces must meet in one record.
    EXPECT_EQ(static_cast<SurfaceVertex *>(list_get_item(first->vertlist, 0))->vertex,
              static_cast<SurfaceVertex *>(list_get_item(second->vertlist, 0))->vertex);
    EXPECT_EQ(static_cast<SurfaceVertex *>(list_get_item(first->vertlist, 0))->normal[2], -1.0f);

    host::Mesh back = host::object_mesh(object);
    EXPECT_EQ(back.name, mesh.name);
    EXPECT_EQ(back.vertices, mesh.vertices);
    ASSERT_EQ(back.faces.size(), 2u);
    // The records hold a pointer where the mesh holds an index, so reading the mesh back must turn
    // the pointer to the last vertex into 3 again.
    EXPECT_EQ(back.faces[1].corners[1].vertex, 3);
    EXPECT_EQ(back.faces[1].corners[2].tx, 0.125f);
    EXPECT_EQ(back.faces[0].corners[1].normal, (std::array<float, 3>{0, 0, -1}));
    EXPECT_EQ(back.faces[0].flags, 0x10);
    // The count covers records made on the plug-in's behalf; those belonging to an object stay out
    // of it.
    EXPECT_EQ(host::live_plugin_records(), 0u);
}

TEST_F(Scene, CornerNamingAMissingVertexAddsNothing) {
    // With four vertices the valid indices are 0 to 3, so -1 and 4 are the nearest wrong ones on
    // either side. The bad corner is the last of the second face, so a valid first face must not
    // leave a partial object behind.
    for (int bad : {-1, 4}) {
        host::Mesh mesh = cube_corner();
        mesh.faces[1].corners[2].vertex = bad;
        EXPECT_EQ(host::add_object(mesh), nullptr);
    }
    EXPECT_TRUE(host::objects().empty());
    EXPECT_EQ(ac_object_get_surfacelist(nullptr), nullptr);
    EXPECT_EQ(ac_object_get_vertexlist(nullptr), nullptr);
}

TEST_F(Scene, SelectionIsOrderedFirstSelectedFirst) {
    HostObject *a = host::add_object(cube_corner());
    HostObject *b = host::add_object(cube_corner());
    // Objects exist but none is selected, and the answer is a null list. Callers have to expect
    // null here.
    EXPECT_EQ(ac_selection_get_objects_ordered(), nullptr);
    // Selects in the reverse of the order of adding, so a list built in scene order would fail.
    host::select({b, a});
    HostList *selection = ac_selection_get_objects_ordered();
    ASSERT_EQ(list_count(selection), 2);
    EXPECT_EQ(list_get_item(selection, 0), b);
    EXPECT_EQ(list_get_item(selection, 1), a);
    host::select({});
    EXPECT_EQ(ac_selection_get_objects_ordered(), nullptr);
}

TEST_F(Scene, TexturesAreReachedThroughTheirImage) {
    HostObject *object = host::add_object(cube_corner());
    EXPECT_FALSE(ac_object_has_texture(object));
    EXPECT_EQ(ac_object_get_texture_index(object), -1);

    // 3 * 2 * 4 is 24 bytes, exactly the block given, so no padding plays a part.
    host::Image picture{3, 2, 4, std::vector<unsigned char>(24, 7)};
    int id = host::add_texture(picture, "paint.tga");
    host::set_object_texture(object, id);
    EXPECT_TRUE(ac_object_has_texture(object));
    HostImage *image = texture_id_to_image(ac_object_get_texture_index(object));
    ASSERT_NE(image, nullptr);
    int width = 0, height = 0, depth = 0;
    ac_image_get_dim(image, &width, &height, &depth);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(depth, 4);

    intptr_t value = 0;
    // The pixel address travels as an integer, and the return value tells whether it was answered.
    // It must be the very buffer the host holds, as the next check shows.
    EXPECT_NE(ac_entity_get_int_value(image, "data", &value), 0);
    EXPECT_EQ(reinterpret_cast<const unsigned char *>(value), host::texture_image(id)->pixels.data());
    // Only an image asked for its data gets an answer here; another name, a null entity or an
    // object in the image's place all return 0.
    EXPECT_EQ(ac_entity_get_int_value(image, "width", &value), 0);
    EXPECT_EQ(ac_entity_get_int_value(nullptr, "data", &value), 0);
    EXPECT_EQ(ac_entity_get_int_value(object, "data", &value), 0);
    EXPECT_EQ(host::texture_path(id), "paint.tga");

    // Only one texture has been added, so id + 1 names nothing yet.
    for (int bad : {-1, id + 1, 1000})
        EXPECT_EQ(texture_id_to_image(bad), nullptr) << bad;

    // An object may carry an id whose image is missing.
    host::set_object_texture(object, id + 5);
    EXPECT_TRUE(ac_object_has_texture(object));
    EXPECT_EQ(texture_id_to_image(ac_object_get_texture_index(object)), nullptr);
}

TEST_F(Scene, ShortPixelBlocksArePaddedToTheirDimensions) {
    // 4 * 4 * 3 asks for 48 bytes and only 3 are given, so bytes 3 to 47 are filled with zero.
    int id = host::add_texture({4, 4, 3, {1, 2, 3}});
    ASSERT_EQ(host::texture_image(id)->pixels.size(), 48u);
    EXPECT_EQ(host::texture_image(id)->pixels[0], 1);
    EXPECT_EQ(host::texture_image(id)->pixels[47], 0);
}

TEST_F(Scene, TextureTransformDefaultsAndSettings) {
    HostObject *object = host::add_object(cube_corner());
    EXPECT_EQ(ac_object_get_texture_repeat_x(object), 1.0f);
    EXPECT_EQ(ac_object_get_texture_repeat_y(object), 1.0f);
    EXPECT_EQ(ac_object_get_texture_offset_x(object), 0.0f);
    EXPECT_EQ(ac_object_get_texture_offset_y(object), 0.0f);
    // The values are repeat x, repeat y, offset x and offset y in that order, all different so
    // that a mixed-up pair shows.
    host::set_texture_transform(object, {2.0f, 3.0f, 0.5f, 0.25f});
    EXPECT_EQ(ac_object_get_texture_repeat_x(object), 2.0f);
    EXPECT_EQ(ac_object_get_texture_repeat_y(object), 3.0f);
    EXPECT_EQ(ac_object_get_texture_offset_x(object), 0.5f);
    EXPECT_EQ(ac_object_get_texture_offset_y(object), 0.25f);
}

void write_grey_targa(const std::string &path, unsigned char value) {
    const unsigned char file[] = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, value};
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // reload opens it. The value is the last byte written and comes back as the single pixel.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file), sizeof file);
}

TEST_F(Scene, ReloadReadsTheFileAfreshEachTime) {
    HostObject *object = host::add_object(cube_corner());
    // The process id keeps test runs that share the temporary folder from overwriting each other's
    // file.
    std::string path = ::testing::TempDir() + "scene_test_reload_" + std::to_string(getpid()) + ".tga";
    write_grey_targa(path, 40);
    int first = add_new_texture_reload(path.c_str(), path.c_str());
    ASSERT_GE(first, 0) << host::last_texture_error();
    write_grey_targa(path, 90);
    int second = add_new_texture_reload(path.c_str(), path.c_str());
    ASSERT_GE(second, 0);
    // The same path gives a new id on each load. The first texture keeps 40 although its file now
    // holds 90, so a reload neither reuses nor overwrites an earlier texture.
    EXPECT_NE(first, second);
    EXPECT_EQ(host::texture_image(first)->pixels[0], 40);
    EXPECT_EQ(host::texture_image(second)->pixels[0], 90);
    EXPECT_EQ(host::texture_path(second), path);

    object_texture_set(object, second);
    EXPECT_EQ(host::object_texture(object), second);

    std::ofstream(path, std::ios::binary) << "not an image";
    EXPECT_EQ(add_new_texture_reload(path.c_str(), path.c_str()), -1);
    // The error must begin with the path, so a message shown to the user names the file at fault.
    EXPECT_EQ(host::last_texture_error().rfind(path, 0), 0u);
    // A failed load's -1, or any id that names no texture, leaves the object as it was.
    for (int bad : {-1, 77}) {
        object_texture_set(object, bad);
        EXPECT_EQ(host::object_texture(object), second);
    }
}

// A run whose file is its output as it stands reloads only the file's shape:
// the plug-in still sees a texture of its size, a bad file still fails.
TEST_F(Scene, AReloadWithoutPixelsChecksTheFileAndKeepsItsSizeAlone) {
    std::string path = ::testing::TempDir() + "scene_test_shape_" + std::to_string(getpid()) + ".tga";
    write_grey_targa(path, 40);
    // Stays in force for later reloads until host::reset() below, after which the same call keeps
    // its pixels again.
    host::set_reload_pixels(false);
    const int shape = add_new_texture_reload(path.c_str(), path.c_str());
    ASSERT_GE(shape, 0) << host::last_texture_error();
    int width = 0, height = 0, depth = 0;
    ac_image_get_dim(texture_id_to_image(shape), &width, &height, &depth);
    // Packs the three sizes into one number for a single check: 1 * 100 + 1 * 10 + 1 = 111. The
    // digits stay distinct while each size is below 10.
    EXPECT_EQ(width * 100 + height * 10 + depth, 111);
    EXPECT_TRUE(host::texture_image(shape)->pixels.empty());
    intptr_t data = 0;
    // The image exists and has a size, but with no pixels held there is no address to give, so the
    // query returns 0.
    EXPECT_EQ(ac_entity_get_int_value(texture_id_to_image(shape), "data", &data), 0);

    // One pixel byte short of what the header promises.
    const unsigned char short_file[] = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0, 7};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(short_file), sizeof short_file);
    // The pixels would not be kept, yet their length is still checked against the header.
    EXPECT_EQ(add_new_texture_reload(path.c_str(), path.c_str()), -1);
    EXPECT_NE(host::last_texture_error().find("truncated"), std::string::npos) << host::last_texture_error();

    host::reset();
    write_grey_targa(path, 90);
    const int full = add_new_texture_reload(path.c_str(), path.c_str());
    ASSERT_GE(full, 0);
    EXPECT_EQ(host::texture_image(full)->pixels, std::vector<unsigned char>{90});
    // Taken out, the pixels leave the texture its size alone.
    EXPECT_EQ(host::take_texture_image(full).pixels, std::vector<unsigned char>{90});
    EXPECT_TRUE(host::texture_image(full)->pixels.empty());
    EXPECT_EQ(host::texture_image(full)->width, 1);
    // An id that names no texture gives an empty image, so the caller needs no check beforehand.
    EXPECT_TRUE(host::take_texture_image(77).pixels.empty());
}

// A source the caller keeps is read where it stands, not copied; one whose
// pixels fall short of its size is copied and padded like any texture.
TEST_F(Scene, ATextureInPlaceShowsTheCallersPixels) {
    // 2 * 1 * 3 matches the six bytes given, which is what allows use in place. The host reads
    // this very buffer, so the image must stay alive and unchanged in size while the texture is in
    // use.
    host::Image kept{2, 1, 3, {1, 2, 3, 4, 5, 6}};
    const int id = host::add_texture_in_place(kept, "kept.png");
    intptr_t data = 0;
    ASSERT_EQ(ac_entity_get_int_value(texture_id_to_image(id), "data", &data), 1);
    EXPECT_EQ(reinterpret_cast<const unsigned char *>(data), kept.pixels.data());
    int width = 0, height = 0, depth = 0;
    ac_image_get_dim(texture_id_to_image(id), &width, &height, &depth);
    EXPECT_EQ(width * 100 + height * 10 + depth, 213);
    EXPECT_EQ(host::texture_image(id), &kept);
    EXPECT_EQ(host::texture_path(id), "kept.png");

    // 2 * 2 * 3 needs 12 bytes and 3 are given. The caller's image is const and cannot be padded,
    // so the host has to hold a copy of its own with nine zeros added.
    const host::Image short_of_pixels{2, 2, 3, {9, 9, 9}};
    const int padded = host::add_texture_in_place(short_of_pixels);
    ASSERT_NE(host::texture_image(padded), &short_of_pixels);
    EXPECT_EQ(host::texture_image(padded)->pixels, (std::vector<unsigned char>{9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Scene, ResetDropsEverything) {
    // Sets up one of each kind of state before the reset: an object, its texture, a selection, an
    // export answer and an event. Each has a check of its own below.
    HostObject *object = host::add_object(cube_corner());
    host::set_object_texture(object, host::add_texture({1, 1, 3, {1, 2, 3}}));
    host::select({object});
    host::set_export_answer("out.tga");
    display_message("hello");
    host::reset();
    EXPECT_TRUE(host::objects().empty());
    EXPECT_EQ(texture_id_to_image(0), nullptr);
    EXPECT_EQ(ac_selection_get_objects_ordered(), nullptr);
    // A null result shows the prepared answer is gone. Asking also records an event, so this call
    // has to come before the count, which would be two if the earlier message had survived.
    EXPECT_EQ(ac_get_export_filename("t", nullptr), nullptr);
    EXPECT_EQ(host::events().size(), 1u); // only the dialog just now
}

} // namespace
