/*
 * Writes small OBJ and material files into the fixture's scratch folder, loads them with
 * formats::load_model and checks the objects or the error that come back. One test goes the other
 * way: it builds an object in memory, saves it and loads the result. Expected coordinates are
 * mostly made from the same decimal text by strtof, or are float literals, so they are compared
 * exactly and without a tolerance. Faces count vertices from 1 in the files and from 0 in the
 * loaded meshes, which is why the expected indices look shifted.
 */
#include "formats/model_file.h"
#include "scratch_folder.h"

#include <cmath>
#include <cstdlib>

using formats::ModelObject;
using ObjFile = ScratchFolder;

namespace {

// The float nearest to the decimal text, so a reader that loses the last bit fails an exact
// comparison.
float stored(const char *text) { return std::strtof(text, nullptr); }

// Keeps the corner order, so a comparison also notices a face that was turned round or starts at
// another corner.
std::vector<int> corner_vertices(const host::Face &face) {
    std::vector<int> result;
    for (const host::Corner &corner : face.corners)
        result.push_back(corner.vertex);
    return result;
}

} // namespace

TEST_F(ObjFile, OneObjectKeepsPolygonsEveryVertexAndExactCoordinates) {
    // The library sits in a folder of its own so that the image path shows which file it is
    // resolved against. The third value of -s and of -o has no counterpart among the transform
    // fields checked below.
    write("mats/box.mtl", "newmtl skin\nKd 1 1 1\nmap_Kd -s 2 3 1 -o 0.5 0.25 0 tex/skin.png\n");
    const std::string file = write("box.obj",
                                   "# a quad and a triangle\n"
                                   "mtllib mats/box.mtl\n"
                                   "o box\n"
                                   "v 0.1 0.2 0.3\n"
                                   "v 1.0000001 0 0\n"
                                   "v 123.456789 -7.25e-3 1e10\n"
                                   "v 5 5 5\n" // used by no face
                                   "v 0 1 0\n"
                                   "v 0.7 0.3 -0.9\n"
                                   "vt 0.1 0.3333333\n"
                                   "vt 0.123456789 0.987654321\n"
                                   "vt 1e-7 0.7\n"
                                   "vt 0.5 0.5\n"
                                   "usemtl skin\n"
                                   "f 1/1 2/2 3/3 5/4\n"
                                   "f 3/3 6/4 5/1\n");
    std::vector<ModelObject> objects;
    std::string error;
    ASSERT_TRUE(formats::load_model(file, objects, error)) << error;
    ASSERT_EQ(1u, objects.size());
    const host::Mesh &mesh = objects[0].mesh;
    EXPECT_EQ("box", mesh.name);
    // All six vertices stay, the unused fourth included; dropping it would shift the indices of
    // the later ones.
    ASSERT_EQ(6u, mesh.vertices.size());
    // 1.0000001 is nearest to the float just above 1, so a reader that drops the last digit would
    // give 1.0 and fail.
    EXPECT_EQ((std::array<float, 3>{stored("1.0000001"), 0.0f, 0.0f}), mesh.vertices[1]);
    EXPECT_EQ((std::array<float, 3>{stored("123.456789"), stored("-7.25e-3"), stored("1e10")}), mesh.vertices[2]);
    EXPECT_EQ((std::array<float, 3>{5.0f, 5.0f, 5.0f}), mesh.vertices[3]);
    ASSERT_EQ(2u, mesh.faces.size());
    // From "f 1/1 2/2 3/3 5/4": each index less one, and the four corners stay one polygon instead
    // of two triangles.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 4}), corner_vertices(mesh.faces[0]));
    EXPECT_EQ((std::vector<int>{2, 5, 4}), corner_vertices(mesh.faces[1]));
    EXPECT_EQ(stored("0.3333333"), mesh.faces[0].corners[0].ty);
    EXPECT_EQ(stored("0.123456789"), mesh.faces[0].corners[1].tx);
    EXPECT_EQ(stored("0.987654321"), mesh.faces[0].corners[1].ty);
    EXPECT_EQ(stored("1e-7"), mesh.faces[0].corners[2].tx);
    // Corner "5/1" takes 0.1 from the first vt line, while the first face gives the same vertex
    // the fourth. Texture coordinates belong to the corner, not to the vertex.
    EXPECT_EQ(0.1f, mesh.faces[1].corners[2].tx);
    EXPECT_EQ(0, mesh.faces[0].flags);

    EXPECT_EQ(path("mats/tex/skin.png"), objects[0].texture); // relative to the .mtl
    EXPECT_EQ(2.0f, objects[0].transform.repeat_x);
    EXPECT_EQ(3.0f, objects[0].transform.repeat_y);
    EXPECT_EQ(0.5f, objects[0].transform.offset_x);
    EXPECT_EQ(0.25f, objects[0].transform.offset_y);
}

