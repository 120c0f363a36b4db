// `ovelline bake` on damaged, hostile and impossible input: every case ends
// with its exit status and a message that names the file (and the line where
// there is one), writes no output and leaves every file already there as it
// was. Values that are not finite in coordinates are not an error: the bake
// finishes and writes its file.
#include "tests/cli/folder_snapshot.h"
#include "tests/cli/gltf_strip.h"

#include <sys/stat.h>

#include <cstdint>
#include <map>

namespace cli_test {
namespace {

// Builds damaged, endless or awkward inputs in a temporary folder, runs the bake command on them
// and checks its exit status, its error text and what is left on disk. The helpers make file
// contents as strings, most of them by altering one sound quad, so an expected line number follows
// from the entry that was changed. The fixture writes a good pair of models, and the tests add
// their own files beside it. Snapshots of the folder are taken once those files exist and compared
// after the runs, so a bake that succeeds must have its output removed before the comparison.
bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A well-formed .ac object, one line per entry (line k of the file is
// entry k - 1): a textured quad of 4 vertices and one surface.
std::vector<std::string> quad_ac_lines(const std::string &texture = "source.png") {
    return {
        "AC3Db",                                                                                 // 1
        "MATERIAL \"plain\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0 0 0  shi 0  trans 0", // 2
        "OBJECT world",                                                                          // 3
        "kids 1",                                                                                // 4
        "OBJECT poly",                                                                           // 5
        "texture \"" + texture + "\"",                                                           // 6
        "numvert 4",                                                                             // 7
        "0 0 0",                                                                                 // 8
        "1 0 0",                                                                                 // 9
        "1 1 0",                                                                                 // 10
        "0 1 0",                                                                                 // 11
        "numsurf 1",                                                                             // 12
        "SURF 0x10",                                                                             // 13
        "mat 0",                                                                                 // 14
        "refs 4",                                                                                // 15
        "0 0 0",                                                                                 // 16
        "1 1 0",                                                                                 // 17
        "2 1 1",                                                                                 // 18
        "3 0 1",                                                                                 // 19
        "kids 0",                                                                                // 20
    };
}

// The last line gets its newline too, so a list cut short still ends on a whole line. With the
// AC3Db header as entry 0, the line numbers in the command's messages can be read off the list.
std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

// quad_ac_lines with line `number` (counted from 1) replaced.
std::string quad_ac_with(int number, const std::string &line) {
    std::vector<std::string> lines = quad_ac_lines();
    lines.at(number - 1) = line;
    return joined(lines);
}

// Nests the quad inside a chain of groups with one child each. With levels = 2 the file holds
// world, group, group, poly, so a reader that calls itself for each child goes as deep as levels
// asks.
std::string deep_kids_ac(int levels) {
    std::string text = "AC3Db\nOBJECT world\nkids 1\n";
    // One level adds 20 bytes, 13 for the OBJECT line and 7 for the kids line, and the 200 covers
    // the header and the quad. The cast comes before the multiplication, which is then done in
    // std::size_t and not in int.
    text.reserve(text.size() + static_cast<std::size_t>(levels) * 20 + 200);
    for (int i = 0; i < levels; ++i)
        text += "OBJECT group\nkids 1\n";
    std::vector<std::string> quad = quad_ac_lines();
    // The quad's first four lines go, up to its own "kids 1", because the text above already has a
    // header and a world. What remains starts at "OBJECT poly" and becomes the child of the
    // innermost group.
    quad.erase(quad.begin(), quad.begin() + 4);
    return text + joined(quad);
}

// Bytes that look random but depend on the seed alone, so a failing case fails the same way in the
// next run. Another seed gives other bytes, which is why the four garbage files use 1 to 4.
std::string garbage(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char &byte : bytes) {
        // Unsigned arithmetic wraps at 32 bits, which this kind of generator relies on. Seed 1
        // becomes 1015568748 in the first step.
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after a few steps.
        // For 1015568748 it is 60, so garbage.ac starts with the character '<'.
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// An 18-byte Targa header of type 2, 24 bits, no pixels.
std::string empty_targa(int width, int height) {
    std::string header(18, '\0');
    header[2] = 2;
    // Both sizes are stored low byte first in two bytes, which leaves room for 0 to 65535. A width
    // of 300 would give 44 here and 1 in the next byte, as 300 = 1 * 256 + 44.
    header[12] = static_cast<char>(width & 255);
    header[13] = static_cast<char>(width >> 8);
    header[14] = static_cast<char>(height & 255);
    header[15] = static_cast<char>(height >> 8);
    header[16] = 24;
    return header;
}

// Gives each test a good source and destination to combine with a bad file, so that a failure can
// be put down to the bad one. The destination is written without a texture, and most runs
// therefore pass --size.
class BadInputTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        // Has to come first, as the files below are written into the folder the base class looks
        // after.
        TemporaryFolderTest::SetUp();
        write_png(path("source.png"), four_blocks(8, 8, {opaque(red), opaque(green), opaque(blue), opaque(yellow)}));
        write_obj(path("source.obj"), source_strip(), "source.png");
        write_obj(path("destination.obj"), destination_strip());
        // Text and not an image, so a bake that opened this file for writing would change its
        // contents and show up in the snapshot.
        write_text(path("previous.tga"), "the user's own file, not to be touched");
        // Used in two roles below: as the output path, and as a model argument without a known
        // extension.
        fs::create_directory(path("folder"));
    }
};

// Runs the whole table in one folder. The files are all made first, then one snapshot is taken,
// and every run is compared with it.
TEST_F(BadInputTest, EachBadInputEndsWithItsStatusNamesTheFileAndWritesNothing) {
    // Read back so that truncated.png can be its first half: a correct PNG start with the rest of
    // the data missing.
    const std::string png = read_text(path("source.png"));
    const std::vector<std::string> quad = quad_ac_lines();
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.ac", ""},
        {"truncated.ac", joined({quad.begin(), quad.begin() + 17})},
        {"many_refs.ac", quad_ac_with(15, "refs 40")},
        {"index_past_end.ac", quad_ac_with(17, "4 1 0")},
        {"negative_count.ac", quad_ac_with(12, "numsurf -1")},
        {"not_a_number.ac", quad_ac_with(9, "1 zero 0")},
        {"not_a_ref_index.ac", quad_ac_with(18, "two 1 1")},
        {"huge_numvert.ac", quad_ac_with(7, "numvert 10000000")},
        {"deep.ac", deep_kids_ac(100000)},
        {"deep.gltf",
         R"({"asset":{"version":"2.0","extras":)" + std::string(100000, '[') + std::string(100000, ']') + "}}"},
        {"garbage.ac", garbage(4096, 1)},
        {"garbage.glb", "glTF" + garbage(4092, 2)},
        {"garbage.gltf", garbage(4096, 3)},
        {"garbage.obj", garbage(4096, 4)},
        {"one_corner.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nf 1/1 2/1 3/1\nf 2/1\n"},
        {"texture_missing.ac", joined(quad_ac_lines("gone.png"))},
        {"not_an_image.png", "this is text, not an image\n"},
        {"truncated.png", png.substr(0, png.size() / 2)},
        {"zero.tga", empty_targa(0, 0)},
    };
    for (const auto &[name, contents] : files)
        write_text(path(name), contents);
    // Files the models refer to besides their textures, the same files under
    // other names, and files that are no files.
    write_gltf_strip(folder, "buffered.gltf", "buffered.bin");
    std::string shared_material = read_text(path("source.obj"));
    // The replacement is as long as the name it replaces, 10 characters. The model now reads
    // shared.mtl, the same name that saving to shared.obj would give its material file. If the
    // name were not found, replace() would throw and end the test.
    shared_material.replace(shared_material.find("source.mtl"), 10, "shared.mtl");
    write_text(path("shared_material.obj"), shared_material);
    fs::copy_file(path("source.mtl"), path("shared.mtl"));
    // A second name for the same file. The two paths differ as text, so a comparison of names
    // would not see that writing here destroys the source texture.
    fs::create_hard_link(path("source.png"), path("hard_link.png"));
    // The target is relative and is resolved from the folder the link is in, so it means the
    // source.mtl beside it.
    fs::create_symlink("source.mtl", path("link_to_material.mtl"));
    // Reading /dev/zero never reaches an end, so a loader that read until end of file would not
    // return.
    fs::create_symlink("/dev/zero", path("device.obj"));
    // Opening a pipe for reading normally waits until something opens it for writing, and nothing
    // here does. The command has to look at the kind of file before opening it, or the test would
    // hang.
    ASSERT_EQ(mkfifo(path("pipe.obj").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(path("pipe.png").c_str(), 0644), 0);
    write_gltf_strip(folder, "piped_buffer.gltf", "pipe.bin");
    // write_gltf_strip has just made the buffer as a file under this name, and mkfifo fails on a
    // name that exists. The model is left as it was and still refers to pipe.bin.
    fs::remove(path("pipe.bin")); // a pipe in the buffer's place
    ASSERT_EQ(mkfifo(path("pipe.bin").c_str(), 0644), 0);

    struct Case {
        const char *name;
        std::vector<std::string> objects; // the object arguments, with their --texture
        std::string output;               // empty: once to a new file and once to previous.tga
        // In the table, 2 goes with input that cannot be used and with outputs that would write
        // over an input, 1 with an output that cannot be written.
        int status;
        // A message such as "many_refs.ac:15:" fixes the line, while "truncated.ac:" only asks
        // that something follows the name. The closing colon keeps 15 from also matching 150.
        std::string message;            // the file (and line) the message must name
        // False in a single case, the 0 x 0 destination texture: with --size that texture would be
        // replaced and its bad size would not matter.
        bool small_blank_output = true; // --size 16x16, which replaces the destination's texture
    };
    const std::vector<std::string> good_pair = {"source.obj", "destination.obj"};
    const Case cases[] = {
        {"missing model", {"absent.ac", "destination.obj"}, "", 2, "absent.ac"},
        {"empty file", {"empty.ac", "destination.obj"}, "", 2, "empty.ac"},
        {"truncated in the middle of a surface", {"source.obj", "truncated.ac"}, "", 2, "truncated.ac:"},
        {"refs larger than the vertex count and the file",
         {"many_refs.ac", "destination.obj"},
         "",
         2,
         "many_refs.ac:15:"},
        {"vertex index past the end", {"index_past_end.ac", "destination.obj"}, "", 2, "index_past_end.ac:17:"},
        {"negative count", {"negative_count.ac", "destination.obj"}, "", 2, "negative_count.ac:12:"},
        {"non-number in a vertex", {"not_a_number.ac", "destination.obj"}, "", 2, "not_a_number.ac:9:"},
        {"non-number as a vertex index", {"not_a_ref_index.ac", "destination.obj"}, "", 2, "not_a_ref_index.ac:18:"},
        {"huge numvert in a tiny file", {"huge_numvert.ac", "destination.obj"}, "", 2, "huge_numvert.ac:7:"},
        {"kids nested 100000 levels deep", {"deep.ac", "destination.obj"}, "", 2, "deep.ac:"},
        {"glTF JSON nested 100000 levels deep", {"deep.gltf", "destination.obj"}, "", 2, "deep.gltf"},
        {"binary garbage as .ac", {"garbage.ac", "destination.obj"}, "", 2, "garbage.ac"},
        {"binary garbage as .glb", {"garbage.glb", "destination.obj"}, "", 2, "garbage.glb"},
        {"binary garbage as .gltf", {"source.obj", "garbage.gltf"}, "", 2, "garbage.gltf"},
        {"binary garbage as .obj", {"garbage.obj", "destination.obj"}, "", 2, "garbage.obj"},
        {"obj face with one corner", {"one_corner.obj", "destination.obj"}, "", 2, "one_corner.obj:6:"},
        {"texture file named by the model is missing", {"texture_missing.ac", "destination.obj"}, "", 2, "gone.png"},
        {"texture file given is missing",
         {"source.obj", "--texture", "absent.png", "destination.obj"},
         "",
         2,
         "absent.png"},
        {"texture that is not an image",
         {"source.obj", "--texture", "not_an_image.png", "destination.obj"},
         "",
         2,
         "not_an_image.png"},
        {"truncated PNG", {"source.obj", "--texture", "truncated.png", "destination.obj"}, "", 2, "truncated.png"},
        {"0 x 0 TGA as source texture", {"source.obj", "--texture", "zero.tga", "destination.obj"}, "", 2, "zero.tga"},
        {"0 x 0 TGA as destination texture",
         {"source.obj", "destination.obj", "--texture", "zero.tga"},
         "",
         2,
         "zero.tga",
         false},
        {"output is a folder", good_pair, "folder", 1, "Could not write to file folder."},
        {"output is the source texture", good_pair, "source.png", 2, "source.png"},
        {"output is the source texture by its full path", good_pair, path("source.png").string(), 2, "source.png"},
        {"output is a texture given on the command line",
         {"source.obj", "--texture", "source.png", "destination.obj"},
         "source.png",
         2,
         "source.png"},
        {"output is a model", good_pair, "source.obj", 2, "source.obj"},
        {"output is the material library of a model", good_pair, "source.mtl", 2,
         "the output file source.mtl is an input file (source.mtl)"},
        {"output is a glTF buffer",
         {"buffered.gltf", "destination.obj"},
         "buffered.bin",
         2,
         "the output file buffered.bin is an input file"},
        {"output is a hard link to the source texture", good_pair, "hard_link.png", 2,
         "the output file hard_link.png is an input file (source.png)"},
        {"output is a symbolic link to a material library", good_pair, "link_to_material.mtl", 2,
         "the output file link_to_material.mtl is an input file"},
        {"saved model's material file is a material library read",
         {"shared_material.obj", "destination.obj", "--save", "shared.obj"},
         "out.tga",
         2,
         "the saved material file shared.mtl is an input file"},
        {"model is a named pipe",
         {"pipe.obj", "destination.obj"},
         "",
         2,
         "pipe.obj: is a named pipe, not a regular file"},
        {"model is a device",
         {"device.obj", "destination.obj"},
         "",
         2,
         "device.obj: is a character device, not a regular file"},
        {"model is a folder", {"folder", "destination.obj"}, "", 2, "unknown model format"},
        {"texture is a named pipe",
         {"source.obj", "--texture", "pipe.png", "destination.obj"},
         "",
         2,
         "pipe.png: is a named pipe, not a regular file"},
        {"glTF buffer is a named pipe",
         {"piped_buffer.gltf", "destination.obj"},
         "",
         2,
         "pipe.bin: is a named pipe, not a regular file"},
        // Tests run as root, whom permissions do not stop: a regular file in
        // the way of a folder, and /proc, refuse a new file to anyone.
        {"output folder is a file", good_pair, "source.obj/out.tga", 1, "Could not write to file source.obj/out.tga."},
        {"output folder refuses new files", good_pair, "/proc/ovelline-bad-input.tga", 1,
         "Could not write to file /proc/ovelline-bad-input.tga."},
        {"output device is full", good_pair, "/dev/full", 1, "Could not write to file /dev/full."},
    };

    // Taken after the last file, link and pipe is made, and not renewed inside the loop. A file
    // left behind or changed by one run therefore also fails the runs after it.
    const std::map<std::string, std::string> before = snapshot(folder);
    for (const Case &c : cases) {
        // An empty output means two runs: out.tga must not come into being, and previous.tga,
        // which exists, must keep its text. The cases about the output path itself name one path
        // and run once.
        const std::vector<std::string> outputs =
            c.output.empty() ? std::vector<std::string>{"out.tga", "previous.tga"} : std::vector<std::string>{c.output};
        for (const std::string &output : outputs) {
            SCOPED_TRACE(std::string(c.name) + ", output " + output);
            std::vector<std::string> arguments = {"bake", "-q"};
            if (c.small_blank_output)
                arguments.insert(arguments.end(), {"--size", "16x16"});
            // The objects go in as one block, because a --texture belongs to the model it stands
            // next to and the order must be kept.
            arguments.insert(arguments.end(), c.objects.begin(), c.objects.end());
            arguments.insert(arguments.end(), {"-o", output});
            const CommandResult result = ovelline(arguments);
            EXPECT_EQ(result.status, c.status) << result.err;
            EXPECT_TRUE(contains(result.err, c.message)) << result.err;
            // One comparison covers new, missing and changed files at once, also for inputs that
            // were named as the output.
            EXPECT_EQ(differences(before, snapshot(folder)), "");
        }
    }
}

// Coordinates and texture coordinates that are NaN or infinite, in a source
// and in a destination: the surfaces they touch draw nothing sensible. The
// matcher finds no partner for any of them (the centres are not numbers), so
// the run stops; the plug-in's own pairing still bakes a complete image.
TEST_F(BadInputTest, NonFiniteCoordinatesPairNothingButSortedPairingStillBakes) {
    std::vector<std::string> ac = quad_ac_lines();
    ac[8] = "nan 0 0";   // line 9
    ac[9] = "1 inf 0";   // line 10
    ac[16] = "1 -inf 0"; // line 17
    ac[17] = "2 1 nan";  // line 18
    write_text(path("non_finite.ac"), joined(ac));
    // Two quads, so that both kinds of damage occur. The first has broken positions in three of
    // its four vertices; the second has finite positions but shares the texture coordinates, of
    // which the first three are not finite.
    write_text(path("non_finite.obj"),
               "v 0 0 0\nv nan 0 0\nv 1 inf 0\nv 0 1 -inf\nv 1 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\n"
               "vt nan 0\nvt 1 inf\nvt -inf 1\nvt 0 1\n"
               "f 1/1 2/2 3/3 4/4\nf 5/1 6/2 7/3 8/4\n");

    const struct {
        const char *name;
        std::vector<std::string> objects;
    } cases[] = {
        {"in the source", {"non_finite.ac", "destination.obj"}},
        {"in the destination", {"source.obj", "non_finite.obj"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, after both models are written. The case must leave the folder
        // as it found it, which it does by removing its image.
        const std::map<std::string, std::string> before = snapshot(folder);
        std::vector<std::string> arguments = {"bake", "-q", "--size", "16x8", "--unmatched", "leave"};
        arguments.insert(arguments.end(), c.objects.begin(), c.objects.end());
        arguments.insert(arguments.end(), {"-o", "out.tga"});
        const CommandResult matched = ovelline(arguments);
        // With the default pairing the run is expected to stop with status 1 and leave no file,
        // unlike the second run below.
        EXPECT_EQ(matched.status, 1) << matched.err;
        EXPECT_NE(matched.err.find("has an exact partner in its sources"), std::string::npos) << matched.err;
        EXPECT_FALSE(fs::exists(path("out.tga")));

        // Inserted right after "bake", so the second run differs from the first in the pairing
        // alone.
        arguments.insert(arguments.begin() + 1, {"--pairing", "sorted"});
        const CommandResult sorted = ovelline(arguments);
        EXPECT_EQ(sorted.status, 0) << sorted.err;
        const host::Image image = load_image(path("out.tga"));
        // Width and height differ so that a swap would be noticed. A complete image is 16 * 8 * 3
        // = 384 bytes.
        EXPECT_EQ(image.width, 16);
        EXPECT_EQ(image.height, 8);
        EXPECT_EQ(image.pixels.size(), 16u * 8u * 3u);
        fs::remove(path("out.tga"));
        EXPECT_EQ(differences(before, snapshot(folder)), "");
    }
}

// Surfaces without corners (refs 0) in both meshes, beside whole ones or on
// their own, with or without vertices: the bake still writes a whole image.
TEST_F(BadInputTest, SurfacesWithoutCornersInBothMeshesStillBakeACompleteImage) {
    std::vector<std::string> mixed = quad_ac_lines();
    mixed[11] = "numsurf 3";                                            // line 12
    mixed.insert(mixed.begin() + 12, {"SURF 0x10", "mat 0", "refs 0"}); // before the quad
    // Placed before the last entry, because "kids 0" has to close the object. The file grows from
    // 20 to 26 lines.
    mixed.insert(mixed.end() - 1, {"SURF 0x10", "mat 0", "refs 0"});    // after it
    write_text(path("mixed.ac"), joined(mixed));
    // Vertices without a surface that uses them. In the next file even the numvert line is gone,
    // so the object has surfaces and no vertices at all.
    write_text(path("cornerless.ac"),
               "AC3Db\nOBJECT world\nkids 1\nOBJECT poly\ntexture \"source.png\"\nnumvert 3\n"
               "0 0 0\n1 0 0\n0 1 0\nnumsurf 2\nSURF 0x10\nrefs 0\nSURF 0x10\nrefs 0\nkids 0\n");
    write_text(path("no_vertices.ac"),
               "AC3Db\nOBJECT world\nkids 1\nOBJECT poly\ntexture \"source.png\"\n"
               "numsurf 1\nSURF 0x10\nrefs 0\nkids 0\n");
    const struct {
        const char *name;
        std::vector<std::string> objects;
    } cases[] = {
        {"beside a whole surface in both", {"mixed.ac", "mixed.ac"}},
        {"only surfaces without corners in both", {"cornerless.ac", "cornerless.ac"}},
        {"without vertices in both", {"no_vertices.ac", "no_vertices.ac"}},
        {"beside a whole surface in one, alone in the other", {"mixed.ac", "cornerless.ac"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both options are tried on each pair, eight bakes in all, so that surfaces without
        // corners are met under either of them.
        for (const char *option : {"--texel-centers", "--best"}) {
            std::vector<std::string> arguments = {"bake", "-q", option, "--size", "16x8"};
            arguments.insert(arguments.end(), c.objects.begin(), c.objects.end());
            arguments.insert(arguments.end(), {"-o", "out.tga"});
            const CommandResult result = ovelline(arguments);
            EXPECT_EQ(result.status, 0) << result.err;
            const host::Image image = load_image(path("out.tga"));
            EXPECT_EQ(image.pixels.size(), 16u * 8u * 3u);
            // Removed after each run, so that the image loaded next was written by that run and is
            // not left over from the one before.
            fs::remove(path("out.tga"));
        }
    }
}

} // namespace
} // namespace cli_test
