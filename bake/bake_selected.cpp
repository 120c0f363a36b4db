#include "bake/bake.h"
#include "bake/banded_bake.h"

#include "correspondence/correspondence.h"
#include "image/image.h"
#include "plugin/plugin_allocation.h"
#include "plugin/texture_rules.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Bytes of an image of the given shape, or false when any factor is not
// positive or the product does not fit a size_t. Checked in 64 bits because
// the render buffer's five factors overflow an int long before memory runs out.
static bool image_byte_count(int width, int height, int bytes_per_pixel, size_t *bytes) {
    if (width <= 0 || height <= 0 || bytes_per_pixel <= 0)
        return false;
    uint64_t count = (uint64_t)width * (uint64_t)height; // < 2^62, no overflow
    if (count > UINT64_MAX / (uint64_t)bytes_per_pixel)
        return false;
    count *= (uint64_t)bytes_per_pixel;
    if (count > (uint64_t)SIZE_MAX)
        return false;
    *bytes = (size_t)count;
    return true;
}

// A buffer of the given shape from the plug-in's heap, every byte 0xFF (opaque white)
// when white is true and left as the heap gives it otherwise, or null when
// the size cannot be represented or the heap refuses it. The caller frees it.
static unsigned char *allocate_image(int width, int height, int bytes_per_pixel, bool white) {
    size_t bytes = 0;
    if (!image_byte_count(width, height, bytes_per_pixel, &bytes))
        return NULL;
    unsigned char *pixels = (unsigned char *)plugin_allocate(bytes);
    if (pixels && white)
        memset(pixels, 0xFF, bytes);
    return pixels;
}

static unsigned char *allocate_white_image(int width, int height, int bytes_per_pixel) {
    return allocate_image(width, height, bytes_per_pixel, true);
}

// Tries *factor down to 1 and returns the first render buffer the heap
// grants, filled white, with *factor set to its scale; null (and *factor 1)
// when none fits. A render size beyond an int counts as a refused allocation.
static unsigned char *allocate_render_buffer(int width, int height, int bytes_per_pixel, int *factor) {
    for (int n = *factor; n >= 1; --n) {
        if ((int64_t)n * width > INT32_MAX || (int64_t)n * height > INT32_MAX)
            continue;
        unsigned char *pixels = allocate_white_image(n * width, n * height, bytes_per_pixel);
        if (pixels) {
            *factor = n;
            return pixels;
        }
    }
    *factor = 1;
    return NULL;
}

static void finish_bake(const char *file_name, HostObject *destination, unsigned char *output, int width, int height,
                        int bytes_per_pixel, bool free_before_reload);

void bake_selected(void) {
    HostList *selection = ac_selection_get_objects_ordered();
    if (!selection) {
        display_message("You must select two objects.");
        return;
    }
    int object_count = list_count(selection);
    if (object_count < 2) {
        display_message("You must select two objects.");
        return;
    }

    static const char *const filter[] = {"Truevision Targa", ".tga", "All files", "*", NULL};
    const char *file_name = ac_get_export_filename("Export Baked Texture", filter);
    if (!file_name)
        return;

    HostObject *destination = (HostObject *)list_get_item(selection, object_count - 1);
    if (!destination) {
        display_message("Could not get destination object.");
        return;
    }

    const int has_texture = ac_object_has_texture(destination);
    int texture_width = 0, texture_height = 0, texture_bytes = 0;
    if (has_texture) {
        HostImage *image = texture_id_to_image(ac_object_get_texture_index(destination));
        if (!image) {
            display_message("Could not access texture data.");
            return;
        }
        ac_image_get_dim(image, &texture_width, &texture_height, &texture_bytes);
        // An empty or shapeless texture gives nothing to size the output by
        // (and the factor would divide by its width).
        if (texture_width <= 0 || texture_height <= 0 || texture_bytes <= 0) {
            display_message("Could not access texture data.");
            return;
        }
    }
    const OutputSize size = output_size(has_texture, texture_width, texture_height, texture_bytes);
    const int width = size.width, height = size.height;
    const int bytes_per_pixel =
        output_bytes_per_pixel(size.bytes_per_pixel, texture_has_alpha((HostObject *)list_get_item(selection, 0)));

    // The bands write every byte of the output themselves (in parallel, so
    // its pages are first touched on the workers); only their fallback
    // straight into the output needs it white, and it whitens it then.
    const int threads = requested_bake_threads();
    const bool banded = threads > 0 && banded_bake_fits(width, height);
    unsigned char *output = allocate_image(width, height, bytes_per_pixel, !banded);
    if (!output) {
        display_message("Could not allocate image data.");
        return;
    }

    if (banded) {
        // Asked for, the coverage bake comes from the same run: only its
        // bands are drawn again. Without room for it the bake goes on alone.
        const char *coverage_file = requested_coverage_file();
        unsigned char *coverage = coverage_file ? allocate_image(width, height, bytes_per_pixel, false) : NULL;
        bool coverage_drawn = false;
        if (bake_in_bands(selection, object_count, destination, output, width, height, bytes_per_pixel, threads,
                          coverage, &coverage_drawn) != 0) {
            plugin_release(coverage);
            plugin_release(output);
            return;
        }
        // Written first, so that it is whole once the output is applied.
        if (coverage_drawn)
            write_tga(coverage_file, coverage, width, height, bytes_per_pixel);
        plugin_release(coverage);
        finish_bake(file_name, destination, output, width, height, bytes_per_pixel, true);
        return;
    }

    // Short of memory the bake still runs, at a lower scale or straight into
    // the output image.
    int factor = supersample_factor(width);
    unsigned char *render = allocate_render_buffer(width, height, bytes_per_pixel, &factor);

    bool blend = false;
    for (int i = 0; i < object_count - 1; ++i) {
        HostObject *source = (HostObject *)list_get_item(selection, i);
        int status;
        if (render)
            status = bake_object(source, destination, render, factor * width, factor * height, bytes_per_pixel,
                                 (float)factor * 0.5f, blend);
        else
            status = bake_object(source, destination, output, width, height, bytes_per_pixel, 0.5f, blend);
        if (status != 0) {
            plugin_release(render);
            plugin_release(output);
            return;
        }
        blend = true;
    }

    if (render) {
        downsample_image(render, output, factor * width, factor * height, bytes_per_pixel, width, height,
                         bytes_per_pixel);
        plugin_release(render);
    }

    finish_bake(file_name, destination, output, width, height, bytes_per_pixel, false);
}

// Writes the file, applies it and tells the host the bake is done; frees
// output. The banded bake frees it before the host reads the file back, so
// that the output and the host's copy are never both held.
static void finish_bake(const char *file_name, HostObject *destination, unsigned char *output, int width, int height,
                        int bytes_per_pixel, bool free_before_reload) {
    // The host reads the texture back from disk, so the file must be complete
    // before it is applied; a failed write leaves the old texture in place.
    const bool written = write_tga(file_name, output, width, height, bytes_per_pixel) == 0;
    if (free_before_reload) {
        plugin_release(output);
        output = NULL;
    }
    if (written) {
        int texture_id = add_new_texture_reload(file_name, file_name);
        object_texture_set(destination, texture_id);
    }

    plugin_release(output);
    set_progress_bar(0);
    display_status();
    redraw_all();
    display_message("Done");
    redraw_all();
}
