// The drawing surface of the bake report: an RGB picture, rows top first,
// with the few operations the report needs (filled triangles, lines, boxes,
// a texture scaled into a square).
#pragma once

#include "host/host.h"

#include <array>
#include <cstdint>
#include <vector>

namespace finishing {

using Colour = std::array<std::uint8_t, 3>;

struct Canvas {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // 3 bytes a pixel, row 0 at the top

    Canvas(int width, int height, Colour background);
    // Mixes colour into a pixel by opacity (0 to 1); pixels outside the
    // canvas, or outside the clip box, are skipped.
    void blend(int x, int y, Colour colour, double opacity);
    Colour at(int x, int y) const;
    // From now on only the box at (x, y) of width x height is drawn on;
    // clip_to_all lifts it.
    void clip_to(int x, int y, int box_width, int box_height);
    void clip_to_all();
    // The pixels drawn on now: left <= x < right, top <= y < bottom.
    int left() const { return clip_left; }
    int top() const { return clip_top; }
    int right() const { return clip_right; }
    int bottom() const { return clip_bottom; }

private:
    int clip_left = 0, clip_top = 0, clip_right = width, clip_bottom = height;
};

struct Point {
    double x = 0.0, y = 0.0;
};

// Pixels whose centres lie inside the triangle (either winding). Only the
// clip box is visited, however far the corners lie; a triangle with a corner
// that is not finite draws nothing.
void fill_triangle(Canvas &canvas, Point a, Point b, Point c, Colour colour, double opacity);
// A line of about thickness pixels across. Only its part within reach of
// the clip box is stepped along, so the cost is bounded by the box, not by
// the line's length; a line with an end that is not finite draws nothing.
void draw_line(Canvas &canvas, Point a, Point b, Colour colour, double opacity, int thickness);
void fill_box(Canvas &canvas, int x, int y, int width, int height, Colour colour);

// image scaled onto the square at (x, y) of side pixels: texture coordinate
// (0, 0) at the square's lower left, (1, 1) at its upper right. Reduced by
// averaging the texels under each pixel, enlarged by repeating them.
void draw_texture(Canvas &canvas, const host::Image &image, int x, int y, int side);

// The canvas as a host image (rows bottom first, 3 bytes a pixel).
host::Image to_image(const Canvas &canvas);

} // namespace finishing
