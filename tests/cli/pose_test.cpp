// `ovelline bake` on symmetric meshes, which pair under a turn and a mirror
// alike: the pose the files' order tells, or an ambiguity said on standard
// error (with -q too), in --json and in batch's summary; and --pose.
#include "bench/mesh_generators.h"
#include "bench/mesh_variants.h"
#include "formats/model_file.h"
#include "tests/cli/cli_test_support.h"

#include <nlohmann/json.hpp>

namespace cli_test {
namespace {

using Json = nlohmann::json;
using mesh_variants::AxisTurn;

class PoseTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        // Gradients, stripes and discs: no turn or mirror of it is itself.
        write_png(path("paint.png"), bench::painted_texture(128, false, 3));
    }

    // ASSERT_TRUE leaves this helper but not the calling test, which goes on and then fails at its
    // bake.
    void save(const std::string &file, const host::Mesh &mesh) const {
        formats::ModelObject object;
        object.mesh = mesh;
        object.texture = "paint.png";
        std::string error;
        ASSERT_TRUE(formats::save_model(path(file).string(), object, error)) << error;
    }

    // The result comes back unchecked, since some callers expect exit status 1. The options stand
    // before the two files, so an option lacking its value would swallow the source's name.
    CommandResult bake(const std::string &source, const std::string &destination, const std::string &output,
                       const std::vector<std::string> &options = {}) const {
        std::vector<std::string> arguments{"bake", "--size", "96x96"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {source, destination, "-o", output});
        return ovelline(arguments);
    }

    // The destination's bake from the source as it lies (which a shuffled
    // destination's pose is taken as, though not told apart from others).
    std::string reference(const std::string &source, const std::string &destination, bool ambiguous = false) const {
        // Each call overwrites reference.tga, so callers get the bytes and not the path, and can
        // hold several references at once. The checks are EXPECT because ASSERT cannot be used in
        // a function that returns a value.
        const CommandResult result = bake(source, destination, "reference.tga");
        EXPECT_EQ(result.status, 0) << result.err;
        // The search result is compared with the flag, so a warning that is missing and one that
        // is not wanted both fail.
        EXPECT_EQ(result.err.find("warning: the pose of " + destination + " on " + source +
                                  " is ambiguous: it was "
                                  "taken as loaded") != std::string::npos,
                  ambiguous)
            << result.err;
        return read_text(path("reference.tga"));
    }
};

// A sheet symmetric across x = 0 only, turned each of the 24 ways and
// mirrored each of the 24 ways: every bake is the unturned bake, byte for
// byte (a real mirror's bake too, as its vertices carry the same texture
// coordinates), and each mirror is said, with -q as well.
TEST_F(PoseTest, AMirrorSymmetricSheetBakesAsUnturnedUnderEveryTurnAndMirror) {
    const host::Mesh sheet = mesh_variants::mirror_symmetric_sheet(12, false);
    save("destination.obj", mesh_variants::mirror_symmetric_sheet(12, true));
    save("source.obj", sheet);
    const std::string unturned = reference("source.obj", "destination.obj");
    const std::string faces = std::to_string(sheet.faces.size());
    // The count runs on through both groups, turn_0.obj to turn_23.obj and then mirror_24.obj to
    // mirror_47.obj, so no pose reuses another's file.
    int number = 0;
    for (const bool mirrors : {false, true})
        for (const AxisTurn &turn : mesh_variants::axis_turns(mirrors)) {
            const std::string pose = mesh_variants::turn_text(turn);
            SCOPED_TRACE(pose);
            const std::string file = (mirrors ? "mirror_" : "turn_") + std::to_string(number++) + ".obj";
            save(file, mesh_variants::turned(sheet, turn));
            const CommandResult result = bake(file, "destination.obj", "out.tga", {"-q"});
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_TRUE(read_text(path("out.tga")) == unturned) << result.err;
            // Rebuilds the pose as the messages write it, with brackets and spaces: axes 0, 1, 2
            // with signs 1, -1, 1 give (x, -y, z), where turn_text gives x,-y,z.
            std::string axes = "(";
            for (int i = 0; i < 3; ++i)
                axes += std::string(i ? ", " : "") + (turn.sign[i] < 0 ? "-" : "") + "xyz"[turn.axis[i]];
            axes += ")";
            // For a plain turn the expected text is empty: the files' order settles the pose and
            // there is nothing to warn of.
            const std::string said = mirrors ? "ovelline: warning: destination.obj pairs with " + file +
                                                   " as its mirror image " + axes +
                                                   ", which alone keeps the files' order: the texture is baked "
                                                   "mirrored\n"
                                             : "";
            // The whole of standard error is compared, so with -q a mirror leaves its one warning
            // and a turn leaves nothing.
            EXPECT_EQ(result.err, said);
            // One reversed axis makes a mirror, so this branch runs once, in the second pass.
            // There the expected warning is not empty, which the search below relies on, as an
            // empty string would be found in any output.
            if (pose == "x,-y,z") {
                // Without -q the pairing line names the mirror too.
                const CommandResult loud = bake(file, "destination.obj", "loud.tga");
                EXPECT_NE(loud.err.find("ovelline: paired all " + faces + " faces of destination.obj with " + file +
                                        " after mirroring it (x, -y, z)\n"),
                          std::string::npos)
                    << loud.err;
                EXPECT_NE(loud.err.find(said), std::string::npos) << loud.err;
            }
        }
}

