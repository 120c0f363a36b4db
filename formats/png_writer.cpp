// PNG encoding into memory, so that the caller decides where the bytes go (a
// file, a .glb buffer). The rows are filtered and deflated in bands on every
// core: each band is its own deflate run ended by a sync flush, so that the
// bands laid end to end make one zlib stream. The bands are cut by the
// image's size alone, so the bytes do not depend on the core count.
#include "formats/png_writer.h"
#include "formats/file_writer.h"
#include "host/concurrent_tasks.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace formats {
namespace {

// Raw bytes (filter bytes included) per band: large enough that a band's
// fresh deflate window costs next to nothing, small enough that a 4K image
// has a band for every core.
constexpr std::size_t band_bytes = 512 * 1024;
// zlib's default level: the files are as small as a single-threaded
// encoder's, and the bands spread its cost over the cores.
constexpr int deflate_level = 6;

void put_u32(std::vector<unsigned char> &out, std::uint32_t value) {
    out.push_back(static_cast<unsigned char>(value >> 24));
    out.push_back(static_cast<unsigned char>(value >> 16));
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

// The CRC of a chunk's type and data.
uLong chunk_crc(const char type[4], const unsigned char *data, std::size_t size) {
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const unsigned char *>(type), 4);
    return size ? crc32(crc, data, static_cast<uInt>(size)) : crc;
}

// One PNG chunk: length, type, data, and the CRC of type and data (given,
// or worked out here).
void put_chunk(std::vector<unsigned char> &out, const char type[4], const unsigned char *data, std::size_t size,
               const uLong *crc = nullptr) {
    put_u32(out, static_cast<std::uint32_t>(size));
    out.insert(out.end(), type, type + 4);
    if (size)
        out.insert(out.end(), data, data + size);
    put_u32(out, static_cast<std::uint32_t>(crc ? *crc : chunk_crc(type, data, size)));
}

unsigned char paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// A row as the file holds it (top first) under the filter of the five whose
// bytes have the smallest sum of absolute values, the usual guess at the one
// that deflates best; out gets the filter byte and the filtered row.
void filter_row(const unsigned char *row, const unsigned char *above, std::size_t size, std::size_t depth,
                std::vector<unsigned char> (&candidates)[5], std::vector<unsigned char> &out) {
    for (auto &candidate : candidates)
        candidate.resize(size);
    std::memcpy(candidates[0].data(), row, size);
    for (std::size_t i = 0; i < size; ++i) {
        const int a = i >= depth ? row[i - depth] : 0;
        const int b = above ? above[i] : 0;
        const int c = above && i >= depth ? above[i - depth] : 0;
        candidates[1][i] = static_cast<unsigned char>(row[i] - a);
        candidates[2][i] = static_cast<unsigned char>(row[i] - b);
        candidates[3][i] = static_cast<unsigned char>(row[i] - ((a + b) >> 1));
        candidates[4][i] = static_cast<unsigned char>(row[i] - paeth(a, b, c));
    }
    std::size_t best = 0;
    std::uint64_t best_sum = ~std::uint64_t{0};
    for (std::size_t type = 0; type < 5; ++type) {
        std::uint64_t sum = 0;
        for (unsigned char value : candidates[type])
            sum += value < 128 ? value : 256u - value;
        if (sum < best_sum) {
            best_sum = sum;
            best = type;
        }
    }
    out.resize(size + 1);
    out[0] = static_cast<unsigned char>(best);
    std::memcpy(out.data() + 1, candidates[best].data(), size);
}

struct Band {
    int first_row = 0, rows = 0;
    std::vector<unsigned char> deflated;
    uLong adler = 1;
    uLong crc = 0; // of its IDAT chunk
    int status = Z_OK;
};

// Filters and deflates the band's rows, counted from the top of an image of
// height rows stored bottom row first; the last band finishes the stream,
// the others end on a byte boundary with a sync flush.
void deflate_band(const unsigned char *bottom_first, int height, std::size_t row_size, int depth, bool last,
                  Band &band) {
    // Ended on every way out: the allocations below may throw.
    struct Deflater {
        z_stream stream{};
        bool started = false;
        ~Deflater() {
            if (started)
                deflateEnd(&stream);
        }
    } deflater;
    z_stream &stream = deflater.stream;
    band.status = deflateInit2(&stream, deflate_level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (band.status != Z_OK)
        return;
    deflater.started = true;
    std::vector<unsigned char> filtered, candidates[5];
    const std::size_t raw = static_cast<std::size_t>(band.rows) * (row_size + 1);
    band.deflated.resize(deflateBound(&stream, static_cast<uLong>(raw)) + 16);
    stream.next_out = band.deflated.data();
    stream.avail_out = static_cast<uInt>(band.deflated.size());
    for (int r = 0; r < band.rows && band.status == Z_OK; ++r) {
        const int y = band.first_row + r;
        const unsigned char *row = bottom_first + static_cast<std::size_t>(height - 1 - y) * row_size;
        filter_row(row, y > 0 ? row + row_size : nullptr, row_size, static_cast<std::size_t>(depth), candidates,
                   filtered);
        band.adler = adler32(band.adler, filtered.data(), static_cast<uInt>(filtered.size()));
        stream.next_in = filtered.data();
        stream.avail_in = static_cast<uInt>(filtered.size());
        const bool end = r + 1 == band.rows;
        const int flush = !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        const int status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR || stream.avail_in != 0 || (flush == Z_FINISH && status != Z_STREAM_END))
            band.status = Z_BUF_ERROR;
    }
    band.deflated.resize(band.deflated.size() - stream.avail_out);
    band.crc = chunk_crc("IDAT", band.deflated.data(), band.deflated.size());
}

} // namespace

