// End-to-end bakes through the built `ovelline` command: real model and image
// files in, a Targa file out.
#include "formats/model_file.h"
#include "tests/cli/gltf_strip.h"
#include "tests/cli/strip_scene.h"
#include "tests/formats/exif_jpeg.h"

namespace cli_test {
namespace {

// Puts source.png in the test's folder before a test body runs; the bodies add the models and read
// back what the command wrote. The command is given bare relative names, and the test reaches the
// same files through path().
class BakeTest : public TemporaryFolderTest {
protected:
    // An override hides the base SetUp, so it is called by hand, and first, before path() is used
    // for the texture.
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        write_png(path("source.png"), source_texture());
    }

    // The plain obj -> obj bake every other format must reproduce.
    std::string reference_bake() {
        // These two models stay in the folder after the call: tests that call reference_bake() go
        // on to name ref_source.obj or ref_destination.obj in their own commands, so renaming them
        // here breaks those tests.
        write_obj(path("ref_source.obj"), source_strip(), "source.png");
        write_obj(path("ref_destination.obj"), destination_strip());
        // A failed run is recorded with EXPECT, as the ASSERT macros return without a value and do
        // not compile in a function that returns a string. The caller therefore carries on after a
        // failure here.
        const CommandResult result = ovelline({"bake", "ref_source.obj", "ref_destination.obj", "-o", "ref.tga"});
        EXPECT_EQ(result.status, 0) << result.err;
        return read_text(path("ref.tga"));
    }
};

// The lines of text, in order.
std::vector<std::string> lines(const std::string &text) {
    // A closing newline gives no empty last entry: "a\nb\n" becomes {"a", "b"}. Empty text gives
    // an empty vector.
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// The basic case, with neither --size nor a destination texture, so the picture comes out at 512 x
// 512.
TEST_F(BakeTest, ObjToObjWritesTheSourceBlocksIntoTheDestinationLayout) {
    write_obj(path("source.obj"), source_strip(), "source.png");
    write_obj(path("destination.obj"), destination_strip());
    const CommandResult result = ovelline({"bake", "source.obj", "destination.obj", "-o", "baked.tga"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The whole of standard error is compared, so a stray warning fails the test as surely as a
    // missing progress line.
    EXPECT_EQ(lines(result.err),
              (std::vector<std::string>{"Examining geometry...", "Rendering...", "Resampling...", "Done"}));
    EXPECT_EQ(result.out, "");

    const std::string tga = read_text(path("baked.tga"));
    // An 18-byte header and three bytes a pixel, 786450 bytes in all: no compression, no alpha and
    // nothing after the pixels.
    ASSERT_EQ(tga.size(), 18u + 512u * 512u * 3u);
    EXPECT_EQ(tga[2], 2); // uncompressed true colour
    const host::Image image = load_image(path("baked.tga"));
    EXPECT_EQ(image.width, 512);
    EXPECT_EQ(image.height, 512);
    EXPECT_EQ(image.depth, 3);
    expect_quarters(image, strip_expected);
}

// The .ac pair holds the same polygons as the .obj pair and must give the same bytes. The glTF
// bake goes through triangles instead of quads, so it is held to the colours of the four quarters
// and not to the reference's bytes.
TEST_F(BakeTest, AcToAcAndGltfToObjGiveTheObjBake) {
    const std::string reference = reference_bake();
    // Stops here if the reference is empty, as comparing against it would then prove nothing.
    ASSERT_FALSE(reference.empty());

    write_ac(path("source.ac"), {{"strip", source_strip(), "source.png"}});
    write_ac(path("destination.ac"), {{"strip", destination_strip(), ""}});
    CommandResult result = ovelline({"bake", "source.ac", "destination.ac", "-o", "from_ac.tga"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_text(path("from_ac.tga")), reference);

    // glTF holds triangles with v pointing down the image; the destination
    // .obj is triangulated the same way.
    write_gltf_strip(folder, "source.gltf", "strip.bin");
    write_obj(path("triangles.obj"), triangulated(destination_strip()));
    result = ovelline({"bake", "source.gltf", "triangles.obj", "-o", "from_gltf.tga"});
    ASSERT_EQ(result.status, 0) << result.err;
    // A warning here would mean that the command saw a mismatch or an ambiguity between the glTF
    // triangles and those of the .obj.
    EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
    expect_quarters(load_image(path("from_gltf.tga")), strip_expected);
}

TEST_F(BakeTest, MovedAndReorderedDestinationBakesTheSame) {
    const std::string reference = reference_bake();
    // The shift moves the whole strip, and the swap then puts its two faces in the other order, so
    // neither position as loaded nor file order matches the source. The layout travels with the
    // faces, which is why the bytes must still equal the reference.
    std::vector<Polygon> moved = destination_strip({10, -3, 5});
    std::swap(moved[0], moved[1]);
    write_obj(path("moved.obj"), moved);
    const CommandResult result = ovelline({"bake", "ref_source.obj", "moved.obj", "-o", "moved.tga"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The flat strip fits itself turned half round and mirrored, and with
    // its faces swapped the files' order cannot say which was meant: the
    // strip as loaded is taken, and the ambiguity said.
    EXPECT_NE(result.err.find("ovelline: warning: the pose of moved.obj on ref_source.obj is ambiguous: it was taken "
                              "as loaded, but "),
              std::string::npos)
        << result.err;
    // The second search starts one character past the first hit, so it finds nothing when the
    // warning above is the sole one.
    EXPECT_EQ(result.err.find("warning", result.err.find("warning") + 1), std::string::npos) << result.err;
    EXPECT_EQ(read_text(path("moved.tga")), reference);
}

// With --pairing sorted the plug-in pairs the objects as loaded; the command
// foresees a mismatch and warns before baking.
TEST_F(BakeTest, MismatchedGeometryIsWarnedAboutBeforeSortedBaking) {
    // The source keeps its two quads throughout, while one.obj is written anew for each case, with
    // a single fault in it.
    write_obj(path("source.obj"), source_strip(), "source.png");
    struct Case {
        const char *name;
        std::vector<Polygon> destination;
        const char *warning;
    };
    std::vector<Polygon> turned = destination_strip();
    // The first corner of the second quad goes to the end, so corners 0 1 2 3 are now listed 1 2 3
    // 0. The quad covers the same area, yet compared corner by corner it no longer matches.
    std::rotate(turned[1].positions.begin(), turned[1].positions.begin() + 1, turned[1].positions.end());
    std::vector<Polygon> stretched = destination_strip();
    // Sets y of the second quad's second corner to 0.25, which changes the shape itself and not
    // just the order of its corners.
    stretched[1].positions[1][1] = 0.25f;
    const Case cases[] = {
        {"one quad",
         {destination_strip()[0]},
         "ovelline: warning: one.obj has 1 surfaces but source.obj has 2; surfaces are paired by sorted position"},
        {"corners start elsewhere", turned,
         "ovelline: warning: 1 of 2 surfaces of one.obj have no geometrically identical partner in source.obj at "
         "their sorted position"},
        {"a corner moved", stretched,
         "ovelline: warning: 1 of 2 surfaces of one.obj have no geometrically identical partner in source.obj"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_obj(path("one.obj"), c.destination);
        const CommandResult result =
            ovelline({"bake", "--pairing", "sorted", "source.obj", "one.obj", "-o", "out.tga"});
        // The mismatch is a warning and not an error: the bake still runs to its end and exits
        // with 0.
        EXPECT_EQ(result.status, 0) << result.err;
        const auto warning = result.err.find(c.warning);
        EXPECT_NE(warning, std::string::npos) << result.err;
        // Both are offsets into the same text, so the smaller one was printed first: the warning
        // comes before the bake begins.
        EXPECT_LT(warning, result.err.find("Examining geometry...")) << result.err;
    }
}

// Sources are laid down in the order of the command line, and a later one covers what is below it
// just where it is opaque.
TEST_F(BakeTest, LaterSourcesAreLaidOverEarlierOnesInOrder) {
    const std::array<int, 4> clear{0, 0, 0, 0};
    const Rgb magenta{250, 0, 250}, cyan{0, 240, 240};
    // Second source: opaque magenta on its bottom right and top right blocks;
    // third: opaque cyan on its top right block only.
    write_png(path("second.png"), four_blocks(128, 128, {clear, opaque(magenta), clear, opaque(magenta)}, 4));
    // The top right block is opaque in both overlays, so it tells the order: cyan if the third
    // source lies on top, magenta if the second does.
    write_png(path("third.png"), four_blocks(128, 128, {clear, clear, clear, opaque(cyan)}, 4));
    write_obj(path("first.obj"), source_strip(), "source.png");
    write_obj(path("second.obj"), source_strip(), "second.png");
    write_obj(path("third.obj"), source_strip(), "third.png");
    write_obj(path("destination.obj"), destination_strip());
    const CommandResult result =
        ovelline({"bake", "first.obj", "second.obj", "third.obj", "destination.obj", "-o", "layers.tga"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Examining and rendering run once for each of the three sources, resampling once for the
    // finished stack.
    EXPECT_EQ(lines(result.err), (std::vector<std::string>{
                                     "Examining geometry...", "Rendering...", "Examining geometry...", "Rendering...",
                                     "Examining geometry...", "Rendering...", "Resampling...", "Done"}));
    const host::Image image = load_image(path("layers.tga"));
    EXPECT_EQ(image.depth, 3); // the first source has no alpha
    // The bottom right source block ends up magenta and the top right one cyan. Blue and red show
    // through from the first source, where both overlays are clear.
    expect_quarters(image, {magenta, blue, cyan, red});
}

TEST_F(BakeTest, OutputSizeFollowsSizeOptionThenDestinationTexture) {
    write_obj(path("source.obj"), source_strip(), "source.png");
    // Plain red, so that this texture can lend the bake its size but would be noticed if its
    // colours reached the result.
    write_png(path("small.png"), four_blocks(40, 24, {opaque(red), opaque(red), opaque(red), opaque(red)}));
    write_obj(path("textured.obj"), destination_strip(), "small.png");
    write_obj(path("plain.obj"), destination_strip());
    struct Case {
        std::vector<std::string> arguments;
        int width, height;
    };
    // In turn: --size alone, the destination's texture alone, and both together, where --size
    // wins. The last also covers the spelling with an equals sign.
    const Case cases[] = {
        {{"bake", "source.obj", "plain.obj", "--size", "64x32", "-o", "out.tga"}, 64, 32},
        {{"bake", "source.obj", "textured.obj", "-o", "out.tga"}, 40, 24},
        {{"bake", "source.obj", "textured.obj", "--size=48x80", "-o", "out.tga"}, 48, 80},
    };
    for (const Case &c : cases) {
        // The destination and the argument after it, which together differ in all three cases; a
        // new case should keep the destination third.
        SCOPED_TRACE(c.arguments[2] + " " + c.arguments[3]);
        const CommandResult result = ovelline(c.arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string tga = read_text(path("out.tga"));
        // For 64 x 32 that is 18 + 6144 = 6162 bytes. The unsigned factor keeps the product the
        // same type as size().
        ASSERT_EQ(tga.size(), 18u + 3u * c.width * c.height);
        const host::Image image = load_image(path("out.tga"));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        expect_quarters(image, strip_expected);
    }
}

TEST_F(BakeTest, TextureOptionSuppliesOrReplacesAnObjectsTexture) {
    const std::string reference = reference_bake();
    // All blue, so a bake that still used the .obj's own texture could not equal the reference.
    write_png(path("wrong.png"), four_blocks(128, 128, {opaque(blue), opaque(blue), opaque(blue), opaque(blue)}));
    write_obj(path("untextured.obj"), source_strip());
    write_obj(path("wrongly_textured.obj"), source_strip(), "wrong.png");
    for (const char *source : {"untextured.obj", "wrongly_textured.obj"}) {
        SCOPED_TRACE(source);
        // --texture comes right after the source it is meant for and before the destination.
        const CommandResult result =
            ovelline({"bake", source, "--texture", "source.png", "ref_destination.obj", "-o", "out.tga"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(read_text(path("out.tga")), reference);
    }
}

// A photograph's EXIF orientation would turn the texture away from the
// layout it was painted for: it is mapped as stored, and the command says so.
TEST_F(BakeTest, JpegTextureWithAnExifTurnBakesAsStoredAndSaysSo) {
    const host::Image texture = source_texture();
    const std::size_t row = static_cast<std::size_t>(texture.width) * texture.depth;
    std::vector<unsigned char> top_first(texture.pixels.size());
    // The image's rows are stored bottom first and stb_image_write takes them top first, so row y
    // is copied to row height - 1 - y.
    for (int y = 0; y < texture.height; ++y)
        std::copy_n(&texture.pixels[y * row], row, &top_first[(texture.height - 1 - y) * row]);
    std::string jpeg;
    // stb may hand over the file in several pieces, so the callback appends. It captures nothing,
    // as it must convert to a plain function pointer, and reaches the string through the context
    // pointer.
    stbi_write_jpg_to_func(
        [](void *context, void *data, int size) {
            static_cast<std::string *>(context)->append(static_cast<const char *>(data),
                                                        static_cast<std::size_t>(size));
        },
        &jpeg, texture.width, texture.height, texture.depth, top_first.data(), 95);
    write_text(path("plain.jpg"), jpeg);
    // The same compressed pixels with an orientation tag added, so any difference between the two
    // bakes could come from the tag alone. Orientation 6 asks a viewer for a quarter turn
    // clockwise.
    write_text(path("turned.jpg"), exif_jpeg::with_segment(jpeg, exif_jpeg::orientation_segment(6, false)));
    write_obj(path("plain.obj"), source_strip(), "plain.jpg");
    write_obj(path("turned.obj"), source_strip(), "turned.jpg");
    write_obj(path("destination.obj"), destination_strip());
    const CommandResult plain = ovelline({"bake", "plain.obj", "destination.obj", "-o", "plain.tga"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const CommandResult turned = ovelline({"bake", "turned.obj", "destination.obj", "-o", "turned.tga"});
    ASSERT_EQ(turned.status, 0) << turned.err;
    const std::string note =
        "ovelline: turned.jpg"
        ": its EXIF orientation is ignored: the texture is mapped as its pixels are stored, as "
        "modellers map it, though photo viewers show it turned a quarter clockwise";
    EXPECT_EQ(lines(turned.err).front(), note);
    // One line more than the plain run: the note is said once, and nothing else is added.
    EXPECT_EQ(lines(turned.err).size(), lines(plain.err).size() + 1);
    EXPECT_EQ(read_text(path("turned.tga")), read_text(path("plain.tga")));
    // -q silences the note along with the progress lines.
    const CommandResult quiet = ovelline({"bake", "-q", "turned.obj", "destination.obj", "-o", "quiet.tga"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(BakeTest, SaveWritesTheDestinationTexturedWithTheBake) {
    write_obj(path("source.obj"), source_strip(), "source.png");
    write_obj(path("destination.obj"), destination_strip());
    fs::create_directory(path("out"));
    for (const char *saved : {"out/baked_model.obj", "out/baked_model.ac"}) {
        SCOPED_TRACE(saved);
        const CommandResult result =
            ovelline({"bake", "source.obj", "destination.obj", "-o", "out/baked.tga", "--save", saved});
        ASSERT_EQ(result.status, 0) << result.err;

        std::vector<formats::ModelObject> objects;
        std::string error;
        ASSERT_TRUE(formats::load_model(path(saved).string(), objects, error)) << error;
        ASSERT_EQ(objects.size(), 1u);
        // Asks whether both paths lead to the same file, so the way the loader spells the path
        // does not matter.
        EXPECT_TRUE(fs::equivalent(objects[0].texture, path("out/baked.tga"))) << objects[0].texture;
        const host::Mesh &mesh = objects[0].mesh;
        const std::vector<Polygon> expected = destination_strip();
        ASSERT_EQ(mesh.faces.size(), expected.size());
        for (std::size_t f = 0; f < expected.size(); ++f) {
            ASSERT_EQ(mesh.faces[f].corners.size(), 4u);
            for (std::size_t k = 0; k < 4; ++k) {
                const host::Corner &corner = mesh.faces[f].corners[k];
                // Positions are looked up through the corner's index, so the saved file may number
                // its vertices differently. Values are compared exactly: writing and reading back
                // must not change a coordinate.
                EXPECT_EQ(mesh.vertices[corner.vertex], expected[f].positions[k]);
                EXPECT_EQ((Vec2{corner.tx, corner.ty}), expected[f].uvs[k]);
            }
        }
    }
    // The saved files name the texture beside them, as a relative path.
    EXPECT_NE(read_text(path("out/baked_model.mtl")).find("map_Kd baked.tga"), std::string::npos);
    EXPECT_NE(read_text(path("out/baked_model.ac")).find("texture \"baked.tga\""), std::string::npos);
}

// A destination whose texture is tiled or moved (.ac texrep/texoff, .mtl
// -s/-o): the bake is laid out by its coordinates as stored, the same bytes
// as onto the plain destination, so the saved model names the bake with no
// repeat or offset (with them a viewer shows it tiled once more).
TEST_F(BakeTest, SaveDropsTheDestinationsRepeatAndOffsetTheBakeHasApplied) {
    write_obj(path("source.obj"), source_strip(), "source.png");
    write_png(path("old.png"), four_blocks(8, 8, {opaque(red), opaque(red), opaque(red), opaque(red)}));
    write_obj(path("plain.obj"), destination_strip(), "old.png");
    write_ac(path("tiled.ac"), {{"strip", destination_strip(), "old.png"}});
    std::string ac = read_text(path("tiled.ac"));
    // A replacement of length 0 is an insertion: the two lines go in just before the first
    // numvert, that of the file's one object.
    ac.replace(ac.find("numvert"), 0, "texrep 1.9 2.5\ntexoff 0.25 0.5\n");
    write_text(path("tiled.ac"), ac);
    // The options travel in front of the file name in the texture argument; the check of repeat_x
    // below confirms that they are read as a repeat.
    write_obj(path("tiled.obj"), destination_strip(), "-s 1.9 2.5 1 -o 0.25 0.5 0 old.png");
    // The plain destination has the same 8 x 8 texture as the tiled ones, so the bakes agree in
    // size and can be compared byte for byte.
    ASSERT_EQ(ovelline({"bake", "-q", "source.obj", "plain.obj", "-o", "plain.tga"}).status, 0);
    const std::string plain = read_text(path("plain.tga"));
    for (const char *destination : {"tiled.ac", "tiled.obj"})
        for (const char *saved : {"saved.ac", "saved.obj"}) {
            SCOPED_TRACE(std::string(destination) + " saved as " + saved);
            std::vector<formats::ModelObject> objects;
            std::string error;
            ASSERT_TRUE(formats::load_model(path(destination).string(), objects, error)) << error;
            ASSERT_EQ(objects.at(0).transform.repeat_x, 1.9f) << "the fixture has its repeat";
            const CommandResult result =
                ovelline({"bake", "-q", "source.obj", destination, "-o", "tiled.tga", "--save", saved});
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_TRUE(read_text(path("tiled.tga")) == plain);
            // Emptied so that at(0) below can only be the saved model and not the destination read
            // above.
            objects.clear();
            ASSERT_TRUE(formats::load_model(path(saved).string(), objects, error)) << error;
            const host::TextureTransform &transform = objects.at(0).transform;
            EXPECT_EQ(
                (std::array<float, 4>{transform.repeat_x, transform.repeat_y, transform.offset_x, transform.offset_y}),
                (std::array<float, 4>{1, 1, 0, 0}));
            EXPECT_TRUE(fs::equivalent(objects[0].texture, path("tiled.tga"))) << objects[0].texture;
            // An .obj keeps its texture line in the .mtl beside it, so both are searched together;
            // an .ac holds everything itself.
            const std::string text =
                read_text(path(saved)) +
                (fs::path(saved).extension() == ".obj" ? read_text(path("saved.mtl")) : std::string());
            EXPECT_EQ(text.find("texrep"), std::string::npos) << text;
            EXPECT_EQ(text.find("texoff"), std::string::npos) << text;
            EXPECT_EQ(text.find(" -s "), std::string::npos) << text;
        }
}

TEST_F(BakeTest, ObjectIsPickedByNameFromAFileOfSeveral) {
    const std::string reference = reference_bake();
    // The decoy has one of the strip's two quads, so picking the wrong object could not give the
    // reference bake.
    write_ac(path("two.ac"), {{"decoy", {source_strip()[0]}, "source.png"}, {"strip", source_strip(), "source.png"}});
    CommandResult result = ovelline({"bake", "two.ac#strip", "ref_destination.obj", "-o", "named.tga"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_text(path("named.tga")), reference);

    // Without a name the choice is refused, and the message lists the names to choose from.
    result = ovelline({"bake", "two.ac", "ref_destination.obj", "-o", "unnamed.tga"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("two.ac holds several objects"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("'decoy', 'strip'"), std::string::npos) << result.err;
    result = ovelline({"bake", "two.ac#nothing", "ref_destination.obj", "-o", "unnamed.tga"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("two.ac has no object named 'nothing'"), std::string::npos) << result.err;
    // Both refused runs were given this output name, and neither may leave a file behind.
    EXPECT_FALSE(fs::exists(path("unnamed.tga")));
}

TEST_F(BakeTest, QuietShowsNothingOnSuccess) {
    write_obj(path("source.obj"), source_strip(), "source.png");
    write_obj(path("destination.obj"), destination_strip());
    const CommandResult result = ovelline({"bake", "-q", "source.obj", "destination.obj", "-o", "quiet.tga"});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Shows that the silence comes from a bake that did its work.
    EXPECT_TRUE(fs::exists(path("quiet.tga")));
}

} // namespace
} // namespace cli_test
