// A large .obj read in pieces on several threads gives what the serial reading
// gives: the same objects to the bit, the same names and materials, the same
// message for a faulty line (the serial reading takes over there).
#include "formats/model_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using formats::ModelObject;
using formats::ObjReading;

// Hexadecimal floating point loses nothing, and widening a float to double is exact, so two texts
// differ whenever the values do. That includes 0 and -0, which == would call equal.
std::string bits(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
    return text;
}

// Everything a reader hands on, as text, floats to the bit.
std::string described(const std::vector<ModelObject> &objects) {
    std::string out;
    for (const ModelObject &object : objects) {
        // The quotes around the names make leading and trailing blanks visible, which the cases
        // about object and group names depend on.
        out += "object '" + object.mesh.name + "' texture '" + object.texture + "' why '" + object.no_texture_reason +
               "' repeat " + bits(object.transform.repeat_x) + " " + bits(object.transform.repeat_y) + " offset " +
               bits(object.transform.offset_x) + " " + bits(object.transform.offset_y) + " unmapped " +
               std::to_string(object.faces_without_texcoords) + "\n";
        for (const formats::MaterialTexture &texture : object.textures)
            out += "  map " + texture.channel + " " + texture.texture + "\n";
        for (const auto &vertex : object.mesh.vertices)
            out += "  v " + bits(vertex[0]) + " " + bits(vertex[1]) + " " + bits(vertex[2]) + "\n";
        for (const host::Face &face : object.mesh.faces) {
            out += "  f n " + bits(face.normal[0]) + " " + bits(face.normal[1]) + " " + bits(face.normal[2]) + ":";
            for (const host::Corner &corner : face.corners)
                out += " " + std::to_string(corner.vertex) + "/" + bits(corner.tx) + "/" + bits(corner.ty);
            out += "\n";
        }
    }
    return out;
}

// The outcome of one reading in a form that compares with ==. The objects are held as the text
// from described, so a mismatch prints as readable lines.
struct Reading {
    bool read;
    std::string error, objects;
    bool in_parallel;
};

// Parses text straight from memory. The materials are handed over as text as well, so the model
// path need not exist; it still matters, as it opens the expected error messages.
Reading read(const std::string &text, const ObjReading &how, const std::string &material) {
    std::vector<ModelObject> objects;
    Reading result{};
    result.read =
        formats::parse_obj_read(text, "/nowhere/model.obj", objects, result.error, how, &result.in_parallel, &material);
    // Described after a failed reading too, so whatever a failure leaves in the list is also
    // compared between the two ways of reading.
    result.objects = described(objects);
    return result;
}

// Three kinds of material: a plain map, a map with a scale option that must arrive as a repeat,
// and a colour with no map at all.
const std::string materials =
    "newmtl wood\nmap_Kd wood.png\n"
    "newmtl stone\nmap_Kd -s 2 3 1 stone.png\n"
    "newmtl plain\nKd 1 0 0\n";

// Vertices and texcoords for the faces below to use.
const std::string square =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

// Builds 30000 vertices and texcoords and 29997 faces, starting at i = 3 when four vertices exist.
// Where i is a multiple of 3 the face has four corners and mixes absolute and relative indices: at
// i = 3 it is 1/1 -1/-1 -3/2 -4/-4, which names vertices 1, 4, 2 and 1. The first and last corner
// thus reach one vertex by both ways of counting.
std::string many_faces() {
    std::string text = "mtllib m.mtl\no big\nusemtl wood\n";
    for (int i = 0; i < 30000; ++i) {
        // Digits are joined as text, which varies the length of the numbers: i = 100 gives v 3.9 1
        // -0.002 and vt 0.100 0.700.
        text += "v " + std::to_string(i % 97) + "." + std::to_string(i % 13) + " " + std::to_string(i / 97) + " -0.00" +
                std::to_string(i % 7) + "\n";
        text += "vt 0." + std::to_string(i % 1000) + " 0." + std::to_string((i * 7) % 1000) + "\n";
        if (i >= 3)
            text += i % 3 ? "f -1/-1 -2/-2 -3/-3\n" : "f " + std::to_string(i - 2) + "/1 -1/-1 -3/2 -4/-4\n";
    }
    return text;
}

