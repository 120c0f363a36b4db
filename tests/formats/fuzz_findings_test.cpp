// Inputs the fuzzers found (kept in tests/fixtures/fuzz/) and the outcome each
// must have now. Under the sanitizer build these also show that decoding them
// no longer reads or writes out of bounds or runs into undefined behaviour.
#include "formats/gltf_nesting_check.h"
#include "formats/gltf_writer.h"
#include "formats/image_file.h"
#include "formats/model_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path fixtures = fs::path(OVELLINE_SOURCE_DIR) / "tests" / "fixtures" / "fuzz";

std::string read_bytes(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    EXPECT_TRUE(file.good() || file.eof()) << path;
    return bytes.str();
}

bool decode(const std::string &bytes, host::Image &image, std::string &error) {
    return formats::decode_image(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), image, error);
}

// An uncompressed (type 2) or run-length (type 10) 24-bit TGA header.
std::string tga_header(int type, int width, int height) {
    std::string header(18, '\0');
    header[2] = static_cast<char>(type);
    header[12] = static_cast<char>(width & 255);
    header[13] = static_cast<char>(width >> 8);
    header[14] = static_cast<char>(height & 255);
    header[15] = static_cast<char>(height >> 8);
    header[16] = 24;
    return header;
}

// One run-length packet per 128 pixels, each repeating one grey pixel.
std::string tga_runs(int packets) {
    std::string runs;
    for (int i = 0; i < packets; ++i)
        runs += std::string("\xff\x80\x80\x80", 4);
    return runs;
}

