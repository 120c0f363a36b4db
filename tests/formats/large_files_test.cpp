// Large files as the command meets them: read in parts at once and, for an
// .obj, read in pieces on several threads, with what an ordered reading gives.
#include "formats/file_support.h"
#include "formats/model_file.h"
#include "scratch_folder.h"

#include <cstdio>

using LargeFiles = ScratchFolder;

namespace {

// A linear congruential generator with a fixed seed, so a given size yields the same bytes on each
// run. Bytes are cut from bit 17 upwards because the low bits of such a generator repeat after a
// few steps; parts joined in the wrong order would then be hard to notice.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    unsigned seed = 12345;
    for (char &c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 17);
    }
    return bytes;
}

} // namespace

TEST_F(LargeFiles, ReadWholeAndInOrderAroundThePartsThreshold) {
    const std::size_t threshold = std::size_t(1) << 24;
    // 16777215, 16777216, 16777223 and 33554435 bytes: just under the threshold, on it, just over
    // it and just over twice it, so a short remainder at the end is covered too.
    for (std::size_t size : {threshold - 1, threshold, threshold + 7, 2 * threshold + 3}) {
        const std::string bytes = pattern(size);
        const std::string file = write("big.bin", bytes);
        std::string data, error;
        ASSERT_TRUE(formats::read_whole_file(file, data, error)) << error;
        EXPECT_EQ(bytes.size(), data.size()) << size;
        // Compared as a bool, since EXPECT_EQ would print megabytes of both strings on a mismatch.
        EXPECT_TRUE(bytes == data) << "the bytes of a file of " << size;
    }
}

TEST_F(LargeFiles, ALargeObjLoadsAsTheSerialReadingReadsIt) {
    // About 20 MB: relative and absolute corners, materials, names.
    write("big.mtl", "newmtl a\nmap_Kd a.png\nnewmtl b\nmap_Kd a.png\n");
    std::string text = "mtllib big.mtl\no first\nusemtl a\n";
    char line[128];
    for (int i = 0; i < 240000; ++i) {
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\nvt %.7f %.7f\n", i * 0.001, (i % 1000) * 0.37,
                      -0.5 * (i % 7), (i % 1013) / 1013.0, (i % 997) / 997.0);
        text += line;
        // True at i = 49999, 99999, 149999 and 199999. Material b comes in at the first of these
        // and stays.
        if (i % 50000 == 49999)
            text += "usemtl b\ng part " + std::to_string(i) + "\n";
        // By now four vertices exist for a face to count back over. At i = 4 there are five, and
        // the face reads 3/4 -1/-1 2/3, its middle corner being vertex 5.
        if (i >= 3)
            text += i % 2 ? "f -1/-1 -2/-2 -3/-3\n"
                          : "f " + std::to_string(i - 1) + "/" + std::to_string(i) + " -1/-1 " + std::to_string(i - 2) +
                                "/3\n";
    }
    // Keeps the test honest if the loop is ever shortened: the text has to stay above 16777216
    // bytes.
    ASSERT_GT(text.size(), std::size_t(1) << 24);
    const std::string file = write("big.obj", text);
    std::vector<formats::ModelObject> loaded, serial;
    std::string error;
    ASSERT_TRUE(formats::load_model(file, loaded, error)) << error;
    formats::ObjReading ordered;
    // No text reaches this length, so the reading stays serial. The flag below starts as true so
    // that a call which never sets it fails the check.
    ordered.parallel_from = std::string::npos;
    bool in_parallel = true;
    ASSERT_TRUE(formats::parse_obj_read(text, file, serial, error, ordered, &in_parallel)) << error;
    EXPECT_FALSE(in_parallel);
    ASSERT_EQ(serial.size(), loaded.size());
    for (std::size_t o = 0; o < serial.size(); ++o) {
        const host::Mesh &a = serial[o].mesh, &b = loaded[o].mesh;
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(serial[o].texture, loaded[o].texture);
        EXPECT_TRUE(a.vertices == b.vertices);
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // same f.
        ASSERT_EQ(a.faces.size(), b.faces.size());
        // Counted, so that a broken reading gives one failure per object and not one for each of
        // thousands of faces.
        std::size_t differing = 0;
        for (std::size_t f = 0; f < a.faces.size(); ++f) {
            const host::Face &x = a.faces[f], &y = b.faces[f];
            bool same = x.normal == y.normal && x.corners.size() == y.corners.size();
            for (std::size_t c = 0; same && c < x.corners.size(); ++c)
                same = x.corners[c].vertex == y.corners[c].vertex && x.corners[c].tx == y.corners[c].tx &&
                       x.corners[c].ty == y.corners[c].ty;
            differing += same ? 0 : 1;
        }
        EXPECT_EQ(0u, differing) << "faces of object " << o;
        EXPECT_EQ(serial[o].faces_without_texcoords, loaded[o].faces_without_texcoords);
    }
}