// A cube fits itself under every turn and mirror. Exported turned with its
// order kept, the turn is found although the cube as loaded pairs every
// face; with the destination's vertices and faces shuffled nothing tells,
// and the ambiguity is said on standard error (with -q too) and in --json.
TEST_F(PoseTest, AFullySymmetricCubeIsTurnedByItsOrderOrSaidToBeAmbiguous) {
    // The new x is x, the new y is z and the new z is -y. Swapping two axes alone would be a
    // mirror; the one minus sign makes it a proper turn, written x,z,-y.
    const AxisTurn turn{{0, 2, 1}, {1, 1, -1}};
    save("cube.obj", mesh_variants::painted_cube(3, false));
    save("turned.obj", mesh_variants::turned(mesh_variants::painted_cube(3, false), turn));
    save("destination.obj", mesh_variants::painted_cube(3, true));
    // The third argument shuffles vertices and faces, which takes away the order that tells the
    // poses apart in destination.obj.
    save("shuffled.obj", mesh_variants::painted_cube(3, true, 7));
    const std::string unturned = reference("cube.obj", "destination.obj");
    // Even the cube that was not turned is ambiguous against the shuffled one, hence the true: the
    // helper then demands the warning. The pose taken, as loaded, is the right one here, so these
    // bytes serve as the reference for the given pose below.
    const std::string unturned_shuffled = reference("cube.obj", "shuffled.obj", true);

    const CommandResult kept = bake("turned.obj", "destination.obj", "kept.tga");
    ASSERT_EQ(kept.status, 0) << kept.err;
    // The 54 faces are six sides of 3 by 3.
    EXPECT_NE(kept.err.find("ovelline: paired all 54 faces of destination.obj with turned.obj after turning it "
                            "(x, z, -y)\n"),
              std::string::npos)
        << kept.err;
    EXPECT_EQ(kept.err.find("warning"), std::string::npos) << kept.err;
    EXPECT_TRUE(read_text(path("kept.tga")) == unturned);

    // A cube has 48 poses, 24 turns and 24 mirrors. One is taken, as loaded, which leaves 47: the
    // three named and 44 more. The value suggested for --pose is the first of those named, in the
    // option's own spelling.
    const std::string warning =
        "ovelline: warning: the pose of shuffled.obj on turned.obj is ambiguous: it was taken as loaded, but turned "
        "(-x, -y, z), turned (-x, y, -z), turned (x, -y, -z) and 44 more pair as many of its vertices, and the "
        "files' vertex and face order tells none apart; check the bake, or give --pose -x,-y,z (or another) to "
        "choose\n";
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "-q" : "not quiet");
        std::vector<std::string> options{"--json", "summary.json"};
        if (quiet)
            options.push_back("-q");
        const CommandResult shuffled = bake("turned.obj", "shuffled.obj", "shuffled.tga", options);
        ASSERT_EQ(shuffled.status, 0) << shuffled.err;
        // With -q the warning must be all there is; without it the pairing report may stand around
        // it.
        if (quiet) {
            EXPECT_EQ(shuffled.err, warning);
        } else {
            EXPECT_NE(shuffled.err.find(warning), std::string::npos) << shuffled.err;
        }
        const Json pose = Json::parse(read_text(path("summary.json")))["inputs"]["sources"][0]["pose"];
        EXPECT_EQ(pose["mode"], "auto");
        EXPECT_EQ(pose["taken"], "as-loaded");
        EXPECT_EQ(pose["ambiguous"], true);
        EXPECT_EQ(pose["mirror"], false);
        EXPECT_EQ(pose["decided_by"], "fixed order");
        EXPECT_EQ(pose["equally_good"], 47);
        // ASSERT, since the loop below indexes up to 46 and reading past the end of a const JSON
        // array is undefined.
        ASSERT_EQ(pose["alternatives"].size(), 47u);
        // The 23 other turns first, then the 24 mirrors; the true turn among them.
        for (std::size_t i = 0; i < 47; ++i)
            EXPECT_EQ(pose["alternatives"][i]["mirror"], i >= 23) << i;
        // Adds one for each match, so the check below fails if the true turn is missing and also
        // if it is listed twice.
        std::size_t true_turn = 0;
        for (const Json &other : pose["alternatives"])
            true_turn += other["pose"] == "x,z,-y";
        EXPECT_EQ(true_turn, 1u);
    }
    // Given, the true turn bakes as the unturned cube, with nothing to say.
    const CommandResult given = bake("turned.obj", "shuffled.obj", "given.tga", {"--pose", "x,z,-y", "-q"});
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.err, "");
    EXPECT_TRUE(read_text(path("given.tga")) == unturned_shuffled);
    // The pose taken as loaded gives another picture than the true one, so the warning stands for
    // a real difference in the bake. The file read is from the last run of the loop, the one with
    // -q.
    EXPECT_FALSE(read_text(path("shuffled.tga")) == unturned_shuffled);
}

