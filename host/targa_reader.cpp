/*
 * Turns uncompressed Targa data, held in memory or in a file, into an Image with its bottom row
 * first and red before blue. Both routes put the header through the same check, compare the pixel
 * range it promises with the bytes present before the pixel buffer is allocated, and finish with
 * one shared rearranging step. A third entry stops after the checks and hands back the dimensions
 * alone. The caller's image is assigned only on success, so a failed call leaves it as it was.
 */
#include "host/targa_reader.h"

#include "host/concurrent_tasks.h"
#include "host/scene_state.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace host {
namespace {

constexpr std::size_t header_bytes = 18;

// Puts the low byte first whatever the machine's own order: bytes 0x00 0x04 give 1024. Two bytes
// must be readable.
unsigned little_endian_16(const unsigned char *bytes) { return bytes[0] | (bytes[1] << 8); }

} // namespace

namespace {

// What the header says, checked; the pixel bytes start at pixel_offset.
struct TargaLayout {
    unsigned width = 0, height = 0, depth = 0;
    bool top_origin = false, right_origin = false;
    // 64 bits because the header can promise more than 32 bits hold: 65535 x 65535 at 4 bytes is
    // about 17 GB.
    std::uint64_t pixel_offset = 0, pixel_bytes = 0;
};

// Checks the 18 header bytes; every problem but a short file is found here.
bool read_layout(const unsigned char *data, TargaLayout &layout, std::string &error) {
    unsigned id_length = data[0];
    unsigned colour_map_type = data[1];
    unsigned image_type = data[2];
    unsigned colour_map_length = little_endian_16(data + 5);
    unsigned colour_map_entry_bits = data[7];
    unsigned width = little_endian_16(data + 12);
    unsigned height = little_endian_16(data + 14);
    unsigned pixel_bits = data[16];
    unsigned descriptor = data[17];

    // Run-length types such as 10 stop here, so the pixel size can be worked out from the
    // dimensions alone.
    if (image_type != 2 && image_type != 3) {
        error = "Targa image type " + std::to_string(image_type) +
                " is not supported (only uncompressed true-colour 2 and grey 3)";
        return false;
    }
    if (colour_map_type > 1) {
        error = "unknown Targa colour map type " + std::to_string(colour_map_type);
        return false;
    }
    // Past this test a pixel has 1, 3 or 4 bytes; arrange_in_place relies on that when it
    // exchanges bytes 0 and 2.
    if ((image_type == 2 && pixel_bits != 24 && pixel_bits != 32) || (image_type == 3 && pixel_bits != 8)) {
        error = "Targa pixel depth " + std::to_string(pixel_bits) + " is not supported for image type " +
                std::to_string(image_type);
        return false;
    }
    if (descriptor & 0xc0) {
        error = "interleaved Targa images are not supported";
        return false;
    }
    if (width == 0 || height == 0) {
        error = "Targa image has no pixels";
        return false;
    }

    // A colour map in a true-colour or grey file carries nothing we use.
    std::uint64_t colour_map_bytes =
        colour_map_type == 1 ? std::uint64_t(colour_map_length) * ((colour_map_entry_bits + 7) / 8) : 0;
    // The layout is filled only once every test has passed.
    layout.width = width;
    layout.height = height;
    layout.depth = pixel_bits / 8;
    // Bit 5 means the first stored row is the top one, bit 4 that the first stored column is the
    // right one. The low four bits are ignored, so 0x28 counts simply as top origin.
    layout.top_origin = descriptor & 0x20;
    layout.right_origin = descriptor & 0x10;
    // The image id and colour map lie between header and pixels and are stepped over. An id of 10
    // bytes and a map of 256 entries of 24 bits give 18 + 10 + 256 * 3 = 796. Entry bits round up
    // to whole bytes, so 15 bits take 2.
    layout.pixel_offset = header_bytes + id_length + colour_map_bytes;
    layout.pixel_bytes = std::uint64_t(width) * height * layout.depth;
    return true;
}

std::string truncation(const TargaLayout &layout, std::uint64_t size) {
    return "Targa file is truncated: " + std::to_string(layout.pixel_offset + layout.pixel_bytes) + " bytes needed, " +
           std::to_string(size) + " present";
}

// Turns the file's pixel bytes, already in image.pixels, into row 0 at the
// bottom and RGB(A) order, in place: every move is an exchange of two
// pixels, rows or bytes, so no second copy of the image is needed. Rows are
// shared out among the host's threads (set_sort_threads).
void arrange_in_place(const TargaLayout &layout, Image &image) {
    const std::size_t depth = layout.depth;
    const std::size_t row_bytes = std::size_t(layout.width) * depth;
    unsigned char *pixels = image.pixels.data();
    const unsigned threads = detail::sort_thread_count();
    constexpr std::size_t least_rows = 64;
    // Each row is exchanged with its mirror, so going only to half the height avoids undoing the
    // flip. With 5 rows, 0 swaps with 4 and 1 with 3, while row 2 stays. An index touches just its
    // own pair, which keeps the threads' rows apart.
    if (layout.top_origin)
        run_in_ranges(layout.height / 2, threads, least_rows, [&](std::size_t begin, std::size_t end) {
            for (std::size_t row = begin; row < end; ++row)
                std::swap_ranges(pixels + row * row_bytes, pixels + (row + 1) * row_bytes,
                                 pixels + (layout.height - 1 - row) * row_bytes);
        });
    // This pass stays within one row at a time, but it writes rows the flip also writes, so the
    // flip has to be finished first.
    run_in_ranges(layout.height, threads, least_rows, [&](std::size_t begin, std::size_t end) {
        for (std::size_t row = begin; row < end; ++row) {
            unsigned char *line = pixels + row * row_bytes;
            if (layout.right_origin)
                for (unsigned column = 0; column < layout.width / 2; ++column)
                    std::swap_ranges(line + column * depth, line + (column + 1) * depth,
                                     line + std::size_t(layout.width - 1 - column) * depth);
            // Blue and red change places while green and alpha stay: 10 20 30 becomes 30 20 10.
            // Grey pixels have a single byte and are skipped.
            if (depth >= 3)
                for (std::size_t i = 0; i < row_bytes; i += depth)
                    std::swap(line[i], line[i + 2]);
        }
    });
}

} // namespace