TEST(FuzzFindings, DamagedImagesAreRefusedWithAReason) {
    const struct {
        const char *file;
        const char *reason;
    } cases[] = {
        // stb_image 2.27 builds this table past the end of its arrays.
        {"jpeg_huffman_table_of_434_codes.jpg", "Huffman table"},
        // stb_image would decode this scan with a table it never built.
        {"jpeg_scan_with_undefined_huffman_table.jpg", "never defined"},
        // A damaged scan that runs stb_image's bit count below 0.
        {"jpeg_bit_count_run_below_zero.jpg", "decode"},
        // A zero-length IDAT before any data, then the end of the file.
        {"png_empty_idat_before_any_data.png", "decode"},
        // stb_image would allocate 390 MB for a file of 22 bytes.
        {"tga_2050x63490_in_22_bytes.tga", "truncated TGA"},
        // An IDAT chunk whose length stb_image would reserve before reading.
        {"png_idat_claiming_a_gigabyte.png", "runs past the end of the file"},
        // A baseline JPEG header of 2056 x 42760 pixels with 689 bytes of file.
        {"jpeg_huge_header_in_689_bytes.jpg", "truncated JPEG"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        host::Image image;
        std::string error;
        EXPECT_FALSE(decode(read_bytes(fixtures / "image_decode" / c.file), image, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(image.pixels.empty());
    }
}

// A damaged JPEG whose DC coefficients multiply past the range of int in
// stb_image: it decodes, with wrapping arithmetic, to an image of its size.
TEST(FuzzFindings, JpegCoefficientsPastIntWrap) {
    host::Image image;
    std::string error;
    ASSERT_TRUE(decode(read_bytes(fixtures / "image_decode" / "jpeg_dc_coefficient_past_int.jpg"), image, error))
        << error;
    EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height * image.depth);
}

// The size check against the file refuses a TGA one byte short of its
// pixels, where stb_image would leave the last pixel unset, and takes the
// complete file; a run-length file needs a packet per 128 pixels.
TEST(FuzzFindings, TargaSizeIsCheckedAgainstTheFile) {
    const struct {
        const char *name;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"uncompressed, complete", tga_header(2, 4, 4) + std::string(48, '\x40'), true},
        {"uncompressed, one byte short", tga_header(2, 4, 4) + std::string(47, '\x40'), false},
        {"run-length, complete", tga_header(10, 256, 2) + tga_runs(4), true},
        {"run-length, a packet short", tga_header(10, 256, 2) + tga_runs(3), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host::Image image;
        std::string error;
        EXPECT_EQ(decode(c.bytes, image, error), c.decodes) << error;
        if (c.decodes) {
            EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height * 3);
            EXPECT_EQ(image.pixels.front(), 0x40 + (c.bytes[2] == 10 ? 0x40 : 0));
        }
    }
}

// The guards refuse nothing that is whole: every seed of the image fuzzer, a
// JPEG among them, still decodes.
TEST(FuzzFindings, EveryImageSeedStillDecodes) {
    int seeds = 0;
    for (const auto &entry :
         fs::directory_iterator(fs::path(OVELLINE_SOURCE_DIR) / "fuzz" / "corpus" / "image_decode")) {
        SCOPED_TRACE(entry.path().filename().string());
        host::Image image;
        std::string error;
        EXPECT_TRUE(decode(read_bytes(entry.path()), image, error)) << error;
        ++seeds;
    }
    EXPECT_GT(seeds, 0);
}

// tinyobjloader turns a skin-weight joint into an int without a range check;
// the reader has no use for skin weights and reads the file as if the lines
// were not there.
TEST(FuzzFindings, SkinWeightLinesAreIgnored) {
    const std::string found = read_bytes(fixtures / "obj_loader" / "skin_weight_joint_beyond_int.obj") + "\n";
    const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\nf 1/1 2/2 3/2 4/1\n";
    const std::string material;

    std::vector<formats::ModelObject> plain, weighted;
    std::string error;
    ASSERT_TRUE(formats::parse_obj(quad, "/nowhere/quad.obj", plain, error, &material)) << error;
    ASSERT_TRUE(formats::parse_obj(found + quad + "vw 1 inf 0.5\n", "/nowhere/quad.obj", weighted, error, &material))
        << error;
    ASSERT_EQ(weighted.size(), 1u);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(weighted[0].mesh.vertices, plain[0].mesh.vertices);
    ASSERT_EQ(weighted[0].mesh.faces.size(), 1u);
    EXPECT_EQ(weighted[0].mesh.faces[0].corners.size(), 4u);

    // A face after the skin weights keeps its own line in the library's messages.
    EXPECT_FALSE(
        formats::parse_obj(found + "vw 0 1 1\nv 0 0 0\nf 0 1 1\n", "/nowhere/bad.obj", weighted, error, &material));
    EXPECT_NE(error.find("bad.obj:4:"), std::string::npos) << error;
}

// JSON nested as deep as tinygltf's recursive copy of "extras" would follow:
// refused before the library sees it, in a .gltf and in a .glb's JSON chunk.
// At the limit itself the file is read.
TEST(FuzzFindings, DeeplyNestedGltfIsRefusedBeforeTheLibraryRecursesIntoIt) {
    const std::string deep = read_bytes(fixtures / "gltf_loader" / "extras_nested_30000_levels.gltf");
    auto nested = [](std::size_t levels) {
        return R"({"asset":{"version":"2.0","extras":)" + std::string(levels - 2, '[') + std::string(levels - 2, ']') +
               "}}";
    };
    auto glb = [](std::string json) {
        while (json.size() % 4)
            json += ' ';
        const std::uint32_t total = static_cast<std::uint32_t>(20 + json.size());
        const std::uint32_t length = static_cast<std::uint32_t>(json.size());
        std::string out = "glTF";
        const std::uint32_t version = 2;
        out.append(reinterpret_cast<const char *>(&version), 4);
        out.append(reinterpret_cast<const char *>(&total), 4);
        out.append(reinterpret_cast<const char *>(&length), 4);
        return out + "JSON" + json;
    };
    const struct {
        const char *name;
        std::string data;
        bool refused;
    } cases[] = {
        {"fixture", deep, true},
        {"one level too deep", nested(formats::max_gltf_nesting + 1), true},
        {"one level too deep in a .glb", glb(nested(formats::max_gltf_nesting + 1)), true},
        {"at the limit", nested(formats::max_gltf_nesting), false},
        {"brackets inside a string do not count",
         R"({"asset":{"version":"2.0","extras":")" + std::string(5000, '[') + R"("}})", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<formats::ModelObject> objects;
        std::string error;
        const bool read = formats::parse_gltf(c.data, "/nowhere/deep.gltf", objects, error);
        EXPECT_EQ(error.find("nested more than 1000 levels deep") != std::string::npos, c.refused) << error;
        if (c.refused)
            EXPECT_FALSE(read);
        else
            EXPECT_TRUE(read) << error;
    }
}

} // namespace

// A buffer whose URI names a folder (as one the fuzzer made did) made
// tinygltf open the folder as a file, take its reported size and allocate
// that much (bad_alloc, or an abort under AddressSanitizer). Buffers are
// now read as regular files only.
TEST(FuzzFindings, GltfBufferNamingAFolderIsNotFound) {
    const fs::path folder = fs::temp_directory_path() / ("ovelline-gltf-folder-" + std::to_string(::getpid()));
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "data.bin", std::ios::binary) << std::string(12, '\0');
    const struct {
        const char *name;
        std::string uri;
        bool read;
    } cases[] = {{"a folder", "sub", false}, {"the file's own folder", ".", false}, {"a file", "data.bin", true}};
    const std::string model = (folder / "model.gltf").string();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string gltf =
            R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":12,"uri":")" + c.uri + R"("}]})";
        std::vector<formats::ModelObject> objects;
        std::string error;
        EXPECT_EQ(formats::parse_gltf(gltf, model, objects, error), c.read) << error;
        if (!c.read) {
            EXPECT_EQ(error, model + ": File not found : " + c.uri);
        }
    }
    fs::remove_all(folder);
}

