// How `ovelline` ends when a bake cannot be done: exit status, message, and
// nothing written that should not be.
#include "pipeline/output_memory.h"
#include "tests/cli/folder_snapshot.h"
#include "tests/cli/gltf_test_model.h"
#include "tests/cli/strip_scene.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace cli_test {
namespace {

class FailureTest : public TemporaryFolderTest {
protected:
    // The base class is set up before the first write, because the files made here go into its
    // folder.
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        write_png(path("source.png"), source_texture());
        write_obj(path("source.obj"), source_strip(), "source.png");
        // Written without an image name, so the destination brings no texture of its own. Tests
        // that need one write another model, such as grey_destination.obj or
        // large_destination.obj.
        write_obj(path("destination.obj"), destination_strip());
    }
};

// An empty part is found in every text. Rows whose message is "" therefore accept whatever the
// command printed and check its status and files alone.
bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Runs one table of bad command lines over a shared set of prepared files. Each row gives the
// exact exit status and a piece of standard error that has to appear. The files that rows name as
// their output are read before the first row and compared after the last, so a refusal that came
// too late would show there.
TEST_F(FailureTest, EachFailureEndsWithItsStatusAndMessage) {
    // A grey-and-alpha destination texture, a source without texture, a
    // malformed model and an unreadable image.
    host::Image grey_alpha{4, 4, 2, std::vector<unsigned char>(32, 200)};
    // 4 x 4 pixels of 2 bytes each take exactly the 32 bytes given. The file is a valid PNG that
    // loads; what the row tests is the bake refusing its pixel format.
    write_png(path("grey_alpha.png"), grey_alpha);
    write_obj(path("grey_destination.obj"), destination_strip(), "grey_alpha.png");
    write_obj(path("untextured.obj"), source_strip());
    // A copy of the untextured model that asks for a material library nobody writes. The 14
    // characters replaced are the length of "untextured.mtl". Were that name absent, find would
    // give npos and replace would throw, so the test cannot go on with an unchanged model.
    std::string lost_library = read_text(path("untextured.obj"));
    lost_library.replace(lost_library.find("untextured.mtl"), 14, "lost.mtl");
    write_text(path("lost_library.obj"), lost_library);
    write_text(path("broken.ac"), "AC3Db\nOBJECT world\nkids 1\nOBJECT poly\nname \"x\"\nnumvert 2\n0 0 zero\n1 1 1\n");
    // This file exists and has the right extension but holds text, while absent.png is never made.
    // The two rows thus tell a failed decode from a failed open.
    write_text(path("not_an_image.png"), "this is no image");
    // One triangle with no vt lines, and a face that refers to positions alone, so the object has
    // no UV layout.
    write_text(path("unmapped.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");

    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    // Each row can look for one piece of text, so the bake of untextured.obj appears twice: once
    // for the progress line followed by the general message, once for the line that names the
    // file, the material and the option to use. The rows whose output is an input each point at a
    // different kind of file: the source's texture, the destination's texture and a model.
    const Case cases[] = {
        {"missing model", {"bake", "nowhere.obj", "destination.obj", "-o", "out.tga"}, 2, "nowhere.obj"},
        {"malformed model names its line",
         {"bake", "broken.ac", "destination.obj", "-o", "out.tga"},
         2,
         "broken.ac:7:"},
        {"unreadable texture",
         {"bake", "source.obj", "--texture", "not_an_image.png", "destination.obj", "-o", "out.tga"},
         2,
         "not_an_image.png"},
        {"missing texture",
         {"bake", "source.obj", "--texture", "absent.png", "destination.obj", "-o", "out.tga"},
         2,
         "absent.png"},
        {"destination of 2 bytes per pixel",
         {"bake", "source.obj", "grey_destination.obj", "-o", "out.tga"},
         1,
         "Color mode not supported.\n"},
        {"source without texture",
         {"bake", "untextured.obj", "destination.obj", "-o", "out.tga"},
         1,
         "Examining geometry...\nThe object specified does not have a texture applied.\n"},
        {"source without texture names the file and the way out",
         {"bake", "untextured.obj", "destination.obj", "-o", "out.tga"},
         1,
         "ovelline: untextured.obj: the object 'untextured' has no texture: its material 'surface' names no map_Kd "
         "image; give it one with --texture IMAGE after untextured.obj\n"},
        {"source whose material library is missing",
         {"bake", "lost_library.obj#lost_library", "destination.obj", "-o", "out.tga"},
         1,
         "ovelline: lost_library.obj: the object 'lost_library' has no texture: its material library cannot be read "
         "(lost.mtl: cannot open: No such file or directory); give it one with --texture IMAGE after "
         "lost_library.obj#lost_library\n"},
        {"output folder does not exist",
         {"bake", "source.obj", "destination.obj", "-o", "no/such/out.tga"},
         1,
         "Could not write to file no/such/out.tga.\n"},
        {"quiet still shows why",
         {"bake", "-q", "untextured.obj", "destination.obj", "-o", "out.tga"},
         1,
         "The object specified does not have a texture applied.\n"},
        {"destination without texture coordinates",
         {"bake", "-q", "source.obj", "unmapped.obj", "--size", "8x8", "-o", "out.tga"},
         2,
         "ovelline: unmapped.obj: the object 'unmapped' has no texture coordinates (UV layout), so there is nothing "
         "to bake its texture into; unwrap it"},
        {"one object", {"bake", "source.obj", "-o", "out.tga"}, 2, "at least one source and one destination"},
        {"no output", {"bake", "source.obj", "destination.obj"}, 2, "the output file is missing"},
        {"unknown option",
         {"bake", "--colour", "source.obj", "destination.obj", "-o", "out.tga"},
         2,
         "unknown option --colour"},
        {"bad size",
         {"bake", "--size", "12by4", "source.obj", "destination.obj", "-o", "out.tga"},
         2,
         "--size '12by4'"},
        {"output is the source texture",
         {"bake", "source.obj", "destination.obj", "-o", "./source.png"},
         2,
         "the output file ./source.png is an input file"},
        {"output is the replaced texture of the destination",
         {"bake", "source.obj", "grey_destination.obj", "--size", "8x8", "-o", "grey_alpha.png"},
         2,
         "the output file grey_alpha.png is an input file"},
        {"output is a model",
         {"bake", "source.obj", "destination.obj", "-o", "destination.obj"},
         2,
         "the output file destination.obj is an input file"},
        {"saved model is an input",
         {"bake", "source.obj", "destination.obj", "-o", "out.tga", "--save", "source.obj"},
         2,
         "the saved model source.obj is an input file"},
        {"saved model of an unknown type",
         {"bake", "source.obj", "destination.obj", "-o", "out.tga", "--save", "x.fbx"},
         2,
         "must be an .ac, .obj, .gltf or .glb file"},
        {"unknown command", {"render"}, 2, "unknown command 'render'"},
    };
    // Taken after all the preparation and before the first run. These are the three files that
    // rows give as -o, so a run that opened its output before checking it would change one of
    // them.
    const std::string source_before = read_text(path("source.png"));
    const std::string destination_before = read_text(path("destination.obj"));
    const std::string grey_before = read_text(path("grey_alpha.png"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult result = ovelline(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        // Most rows name out.tga, and none may leave it, not even an empty one. The file is
        // removed all the same, because EXPECT lets the loop go on and a leftover would make the
        // next rows fail too.
        EXPECT_FALSE(fs::exists(path("out.tga")));
        fs::remove(path("out.tga"));
    }
    EXPECT_EQ(read_text(path("source.png")), source_before);
    EXPECT_EQ(read_text(path("destination.obj")), destination_before);
    EXPECT_EQ(read_text(path("grey_alpha.png")), grey_before);
}

// Sizes beyond the memory the machine has (or the limit the environment
// sets) end before anything of that size is allocated, naming the size and
// the memory.
TEST_F(FailureTest, OutputSizesBeyondMemoryAreRefusedBeforeAllocating) {
    // 512 x 512 pixels of 3 bytes. With no --size in the arguments the output takes this texture's
    // size, which is how the row without options gets a size too large for its limit.
    write_png(path("large.png"), host::Image{512, 512, 3, std::vector<unsigned char>(512 * 512 * 3, 90)});
    write_obj(path("large_destination.obj"), destination_strip(), "large.png");
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        const char *limit; // OVELLINE_MEMORY_LIMIT, or null
        int status;
        std::string message;
    };
    // The first two rows agree on about 15 bytes a pixel: 2048 x 2048 is 4194304 pixels, or 60
    // MiB. At that rate 1024 x 1024 needs 15 MiB and would fit in 20000000 bytes (about 19 MiB),
    // so the row with --padding fails only if the extra memory for padding is counted, giving 23
    // MiB. The limit of 50000000 bytes is 47.7 MiB and is shown as 48.
    const Case cases[] = {
        {"largest size on this machine",
         {"--size", "65535x65535"},
         nullptr,
         1,
         "ovelline: --size of 65535 x 65535 needs about 60.0 GiB of memory to bake, more than the "},
        {"size beyond the limit",
         {"--size", "2048x2048"},
         "50000000",
         1,
         "ovelline: --size of 2048 x 2048 needs about 60 MiB of memory to bake, more than the 48 MiB this machine "
         "has\n"},
        {"padding needs more",
         {"--size", "1024x1024", "--padding", "4"},
         "20000000",
         1,
         "ovelline: --size of 1024 x 1024 needs about 23 MiB of memory to bake"},
        {"destination's texture beyond the limit",
         {},
         "2000000",
         1,
         "ovelline: the destination's texture of 512 x 512 needs about 3 MiB of memory to bake, more than the 2 MiB"},
        {"size within the limit", {"--size", "16x16"}, "50000000", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the row without a limit depends on the machine. It asks for 60.0 GiB, which a
        // machine with 64 GiB (1 shifted to 2^36 bytes) could grant, and the test would then
        // really bake an image of four thousand million pixels.
        if (!c.limit && pipeline::memory_available() >= (std::uint64_t(64) << 30)) {
            std::cout << "skipped '" << c.name << "': this machine has 64 GiB or more\n";
            continue;
        }
        // Set in the test's own environment, from which the command it starts gets the value.
        if (c.limit)
            setenv("OVELLINE_MEMORY_LIMIT", c.limit, 1);
        std::vector<std::string> arguments = {"bake", "-q"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // The models come after the row's options, and the output is the same in each row, so one
        // check after the run serves them all.
        arguments.insert(arguments.end(), {"source.obj", "large_destination.obj", "-o", "out.tga"});
        const CommandResult result = ovelline(arguments);
        // Taken away before the checks, so that neither the next row nor a later test runs under
        // this row's limit. Unsetting a variable that is not set does no harm.
        unsetenv("OVELLINE_MEMORY_LIMIT");
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        // Only the 16 x 16 row succeeds. It shows that a limit by itself does not stop a bake, and
        // in the other rows a refusal must come before the output is created.
        EXPECT_EQ(fs::exists(path("out.tga")), c.status == 0);
        fs::remove(path("out.tga"));
    }
}

// Every file the command writes, made to fail where it goes: a full device,
// a folder that refuses new files, an existing file or folder in the way.
// Each ends with a message naming the file and status 1, and leaves exactly
// the files the row names (a complete output, when only --save failed), no
// temporary file and no partly written one.
TEST_F(FailureTest, EachWriteFaultEndsWithItsMessageStatusAndFilesLeft) {
    // Used by the row where the bake itself fails: it aims at previous.tga, which has to keep its
    // text.
    write_obj(path("untextured.obj"), source_strip());
    write_text(path("previous.tga"), "the user's own file, not to be touched");
    // Plays two parts: an existing model that --save would replace, and, in kept.obj/out.png, a
    // file standing where a folder is needed.
    write_text(path("kept.obj"), "the user's own model");
    fs::create_directory(path("kept.mtl")); // a folder where --save's .mtl would go
    fs::create_directory(path("folder"));
    // Writing to /dev/full fails with "No space left on device". --save takes only names ending in
    // a model type it knows, so the device is reached through links that carry a fitting name.
    fs::create_symlink("/dev/full", path("full.obj"));
    fs::create_symlink("/dev/full", path("full.json"));
    fs::create_symlink("/dev/full", path("full.png"));
    // No face of it pairs with the source's: the closest surface paints it all.
    write_obj(path("apart.obj"), {{{{0, 0, 0.5f}, {1, 0, 0.5f}, {1, 1, 0.5f}}, {{0, 0}, {1, 0}, {1, 1}}}});
    // The file inside has to be written before the permissions are withdrawn. Read and execute let
    // the command enter the folder and open what is there, but not add a name to it. The existing
    // file can still be written, which the --padding row relies on.
    fs::create_directory(path("readonly"));
    write_text(path("readonly/previous.tga"), "kept in a folder that takes no new files");
    fs::permissions(path("readonly"), fs::perms::owner_read | fs::perms::owner_exec);
    // Root writes into any folder: the permission rows cannot hold then.
    const bool permissions_hold = geteuid() != 0;

    // One way of failing at one of the files a run writes. The fault and the place are kept apart
    // because the same fault is tried at several places; together they name the row in the trace.
    struct Case {
        const char *fault;
        const char *place;
        std::vector<std::string> arguments; // after "bake -q"
        std::string message;
        int status;
        // The whole difference between the folder before and after, not a part of it. Empty means
        // that nothing was added, changed or removed, so a forgotten temporary file fails the row.
        std::string files_left; // as differences() names them
        // Has a default so that only the rows that rely on the read-only folder need to give it.
        bool needs_permissions = false;
    };
    const std::vector<std::string> bake = {"source.obj", "destination.obj"};
    // Puts the usual two models before a row's own options: {"-o", "folder"} becomes
    // {"source.obj", "destination.obj", "-o", "folder"}. The options are taken by value, so the
    // insertion works on a copy and the shared pair stays as it is.
    auto with = [&bake](std::vector<std::string> rest) {
        rest.insert(rest.begin(), bake.begin(), bake.end());
        return rest;
    };
    // What is left tells when the fault was met. A missing folder is refused before anything is
    // written, so even a good -o out.tga beside it leaves nothing. A full device shows itself only
    // on writing, after the bake, and out.tga stays. New files in /proc are refused to root as
    // well, so that kind of fault is still tested where the permission rows are skipped. Both .obj
    // rows fail at the .mtl, and kept.obj has to come through unchanged.
    const Case cases[] = {
        {"device full", "Targa output", with({"-o", "/dev/full"}), "Could not write to file /dev/full.\n", 1, ""},
        {"device full", "Targa output with --padding", with({"--padding", "2", "-o", "/dev/full"}),
         "Could not write to file /dev/full.\n", 1, ""},
        {"folder refuses new files", "Targa output", with({"-o", "/proc/ovelline-failure.tga"}),
         "Could not write to file /proc/ovelline-failure.tga.\n", 1, ""},
        {"read-only folder", "Targa output", with({"-o", "readonly/out.tga"}),
         "Could not write to file readonly/out.tga.\n", 1, "", true},
        {"read-only folder", "--padding's coverage file", with({"--padding", "2", "-o", "readonly/previous.tga"}),
         "readonly/previous.tga holds the bake without padding", 1, " changed readonly/previous.tga", true},
        {"a folder in the way", "Targa output", with({"-o", "folder"}), "Could not write to file folder.\n", 1, ""},
        {"missing folder", "PNG output", with({"-o", "no/such/out.png"}),
         "ovelline: no/such/out.png: cannot write: the folder no/such does not exist\n", 1, ""},
        {"missing folder", "Targa output", with({"-o", "no/such/out.tga"}),
         "ovelline: no/such/out.tga: cannot write: the folder no/such does not exist\n", 1, ""},
        {"a file where the folder should be", "PNG output", with({"-o", "kept.obj/out.png"}),
         "ovelline: kept.obj/out.png: cannot write: kept.obj is not a folder\n", 1, ""},
        {"missing folder", "--report picture", with({"-o", "out.tga", "--report", "no/such/report.png"}),
         "ovelline: no/such/report.png: cannot write: the folder no/such does not exist\n", 1, ""},
        {"missing folder", "--save model", with({"-o", "out.tga", "--save", "no/such/saved.ac"}),
         "ovelline: no/such/saved.ac: cannot write: the folder no/such does not exist\n", 1, ""},
        {"missing folder", "--save's .mtl", with({"-o", "out.tga", "--save", "no/such/saved.obj"}),
         "ovelline: no/such/saved.obj: cannot write: the folder no/such does not exist\n", 1, ""},
        {"missing folder", "--json summary", with({"-o", "out.tga", "--json", "no/such/summary.json"}),
         "ovelline: no/such/summary.json: cannot write: the folder no/such does not exist\n", 1, ""},
        {"device full",
         "closest-surface bake",
         {"source.obj", "apart.obj", "-o", "/dev/full"},
         "ovelline: /dev/full: cannot write: No space left on device\n",
         1,
         ""},
        {"folder refuses new files",
         "closest-surface bake",
         {"source.obj", "apart.obj", "-o", "/proc/ovelline-apart.tga"},
         "ovelline: /proc/ovelline-apart.tga: cannot write: cannot create a temporary file beside it (",
         1,
         ""},
        {"the bake fails",
         "existing Targa output",
         {"untextured.obj", "destination.obj", "-o", "previous.tga"},
         "The object specified does not have a texture applied.",
         1,
         ""},
        {"device full", "--save model", with({"-o", "out.tga", "--save", "full.obj"}),
         "ovelline: full.obj: cannot write: No space left on device\n", 1, " added out.tga"},
        // Written in place: a rename would put a file where the device (or
        // the link to it) was, and call that a success.
        {"device full", "--json summary", with({"-o", "out.tga", "--json", "full.json"}),
         "ovelline: full.json: cannot write: No space left on device\n", 1, " added out.tga"},
        {"device full", "--report picture", with({"-o", "out.tga", "--report", "full.png"}),
         "ovelline: full.png: cannot write: No space left on device\n", 1, " added out.tga"},
        {"a folder in the way", "--save's .mtl beside an existing model", with({"-o", "out.tga", "--save", "kept.obj"}),
         "ovelline: kept.mtl: cannot write: Is a directory\n", 1, " added out.tga"},
        {"folder refuses new files", "--save model", with({"-o", "out.tga", "--save", "/proc/ovelline-saved.ac"}),
         "ovelline: /proc/ovelline-saved.ac: cannot write:", 1, " added out.tga"},
        {"read-only folder", "--save model", with({"-o", "out.tga", "--save", "readonly/saved.obj"}),
         "ovelline: readonly/saved.mtl: cannot write:", 1, " added out.tga", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " at " + c.place);
        // Skipped before the snapshot and the run: root would write into the read-only folder, and
        // the expected message would not come.
        if (c.needs_permissions && !permissions_hold) {
            std::cout << "skipped '" << c.fault << " at " << c.place
                      << "': running as root, whom permissions do not stop\n";
            continue;
        }
        // Taken anew for each row, after the row before has been cleared away, so that the
        // differences belong to this run alone.
        const auto before = snapshot(folder);
        std::vector<std::string> arguments = {"bake", "-q"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CommandResult result = ovelline(arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        EXPECT_EQ(differences(before, snapshot(folder)), c.files_left);
        // Were out.tga left, the next snapshot would hold it, and a row that expects " added
        // out.tga" would see a changed file or no difference.
        fs::remove(path("out.tga"));
        // The --padding row leaves its bake in readonly/previous.tga, so the old text is put back
        // for the rows after it. The folder is opened for the writing and closed again, because
        // the next row needs it read-only.
        fs::permissions(path("readonly"), fs::perms::owner_all);
        write_text(path("readonly/previous.tga"), "kept in a folder that takes no new files");
        fs::permissions(path("readonly"), fs::perms::owner_read | fs::perms::owner_exec);
    }
    // Entries of a folder without write permission cannot be deleted, so the permission is given
    // back before the test's folder is cleared.
    fs::permissions(path("readonly"), fs::perms::owner_all);
    // Written in place, never replaced by a file.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Every file a run writes is planned before it writes one, and checked
// against every file it reads and against the others it writes: each row
// names both files, ends with status 2 and leaves every file as it was
// (the snapshot holds every byte of every input, before and after).
TEST_F(FailureTest, EachFileARunWouldWriteOverIsRefusedBeforeItWritesOne) {
    // --all-objects: object b's texture has the name object a's bake writes.
    write_png(path("out_a.png"), source_texture());
    // With --all-objects and -o out.png, object a is baked into out_a.png, which is the texture b
    // still has to read. Baking a first would spoil the source of b.
    write_ac(path("pair_source.ac"), {{"a", source_strip(), "source.png"}, {"b", source_strip(), "out_a.png"}});
    // The object names match those of the source, since --all-objects pairs objects by name.
    // Neither has a texture.
    write_ac(path("pair_destination.ac"), {{"a", destination_strip(), ""}, {"b", destination_strip(), ""}});
    // Object names that become one file name, and a name two objects share.
    const std::vector<std::pair<std::string, std::vector<std::string>>> name_sets = {
        {"slash", {"a/b", "a_b"}},
        {"accents", {"t\xC3\xAAte", "t\xC3\xBCte"}},
        {"unnamed", {"", "object"}},
        {"twice", {"cube", "cube"}},
    };
    // Makes a source and a destination model for each set of names. A slash becomes "_", so "a/b"
    // meets "a_b". Each byte outside ASCII becomes "_" too: both accented names are "t", two bytes
    // and "te", and both end as t__te. An empty name is written as "object".
    for (const auto &[stem, names] : name_sets) {
        std::vector<AcObject> sources, destinations;
        for (const std::string &name : names) {
            sources.push_back({name, source_strip(), "source.png"});
            // One "cube" in the destination: the source holds two.
            if (stem != "twice" || destinations.empty())
                destinations.push_back({name, destination_strip(), ""});
        }
        write_ac(path(stem + "_source.ac"), sources);
        write_ac(path(stem + "_destination.ac"), destinations);
    }
    // glTF models whose textures have the names --save m.gltf writes beside it.
    const nlohmann::json textured =
        nlohmann::json::array({{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}},
                               {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 1}}}}}}});
    // Texture 0 shows image 0 and texture 1 image 1, so in the models below the first material
    // uses the first image listed and the second material the second.
    const nlohmann::json textures = nlohmann::json::array({{{"source", 0}}, {{"source", 1}}});
    // A material with a colour and no texture, for destinations that must not bring an input image
    // into the comparison.
    const nlohmann::json plain =
        nlohmann::json::array({{{"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1, 1}}}}}});
    // The models written as glTF are made of triangles, so the strips are split once here and
    // shared by all four files.
    const std::vector<Polygon> from = triangulated(source_strip()), onto = triangulated(destination_strip());
    for (const char *name : {"m_cube_basecolor.png", "m_basecolor.png"})
        write_png(path(name), source_texture());
    // --all-objects --save m.gltf puts the object's name into the texture file beside the model:
    // m_cube_basecolor.png, the image this cube is baked from.
    write_gltf(path("cube_source.gltf"), {{"cube", from, {}, 0}}, textured, textures,
               {{{"uri", "m_cube_basecolor.png"}}, {{"uri", "source.png"}}});
    // The same clash for a run on one object, where the texture beside the model has no object
    // name in it: m_basecolor.png.
    write_gltf(path("plain_source.gltf"), {{"cube", from, {}, 0}}, textured, textures,
               {{{"uri", "m_basecolor.png"}}, {{"uri", "source.png"}}});
    write_gltf(path("cube_destination.gltf"), {{"cube", onto, {}, 0}}, plain, nlohmann::json::array(),
               nlohmann::json::array());
    // Objects "a" and "a_basecolor": a's texture beside m.gltf is m_a_basecolor.png,
    // the output of a_basecolor with -o m.png.
    write_gltf(path("two_source.gltf"), {{"a", from, {}, 0}, {"a_basecolor", from, {}, 1}}, textured, textures,
               {{{"uri", "source.png"}}, {{"uri", "source.png"}}});
    write_gltf(path("two_destination.gltf"), {{"a", onto, {}, 0}, {"a_basecolor", onto, {}, 0}}, plain,
               nlohmann::json::array(), nlohmann::json::array());
    // Source textures named like a tile's and a channel's output.
    write_png(path("paint.1001.png"), source_texture());
    // With -o paint.png, --udim writes paint.1001.png for the first tile and --all-textures writes
    // paint_diffuse.png. Neither name is on the command line as an output, so both must be worked
    // out before they can be compared with the inputs.
    write_png(path("paint_diffuse.png"), source_texture());
    // Links and other names for files read or written.
    write_text(path("previous.tga"), "the user's own file, not to be touched");
    // The link's name shares nothing with previous.tga, not even the extension, so comparing names
    // would miss that --report and -o reach one file.
    fs::create_symlink("previous.tga", path("to_previous.png"));
    // The target does not exist when the check is made, so there is no file to compare; the clash
    // can be seen only by following the link to the name it holds.
    fs::create_symlink("new.tga", path("to_new.png")); // to a file the run would make
    // A hard link has no target to follow. That linked.json and source.png are one file shows only
    // in the file system's identity of the two.
    fs::create_hard_link(path("source.png"), path("linked.json"));
    // here/source.png is source.png by way of a folder that points to itself: the link is in the
    // middle of the path, not at its end.
    fs::create_directory_symlink(".", path("here"));
    // Two names for one device. By the rules for files, the second would write over the first; the
    // last row expects this to be allowed.
    fs::create_symlink("/dev/null", path("null.json"));
    fs::create_symlink("/dev/null", path("null.png"));

    struct Case {
        const char *fault;
        const char *place;
        std::vector<std::string> arguments; // after "bake -q"
        std::string message;
        int status;
        std::string files_left; // as differences() names them
    };
    const std::vector<std::string> bake = {"source.obj", "destination.obj"};
    auto with = [&bake](std::vector<std::string> rest) {
        rest.insert(rest.begin(), bake.begin(), bake.end());
        return rest;
    };
    // Except for the last row, each ends with status 2 and an empty difference. Many of the
    // clashing names are derived, not typed: an object's, a tile's or a channel's output, the
    // texture beside a saved .gltf, the .mtl beside a saved .obj. Where a link is involved, the
    // message gives both the name typed and the file it meets. The last row is the counterpart
    // that has to succeed, so that the check does not refuse devices.
    const Case cases[] = {
        {"an object's output is another object's texture",
         "--all-objects",
         {"--all-objects", "pair_source.ac", "pair_destination.ac", "-o", "out.png"},
         "ovelline: the output file out_a.png of object 'a' is an input file (out_a.png), the texture of "
         "pair_source.ac#b; it would be overwritten\n",
         2,
         ""},
        {"a source texture has the name of a texture saved beside the model",
         "--all-objects --save m.gltf",
         {"--all-objects", "cube_source.gltf", "cube_destination.gltf", "-o", "out.png", "--save", "m.gltf"},
         "ovelline: the texture file beside --save m.gltf m_cube_basecolor.png of object 'cube' is an input file "
         "(m_cube_basecolor.png), the texture of cube_source.gltf#cube; it would be overwritten\n",
         2,
         ""},
        {"a source texture has the name of the texture saved beside the model",
         "--save m.gltf",
         {"plain_source.gltf", "cube_destination.gltf", "-o", "out.png", "--save", "m.gltf"},
         "ovelline: the texture file beside --save m.gltf m_basecolor.png is an input file (m_basecolor.png), the "
         "texture of plain_source.gltf; it would be overwritten\n",
         2,
         ""},
        {"an object's output is another object's texture saved beside the model",
         "--all-objects --save m.gltf",
         {"--all-objects", "two_source.gltf", "two_destination.gltf", "-o", "m.png", "--save", "m.gltf"},
         "ovelline: the output file m_a_basecolor.png of object 'a_basecolor' is also the texture file beside --save "
         "m.gltf m_a_basecolor.png of object 'a'\n",
         2,
         ""},
        {"a tile's output is the source texture",
         "--udim",
         {"source.obj", "--texture", "paint.1001.png", "destination.obj", "--udim", "-o", "paint.png"},
         "ovelline: the tile 1001 output file paint.1001.png is an input file (paint.1001.png), the texture of "
         "source.obj; it would be overwritten\n",
         2,
         ""},
        {"a channel's output is the source texture",
         "--all-textures",
         {"source.obj", "--texture", "paint_diffuse.png", "destination.obj", "--all-textures", "-o", "paint.png"},
         "ovelline: the diffuse output file paint_diffuse.png is an input file (paint_diffuse.png), the texture of "
         "source.obj; it would be overwritten\n",
         2,
         ""},
        {"the summary is a channel's output", "--all-textures --json",
         with({"--all-textures", "-o", "out.png", "--json", "out_diffuse.png"}),
         "ovelline: --json out_diffuse.png would write over out_diffuse.png, the diffuse output file\n", 2, ""},
        {"the summary is a tile's output", "--udim --json", with({"--udim", "-o", "out.png", "--json", "out.1001.png"}),
         "ovelline: --json out.1001.png would write over out.1001.png, the tile 1001 output file\n", 2, ""},
        {"the summary is the texture a saved .gltf names",
         "--save saved.gltf --json",
         {"cube_source.gltf", "cube_destination.gltf", "-o", "out.png", "--save", "saved.gltf", "--json",
          "saved_basecolor.png"},
         "ovelline: --json saved_basecolor.png would write over saved_basecolor.png, the texture file beside --save "
         "saved.gltf\n",
         2,
         ""},
        {"the report is a link to the output", "--report", with({"-o", "previous.tga", "--report", "to_previous.png"}),
         "ovelline: --report to_previous.png would write over previous.tga, the output file\n", 2, ""},
        {"the report is a link to the output the run would make", "--report",
         with({"-o", "new.tga", "--report", "to_new.png"}),
         "ovelline: --report to_new.png would write over new.tga, the output file\n", 2, ""},
        {"the summary is a hard link to the source texture", "--json", with({"-o", "out.tga", "--json", "linked.json"}),
         "ovelline: --json linked.json would write over source.png, the texture of source.obj\n", 2, ""},
        {"the output, through a linked folder, is the source texture", "-o", with({"-o", "here/source.png"}),
         "ovelline: the output file here/source.png is an input file (source.png), the texture of source.obj; it "
         "would be overwritten\n",
         2, ""},
        {"the saved model's material file is the output", "--save", with({"-o", "saved.mtl", "--save", "saved.obj"}),
         "ovelline: the saved material file saved.mtl is also the output file saved.mtl\n", 2, ""},
        {"object names that become one file name",
         "--all-objects",
         {"--all-objects", "slash_source.ac", "slash_destination.ac", "-o", "out.png"},
         "ovelline: --all-objects: objects 'a/b' and 'a_b' would both be baked into out_a_b.png",
         2,
         ""},
        {"object names that become one file name, letters outside ASCII",
         "--all-objects",
         {"--all-objects", "accents_source.ac", "accents_destination.ac", "-o", "out.png"},
         "ovelline: --all-objects: objects 't\xC3\xAAte' and 't\xC3\xBCte' would both be baked into out_t__te.png",
         2,
         ""},
        {"an empty object name and 'object'",
         "--all-objects",
         {"--all-objects", "unnamed_source.ac", "unnamed_destination.ac", "-o", "out.png"},
         "ovelline: --all-objects: objects '' and 'object' would both be baked into out_object.png",
         2,
         ""},
        {"two objects of one name",
         "--all-objects",
         {"--all-objects", "twice_source.ac", "twice_destination.ac", "-o", "out.png"},
         "ovelline: --all-objects pairs objects by name, and twice_source.ac holds 2 objects named 'cube': rename all "
         "but one of them\n",
         2,
         ""},
        {"every object's bake would write the one summary",
         "--all-objects --json",
         {"--all-objects", "pair_source.ac", "pair_destination.ac", "-o", "out.tga", "--json", "all.json"},
         "ovelline: --json describes one bake: run --all-objects without it, or each object on its own\n",
         2,
         ""},
        // Devices are written in place and lose nothing however often.
        {"the summary and the report onto one device", "--json --report",
         with({"-o", "out.tga", "--json", "null.json", "--report", "null.png"}), "", 0, " added out.tga"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " at " + c.place);
        // Compared with the folder after the run, this covers the inputs as well as the outputs: a
        // refusal that came after a first file was written would show as an added or changed name.
        const auto before = snapshot(folder);
        std::vector<std::string> arguments = {"bake", "-q"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CommandResult result = ovelline(arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        EXPECT_EQ(differences(before, snapshot(folder)), c.files_left);
        // Only the row with the two device links makes this file; for the others there is nothing
        // to remove, which fs::remove accepts.
        fs::remove(path("out.tga"));
    }
}

// Output names as long as a file name may be (255 bytes, one of them cut
// inside a character of two bytes): each file of the run, and every
// temporary file it makes on the way (the plug-in's, --padding's coverage
// bake and corrected file, the written PNG), fits, and none is left.
TEST_F(FailureTest, OutputNamesAsLongAsTheFileSystemTakesAreWritten) {
    // The length counts the extension: named(255, ".png") is 251 times "n" and then ".png". A
    // temporary name made by adding to such a name would be too long for the file system.
    const auto named = [](std::size_t bytes, const std::string &extension) {
        return std::string(bytes - extension.size(), 'n') + extension;
    };
    // 2-byte characters: the temporary's cut falls inside one of them.
    std::string accented;
    // The name before the extension may take 251 bytes, an odd number. The loop stops at 250
    // bytes, 125 characters, since two more would make 252; with ".png" the name has 254 bytes.
    while (accented.size() + 2 <= 251)
        accented += "\xc3\xa9";
    accented += ".png";
    struct Case {
        const char *name;
        std::vector<std::string> options;
        // Every file the run should leave, including those no option names, such as the .mtl that
        // goes with a saved .obj. Its extension is as long as ".obj", so it reaches 255 bytes too.
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"PNG output", {"-o", named(255, ".png")}, {named(255, ".png")}},
        {"PNG output of 2-byte characters", {"-o", accented}, {accented}},
        {"Targa output with --padding", {"--padding", "2", "-o", named(255, ".tga")}, {named(255, ".tga")}},
        {"PNG output with --gutter transparent",
         {"--gutter", "transparent", "-o", named(254, ".png")},
         {named(254, ".png")}},
        {"--save, --json and --report",
         {"-o", "out.tga", "--save", named(255, ".obj"), "--json", named(255, ".json"), "--report", named(253, ".png")},
         {"out.tga", named(255, ".obj"), named(255, ".mtl"), named(255, ".json"), named(253, ".png")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = snapshot(folder);
        std::vector<std::string> arguments = {"bake", "-q", "source.obj", "destination.obj"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CommandResult result = ovelline(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        std::string added;
        std::vector<std::string> written = c.written;
        // The expected text is built in sorted order to match the order of differences(). In the
        // last row the 253-byte .png comes first, because its "." stands where the longer names
        // still have an "n"; then come .json, .mtl, .obj and out.tga.
        std::sort(written.begin(), written.end());
        for (const std::string &file : written)
            added += " added " + file;
        // An exact comparison, so one temporary file left behind adds a name and fails the row.
        EXPECT_EQ(differences(before, snapshot(folder)), added);
        // Two rows could otherwise meet each other's files, and a file already there would not be
        // reported as added.
        for (const std::string &file : written)
            fs::remove(path(file));
    }
}

// `ovelline` started without waiting for it; its standard error goes to a
// file beside the test's folder, so that the folder holds only what the
// command writes.
struct StartedCommand {
    pid_t pid = -1;
    fs::path err;

    // Can be called while the command is still running and gives what it has written so far, which
    // is how the tests follow its progress. It has to be called before wait(), which removes the
    // file.
    std::string err_text() const { return read_text(err); }
    // The exit status, or minus the signal that killed it.
    int wait() {
        // To be called once for a command, since waiting gives the process up.
        int status = 0;
        waitpid(pid, &status, 0);
        fs::remove(err);
        // The sign keeps two endings apart: a command that handles SIGINT, cleans up and exits
        // gives 130, while one the signal simply killed gives -2. The tests ask for the first.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
};

// Forks, and in the child enters the folder, sends standard error to its file and becomes the
// command. The parent returns at once with the process id, so the caller can watch the command,
// signal it or start another beside it, and must call wait() in the end. The folder has to be an
// absolute path, since the error file is opened after the change of folder.
StartedCommand start_ovelline(const std::vector<std::string> &arguments, const fs::path &folder,
                              const std::string &name) {
    StartedCommand started;
    // The name is part of the file's name, so two commands running in one folder need different
    // ones; each start empties its file.
    started.err = folder.string() + "." + name + ".stderr";
    started.pid = fork();
    if (started.pid == 0) {
        // The child leaves by _exit on every failure: a plain exit would run the test program's
        // own exit handlers and write out its buffered output a second time. 127 is the status
        // shells use for a command that could not be run.
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        const int err = open(started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Descriptor 2 is kept across execv, so the command writes to the file without knowing of
        // it. Standard output stays that of the test.
        dup2(err, 2);
        // execv wants an array of plain char pointers that ends with a null one. The pointers lead
        // into the strings of arguments, which live until the command takes the process over; the
        // casts only satisfy the signature.
        std::vector<char *> argv{const_cast<char *>(OVELLINE_EXECUTABLE)};
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execv(OVELLINE_EXECUTABLE, argv.data());
        // Reached only when execv fails, as it does not return otherwise.
        _exit(127);
    }
    return started;
}

// Looks again from one character after each match, so overlapping matches count as well: "aa" is
// found twice in "aaa". The progress line it is used for cannot overlap itself.
std::size_t occurrences(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Ctrl-C or kill while the plug-in renders: the command ends with 128 + the
// signal, removes its temporary files and leaves every file that was there
// as it was, whichever of its files it was writing.
TEST_F(FailureTest, AnInterruptedBakeLeavesEveryFileAsItWas) {
    write_text(path("previous.tga"), "the user's own file, not to be touched");
    // A model already in place that --save names as its target. It refers to previous.tga, and a
    // change to either file would show in the snapshot.
    write_obj(path("saved.obj"), destination_strip(), "previous.tga");
    struct Case {
        const char *name;
        int signal_number;
        std::vector<std::string> options;
        const char *output;
        std::size_t renderings; // signal during the plug-in's n-th "Rendering..."
    };
    // A run with --whole-buffer and --padding renders twice, the second time in black for the
    // coverage. Waiting for the second "Rendering..." puts the signal at a point where the first
    // bake is finished and a temporary file of it may exist.
    const Case cases[] = {
        {"SIGINT onto an existing output", SIGINT, {}, "previous.tga", 1},
        {"SIGTERM onto a new output", SIGTERM, {}, "out.tga", 1},
        // The banded bake draws --padding's coverage in the same run, into
        // a temporary file of its own.
        {"SIGINT in a --padding bake", SIGINT, {"--padding", "2"}, "previous.tga", 1},
        {"SIGINT in --padding's second bake", SIGINT, {"--padding", "2", "--whole-buffer"}, "previous.tga", 2},
        {"SIGTERM in --padding's second bake, with --save over a model",
         SIGTERM,
         {"--padding", "2", "--whole-buffer", "--save", "saved.obj"},
         "out.tga",
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = snapshot(folder);
        // 8192 x 8192 is about 67 million pixels, enough for the rendering to be still going on
        // when the signal comes. There is no -q here, since the loop below waits for the progress
        // text.
        std::vector<std::string> arguments = {"bake", "--size", "8192x8192"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"source.obj", "destination.obj", "-o", c.output});
        StartedCommand command = start_ovelline(arguments, folder, "interrupted");
        // Until the plug-in reports the rendering, or the command ends.
        for (int waited = 0; occurrences(command.err_text(), "Rendering...") < c.renderings && waited < 60000;
             ++waited) {
            // With WNOHANG, waitpid gives 0 while the command runs and its id once it has ended. A
            // command that fails early is thus reported at once, with its messages, instead of
            // after the full wait.
            int status = 0;
            if (waitpid(command.pid, &status, WNOHANG) == command.pid) {
                ADD_FAILURE() << "the command ended before it rendered: " << command.err_text();
                break;
            }
            // One look each millisecond. The count of 60000 bounds the wait at a minute or
            // somewhat more, so a command that hangs cannot hold the test for good.
            usleep(1000);
        }
        kill(command.pid, c.signal_number);
        // 130 for SIGINT and 143 for SIGTERM, as an exit status: the command has to catch the
        // signal and end by itself.
        EXPECT_EQ(command.wait(), 128 + c.signal_number);
        // Nothing may differ: no partly written output, no temporary file, and for the row with
        // --save no change to the model.
        EXPECT_EQ(differences(before, snapshot(folder)), "");
    }
}

// A run with more outputs than the command keeps temporary files at once:
// forty UDIM tiles written as PNG with --padding, interrupted in the 37th
// tile's bake (its coverage file the newest temporary file: drawn in the
// same run by the banded bake, in a second bake by the single buffer). The
// tiles before it are written, no temporary file is left, and the user's
// files of the tiles not yet written are as they were.
TEST_F(FailureTest, AnInterruptedRunOfFortyOutputsLeavesNoTemporaryFile) {
    // Tiles are counted from 1, so the 37th is UDIM tile 1037 and 36 tiles come before it.
    constexpr int tiles = 40, interrupted = 37;
    std::vector<Polygon> source, destination;
    for (int k = 0; k < tiles; ++k) {
        // UDIM numbers run ten to a row: tile 1001 + column + 10 * row. For k = 36, the column is
        // 6 and the row 3, which gives 1037, the tile that is interrupted.
        const float column = static_cast<float>(k % 10), row = static_cast<float>(k / 10);
        const auto corners = [&](float u0, float v0, float across, float up) {
            return std::vector<Vec2>{{u0, v0}, {u0 + across, v0}, {u0 + across, v0 + up}, {u0, v0 + up}};
        };
        // The source packs all forty quads into the unit square, in cells of 1/10 by 1/4. For k =
        // 36, u runs from 0.61 to 0.69 and v from 0.775 to 0.975.
        source.push_back({quad_positions(2.0f * k), corners((column + 0.1f) / 10, (row + 0.1f) / 4, 0.08f, 0.2f)});
        // The same positions as the source quad, so the two pair, but with UVs that fill the
        // middle of a tile of their own: for k = 36, u from 6.1 to 6.9 and v from 3.1 to 3.9.
        destination.push_back({quad_positions(2.0f * k), corners(column + 0.1f, row + 0.1f, 0.8f, 0.8f)});
    }
    write_obj(path("tiles_source.obj"), source, "source.png");
    write_obj(path("tiles_destination.obj"), destination);
    // The names --udim gives tiles 1037 and 1040 with -o out.png. One is reached when the signal
    // comes and the other is not; a change to either would show as a changed file in the
    // difference.
    write_text(path("out.1037.png"), "the user's tile being baked, not to be touched");
    write_text(path("out.1040.png"), "the user's last tile, not to be touched");
    // One snapshot serves both ways, because each pass of the loop removes the tiles it wrote.
    const auto before = snapshot(folder);
    struct Way {
        const char *shows;
        std::vector<std::string> options;
        // How many "Rendering..." lines one tile prints: one when the coverage is drawn in the
        // same run, two when the single buffer bakes again in black.
        std::size_t renderings_a_tile;
    } ways[] = {{"banded", {}, 1}, {"single buffer", {"--whole-buffer"}, 2}};
    for (const Way &way : ways) {
        SCOPED_TRACE(way.shows);
        std::vector<std::string> arguments = {"bake", "--udim", "--padding", "2", "--size", "512x512"};
        arguments.insert(arguments.end(), way.options.begin(), way.options.end());
        arguments.insert(arguments.end(), {"tiles_source.obj", "tiles_destination.obj", "-o", "out.png"});
        StartedCommand command = start_ovelline(arguments, folder, "interrupted");
        // 37 lines for the banded bake and 74 for the single buffer. The 74th belongs to the
        // second bake of tile 1037, since the 36 tiles before it account for 72.
        const std::size_t renderings = way.renderings_a_tile * interrupted;
        for (int waited = 0; occurrences(command.err_text(), "Rendering...") < renderings && waited < 120000;
             ++waited) {
            int status = 0;
            if (waitpid(command.pid, &status, WNOHANG) == command.pid) {
                ADD_FAILURE() << "the command ended before tile " << 1000 + interrupted << ": " << command.err_text();
                break;
            }
            usleep(1000);
        }
        kill(command.pid, SIGINT);
        EXPECT_EQ(command.wait(), 128 + SIGINT);
        std::string written;
        // Tiles 1001 to 1036, in rising order, which is also the order of their names. The
        // interrupted tile is left out, for its file must still be the user's.
        for (int tile = 1001; tile < 1000 + interrupted; ++tile)
            written += " added out." + std::to_string(tile) + ".png";
        EXPECT_EQ(differences(before, snapshot(folder)), written);
        // Back to the files of the snapshot, so that the second way reports its tiles as added and
        // not as changed.
        for (int tile = 1001; tile < 1000 + interrupted; ++tile)
            fs::remove(path("out." + std::to_string(tile) + ".png"));
    }
}

// Two runs writing the same output at once: it ends as one run's image or
// the other's, whole, never a mix and never a temporary file left.
TEST_F(FailureTest, TwoRunsWritingTheSameOutputLeaveOneWholeResult) {
    // The same layout of blocks with the colours in other places, so the two runs give images of
    // equal size and different content.
    write_png(path("other.png"), four_blocks(8, 8, {opaque(yellow), opaque(red), opaque(green), opaque(blue)}));
    write_obj(path("other_source.obj"), source_strip(), "other.png");
    const std::vector<std::string> first = {"bake", "-q", "--size", "1024x1024", "source.obj", "destination.obj"};
    const std::vector<std::string> second = {"bake",           "-q", "--size", "1024x1024", "other_source.obj",
                                             "destination.obj"};
    // Takes the arguments by value, so each call adds its own -o to a copy and the two lists can
    // be used again.
    auto to = [](std::vector<std::string> arguments, const std::string &output) {
        arguments.insert(arguments.end(), {"-o", output});
        return arguments;
    };
    // Each run is first made alone, for the two results the shared file may have.
    ASSERT_EQ(ovelline(to(first, "first.tga")).status, 0);
    ASSERT_EQ(ovelline(to(second, "second.tga")).status, 0);
    const std::string first_bytes = read_text(path("first.tga")), second_bytes = read_text(path("second.tga"));
    // If both runs gave the same bytes, a mix of them could not be told from a whole result and
    // the rounds would prove nothing.
    ASSERT_NE(first_bytes, second_bytes);
    // Taken once and without shared.tga, which is not removed between the rounds. The difference
    // is therefore the same each time, while the first round creates the file and the later ones
    // replace it.
    const auto before = snapshot(folder);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Both are started before either is waited for, so they write at the same time. The names
        // give each its own file for standard error.
        StartedCommand a = start_ovelline(to(first, "shared.tga"), folder, "first");
        StartedCommand b = start_ovelline(to(second, "shared.tga"), folder, "second");
        EXPECT_EQ(a.wait(), 0);
        EXPECT_EQ(b.wait(), 0);
        const std::string shared = read_text(path("shared.tga"));
        // Which run finishes last is left open; what counts is that the file is whole.
        EXPECT_TRUE(shared == first_bytes || shared == second_bytes) << shared.size() << " bytes, a mix";
        EXPECT_EQ(differences(before, snapshot(folder)), " added shared.tga");
    }
}

// An output given through a symbolic link: the file it points to is replaced
// and the link stays, with no temporary file left in either folder.
TEST_F(FailureTest, AnOutputThroughALinkReplacesTheFileItPointsTo) {
    fs::create_directory(path("elsewhere"));
    write_text(path("elsewhere/baked.tga"), "an older bake");
    // The target is relative, so it is read from the folder that holds the link.
    fs::create_symlink("elsewhere/baked.tga", path("link.tga"));
    const auto before = snapshot(folder);
    const CommandResult result = ovelline({"bake", "-q", "source.obj", "destination.obj", "-o", "link.tga"});
    ASSERT_EQ(result.status, 0) << result.err;
    // A rename onto the name given would put a plain file where the link was. The image would look
    // right under link.tga while the file in the other folder stayed old.
    EXPECT_TRUE(fs::is_symlink(path("link.tga")));
    expect_quarters(load_image(path("elsewhere/baked.tga")), strip_expected);
    EXPECT_EQ(differences(before, snapshot(folder)), " changed elsewhere/baked.tga");
}

// Shows that the code doing the bake comes from the file --plugin names, in four steps: a missing
// file is refused, a copy under another name works, a different module gives its own results, and
// the executable does not define the entry point that the module does.
TEST_F(FailureTest, TheModuleFileIsThePlugInThatRuns) {
    const CommandResult missing =
        ovelline({"bake", "--plugin", "gone/Ovelline.p", "source.obj", "destination.obj", "-o", "out.tga"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(contains(missing.err, "gone/Ovelline.p")) << missing.err;

    // The copy has another name and another folder, so the bake cannot depend on where the module
    // was built.
    fs::copy_file(OVELLINE_MODULE_PATH, path("Copy.p"));
    const CommandResult copy =
        ovelline({"bake", "--plugin", "Copy.p", "source.obj", "destination.obj", "-o", "out.tga"});
    EXPECT_EQ(copy.status, 0) << copy.err;
    expect_quarters(load_image(path("out.tga")), strip_expected);

    // A different module runs its own command: nothing of the real plug-in
    // answers in its place.
    const CommandResult stand_in = ovelline(
        {"bake", "--plugin", OVELLINE_TEST_PLUGIN_PATH, "source.obj", "destination.obj", "-o", "stand_in.tga"});
    EXPECT_EQ(stand_in.status, 1);
    EXPECT_EQ(stand_in.err, "stand-in plug-in ran\novelline: no texture was baked\n");
    const CommandResult about = ovelline({"about", "--plugin", OVELLINE_TEST_PLUGIN_PATH});
    EXPECT_EQ(about.status, 0);
    EXPECT_EQ(about.out, "stand-in plug-in\n");

    // Nor does the executable carry the entry points itself.
    auto defines_entry_point = [](const std::string &file) {
        std::string listing;
        // nm is asked twice because a stripped file keeps only its dynamic symbols, which -D
        // lists. --defined-only leaves out names that a file merely uses. If popen fails, the
        // listing stays empty and the answer is no.
        FILE *pipe = popen(
            ("nm --defined-only " + file + " 2>/dev/null; nm -D --defined-only " + file + " 2>/dev/null").c_str(), "r");
        char buffer[4096];
        for (std::size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            listing.append(buffer, n);
        if (pipe)
            pclose(pipe);
        // The space before and the line end after the name make it match a whole symbol and not a
        // part of a longer one.
        return contains(listing, " AC3DPluginInit\n");
    };
    // Also proves that the search works. Without it, a machine that lacks nm would give an empty
    // listing, and the check of the executable would pass without having looked at anything.
    EXPECT_TRUE(defines_entry_point(OVELLINE_MODULE_PATH));
    EXPECT_FALSE(defines_entry_point(OVELLINE_EXECUTABLE));
}

// Checks the beginning of standard output only, so the rest of the help, the version after "0."
// and the remainder of the about text can change without touching this test.
TEST_F(FailureTest, HelpVersionAndAbout) {
    struct Case {
        std::vector<std::string> arguments;
        std::string out_start;
    };
    const Case cases[] = {
        {{"--help"}, "Usage: ovelline bake [options] SOURCE... DESTINATION\n"},
        {{"bake", "--help"}, "Usage: ovelline bake [options] SOURCE... DESTINATION\n\nEach object is MODEL"},
        {{"--version"}, "ovelline 0."},
        {{"about"}, "Ovelline Layout bakes the texture"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const CommandResult result = ovelline(c.arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        // substr gives what there is when the output is shorter than the expected start, so a
        // short answer fails the comparison and does not throw.
        EXPECT_EQ(result.out.substr(0, c.out_start.size()), c.out_start);
    }
    // With no command at all the status is 2, as for other mistakes on the command line, and not
    // the 0 of a request for help.
    EXPECT_EQ(ovelline({}).status, 2);
}

} // namespace
} // namespace cli_test
