// The banded bake: the render buffer drawn and reduced band by band on
// worker threads, giving the bytes of the single-buffer bake.
#ifndef OVELLINE_BANDED_BAKE_H
#define OVELLINE_BANDED_BAKE_H

#include "plugin/host_interface.h"
#include "plugin/image_buffer.h"

// One triangle of a bake surface as the bands draw it: per corner its place
// in the render buffer (x, y) and its source coordinates (tx, ty).
struct BandTriangle {
    float x[3], y[3], tx[3], ty[3];
};

// One source's share of the bake, gathered on the host's thread so that the
// workers read only this. Band b draws triangles[band_triangles[i]] for i in
// band_first[b] .. band_first[b + 1] - 1, in the bake surfaces' order.
struct BandSource {
    ImageBuffer texture; // the host's pixels, read in place
    ImageBuffer black;   // the coverage pass's texture (make_black_texture), or no pixels
    BandTriangle *triangles;
    int triangle_count;
    unsigned *band_first;     // band count + 1 entries
    unsigned *band_triangles; // indices into triangles
};

// What the workers draw. The render buffer is factor x the output's size;
// factor 0 draws straight into the output's rows instead (no band buffers).
// Bands are band_rows output rows each (the last may be shorter).
struct BandPlan {
    ImageBuffer output;
    int factor;
    int band_rows;
    float edge_margin;
    const BandSource *sources;
    int source_count;
    unsigned char **band_buffers; // one per worker, band_rows * factor^2 rows of output width
    int buffer_count;
    // With pixels, each band is drawn a second time from every source's
    // black texture and reduced into these rows (the output's shape): the
    // coverage pass. Null pixels: no coverage pass.
    ImageBuffer coverage;
};

// OVELLINE_THREADS read: -1 when it is unset, empty or not a count (the
// single-buffer bake); the count asked for, or the online cores for 0 or
// "all".
int requested_bake_threads(void);

// OVELLINE_COVERAGE read: the file the coverage bake is written to beside
// the output, or null when it is unset or empty (no coverage bake).
const char *requested_coverage_file(void);

// Bands of band_rows output rows that cover output_height rows.
int band_count(int output_height, int band_rows);

// Collects the host's triangulation of every bake surface into source (its
// texture left as it is), then bins the triangles by the bands their rows,
// margin included, can touch. Host thread only. 0, or -1 when the arrays
// cannot be allocated (nothing kept). Does not release bake_surfaces.
int gather_band_source(HostList *bake_surfaces, const BandPlan *plan, BandSource *source);

// Bins source's triangles (set by the caller) by band for plan, replacing
// any bins it had: the bins are the caller's to free with free_band_source.
// 0, or -1 when they cannot be allocated. Reads nothing of the host.
int bin_band_triangles(BandSource *source, const BandPlan *plan);

// The texture the coverage pass draws in place of texture: every colour
// byte 0 and alpha (2 or 4 bytes a pixel) kept, so each render sample is as
// covered as the texture's own; without alpha a single black texel, which
// every coordinate reads. Allocated from the plug-in's heap into *black (the
// caller frees it with free_band_source); 0, or -1 when it cannot be.
int make_black_texture(const ImageBuffer *texture, ImageBuffer *black);

// Frees what gather_band_source and make_black_texture allocated. source may
// hold nothing.
void free_band_source(BandSource *source);

// Draws and reduces every band of the plan on up to threads workers (fewer
// when there are fewer bands or buffers), reporting progress 0 .. 100 by
// finished bands from the calling thread, which must be the host's. Once the
// workers run, that thread calls meanwhile(context) (when given), which may
// call host operations but must not touch the plan. Without any thread it
// calls meanwhile first and then draws the bands itself.
void draw_bands(const BandPlan *plan, int threads, void (*meanwhile)(void *), void *context);

// True when the banded bake gives the single-buffer bake's bytes at this
// output size: the render buffer's scale reduces by whole blocks.
bool banded_bake_fits(int width, int height);

// The banded bake of the selection's sources onto destination into output
// (width x height x bytes_per_pixel; every byte is written, so its content
// on entry does not matter). Messages, statuses and the
// order of failures are those of the single-buffer bake; on success the
// output holds its bytes. 0 on success, non-zero after a message.
//
// With coverage (the output's shape, the caller's), the same run also bakes
// what the selection would give with every source colour set to 0, into
// coverage; *coverage_drawn says whether it did (false when the black
// textures cannot be allocated, which shows nothing and leaves the bake
// itself as it is).
int bake_in_bands(HostList *selection, int object_count, HostObject *destination, unsigned char *output, int width,
                  int height, int bytes_per_pixel, int threads, unsigned char *coverage, bool *coverage_drawn);

#endif
