// A PNG's rows inflated through zlib a block at a time and unfiltered into
// the image in place: no whole inflated copy, no second copy to turn the rows.
#include "formats/png_reader.h"

#include "formats/image_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace formats {
namespace {

std::uint32_t big_endian(const unsigned char *p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool is_type(const unsigned char *p, const char *type) { return std::memcmp(p, type, 4) == 0; }

int paeth(int left, int up, int up_left) {
    const int to_left = std::abs(up - up_left), to_up = std::abs(left - up_left),
              to_up_left = std::abs(left + up - 2 * up_left);
    if (to_left <= to_up && to_left <= to_up_left)
        return left;
    return to_up <= to_up_left ? up : up_left;
}

// One row undone from its filter: in holds the filtered bytes, prior the row
// above as decoded (zeros above the first row); step is the bytes a pixel.
bool unfilter(int filter, const unsigned char *in, const unsigned char *prior, unsigned char *out, std::size_t bytes,
              std::size_t step) {
    switch (filter) {
    case 0:
        std::memcpy(out, in, bytes);
        return true;
    case 1:
        std::memcpy(out, in, step);
        for (std::size_t i = step; i < bytes; ++i)
            out[i] = static_cast<unsigned char>(in[i] + out[i - step]);
        return true;
    case 2:
        for (std::size_t i = 0; i < bytes; ++i)
            out[i] = static_cast<unsigned char>(in[i] + prior[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < step; ++i)
            out[i] = static_cast<unsigned char>(in[i] + (prior[i] >> 1));
        for (std::size_t i = step; i < bytes; ++i)
            out[i] = static_cast<unsigned char>(in[i] + ((out[i - step] + prior[i]) >> 1));
        return true;
    case 4:
        for (std::size_t i = 0; i < step; ++i)
            out[i] = static_cast<unsigned char>(in[i] + prior[i]);
        for (std::size_t i = step; i < bytes; ++i)
            out[i] = static_cast<unsigned char>(in[i] + paeth(out[i - step], prior[i], prior[i - step]));
        return true;
    default:
        return false;
    }
}

struct Inflater {
    z_stream stream{};
    bool started = false;
    ~Inflater() {
        if (started)
            inflateEnd(&stream);
    }
};

} // namespace

bool decode_plain_png(const unsigned char *data, std::size_t size, host::Image &image) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 + 25 || std::memcmp(data, signature, 8) != 0)
        return false;
    const unsigned char *header = data + 8;
    if (big_endian(header) != 13 || !is_type(header + 4, "IHDR"))
        return false;
    const std::uint32_t width = big_endian(header + 8), height = big_endian(header + 12);
    const int depth = header[16], colour = header[17];
    if (depth != 8 || header[18] != 0 || header[19] != 0 || header[20] != 0)
        return false;
    const int channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
    if (channels == 0 || width == 0 || height == 0 || width > (1u << 24) || height > (1u << 24) ||
        static_cast<long long>(width) * height > max_image_pixels)
        return false;
    // The general decoder refuses more than 1 GiB of pixels; so does this one.
    if ((1u << 30) / width / static_cast<unsigned>(channels) < height)
        return false;
    const std::size_t row = std::size_t(width) * channels, stride = row + 1;

    // The IDAT chunks, in order; anything but ancillary chunks and IEND
    // (a palette, transparency, an unknown critical chunk) is left to the
    // general decoder, as is a chunk past the file's end.
    std::vector<std::pair<const unsigned char *, std::size_t>> pieces;
    std::size_t at = 8 + 25;
    bool ended = false;
    while (!ended) {
        if (size - at < 12)
            return false;
        const std::uint32_t length = big_endian(data + at);
        const unsigned char *type = data + at + 4;
        if (length > size - at - 12)
            return false;
        if (is_type(type, "IDAT")) {
            if (length > 0)
                pieces.emplace_back(data + at + 8, length);
        } else if (is_type(type, "IEND")) {
            ended = true;
        } else if ((type[0] & 0x20) == 0 || is_type(type, "tRNS")) {
            return false;
        }
        at += 12 + std::size_t(length);
    }
    if (pieces.empty())
        return false;

    host::Image decoded;
    decoded.width = static_cast<int>(width);
    decoded.height = static_cast<int>(height);
    decoded.depth = channels;
    decoded.pixels.resize(row * height);
    // The zlib header read here, the stream inflated raw: like the general
    // decoder, this one does not insist on the trailing checksum.
    const unsigned char *first = pieces[0].first;
    if (pieces[0].second < 3 || (first[0] * 256 + first[1]) % 31 != 0 || (first[0] & 15) != 8 || (first[0] >> 4) > 7 ||
        (first[1] & 32) != 0)
        return false;
    pieces[0].first += 2;
    pieces[0].second -= 2;
    Inflater inflater;
    if (inflateInit2(&inflater.stream, -15) != Z_OK)
        return false;
    inflater.started = true;
    const std::vector<unsigned char> zeros(row, 0);
    const std::size_t block_rows = std::max<std::size_t>(1, (std::size_t(1) << 18) / stride);
    std::vector<unsigned char> block(block_rows * stride);
    std::size_t piece = 0, y = 0;
    inflater.stream.next_in = const_cast<unsigned char *>(pieces[0].first);
    inflater.stream.avail_in = static_cast<uInt>(pieces[0].second);
    bool stream_ended = false;
    while (y < height) {
        const std::size_t rows = std::min<std::size_t>(block_rows, height - y);
        inflater.stream.next_out = block.data();
        inflater.stream.avail_out = static_cast<uInt>(rows * stride);
        while (inflater.stream.avail_out > 0) {
            if (inflater.stream.avail_in == 0) {
                if (++piece >= pieces.size())
                    return false;
                inflater.stream.next_in = const_cast<unsigned char *>(pieces[piece].first);
                inflater.stream.avail_in = static_cast<uInt>(pieces[piece].second);
            }
            const int result = inflate(&inflater.stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                stream_ended = true;
                break;
            }
            if (result != Z_OK)
                return false;
        }
        if (inflater.stream.avail_out > 0)
            return false; // the stream ended short of the rows
        for (std::size_t r = 0; r < rows; ++r, ++y) {
            const unsigned char *in = block.data() + r * stride;
            unsigned char *out = decoded.pixels.data() + (height - 1 - y) * row;
            const unsigned char *prior = y > 0 ? out + row : zeros.data();
            if (!unfilter(in[0], in + 1, prior, out, row, static_cast<std::size_t>(channels)))
                return false;
        }
    }
    // Nothing may follow the last row but the stream's end.
    if (!stream_ended) {
        unsigned char extra = 0;
        for (;;) {
            inflater.stream.next_out = &extra;
            inflater.stream.avail_out = 1;
            if (inflater.stream.avail_in == 0) {
                if (++piece >= pieces.size())
                    return false;
                inflater.stream.next_in = const_cast<unsigned char *>(pieces[piece].first);
                inflater.stream.avail_in = static_cast<uInt>(pieces[piece].second);
            }
            const int result = inflate(&inflater.stream, Z_NO_FLUSH);
            if (inflater.stream.avail_out == 0)
                return false;
            if (result == Z_STREAM_END)
                break;
            if (result != Z_OK)
                return false;
        }
    }
    image = std::move(decoded);
    return true;
}

} // namespace formats