// Each text is read once serially, as the yardstick, and then with threads at several piece sizes.
// The rows marked true must be read in parallel; the rows marked false must fall back, and still
// give the same success, message and objects. A new row needs its flag set by what the parallel
// reading accepts, not by whether the file is valid: the line continuation is one that falls back.
TEST(ObjParallelReading, GivesWhatTheSerialReadingGivesOrLeavesTheFileToIt) {
    const struct {
        const char *what;
        // Most texts start from square, with 5 vertices and 4 texcoords, and indices count from
        // there. In the first row -5/-4 is 1/1; after one more v and vt, -1/-1 is 6/5 and -6/-5 is
        // again 1/1. A piece that counted back from its own lines alone would get these wrong.
        std::string text;
        bool in_parallel; // the parallel reading takes the file (else the serial one reads it)
    } cases[] = {
        {"relative indices, counted back across pieces",
         square + "f -5/-4 -4/-3 -3/-2\nv 2 2 2\nvt 0.5 0.5\nf -1/-1 -3/-2 -4/-3\nf -6/-5 -1/-1 -2/-4\n", true},
        {"corners with and without texcoords and normals, faces of 3 to 5 corners",
         square + "vn 0 0 1\nf 1//1 2//1 3//1\nf 1/1/1 2/2/1 3/3/1 4/4/1\nf 1 2 5\nf 1/1 2/2 3/3 4/4 5/1\n", true},
        {"a face naming vertices written after it",
         "f 1/1 2/2 3/3\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n", true},
        {"usemtl before its mtllib, then materials of different textures",
         square + "usemtl wood\nf 1/1 2/2 3/3\nmtllib m.mtl\nusemtl stone\nf 1/1 3/3 4/4\nusemtl wood\nf 2/2 3/3 "
                  "5/1\nusemtl nothing\nf 1/1 2/2 5/3\n",
         true},
        {"one material, with its repeat", "mtllib m.mtl\n" + square + "usemtl stone\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n",
         true},
        {"the same mtllib twice and a material with no map",
         "mtllib m.mtl\nmtllib m.mtl other.mtl\n" + square + "usemtlplain\nf 1/1 2/2 3/3\n", true},
        {"object and group names: first with faces, blanks kept, names joined",
         square + "o   empty one  \ng\nf 1/1 2/2 3/3\ng a\tb  c \nf 1/1 3/3 4/4\no later\nf 2/2 3/3 4/4\n", true},
        {"a name after every face", square + "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\no after\n", true},
        {"comments, blank lines, smoothing groups, commands that change nothing",
         "# head\n\n   \t\n" + square + "s 1\nvp 0.5\ncstype bezier\n  # indented\nf 1/1 2/2 3/3\ns off\n", true},
        {"Windows line ends and no line end at the end", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nvt 0 0\r\nf 1/1 2/1 3/1",
         true},
        {"numbers of every plain form",
         "v -.5 +3.1417e+2 -0.0E-3\nv 1.0324 -1.41 11e2\nv 0.1234567890123 1e-30 -7.\nv 1 2 3 0.5 0.5 0.5\n"
         "vt 0.123456789012 0.987654321\nvt 1E+1 .25 0\nf 1/1 2/2 3/1 4/2\n",
         true},
        {"numbers within a hair of halfway between two floats, which the library rounds up",
         "v 0.3710000067949295 0.37500001490116119 0.37200002372264862\nv 1 0 0\nv 0 1 0\nvt 0.37600003182888031 "
         "0\nf 1/1 2/1 3/1\n",
         true},
        {"a line continued with a backslash", square + "f 1/1 2/2 \\\n 3/3\n", false},
        {"a zero index", square + "f 1/1 2/2 3/3\nf 1/1 0/2 3/3\n", false},
        {"a vertex index past the file's", square + "f 1/1 2/2 3/3\nf 1/1 2/2 9/3\n", false},
        {"a relative index before the first vertex", square + "f -6/1 2/2 3/3\n", false},
        {"a texcoord index past the file's", square + "f 1/1 2/2 3/7\n", false},
        {"a relative texcoord that reads as none", square + "f 1/-5 2/2 3/3\n", false},
        {"a face of two corners", square + "f 1/1 2/2 3/3\nf 1/1 2/2\n", false},
        {"a bare f", square + "f 1/1 2/2 3/3\nf\n", false},
        {"not a number", square + "v 1 x 2\nf 1/1 2/2 3/3\n", false},
        {"nan and an infinity", square + "v nan 1 2\nvt inf 0\nf 6/5 2/2 3/3\n", false},
        {"a number too large for a float", square + "v 1e39 1 2\nf 1/1 2/2 3/3\n", false},
        {"a number with a tail", square + "v 1.5x 1 2\nf 6/1 2/2 3/3\n", false},
        {"a corner with a tail", square + "f 1/1 2/2x 3/3\n", false},
        {"an inline comment after a face", square + "f 1/1 2/2 3/3 # the first\n", false},
        {"skin weights", square + "vw 1 0 1\nf 1/1 2/2 3/3\n", false},
        {"line segments", square + "l 1 2\nf 1/1 2/2 3/3\n", false},
        {"a vertex of two numbers", square + "v 1 2\nf 1/1 2/2 3/3\n", false},
        {"old Macintosh line ends", "v 0 0 0\rv 1 0 0\rv 0 1 0\rf 1 2 3\r", false},
        {"a NUL byte", square + std::string("o a\0b\n", 6) + "f 1/1 2/2 3/3\n", false},
        {"many faces, relative and absolute", many_faces(), true},
    };
    ObjReading serial;
    // Larger than any text, so this setting never leads to threads.
    serial.parallel_from = std::string::npos;
    for (const auto &c : cases) {
        const Reading expected = read(c.text, serial, materials);
        // Without this the comparison could end up being between two parallel readings, which
        // would prove nothing.
        ASSERT_FALSE(expected.in_parallel) << c.what;
        // The small sizes are shorter than most lines, so cuts fall inside lines and related lines
        // land in different pieces. A face then depends on vertices, names and materials from
        // pieces before its own.
        for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{64}, std::size_t{0}}) {
            ObjReading parallel;
            parallel.threads = 4;
            // Lets even a text of a few lines go to the parallel reading, and the fixed thread
            // count keeps the test the same on any machine.
            parallel.parallel_from = 0;
            parallel.piece_bytes = piece;
            const Reading got = read(c.text, parallel, materials);
            // Checked apart from the results, because a parallel reading that always fell back
            // would pass the comparisons below.
            EXPECT_EQ(c.in_parallel, got.in_parallel) << c.what << ", pieces of " << piece;
            EXPECT_EQ(expected.read, got.read) << c.what;
            EXPECT_EQ(expected.error, got.error) << c.what;
            EXPECT_EQ(expected.objects, got.objects) << c.what << ", pieces of " << piece;
        }
    }
}

