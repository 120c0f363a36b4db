#include "image/image.h"

#include "plugin/host_interface.h"
#include "plugin/worker_threads.h"

#include <stdio.h>

// Pixels converted per fwrite: large enough that the library call is rare,
// small enough to live on the stack.
enum { pixels_per_block = 4096 };

// Writes one row of pixels as blue, green, red (then alpha), block by block.
// False as soon as the stream refuses a block.
static bool write_row(FILE *file, const unsigned char *row, int width, int bytes_per_pixel)
{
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

// No identification field, no colour map, origin at the lower left, so row 0
// becomes the bottom row. The descriptor declares no alpha bits for either
// depth.
static void make_header(unsigned char *header, int width, int height, int bytes_per_pixel)
{
    const unsigned char bytes[18] = {
        0, 0, 2,    // id length, colour map type, uncompressed true-colour
        0, 0, 0, 0, // colour map first index, length
        0,          // colour map entry size
        0, 0, 0, 0, // x and y origin
        (unsigned char)(width & 0xFF),  (unsigned char)((width >> 8) & 0xFF),
        (unsigned char)(height & 0xFF), (unsigned char)((height >> 8) & 0xFF),
        (unsigned char)(8 * bytes_per_pixel),
        0,
    };
    for (int i = 0; i < 18; ++i)
        header[i] = bytes[i];
}

int write_tga(const char *file_name, const unsigned char *pixels, int width, int height,
              int bytes_per_pixel)
{
    if (bytes_per_pixel != 3 && bytes_per_pixel != 4) {
        display_message("Unsupported file type %s.", file_name);
        return -1;
    }
    FILE *file = fopen(file_name, "wb");
    if (!file) {
        display_message("Could not write to file %s.", file_name);
        return -2;
    }

    unsigned char header[18];
    make_header(header, width, height, bytes_per_pixel);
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

// One worker's share of the rows, written through a stream of its own at
// its place in the file, which the host's thread has created.
struct RowsPart {
    const char *file_name;
    const unsigned char *pixels;
    int width, bytes_per_pixel;
    int first_row, end_row;
    bool written;
};

struct PartsWork {
    RowsPart *parts;
};

static void write_part(void *context, int worker)
{
    RowsPart *part = &static_cast<PartsWork *>(context)->parts[worker];
    part->written = false;
    FILE *file = fopen(part->file_name, "r+b");
    if (!file)
        return;
    const size_t row_bytes = (size_t)part->width * (size_t)part->bytes_per_pixel;
    // Offsets past 2 GB do not fit the long of fseek on 32-bit systems; such
    // files are written by one thread instead.
    bool written = fseek(file, (long)(18 + (size_t)part->first_row * row_bytes), SEEK_SET) == 0;
    for (int row = part->first_row; written && row < part->end_row; ++row)
        written = write_row(file, part->pixels + (size_t)row * row_bytes, part->width,
                            part->bytes_per_pixel);
    if (fclose(file) != 0)
        written = false;
    part->written = written;
}

enum { most_parts = 16 };

int write_tga_on_threads(const char *file_name, const unsigned char *pixels, int width,
                         int height, int bytes_per_pixel, int threads)
{
    const double file_bytes = 18.0 + (double)width * (double)height * (double)bytes_per_pixel;
    // Small files gain nothing from several streams.
    if (threads < 2 || width <= 0 || height < 2 || file_bytes < (double)(1 << 20) ||
        file_bytes > 2147483647.0 || (bytes_per_pixel != 3 && bytes_per_pixel != 4))
        return write_tga(file_name, pixels, width, height, bytes_per_pixel);

    FILE *file = fopen(file_name, "wb");
    if (!file) {
        display_message("Could not write to file %s.", file_name);
        return -2;
    }
    unsigned char header[18];
    make_header(header, width, height, bytes_per_pixel);
    bool written = fwrite(header, 1, sizeof header, file) == sizeof header;
    if (fclose(file) != 0)
        written = false;

    if (threads > most_parts)
        threads = most_parts;
    if (threads > height)
        threads = height;
    RowsPart parts[most_parts];
    for (int i = 0; i < threads; ++i) {
        parts[i].file_name = file_name;
        parts[i].pixels = pixels;
        parts[i].width = width;
        parts[i].bytes_per_pixel = bytes_per_pixel;
        parts[i].first_row = (int)((long long)height * i / threads);
        parts[i].end_row = (int)((long long)height * (i + 1) / threads);
        parts[i].written = false;
    }
    PartsWork work = {parts};
    if (written) {
        int started = 0;
        WorkerGroup *group = start_workers(threads, write_part, &work, &started);
        // Parts no thread took are written here, one after another.
        for (int i = group ? started : 0; i < threads; ++i)
            write_part(&work, i);
        join_workers(group);
        for (int i = 0; i < threads; ++i)
            written = written && parts[i].written;
    }
    if (!written) {
        display_message("Could not write to file %s.", file_name);
        return -2;
    }
    return 0;
}