TEST_F(ObjFile, MaterialsWithDifferentTexturesBecomeObjectsOfTheirOwn) {
    // wood is declared first but the faces use stone first; the expected objects follow the faces.
    write("two.mtl", "newmtl wood\nmap_Kd wood.png\nnewmtl stone\nmap_Kd stone.png\n");
    const std::string file = write("two.obj",
                                   "mtllib two.mtl\n"
                                   "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
                                   "vt 0 0\nvt 1 0\nvt 1 1\n"
                                   "usemtl stone\n"
                                   "f 5/1 6/2 3/3\n"
                                   "usemtl wood\n"
                                   "f 1/1 2/2 3/3 4/1\n"
                                   "usemtl stone\n"
                                   "f 2/1 5/2 3/3\n");
    std::vector<ModelObject> objects;
    std::string error;
    ASSERT_TRUE(formats::load_model(file, objects, error)) << error;
    // There are three usemtl lines but two objects: the faces of the second stone group join those
    // of the first.
    ASSERT_EQ(2u, objects.size());

    // The file has no o line, so each object is expected under the name of its material.
    EXPECT_EQ("stone", objects[0].mesh.name);
    EXPECT_EQ(path("stone.png"), objects[0].texture);
    // Its own vertices, those its faces use, in file order: 2, 3, 5, 6.
    EXPECT_EQ((std::vector<std::array<float, 3>>{{1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}}),
              objects[0].mesh.vertices);
    ASSERT_EQ(2u, objects[0].mesh.faces.size());
    // "f 5 6 3" renumbered for the object's own list of 2, 3, 5, 6: vertex 5 is at 2, 6 at 3 and 3
    // at 1.
    EXPECT_EQ((std::vector<int>{2, 3, 1}), corner_vertices(objects[0].mesh.faces[0]));
    EXPECT_EQ((std::vector<int>{0, 2, 1}), corner_vertices(objects[0].mesh.faces[1]));

    EXPECT_EQ("wood", objects[1].mesh.name);
    EXPECT_EQ(path("wood.png"), objects[1].texture);
    // Vertices 1 to 4. Vertices 2 and 3 are used by stone too, so both objects hold a copy.
    EXPECT_EQ(4u, objects[1].mesh.vertices.size());
    ASSERT_EQ(1u, objects[1].mesh.faces.size());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), corner_vertices(objects[1].mesh.faces[0]));
}

TEST_F(ObjFile, SavedObjectReadsBackWithItsMaterialFile) {
    ModelObject object;
    object.mesh.name = "panel";
    // No face uses the fifth vertex; it has to survive saving and loading all the same.
    object.mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.1f, 0.2f, 0.3f}};
    host::Face quad;
    // 1.0f / 3.0f has no short decimal form, so it reads back equal only if enough digits are
    // written.
    quad.corners = {{0, 0.1f, 0.2f}, {1, 0.9f, 0.2f}, {2, 0.9f, 1.0f / 3.0f}, {3, 0.1f, 0.8f}};
    object.mesh.faces = {quad};
    object.texture = "baked.tga";
    // In the order repeat_x, repeat_y, offset_x, offset_y.
    object.transform = {2.0f, 1.0f, 0.0f, 0.5f};

    std::string error;
    ASSERT_TRUE(formats::save_model(path("panel.obj"), object, error)) << error;
    EXPECT_EQ(path("panel.mtl"), formats::obj_material_path(path("panel.obj")));
    // The line is matched to its end: -s gets a third value of 1, -o a third value of 0, and the
    // image name is written as it was given.
    EXPECT_NE(std::string::npos, read("panel.mtl").find("map_Kd -s 2 1 1 -o 0 0.5 0 baked.tga\n"));

    std::vector<ModelObject> objects;
    ASSERT_TRUE(formats::load_model(path("panel.obj"), objects, error)) << error;
    ASSERT_EQ(1u, objects.size());
    EXPECT_EQ("panel", objects[0].mesh.name);
    EXPECT_EQ(object.mesh.vertices, objects[0].mesh.vertices);
    ASSERT_EQ(1u, objects[0].mesh.faces.size());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), corner_vertices(objects[0].mesh.faces[0]));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(quad.corners[c].tx, objects[0].mesh.faces[0].corners[c].tx);
        EXPECT_EQ(quad.corners[c].ty, objects[0].mesh.faces[0].corners[c].ty);
    }
    // Saved as a bare name, the texture comes back joined to the folder of the files.
    EXPECT_EQ(path("baked.tga"), objects[0].texture);
    EXPECT_EQ(2.0f, objects[0].transform.repeat_x);
    EXPECT_EQ(0.5f, objects[0].transform.offset_y);
}