// The faults the serial reading reports keep their lines when the parallel
// reading meets them first.
TEST(ObjParallelReading, AFaultyLineIsReportedWithItsLine) {
    const struct {
        const char *what;
        std::string text;
        std::string error;
    } cases[] = {
        {"a zero index", square + "f 1/1 2/2 3/3\nf 1/1 0/2 3/3\n", "/nowhere/model.obj:11: Failed parse `f' line"},
        {"a vertex past the file's", square + "\n\nf 1/1 2/2 9/3\n",
         "/nowhere/model.obj:12: vertex index 9 is out of range (the file has 5 vertices)"},
        {"a face of two corners", square + "f 1/1 2/2\n",
         "/nowhere/model.obj:10: a face needs at least 3 corners, this one has 2"},
    };
    for (const auto &c : cases) {
        ObjReading parallel;
        parallel.threads = 3;
        parallel.parallel_from = 0;
        // A face line such as f 1/1 2/2 3/3 takes 14 bytes, and the faces start at byte 72, so the
        // fault lies many pieces in. A line number counted from the start of a piece would not
        // match.
        parallel.piece_bytes = 8;
        const Reading got = read(c.text, parallel, materials);
        EXPECT_FALSE(got.read) << c.what;
        // Only the beginning is compared, so the message may go on after the expected part. An
        // error shorter than expected still fails.
        EXPECT_EQ(c.error, got.error.substr(0, c.error.size())) << c.what << ": " << got.error;
    }
}

} // namespace