// Found by the glTF writer's fuzzer: a scene without nodes, which the reader
// takes, was saved as null (tinygltf serialises an object with no members
// so), which the reader then refused.
TEST(FuzzFindings, AGltfSceneWithoutNodesIsSavedAsTheReaderReadsIt) {
    const std::string source = read_bytes(fixtures / "gltf_writer" / "scene_without_nodes.glb");
    std::vector<formats::ModelObject> before, after;
    std::string error, saved;
    ASSERT_TRUE(formats::parse_gltf(source, "/nowhere/source.glb", before, error)) << error;
    ASSERT_TRUE(
        formats::gltf_with_new_textures(source, "/nowhere/source.glb", {}, true, "/nowhere/saved.glb", saved, error))
        << error;
    EXPECT_TRUE(formats::parse_gltf(saved, "/nowhere/saved.glb", after, error)) << error;
}

// Found by the glTF fuzzers: an embedded image's buffer view reaching past
// its buffer, which the library hands to the image decoder unchecked (a
// heap overflow under AddressSanitizer). Refused naming the image.
TEST(FuzzFindings, AGltfImageWhoseBufferViewLiesPastItsBufferIsRefused) {
    const std::string found = read_bytes(fixtures / "gltf_loader" / "image_buffer_view_past_its_buffer.glb");
    const std::string small = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":"data:application/)"
                              R"(octet-stream;base64,iVBORw=="}],"bufferViews":[{"buffer":0,"byteOffset":2,)"
                              R"("byteLength":100000}],"images":[{"bufferView":0,"mimeType":"image/png"}]})";
    for (const std::string *data : {&found, &small}) {
        std::vector<formats::ModelObject> objects;
        std::string error;
        EXPECT_FALSE(formats::parse_gltf(*data, "/nowhere/found.glb", objects, error));
        EXPECT_EQ("/nowhere/found.glb: image 0: its buffer view lies outside its buffer", error);
    }
}