// --pose forces a pose: the right one bakes as unturned and --json says it
// was given; one that pairs nothing stops with exit 1 and no file.
TEST_F(PoseTest, AGivenPoseIsTakenOrStopsTheBake) {
    // Unlike the cube, this grid fits in one pose, so without a given pose the report says that
    // the pairing itself decided.
    const host::Mesh grid = mesh_variants::lopsided_grid(bench::UvLayout::uv_whole, 800);
    save("destination.obj", mesh_variants::lopsided_grid(bench::UvLayout::uv_islands, 800));
    save("source.obj", grid);
    // A point (1, 2, 3) becomes (100, 300, -200). The expected messages and --pose values name
    // this same turn and scale, x,z,-y*100, and not the inverse that would undo it.
    save("turned.obj", mesh_variants::with_positions(grid, [](const mesh_variants::Position &p) {
             return mesh_variants::Position{100 * p[0], 100 * p[2], -100 * p[1]};
         }));
    const std::string unturned = reference("source.obj", "destination.obj");
    const struct {
        const char *name;
        std::vector<std::string> options;
        int status;
        const char *said; // on standard error
        // Rows that leave out the fifth value get this default. The first two name pairing
        // instead, as auto is what happens without the option too.
        const char *decided_by = "--pose";
    } cases[] = {
        {"found", {}, 0, "after turning it (x, z, -y) and scaling it by 100\n", "pairing"},
        {"auto", {"--pose", "auto"}, 0, "after turning it (x, z, -y) and scaling it by 100\n", "pairing"},
        {"the turn, its scale from the extents", {"--pose", "x,z,-y"}, 0, "after turning it (x, z, -y) and scaling"},
        {"the turn and its scale", {"--pose=x,+z,-y*100"}, 0, "after turning it (x, z, -y) and scaling it by 100\n"},
        {"as loaded",
         {"--pose", "as-loaded"},
         1,
         "ovelline: --pose as-loaded pairs no face of destination.obj with turned.obj; nothing was baked\n"},
        {"a wrong turn",
         {"--pose", "x,-z,y"},
         1,
         "ovelline: --pose x,-z,y pairs no face of destination.obj with turned.obj; nothing was baked\n"},
        {"a wrong scale",
         {"--pose", "x,z,-y*10"},
         1,
         "ovelline: --pose x,z,-y*10 pairs no face of destination.obj with turned.obj; nothing was baked\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the output of the case before, so that the check for no file means something.
        // Removing a file that is not there is no error.
        fs::remove(path("out.tga"));
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--json", "summary.json"});
        const CommandResult result = bake("turned.obj", "destination.obj", "out.tga", options);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
        // A refused pose ends its case here: there is no picture to compare, and summary.json
        // might still be an earlier case's.
        if (c.status != 0) {
            EXPECT_FALSE(fs::exists(path("out.tga")));
            continue;
        }
        EXPECT_TRUE(read_text(path("out.tga")) == unturned);
        const Json pose = Json::parse(read_text(path("summary.json")))["inputs"]["sources"][0]["pose"];
        // The same text for all the cases that bake, however the pose was given: a scale left out
        // is filled in as 100, and the plus sign in x,+z,-y*100 is dropped.
        EXPECT_EQ(pose["taken"], "x,z,-y*100");
        EXPECT_EQ(pose["decided_by"], c.decided_by);
        EXPECT_EQ(pose["ambiguous"], false);
    }
    // --pairing sorted hands the objects over as loaded, and says so.
    const CommandResult sorted =
        bake("source.obj", "destination.obj", "sorted.tga", {"--pairing", "sorted", "--json", "sorted.json"});
    ASSERT_EQ(sorted.status, 0) << sorted.err;
    const Json pose = Json::parse(read_text(path("sorted.json")))["inputs"]["sources"][0]["pose"];
    EXPECT_EQ(pose["taken"], "as-loaded");
    EXPECT_EQ(pose["decided_by"], "--pairing sorted");
}

// A pose that cannot be read is a usage error with exit status 2, unlike a well-formed one that
// pairs nothing, which ends with 1.
TEST_F(PoseTest, BadPosesAreRefused) {
    save("destination.obj", mesh_variants::mirror_symmetric_sheet(4, true));
    save("source.obj", mesh_variants::mirror_symmetric_sheet(4, false));
    // Begins with the quote that closes the refused value, so each row supplies the text up to
    // that value.
    const std::string form =
        "' must be auto, as-loaded or a turn such as x,z,-y (each of x, y and z once, a minus "
        "sign where an axis is reversed), optionally with *SCALE\n";
    const struct {
        std::vector<std::string> options;
        // A std::string and not a pointer, because most rows join two strings and the result must
        // outlive the initializer.
        std::string message;
    } cases[] = {
        {{"--pose", "x,x,z"}, "ovelline: --pose 'x,x,z" + form},
        {{"--pose", "x,y"}, "ovelline: --pose 'x,y" + form},
        {{"--pose", "x,y,z,x"}, "ovelline: --pose 'x,y,z,x" + form},
        {{"--pose", "x,y,w"}, "ovelline: --pose 'x,y,w" + form},
        {{"--pose", "X,Y,Z"}, "ovelline: --pose 'X,Y,Z" + form},
        {{"--pose", "--x,y,z"}, "ovelline: --pose '--x,y,z" + form},
        {{"--pose", "loaded"}, "ovelline: --pose 'loaded" + form},
        {{"--pose="}, "ovelline: --pose '" + form},
        {{"--pose", "x,y,z*0"}, "ovelline: --pose 'x,y,z*0': the scale after * must be a number from 1e-9 to 1e9\n"},
        {{"--pose", "x,y,z*-2"}, "ovelline: --pose 'x,y,z*-2': the scale after * must be a number from 1e-9 to 1e9\n"},
        {{"--pose", "x,y,z*2cm"},
         "ovelline: --pose 'x,y,z*2cm': the scale after * must be a number from 1e-9 to 1e9\n"},
        {{"--pose", "x,y,z*nan"},
         "ovelline: --pose 'x,y,z*nan': the scale after * must be a number from 1e-9 to 1e9\n"},
        {{"--pose", "x,y,z*"}, "ovelline: --pose 'x,y,z*': the scale after * must be a number from 1e-9 to 1e9\n"},
        {{"--pose", "x,y,z*1e10"},
         "ovelline: --pose 'x,y,z*1e10': the scale after * must be a number from 1e-9 to 1e9\n"},
        {{"--pose"}, "ovelline: option --pose needs a value\n"},
        {{"--pose", "auto", "--pose", "auto"}, "ovelline: --pose is given twice\n"},
        {{"--pose", "x,y,z", "--pairing", "sorted"},
         "ovelline: --pose x,y,z needs --pairing matched: sorted pairs the objects as loaded\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments{"bake"};
        // The options come last, unlike in the bake helper, so that a bare --pose really has no
        // value after it; before the files it would take source.obj as its value.
        arguments.insert(arguments.end(), {"source.obj", "destination.obj", "-o", "out.tga"});
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CommandResult result = ovelline(arguments);
        EXPECT_EQ(result.status, 2);
        // Compares the first line with its line break and lets more lines follow. If there is no
        // line break, npos + 1 wraps to 0, the text is empty and the check fails.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), c.message);
        EXPECT_FALSE(fs::exists(path("out.tga")));
    }
}

// batch's summary repeats each done bake's warnings at the end, with -q too.
TEST_F(PoseTest, BatchSummaryRepeatsTheWarnings) {
    const AxisTurn turn{{0, 2, 1}, {1, 1, -1}};
    save("turned.obj", mesh_variants::turned(mesh_variants::painted_cube(3, false), turn));
    save("destination.obj", mesh_variants::painted_cube(3, true));
    save("shuffled.obj", mesh_variants::painted_cube(3, true, 7));
    // Three bakes: one whose order tells the pose, one that is ambiguous and one with its pose
    // given, so just the second has a warning. That line carries its own -q, so the warning must
    // get past the bake's -q as well as batch's.
    write_text(path("list.txt"),
               "turned.obj destination.obj -o kept.tga --size 32x32\n"
               "turned.obj shuffled.obj -o shuffled.tga --size 32x32 -q\n"
               "turned.obj shuffled.obj -o given.tga --size 32x32 --pose x,z,-y\n");
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "-q" : "not quiet");
        // Both branches spell out the vector type, as a braced list cannot be an operand of the
        // conditional operator.
        const CommandResult result = ovelline(quiet ? std::vector<std::string>{"batch", "-q", "list.txt"}
                                                    : std::vector<std::string>{"batch", "list.txt"});
        // Warnings do not count as failures: the batch still ends with 0.
        EXPECT_EQ(result.status, 0) << result.err;
        // Marks where the closing summary starts. The searches below begin here, since lines of
        // the list may be mentioned earlier in the output. The 2 after list.txt is the line of the
        // bake in the list.
        const auto at = result.err.find(
            "batch: warnings of bakes that were done:\n"
            "  list.txt:2: the pose of shuffled.obj on turned.obj is ambiguous: it was "
            "taken as loaded, but turned (-x, -y, z)");
        ASSERT_NE(at, std::string::npos) << result.err;
        // The other two said nothing (the third was given its pose).
        EXPECT_EQ(result.err.find("list.txt:1", at), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("list.txt:3", at), std::string::npos) << result.err;
        // The first line break after the entry is the last character of the output, so the warning
        // takes one line and nothing comes after it.
        EXPECT_EQ(result.err.find('\n', result.err.find("list.txt:2", at)), result.err.size() - 1) << result.err;
        // The count of finished bakes is missing exactly when batch runs with -q, while the
        // warnings above are printed either way.
        EXPECT_EQ(result.err.find("batch: all 3 bakes done") == std::string::npos, quiet) << result.err;
    }
}

} // namespace
} // namespace cli_test
