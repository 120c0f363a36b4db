// -o picks the output's format by its extension: PNG, the plug-in's Targa
// file, JPEG; any other name is refused before anything is written, and a
// device takes the Targa bytes whatever its name.
#include "formats/jpeg_writer.h"
#include "tests/cli/cli_test_support.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace cli_test {
namespace {

// Runs whole bakes of the cube example and compares what each output name produces with one
// reference bake. The fixture copies the example files into a temporary folder and bakes
// reference.tga there before each test, keeping both its raw bytes and its decoded pixels. The
// tests then bake the same two objects again under other names and check exit status, messages,
// file contents and the JSON summary. The reference has to exist first, since the tests measure
// against it.
const fs::path examples = fs::path(OVELLINE_SOURCE_DIR) / "examples";

class OutputFormatsTest : public TemporaryFolderTest {
protected:
    void SetUp() override {
        TemporaryFolderTest::SetUp();
        for (const char *name :
             {"cube_layout_a.obj", "cube_layout_a.mtl", "cube_layout_b.obj", "cube_layout_b.mtl", "cube_painted.png"})
            fs::copy_file(examples / name, path(name));
        const CommandResult reference = bake("reference.tga");
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test compares
        // against an empty reference.
        ASSERT_EQ(reference.status, 0) << reference.err;
        targa = read_text(path("reference.tga"));
        image = load_image(path("reference.tga"));
    }
    // Names are given relative to the fixture's folder, where the tests look for the results
    // through path(). Further arguments go after the output, so they must be options.
    CommandResult bake(const std::string &output, const std::vector<std::string> &more = {}) const {
        std::vector<std::string> arguments{"bake", "-q", "cube_layout_a.obj", "cube_layout_b.obj", "-o", output};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return ovelline(arguments);
    }
    // The file byte for byte, for outputs that must be identical; `image` serves formats that can
    // only be compared by their pixels.
    std::string targa;
    host::Image image;
};

TEST_F(OutputFormatsTest, EachExtensionWritesItsFormat) {
    struct Case {
        const char *output;
        std::string magic; // the file's first bytes
        int tolerance;     // the largest difference of a pixel byte from the Targa bake (a JPEG's at its
                           // sharpest edges)
    };
    // A PNG opens with a fixed signature of eight bytes; a JPEG opens with its start marker FF D8,
    // followed by the FF of the next marker.
    const std::string png_magic("\x89PNG\r\n\x1a\n", 8), jpeg_magic("\xFF\xD8\xFF", 3);
    // The names in capitals check that case doesn't matter in an extension. PNG and Targa lose
    // nothing and get a tolerance of 0; for Targa the first 18 bytes, its header, are taken from
    // the reference.
    for (const Case &c :
         {Case{"out.png", png_magic, 0}, Case{"OUT.PNG", png_magic, 0}, Case{"out.tga", targa.substr(0, 18), 0},
          Case{"Out.Tga", targa.substr(0, 18), 0}, Case{"out.jpg", jpeg_magic, 96}, Case{"out.jpeg", jpeg_magic, 96},
          Case{"OUT.JPG", jpeg_magic, 96}}) {
        SCOPED_TRACE(c.output);
        const CommandResult result = bake(c.output);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string bytes = read_text(path(c.output));
        EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic);
        const host::Image written = load_image(path(c.output));
        // These must stop the test on a mismatch, because the loop below uses the reference's
        // pixel count to index the other image.
        ASSERT_EQ(written.width, image.width);
        ASSERT_EQ(written.height, image.height);
        ASSERT_EQ(written.depth, image.depth);
        int largest = 0;
        double total = 0;
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            const int difference = std::abs(int(written.pixels[i]) - int(image.pixels[i]));
            largest = std::max(largest, difference);
            total += difference;
        }
        EXPECT_LE(largest, c.tolerance);
        // A JPEG at its quality keeps the painting close on the whole, and
        // keeps its rows in order (a flipped image would differ by far more).
        EXPECT_LT(total / double(image.pixels.size()), 3.0);
        // Picks the Targa rows, as the PNG signature has only eight bytes. Their whole file must
        // equal the reference; comparing inside EXPECT_TRUE keeps the binary contents out of a
        // failure's output.
        if (c.tolerance == 0 && c.magic.size() == 18) {
            EXPECT_TRUE(bytes == targa);
        }
    }
}

TEST_F(OutputFormatsTest, OtherNamesAreRefusedWithTheList) {
    for (const char *output : {"x.bmp", "x", "x.tif", "x.png.gz", "folder/x.exr"}) {
        SCOPED_TRACE(output);
        const CommandResult result = bake(output);
        // A refused name ends with status 2, unlike the failed write to a device further down,
        // which ends with 1.
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(std::string("ovelline: -o ") + output +
                                  ": the output must be a .png, .tga, .jpg or .jpeg file"),
                  std::string::npos)
            << result.err;
        EXPECT_FALSE(fs::exists(path(output)));
    }
    // Lists the whole folder and not just the refused name, so a temporary file left behind would
    // show up as well.
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    // Directory entries come in no particular order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"cube_layout_a.mtl", "cube_layout_a.obj", "cube_layout_b.mtl",
                                              "cube_layout_b.obj", "cube_painted.png", "reference.tga"}));
}

TEST_F(OutputFormatsTest, DevicesTakeTheTargaBytes) {
    // The plug-in writes a device itself, and says when it cannot.
    const CommandResult to_full = bake("/dev/full");
    // On Linux, opening /dev/full works but writing to it fails for lack of space, so this reaches
    // the failure during the write itself.
    EXPECT_EQ(to_full.status, 1) << to_full.err;
    EXPECT_NE(to_full.err.find("Could not write to file /dev/full."), std::string::npos) << to_full.err;
    const CommandResult to_stdout = bake("/dev/stdout");
    EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
    // Standard output must hold the image and nothing more; a single line of progress text would
    // break the equality, and bake() passes -q.
    EXPECT_TRUE(to_stdout.out == targa);
}

TEST_F(OutputFormatsTest, TheJpegQualityIsInTheHelpAndTheSummary) {
    // Taken from the writer's own constant, so a changed quality must appear in both the help and
    // the summary.
    const std::string quality = std::to_string(formats::jpeg_quality);
    const CommandResult help = ovelline({"bake", "--help"});
    EXPECT_NE(help.out.find("JPEG at quality " + quality), std::string::npos) << help.out;
    const CommandResult result = bake("out.jpg", {"--json", "summary.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const nlohmann::json summary = nlohmann::json::parse(read_text(path("summary.json")));
    const nlohmann::json &output = summary["outputs"][0];
    EXPECT_EQ(output["path"], "out.jpg");
    EXPECT_EQ(output["format"], "jpeg");
    EXPECT_EQ(output["quality"], formats::jpeg_quality);
    EXPECT_EQ(output["width"], image.width);
    // JPEG has no alpha channel, which leaves three bytes for a pixel.
    EXPECT_EQ(output["bytes_per_pixel"], 3);
    const CommandResult png = bake("out.png", {"--json", "summary.json"});
    ASSERT_EQ(png.status, 0) << png.err;
    // The second bake writes to the same summary.json, so the file is read again here; `output`
    // above still refers to the first summary.
    EXPECT_FALSE(nlohmann::json::parse(read_text(path("summary.json")))["outputs"][0].contains("quality"));
}

} // namespace
} // namespace cli_test
