// The Targa writer: the bytes on disk and every way a write can fail.
#include "host/host.h"
#include "image/image.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Reads the raw bytes through stream buffer iterators, which skip no whitespace. A file that
// cannot be opened comes back as an empty vector, so a missing file shows up as a failed
// comparison.
Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening the stream truncates any earlier content, and its destructor flushes and closes the file
// before the caller goes on to read or overwrite it.
void write_file(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Keeps the texts of message events in the order they were logged and drops other kinds of event,
// so the tests compare only what the user is told.
std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (const host::Event &event : host::events())
        if (event.kind == host::EventKind::message)
            texts.push_back(event.text);
    return texts;
}

class WriteTga : public ::testing::Test {
protected:
    // The process id and test name keep the paths of tests running at the same time apart.
    // Removing the path first means a leftover file cannot pass for the output of this run.
    void SetUp() override {
        host::reset();
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = ::testing::TempDir() + "ovelline_write_tga_" + std::to_string(getpid()) + "_" + info->name() + ".tga";
        std::remove(path.c_str());
    }
    void TearDown() override { std::remove(path.c_str()); }
    std::string path;
};

TEST_F(WriteTga, TwoPixelExampleGivesTheTwentyFourBytes) {
    const Bytes pixels = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(write_tga(path.c_str(), pixels.data(), 2, 1, 3), 0);
    // The header takes 18 bytes: type 2 for uncompressed true colour, then width 2 and height 1
    // with the low byte first, then 24 bits a pixel. Each pixel follows in blue, green, red order,
    // so 1, 2, 3 becomes 3, 2, 1, and 18 + 6 gives 24 bytes.
    const Bytes expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 3, 2, 1, 6, 5, 4};
    EXPECT_EQ(read_file(path), expected);
    EXPECT_TRUE(messages().empty());
}

TEST_F(WriteTga, FourBytePixelsKeepAlphaLastAndDescriptorZero) {
    const Bytes pixels = {1, 2, 3, 4, 50, 60, 70, 80};
    ASSERT_EQ(write_tga(path.c_str(), pixels.data(), 1, 2, 4), 0);
    Bytes file = read_file(path);
    // This has to be an assertion, because the lines below index into the file and would read past
    // the end of a shorter one.
    ASSERT_EQ(file.size(), 18u + 8u);
    EXPECT_EQ(file[12], 1);
    EXPECT_EQ(file[14], 2);
    EXPECT_EQ(file[16], 32);
    EXPECT_EQ(file[17], 0);
    // Row 0 first: it is the bottom row of the picture.
    EXPECT_EQ(Bytes(file.begin() + 18, file.end()), (Bytes{3, 2, 1, 4, 70, 60, 50, 80}));
}

