/*
 * Writes AC3D text into a scratch folder, loads it with formats::load_model and checks the objects
 * that come back, or the exact message when the text is bad. Loaded vertices are expected in world
 * positions, with the loc and rot of the parent groups already applied, and objects in the order
 * they stand in the file. Two tests also go through formats::save_model and compare meshes bit for
 * bit with expect_same_mesh. Expected errors quote line numbers, so adding a line to one of the
 * shared text pieces or builders shifts the numbers in the cases built on it.
 */
#include "formats/model_file.h"
#include "scratch_folder.h"

#include <cstring>
#include <limits>

using formats::ModelObject;

namespace {

// Compares the stored bytes rather than the values: -0.0f and 0.0f count as different here though
// == calls them equal, and a lost sign in a round trip is noticed.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The ASSERT on each count comes before the loop that indexes both sides, so a shorter result ends
// the comparison instead of being read past its end. A failed ASSERT returns from this helper
// only; the calling test goes on. Face normals are not compared, so a mesh built by hand may leave
// them unset.
void expect_same_mesh(const host::Mesh &expected, const host::Mesh &actual) {
    EXPECT_EQ(expected.name, actual.name);
    ASSERT_EQ(expected.vertices.size(), actual.vertices.size());
    for (std::size_t i = 0; i < expected.vertices.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(same_bits(expected.vertices[i][k], actual.vertices[i][k])) << "vertex " << i << " axis " << k;
    ASSERT_EQ(expected.faces.size(), actual.faces.size());
    for (std::size_t f = 0; f < expected.faces.size(); ++f) {
        const host::Face &a = expected.faces[f], &b = actual.faces[f];
        EXPECT_EQ(a.flags, b.flags) << "face " << f;
        ASSERT_EQ(a.corners.size(), b.corners.size()) << "face " << f;
        for (std::size_t c = 0; c < a.corners.size(); ++c) {
            EXPECT_EQ(a.corners[c].vertex, b.corners[c].vertex);
            EXPECT_TRUE(same_bits(a.corners[c].tx, b.corners[c].tx)) << "face " << f << " corner " << c;
            EXPECT_TRUE(same_bits(a.corners[c].ty, b.corners[c].ty)) << "face " << f << " corner " << c;
        }
    }
}

// Leaves the normal as host::Face makes it; the loader works out its own.
host::Face face(std::uint16_t flags, std::initializer_list<host::Corner> corners) {
    host::Face f;
    f.flags = flags;
    f.corners = corners;
    return f;
}

} // namespace

using AcFile = ScratchFolder;

// A full round trip: save, look at the text itself, load, compare. The look at the text matters
// because a writer and a reader sharing the same mistake would still agree with each other.
TEST_F(AcFile, WrittenObjectReadsBackTheSame) {
    ModelObject object;
    object.mesh.name = "crate \"lid\"";
    // Values that are hard to carry through text: 1/3 has no exact decimal, -2.5e-7 and 7e5 differ
    // widely in size, and infinity has no digits at all. The unused last vertex must survive too,
    // or the vertex counts would differ.
    object.mesh.vertices = {{0.1f, -2.5e-7f, 3.0f},
                            {1.0f / 3.0f, 0.0f, 3.0f},
                            {1.0f / 3.0f, 7e5f, 3.0f},
                            {0.1f, 7e5f, 3.0f},
                            {std::numeric_limits<float>::infinity(), 1.0f, 2.0f},
                            {9.0f, 9.0f, 9.0f}}; // the last one unused
    // The flags differ between the two faces so that a swap would show, and the -0.0f is there for
    // the bitwise comparison, which fails if its sign is dropped.
    object.mesh.faces = {face(0x10, {{0, 0.1f, 0.2f}, {1, 0.7f, 0.2f}, {2, 0.7f, 0.9f}, {3, 0.1f, 0.9f}}),
                         face(0x20, {{2, 1.0f / 7.0f, -0.0f}, {4, 2.0f, 1e-30f}, {3, 0.0f, 1.0f}})};
    object.texture = "maps/crate.png";
    // Repeat x and y, then offset x and y. All four are exact in binary and differ from one
    // another, so plain equality is enough below and swapped fields are caught.
    object.transform = {2.0f, 0.5f, 0.25f, -0.125f};

    std::string error;
    // The upper-case extension must choose the AC format just as a lower-case one does.
    ASSERT_TRUE(formats::save_model(path("crate.AC"), object, error)) << error;
    const std::string text = read("crate.AC");
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // "starts with" test.
    EXPECT_EQ(0u, text.rfind("AC3Db\nMATERIAL ", 0));
    EXPECT_NE(std::string::npos, text.find("\ntexture \"maps/crate.png\"\ntexrep 2 0.5\ntexoff 0.25 -0.125\n"));
    // Coordinates are expected in a short form that still reads back to the same float: 0.1f is
    // written as 0.1, not as 0.100000001.
    EXPECT_NE(std::string::npos, text.find("\nSURF 0x10\nmat 0\nrefs 4\n0 0.1 0.2\n"));

    std::vector<ModelObject> objects;
    ASSERT_TRUE(formats::load_model(path("crate.AC"), objects, error)) << error;
    ASSERT_EQ(1u, objects.size());
    // The expected name is changed before comparing, because the writer puts single quotes in
    // place of the double ones.
    object.mesh.name = "crate 'lid'"; // the format cannot hold a double quote in a name
    expect_same_mesh(object.mesh, objects[0].mesh);
    // The file holds the texture name as it was given; loading joins it to the folder of the model
    // file.
    EXPECT_EQ(path("maps/crate.png"), objects[0].texture);
    EXPECT_EQ(2.0f, objects[0].transform.repeat_x);
    EXPECT_EQ(0.5f, objects[0].transform.repeat_y);
    EXPECT_EQ(0.25f, objects[0].transform.offset_x);
    EXPECT_EQ(-0.125f, objects[0].transform.offset_y);
    EXPECT_FALSE(objects[0].embedded_texture);
    // Newell's normal of the quad, which lies in the plane z = 3 counter-clockwise.
    EXPECT_FLOAT_EQ(0.0f, objects[0].mesh.faces[0].normal[0]);
    EXPECT_FLOAT_EQ(0.0f, objects[0].mesh.faces[0].normal[1]);
    EXPECT_FLOAT_EQ(1.0f, objects[0].mesh.faces[0].normal[2]);
}

TEST_F(AcFile, ObjectsArePlacedByTheirLocAndRotAndKeepTheirTextureSettings) {
    // The lines end in CRLF, which must not leak into names or numbers. The data block is measured
    // in characters: "numvert 99" is 10, the line feed 1 and "kids 0" 6, which makes 17. Its text
    // looks like keywords on purpose: a reader that did not skip it by length would take 99 as the
    // vertex count and close the object early.
    const std::string file =
        write("sub/scene.ac",
              "AC3Db\r\n"
              "MATERIAL \"red\" rgb 1 0 0  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0\r\n"
              "OBJECT world\r\n"
              "kids 2\r\n"
              "OBJECT group\r\n"
              "name \"arm group\"\r\n"
              "loc 100 200 300\r\n"
              "rot 0 1 0 -1 0 0 0 0 1\r\n"
              "kids 1\r\n"
              "OBJECT poly\r\n"
              "name \"upper arm\"\r\n"
              "data 17\r\n"
              "numvert 99\nkids 0\r\n"
              "texture \"skin.png\"\r\n"
              "texrep 4 2\r\n"
              "texoff 0.5 0.25\r\n"
              "loc 5 6 7\r\n"
              "rot 0 0 1 0 1 0 -1 0 0\r\n"
              "crease 30.0\r\n"
              "url \"http://example.org/arm\"\r\n"
              "numvert 3\r\n"
              "1 2 3\r\n"
              "4 5 6\r\n"
              "7 8 10\r\n"
              "numsurf 1\r\n"
              "SURF 0x30\r\n"
              "mat 0\r\n"
              "refs 3\r\n"
              "0 0 0\r\n"
              "1 1 0\r\n"
              "2 0.5 1\r\n"
              "kids 0\r\n"
              "OBJECT poly\r\n"
              "numvert 1\r\n"
              "-1 -2 -3\r\n"
              "numsurf 0\r\n"
              "kids 0\r\n");
    std::vector<ModelObject> objects;
    std::string error;
    ASSERT_TRUE(formats::load_model(file, objects, error)) << error;
    ASSERT_EQ(2u, objects.size()); // the world and the group hold no geometry

    EXPECT_EQ("upper arm", objects[0].mesh.name);
    // The group's placement of (rot * v + loc): (1, 2, 3) turns to (3, 2, -1),
    // moves to (8, 8, 6), the group turns it to (8, -8, 6) and moves it.
    EXPECT_EQ((std::vector<std::array<float, 3>>{{108, 192, 306}, {111, 189, 303}, {114, 185, 300}}),
              objects[0].mesh.vertices);
    ASSERT_EQ(1u, objects[0].mesh.faces.size());
    EXPECT_EQ(0x30, objects[0].mesh.faces[0].flags);
    // Both rots have determinant 1, so they turn without mirroring and the corners stay in file
    // order. Had they been reversed, corner 2 would hold vertex 0.
    EXPECT_EQ(2, objects[0].mesh.faces[0].corners[2].vertex);
    EXPECT_EQ(0.5f, objects[0].mesh.faces[0].corners[2].tx);
    EXPECT_EQ(1.0f, objects[0].mesh.faces[0].corners[2].ty);
    // The texture is looked for beside the model file, in sub, and not in the scratch folder
    // itself.
    EXPECT_EQ(path("sub/skin.png"), objects[0].texture);
    EXPECT_EQ(4.0f, objects[0].transform.repeat_x);
    EXPECT_EQ(2.0f, objects[0].transform.repeat_y);
    EXPECT_EQ(0.5f, objects[0].transform.offset_x);
    EXPECT_EQ(0.25f, objects[0].transform.offset_y);

    EXPECT_EQ("poly", objects[1].mesh.name); // unnamed: its type
    // This object is a kid of the world and not of the group, so the group's loc and rot must no
    // longer apply once the group's one kid has been read.
    EXPECT_EQ((std::vector<std::array<float, 3>>{{-1, -2, -3}}), objects[1].mesh.vertices);
    // An object with vertices but no surfaces is still returned. Its texture and transform must be
    // the defaults, not what the object before it had set.
    EXPECT_TRUE(objects[1].mesh.faces.empty());
    EXPECT_TRUE(objects[1].texture.empty());
    EXPECT_EQ(1.0f, objects[1].transform.repeat_x);
    EXPECT_EQ(0.0f, objects[1].transform.offset_x);
}

namespace {

// Builds LEVELS groups, each the only kid of the one before, with a single poly innermost, so the
// tree is LEVELS + 1 objects deep.
std::string nested(int levels) {
    std::string text = "AC3Db\n";
    for (int i = 0; i < levels; ++i)
        text += "OBJECT group\nkids 1\n";
    return text + "OBJECT poly\nname \"deep\"\nnumvert 1\n1 2 3\nnumsurf 0\nkids 0\n";
}

} // namespace

TEST_F(AcFile, NestingIsReadToASaneDepthAndRefusedBeyond) {
    std::vector<ModelObject> objects;
    std::string error;
    ASSERT_TRUE(formats::load_model(write("deep.ac", nested(900)), objects, error)) << error;
    ASSERT_EQ(1u, objects.size());
    EXPECT_EQ("deep", objects[0].mesh.name);

    // A failed load leaves the vector as it was, so the object from the first load has to go
    // before the final check for emptiness can mean anything.
    objects.clear();
    const std::string file = write("deeper.ac", nested(100000));
    ASSERT_FALSE(formats::load_model(file, objects, error));
    // Object k (from 0) has its kids line at 3 + 2k; the 1001st level is refused.
    EXPECT_EQ(file + ":2003: objects nested more than 1000 levels deep", error);
    EXPECT_TRUE(objects.empty());
}

struct BadAc {
    // Also becomes the end of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *what;
    // A std::string rather than a char pointer, because one case contains zero bytes.
    std::string text;
    int line; // 0: the message names the file alone
    // The message without the file and line in front; the test adds those.
    const char *message;
};

class AcFileRefuses : public ScratchFolder, public ::testing::WithParamInterface<BadAc> {};

const std::string object_head = "AC3Db\nOBJECT world\nkids 1\nOBJECT poly\n"; // lines 1-4
const std::string triangle = "numvert 3\n0 0 0\n1 0 0\n0 1 0\n";              // lines 5-8

TEST_P(AcFileRefuses, WithTheFileAndLine) {
    const BadAc &bad = GetParam();
    const std::string file = write("bad.ac", bad.text);
    // Starts with one object already in the vector, to prove that a refused file neither clears
    // the caller's list nor adds half-read objects to it.
    std::vector<ModelObject> objects(1);
    objects[0].mesh.name = "kept";
    std::string error;
    ASSERT_FALSE(formats::load_model(file, objects, error));
    const std::string prefix = bad.line ? file + ":" + std::to_string(bad.line) + ": " : file + ": ";
    EXPECT_EQ(prefix + bad.message, error);
    ASSERT_EQ(1u, objects.size());
    EXPECT_EQ("kept", objects[0].mesh.name);
}

INSTANTIATE_TEST_SUITE_P(
    BadInputs, AcFileRefuses,
    ::testing::Values(
        BadAc{"empty", "", 0, "empty file"},
        BadAc{"binary_garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18), 1,
              "not an AC3D file (it does not start with AC3Db)"},
        BadAc{"truncated_in_a_surface",
              object_head + triangle + "numsurf 1\nSURF 0x10\nmat 0\nrefs 3\n0 0.25 0.75\n1 1.0 0.0\n2 1", 15,
              "a ref needs a vertex index and 2 texture coordinates, found 2 values"},
        BadAc{"ends_in_a_surface",
              object_head + triangle + "numsurf 1\nSURF 0x10\nmat 0\nrefs 3\n0 0.25 0.75\n1 0.5 0.125\n", 14,
              "unexpected end of file: surface 1 of 1 needs 1 more refs"},
        BadAc{"refs_more_than_follow",
              object_head + triangle + "numsurf 1\nSURF 0\nrefs 4\n0 0 0\n1 0 0\n2 0 0\nkids 0\n", 15,
              "a ref needs a vertex index and 2 texture coordinates, found 2 values"},
        BadAc{"refs_more_than_the_file_holds", object_head + triangle + "numsurf 1\nSURF 0\nrefs 40\n0 0 0\n1 0 0\n",
              11, "refs 40 is more than the rest of the file holds"},
        BadAc{"vertex_index_past_the_end",
              object_head + triangle + "numsurf 1\nSURF 0\nrefs 3\n0 0 0\n3 0 0\n2 0 0\nkids 0\n", 13,
              "vertex index 3 is out of range (the object has 3 vertices)"},
        BadAc{"negative_vertex_index",
              object_head + triangle + "numsurf 1\nSURF 0\nrefs 3\n-1 0 0\n1 0 0\n2 0 0\nkids 0\n", 12,
              "vertex index -1 is out of range (the object has 3 vertices)"},
        BadAc{"negative_numvert", object_head + "numvert -3\n", 5, "negative numvert count -3"},
        BadAc{"negative_kids", "AC3Db\nOBJECT world\nkids -1\n", 3, "negative kids count -1"},
        BadAc{"word_for_a_coordinate", object_head + "numvert 3\n0 0 0\n1 zero 0\n0 1 0\nkids 0\n", 7,
              "'zero' is not a number"},
        BadAc{"word_for_a_count", object_head + "numsurf many\n", 5, "numsurf count 'many' is not a whole number"},
        BadAc{"word_for_a_texture_coordinate",
              object_head + triangle + "numsurf 1\nSURF 0\nrefs 3\n0 0 u\n1 0 0\n2 0 0\nkids 0\n", 12,
              "texture coordinate 'u' is not a number"},
        BadAc{"coordinate_beyond_a_float", object_head + "numvert 3\n0 0 0\n1 1e39 0\n0 1 0\nkids 0\n", 7,
              "'1e39' is too large for a float"},
        BadAc{"coordinate_beyond_a_double", object_head + "numvert 3\n0 0 0\n1 0 -1e400\n0 1 0\nkids 0\n", 7,
              "'-1e400' is too large for a float"},
        BadAc{"texture_coordinate_beyond_a_float",
              object_head + triangle + "numsurf 1\nSURF 0\nrefs 3\n0 0 4e38\n1 0 0\n2 0 0\nkids 0\n", 12,
              "texture coordinate '4e38' is too large for a float"},
        BadAc{"texrep_beyond_a_float", object_head + "texrep 1 1e50\n", 5, "'1e50' is too large for a float"},
        BadAc{"bad_surface_flags", object_head + triangle + "numsurf 1\nSURF 0x1ffff\n", 10,
              "surface flags '0x1ffff' are not a 16-bit number"},
        BadAc{"texrep_words", object_head + "texrep a 1\n", 5, "'a' is not a number"},
        BadAc{"huge_numvert_tiny_file", object_head + "numvert 2000000\n0 0 0\n", 5,
              "numvert 2000000 is more than the rest of the file holds"},
        BadAc{"numvert_beyond_the_limit", object_head + "numvert 99999999999\n", 5,
              "numvert 99999999999 is more than the 16777216 supported"},
        BadAc{"numsurf_more_than_the_file_holds", object_head + triangle + "numsurf 500\nSURF 0\nrefs 0\n", 9,
              "numsurf 500 is more than the rest of the file holds"},
        BadAc{"kids_more_than_the_file_holds", "AC3Db\nOBJECT world\nkids 5000\nOBJECT poly\nkids 0\n", 3,
              "kids 5000 is more than the rest of the file holds"},
        BadAc{"kids_missing", "AC3Db\nOBJECT world\nkids 2\nOBJECT poly\nname \"a long name here\"\nkids 0\n", 6,
              "unexpected end of file: 1 more child objects expected"},
        BadAc{"no_kids_line", object_head + triangle, 8, "unexpected end of file: OBJECT 'poly' has no kids line"},
        BadAc{"unclosed_quote", object_head + "name \"arm\n", 5, "missing closing quote"},
        BadAc{"unknown_keyword", object_head + "colour 1 2 3\n", 5, "unknown keyword 'colour' in OBJECT 'poly'"},
        BadAc{"data_longer_than_the_file", object_head + "data 100\nshort\n", 5,
              "data 100 is more than the rest of the file holds"},
        BadAc{"error_after_multiline_data", object_head + "data 9\nab\ncd\nef\nnumvert x\n", 9,
              "numvert count 'x' is not a whole number"}),
    [](const ::testing::TestParamInfo<BadAc> &info) { return std::string(info.param.what); });

namespace {

// A world holding a group (GROUP_LINES: its loc, rot) whose one kid is a
// triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) with KID_LINES, then a triangle
// beside the group with neither.
std::string placed_triangles(const std::string &group_lines, const std::string &kid_lines) {
    // Hides the shared triangle above: this one also has a surface and the closing kids line, so
    // it completes an object.
    const std::string triangle =
        "numvert 3\n0 0 0\n1 0 0\n0 1 0\nnumsurf 1\nSURF 0x10\nmat 0\nrefs 3\n"
        "0 0 0\n1 1 0\n2 0 1\nkids 0\n";
    return "AC3Db\nMATERIAL \"m\" rgb 1 1 1  amb 0 0 0  emis 0 0 0  spec 0 0 0  shi 0  trans 0\n"
           "OBJECT world\nkids 2\nOBJECT group\nname \"group\"\n" +
           group_lines + "kids 1\nOBJECT poly\nname \"kid\"\n" + kid_lines + triangle +
           "OBJECT poly\nname \"beside\"\n" + triangle;
}

} // namespace

TEST_F(AcFile, LocAndRotPlaceObjectsThroughTheirGroups) {
    using Positions = std::vector<std::array<float, 3>>;
    // In the third case the rot takes (x, y, z) to (-y, x, z): (1, 0, 0) turns to (0, 1, 0) and
    // loc moves it to (5, 1, 0). In the fourth the kid's loc comes first, giving (6, 0, 0), and
    // the group then turns that to (0, 6, 0). Applying the two steps in the wrong order would fail
    // one of these cases.
    struct Case {
        const char *what;
        std::string group, kid;
        Positions kid_vertices;
        std::vector<int> kid_corners;
    } cases[] = {
        {"no placement", "", "", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}},
        {"the group's loc moves its kid", "loc 1 2 3\n", "", {{1, 2, 3}, {2, 2, 3}, {1, 3, 3}}, {0, 1, 2}},
        {"rot (row by row) turns, then loc moves",
         "",
         "rot 0 -1 0 1 0 0 0 0 1\nloc 5 0 0\n",
         {{5, 0, 0}, {5, 1, 0}, {4, 0, 0}},
         {0, 1, 2}},
        {"the group turns the kid's loc too",
         "rot 0 -1 0 1 0 0 0 0 1\n",
         "loc 5 0 0\n",
         {{0, 5, 0}, {0, 6, 0}, {-1, 5, 0}},
         {0, 1, 2}},
        {"a mirroring rot reverses the corners",
         "rot -1 0 0 0 1 0 0 0 1\n",
         "",
         {{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
         {2, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write("placed.ac", placed_triangles(c.group, c.kid));
        std::vector<ModelObject> objects;
        std::string error;
        ASSERT_TRUE(formats::load_model(file, objects, error)) << error;
        // The kid comes first because its group stands before the sibling in the file.
        ASSERT_EQ(2u, objects.size());
        EXPECT_EQ(c.kid_vertices, objects[0].mesh.vertices);
        std::vector<int> corners;
        for (const host::Corner &corner : objects[0].mesh.faces[0].corners)
            corners.push_back(corner.vertex);
        EXPECT_EQ(c.kid_corners, corners);
        // The triangles stay in a plane of constant z and face up. In the mirrored case that holds
        // only because the corners are reversed; in the order 0, 1, 2 the normal would point to
        // -1.
        EXPECT_EQ(1.0f, objects[0].mesh.faces[0].normal[2]);
        EXPECT_EQ((Positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), objects[1].mesh.vertices) << "the group's sibling";

        // Saved, the object holds its world positions and no loc or rot: read
        // again, it lies where it lay.
        ASSERT_TRUE(formats::save_model(path("saved.ac"), objects[0], error)) << error;
        const std::string saved = read("saved.ac");
        EXPECT_EQ(std::string::npos, saved.find("\nloc ")) << saved;
        EXPECT_EQ(std::string::npos, saved.find("\nrot ")) << saved;
        std::vector<ModelObject> again;
        ASSERT_TRUE(formats::load_model(path("saved.ac"), again, error)) << error;
        ASSERT_EQ(1u, again.size());
        // The corner order is compared too, so a mirrored face must not be turned round a second
        // time on the way through the saved file.
        expect_same_mesh(objects[0].mesh, again[0].mesh);
    }
}

// Named at the object's own loc line (the sum of both is what overflows).
TEST_F(AcFile, APlacementPastTheFloatsIsRefusedAtItsLine) {
    // 3e38 fits in a float, whose largest value is about 3.4e38, but the combined 6e38 does not.
    // Checking each loc by itself would let this file through.
    const std::string file = write("far.ac", placed_triangles("loc 3e38 0 0\n", "loc 3e38 0 0\n"));
    std::vector<ModelObject> objects;
    std::string error;
    EXPECT_FALSE(formats::load_model(file, objects, error));
    // With one group line at 7, the group's kids line is 8, the kid's OBJECT 9, its name 10 and
    // its loc 11.
    EXPECT_EQ(file + ":11: loc and rot (through the parent objects) place a vertex out of the range of floats", error);
}