bool encode_png(const host::Image &image, std::vector<unsigned char> &png, std::string &error) {
    if (image.depth != 3 && image.depth != 4) {
        error = "a PNG is written from 3 or 4 bytes per pixel, not " + std::to_string(image.depth);
        return false;
    }
    if (image.width <= 0 || image.height <= 0) {
        error = "an image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels has nothing to write";
        return false;
    }
    const std::size_t row = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.depth);
    if (image.pixels.size() != row * static_cast<std::size_t>(image.height)) {
        error = "the image holds " + std::to_string(image.pixels.size()) + " bytes, not " +
                std::to_string(row * static_cast<std::size_t>(image.height));
        return false;
    }
    // zlib counts one run's input in 32 bits.
    if (row + 1 > band_bytes * 64) {
        error = "an image " + std::to_string(image.width) + " pixels wide is wider than the PNG encoder takes";
        return false;
    }
    const int rows_per_band = static_cast<int>(std::max<std::size_t>(1, band_bytes / (row + 1)));
    std::vector<Band> bands(static_cast<std::size_t>((image.height + rows_per_band - 1) / rows_per_band));
    for (std::size_t b = 0; b < bands.size(); ++b) {
        bands[b].first_row = static_cast<int>(b) * rows_per_band;
        bands[b].rows = std::min(rows_per_band, image.height - bands[b].first_row);
    }
    std::atomic<std::size_t> next{0};
    const std::size_t workers = std::min<std::size_t>(bands.size(), std::max(1u, std::thread::hardware_concurrency()));
    host::run_concurrently(workers, [&](std::size_t) {
        for (std::size_t b = next++; b < bands.size(); b = next++)
            deflate_band(image.pixels.data(), image.height, row, image.depth, b + 1 == bands.size(), bands[b]);
    });
    uLong adler = 1;
    std::size_t bytes = 8 + 25 + 14 + 16 + 12; // signature, IHDR, the zlib header's and the trailer's IDAT, IEND
    for (const Band &band : bands) {
        if (band.status != Z_OK) {
            error = "cannot compress the image";
            return false;
        }
        bytes += band.deflated.size() + 12;
        const z_off_t length = static_cast<z_off_t>(static_cast<std::size_t>(band.rows) * (row + 1));
        adler = adler32_combine(adler, band.adler, length);
    }

    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.reserve(bytes);
    png.assign(signature, signature + 8);
    std::vector<unsigned char> header;
    put_u32(header, static_cast<std::uint32_t>(image.width));
    put_u32(header, static_cast<std::uint32_t>(image.height));
    header.push_back(8);                        // bits per channel
    header.push_back(image.depth == 4 ? 6 : 2); // RGBA or RGB
    header.insert(header.end(), {0, 0, 0});     // deflate, adaptive filters, no interlace
    put_chunk(png, "IHDR", header.data(), header.size());
    // zlib's header: deflate with a 32 KB window, the default level, and the
    // check bits that make it a multiple of 31.
    const unsigned char zlib_header[2] = {0x78, 0x9C};
    put_chunk(png, "IDAT", zlib_header, 2);
    for (const Band &band : bands)
        if (!band.deflated.empty())
            put_chunk(png, "IDAT", band.deflated.data(), band.deflated.size(), &band.crc);
    std::vector<unsigned char> trailer;
    put_u32(trailer, static_cast<std::uint32_t>(adler));
    put_chunk(png, "IDAT", trailer.data(), trailer.size());
    put_chunk(png, "IEND", nullptr, 0);
    return true;
}

bool write_png(const std::string &path, const host::Image &image, std::string &error) {
    std::vector<unsigned char> png;
    if (!encode_png(image, png, error)) {
        error = path + ": " + error;
        return false;
    }
    return write_file(path, png, error);
}

} // namespace formats