TEST_F(ObjFile, BadFacesAreRefusedWithTheirLine) {
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n\nf 2\n", ":6: a face needs at least 3 corners, this one has 1"},
        {"v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2\r\n", ":4: a face needs at least 3 corners, this one has 2"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 4\n",
         ":5: vertex index 4 is out of range (the file has 3 vertices)"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/2\n",
         ":5: texture coordinate index 2 is out of range (the file has 1)"},
        {"v 0 0 0\nv 1 0 0\nv 0 1e39 0\nf 1 2 3\n", ":3: '1e39' is too large for a float"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 -1E+400\nf 1/1 2/1 3/1\n", ":4: '-1E+400' is too large for a float"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 " + std::string(39, '9') + "\nf 1/1 2/1 3/1\n",
         ":4: '" + std::string(39, '9') + "' is too large for a float"},
    };
    for (const Case &c : cases) {
        // Each case overwrites the same file.
        const std::string file = write("bad.obj", c.text);
        std::vector<ModelObject> objects;
        std::string error;
        EXPECT_FALSE(formats::load_model(file, objects, error)) << c.text;
        EXPECT_EQ(file + c.message, error);
    }
}

TEST_F(ObjFile, NumbersBelowAFloatsReachBecomeTheNearestFloat) {
    // Covers a value below a float, one below even a double, and 1e-40, which a float still holds
    // as a subnormal.
    const std::string file = write("tiny.obj",
                                   "v 1e-50 -1e-400 1e-40\nv 1 0 0\nv 0 1 0\nvt 2e-46 -0.0\n"
                                   "f 1/1 2/1 3/1\n");
    std::vector<ModelObject> objects;
    std::string error;
    ASSERT_TRUE(formats::load_model(file, objects, error)) << error;
    ASSERT_EQ(1u, objects.size());
    EXPECT_EQ(0.0f, objects[0].mesh.vertices[0][0]);
    // -1e-400 may come back as -0.0f, which compares equal to 0.0f; the sign is not tested here.
    EXPECT_EQ(0.0f, objects[0].mesh.vertices[0][1]);
    // Must not be flushed to 0: it is small but can be represented.
    EXPECT_EQ(stored("1e-40"), objects[0].mesh.vertices[0][2]);
    EXPECT_EQ(0.0f, objects[0].mesh.faces[0].corners[0].tx);
}

TEST_F(ObjFile, NanAndInfinityAreKeptAsStored) {
    const std::string file = write("odd.obj", "v nan inf -inf\nv 1 0 0\nv 0 1 0\nvt 0.5 -inf\nf 1/1 2/1 3/1\n");
    std::vector<ModelObject> objects;
    std::string error;
    ASSERT_TRUE(formats::load_model(file, objects, error)) << error;
    ASSERT_EQ(1u, objects.size());
    // NaN is unequal to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(objects[0].mesh.vertices[0][0]));
    EXPECT_EQ(INFINITY, objects[0].mesh.vertices[0][1]);
    EXPECT_EQ(-INFINITY, objects[0].mesh.vertices[0][2]);
    // An ordinary vertex after the odd one shows that reading went on in step.
    EXPECT_EQ(1.0f, objects[0].mesh.vertices[1][0]);
    EXPECT_EQ(0.5f, objects[0].mesh.faces[0].corners[0].tx);
    EXPECT_EQ(-INFINITY, objects[0].mesh.faces[0].corners[0].ty);
}