bool decode_targa(const unsigned char *data, std::size_t size, Image &out, std::string &error) {
    // read_layout indexes 18 bytes without a length of its own, so the size must be tested before
    // it is called.
    if (!data || size < header_bytes) {
        error = "too short for a Targa header";
        return false;
    }
    TargaLayout layout;
    if (!read_layout(data, layout, error))
        return false;
    // Extra bytes after the pixels, such as a Targa footer, are accepted; only a shortfall is an
    // error.
    if (layout.pixel_offset + layout.pixel_bytes > size) {
        error = truncation(layout, size);
        return false;
    }
    Image image;
    image.width = static_cast<int>(layout.width);
    image.height = static_cast<int>(layout.height);
    image.depth = static_cast<int>(layout.depth);
    image.pixels.assign(data + layout.pixel_offset, data + layout.pixel_offset + layout.pixel_bytes);
    arrange_in_place(layout, image);
    out = std::move(image);
    return true;
}

namespace {

// Opens the file and checks its header and length; file is left open.
bool open_targa(const std::string &path, std::ifstream &file, TargaLayout &layout, std::string &error) {
    file.open(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot open the file";
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    file.seekg(0, std::ios::beg);
    unsigned char header[header_bytes];
    file.read(reinterpret_cast<char *>(header), header_bytes);
    // A file shorter than the header sets the stream's fail and end bits, not bad, so it passes on
    // to the clearer message below. A failed tellg gives -1 and has to be caught before the cast
    // to unsigned, where it would look like a huge file.
    if (file.bad() || end < 0) {
        error = path + ": cannot read the file";
        return false;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(end);
    if (size < header_bytes || file.gcount() != static_cast<std::streamsize>(header_bytes)) {
        error = path + ": too short for a Targa header";
        return false;
    }
    if (!read_layout(header, layout, error)) {
        error = path + ": " + error;
        return false;
    }
    if (layout.pixel_offset + layout.pixel_bytes > size) {
        error = path + ": " + truncation(layout, size);
        return false;
    }
    return true;
}

Image shape_of(const TargaLayout &layout) {
    Image image;
    image.width = static_cast<int>(layout.width);
    image.height = static_cast<int>(layout.height);
    image.depth = static_cast<int>(layout.depth);
    return image;
}

} // namespace

// The pixel bytes are read straight into the image and arranged there, so a
// bake's output (read back at once, up to 8192 x 8192) is held once, not as
// file bytes and image both.
bool read_targa(const std::string &path, Image &out, std::string &error) {
    std::ifstream file;
    TargaLayout layout;
    if (!open_targa(path, file, layout, error))
        return false;
    Image image = shape_of(layout);
    image.pixels.resize(layout.pixel_bytes);
    // The stream stands just past the header here, while an id or colour map can put the pixels
    // further on.
    file.seekg(static_cast<std::streamoff>(layout.pixel_offset), std::ios::beg);
    file.read(reinterpret_cast<char *>(image.pixels.data()), static_cast<std::streamsize>(layout.pixel_bytes));
    // The length was checked earlier, but the file may have shrunk since or the read may stop
    // early; the byte count catches both.
    if (file.bad() || file.gcount() != static_cast<std::streamsize>(layout.pixel_bytes)) {
        error = path + ": cannot read the file";
        return false;
    }
    arrange_in_place(layout, image);
    out = std::move(image);
    return true;
}

bool read_targa_shape(const std::string &path, Image &out, std::string &error) {
    std::ifstream file;
    TargaLayout layout;
    if (!open_targa(path, file, layout, error))
        return false;
    // Replaces out as a whole, so pixels it held before are dropped.
    out = shape_of(layout);
    return true;
}

} // namespace host