// Rows wider than one conversion block, several rows, both depths: every
// byte must land where a byte-by-byte writer would put it.
TEST_F(WriteTga, WideImagesMatchAPixelByPixelEncoding) {
    struct Case {
        int width, height, bpp;
    } cases[] = {{300, 2, 3}, {5000, 3, 3}, {4097, 2, 4}, {8192, 1, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Bytes pixels(size_t(c.width) * c.height * c.bpp);
        // The i / 251 term shifts the pattern by one every 251 bytes. With i * 7 alone the bytes
        // would repeat every 256, and a block written from the wrong offset could still match.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = (unsigned char)(i * 7 + i / 251);
        ASSERT_EQ(write_tga(path.c_str(), pixels.data(), c.width, c.height, c.bpp), 0);
        // Width and height are split into low and high bytes; 5000 becomes 136 and 19, since 19 *
        // 256 + 136 = 5000.
        Bytes expected = {0,
                          0,
                          2,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          (unsigned char)(c.width & 255),
                          (unsigned char)(c.width >> 8),
                          (unsigned char)(c.height & 255),
                          (unsigned char)(c.height >> 8),
                          (unsigned char)(8 * c.bpp),
                          0};
        // The plain reference encoding: the first and third bytes of each pixel change places, and
        // a fourth byte stays last.
        for (size_t p = 0; p < pixels.size(); p += c.bpp) {
            expected.push_back(pixels[p + 2]);
            expected.push_back(pixels[p + 1]);
            expected.push_back(pixels[p]);
            if (c.bpp == 4)
                expected.push_back(pixels[p + 3]);
        }
        EXPECT_EQ(read_file(path), expected);
    }
    // A fixed check that does not use the split computed above: 300 is 1 * 256 + 44, so byte 12
    // holds 44 and byte 13 holds 1.
    Bytes pixels(300 * 3, 0);
    ASSERT_EQ(write_tga(path.c_str(), pixels.data(), 300, 1, 3), 0);
    Bytes file = read_file(path);
    EXPECT_EQ(file[12], 44);
    EXPECT_EQ(file[13], 1);
}

TEST_F(WriteTga, UnsupportedDepthsLeaveAnExistingFileAlone) {
    const Bytes before = {'k', 'e', 'e', 'p'};
    // Twenty bytes cover a 2 x 2 image even at the largest depth tried, 5 bytes a pixel.
    const Bytes pixels(5 * 4, 9);
    for (int bpp : {1, 2, 5, 0}) {
        SCOPED_TRACE(bpp);
        // The file is written afresh for each depth, so one depth's result cannot affect the next.
        // The depth must be refused before the path is opened for writing, as opening would
        // already empty the file.
        write_file(path, before);
        host::clear_events();
        EXPECT_EQ(write_tga(path.c_str(), pixels.data(), 2, 2, bpp), -1);
        EXPECT_EQ(messages(), std::vector<std::string>{"Unsupported file type " + path + "."});
        EXPECT_EQ(read_file(path), before);
    }
}

TEST_F(WriteTga, ExistingFileIsReplacedAsAWhole) {
    // The old file is longer than the new one, so anything left of its 1000 bytes would show in
    // the size.
    write_file(path, Bytes(1000, 0xAB));
    const Bytes pixels = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(write_tga(path.c_str(), pixels.data(), 2, 1, 3), 0);
    EXPECT_EQ(read_file(path).size(), 24u);
}

// A write that cannot finish must say so and give -2, whether the failure
// shows at the open, at a block write or only at the close (small files
// stay in the stream's buffer until then).
TEST_F(WriteTga, FailedWritesReportTheFileAndReturnMinusTwo) {
    // On Linux /dev/full opens normally but fails writes for lack of space. The small image needs
    // only 24 bytes, while the large one has 786432 bytes of pixels. The name with %s and %d must
    // appear unchanged in the message, which fails if the path is ever used as a format string.
    struct Case {
        const char *what;
        std::string name;
        int width, height;
    } cases[] = {
        {"missing folder", ::testing::TempDir() + "no_such_folder_ovelline/out.tga", 2, 1},
        {"percent in a missing folder's name", ::testing::TempDir() + "no_such_%s_%d/x.tga", 2, 1},
        {"full device, small image", "/dev/full", 2, 1},
        {"full device, large image", "/dev/full", 512, 512},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host::clear_events();
        Bytes pixels(size_t(c.width) * c.height * 3, 7);
        EXPECT_EQ(write_tga(c.name.c_str(), pixels.data(), c.width, c.height, 3), -2);
        EXPECT_EQ(messages(), std::vector<std::string>{"Could not write to file " + c.name + "."});
    }
}

TEST_F(WriteTga, EmptyImageGivesABareHeader) {
    // With a width of 0 there are no pixels to read, so a null pointer is accepted. The height of
    // 5 is still recorded in the header.
    ASSERT_EQ(write_tga(path.c_str(), nullptr, 0, 5, 3), 0);
    const Bytes expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 24, 0};
    EXPECT_EQ(read_file(path), expected);
}

} // namespace
