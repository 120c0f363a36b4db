#include "image/image.h"

#include "plugin/host_interface.h"

#include <stdio.h>

// Pixels converted per fwrite: large enough that the library call is rare,
// small enough to live on the stack.
enum { pixels_per_block = 4096 };

// Writes one row of pixels as blue, green, red (then alpha), block by block.
// False as soon as the stream refuses a block.
static bool write_row(FILE *file, const unsigned char *row, int width, int bytes_per_pixel) {
    unsigned char block[pixels_per_block * 4];
    int done = 0;
    while (done < width) {
        int count = width - done;
        if (count > pixels_per_block)
            count = pixels_per_block;
        const unsigned char *in = row + (size_t)done * (size_t)bytes_per_pixel;
        unsigned char *out = block;
        if (bytes_per_pixel == 4) {
            for (int i = 0; i < count; ++i, in += 4, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            }
        } else {
            for (int i = 0; i < count; ++i, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        size_t bytes = (size_t)count * (size_t)bytes_per_pixel;
        if (fwrite(block, 1, bytes, file) != bytes)
            return false;
        done += count;
    }
    return true;
}

int write_tga(const char *file_name, const unsigned char *pixels, int width, int height, int bytes_per_pixel) {
    if (bytes_per_pixel != 3 && bytes_per_pixel != 4) {
        display_message("Unsupported file type %s.", file_name);
        return -1;
    }
    FILE *file = fopen(file_name, "wb");
    if (!file) {
        display_message("Could not write to file %s.", file_name);
        return -2;
    }
    // A stream buffer of its own: the C library's few kilobytes turn an
    // 8192 x 8192 output into tens of thousands of system calls. Only the
    // host's thread writes, one file at a time.
    static char stream_buffer[1 << 18];
    setvbuf(file, stream_buffer, _IOFBF, sizeof stream_buffer);

    // No identification field, no colour map, origin at the lower left, so
    // row 0 becomes the bottom row. The descriptor declares no alpha bits for
    // either depth.
    const unsigned char header[18] = {
        0,
        0,
        2, // id length, colour map type, uncompressed true-colour
        0,
        0,
        0,
        0, // colour map first index, length
        0, // colour map entry size
        0,
        0,
        0,
        0, // x and y origin
        (unsigned char)(width & 0xFF),
        (unsigned char)((width >> 8) & 0xFF),
        (unsigned char)(height & 0xFF),
        (unsigned char)((height >> 8) & 0xFF),
        (unsigned char)(8 * bytes_per_pixel),
        0,
    };
    bool written = fwrite(header, 1, sizeof header, file) == sizeof header;

    // An image without pixels gives a bare header.
    if (width > 0 && height > 0) {
        size_t row_bytes = (size_t)width * (size_t)bytes_per_pixel;
        for (int row = 0; written && row < height; ++row)
            written = write_row(file, pixels + (size_t)row * row_bytes, width, bytes_per_pixel);
    }

    // The close flushes the last buffered bytes, so a full disk may only
    // show here; a partly written file must not be loaded as a texture.
    if (fclose(file) != 0)
        written = false;
    if (!written) {
        display_message("Could not write to file %s.", file_name);
        return -2;
    }
    return 0;
}
