/*
 * Provides the pixel work behind the report: shapes are turned into pixel positions, and the
 * drawing functions here pass each one to the canvas's blend, which applies the clip box and mixes
 * the colour. The clip box is state kept on the canvas between calls, so whoever narrows it has to
 * lift it again. Triangles and lines also read it beforehand, to limit how much they visit. Canvas
 * rows run top down while host images run bottom up, so reading a texture and exporting the canvas
 * both turn the rows over.
 */
#include "finishing/report_canvas.h"

#include <algorithm>
#include <cmath>

namespace finishing {

Canvas::Canvas(int width, int height, Colour background) : width(width), height(height) {
    clip_to_all();
    pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < pixels.size(); i += 3)
        std::copy(background.begin(), background.end(), &pixels[i]);
}

// The clip box never reaches past the canvas, so this one test also keeps the index within pixels.
// The difference is taken as int and may be negative: 200 mixed with 100 at opacity 0.25 gives
// 175. Opacity within 0 to 1 keeps the result within a byte.
void Canvas::blend(int x, int y, Colour colour, double opacity) {
    if (x < clip_left || y < clip_top || x >= clip_right || y >= clip_bottom)
        return;
    std::uint8_t *p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    for (int c = 0; c < 3; ++c)
        p[c] = static_cast<std::uint8_t>(std::lround(p[c] + (colour[c] - p[c]) * opacity));
}

// Replaces the previous clip box rather than narrowing it further. On a canvas 100 wide, x = -10
// with a width of 50 leaves columns 0 to 39. A box wholly outside ends with its right at or before
// its left (or bottom and top likewise), and blend then rejects every pixel.
void Canvas::clip_to(int x, int y, int box_width, int box_height) {
    clip_left = std::max(x, 0);
    clip_top = std::max(y, 0);
    clip_right = std::min(x + box_width, width);
    clip_bottom = std::min(y + box_height, height);
}

void Canvas::clip_to_all() { clip_to(0, 0, width, height); }

// Ignores the clip box and checks no bounds: x and y must lie on the canvas.
Colour Canvas::at(int x, int y) const {
    const std::uint8_t *p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
}

namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The first pixel index at or after value, and the last at or before it,
// within [low, high]: in double until the value is known to fit an int.
int pixel_at_least(double value, int low, int high) {
    return static_cast<int>(std::clamp(std::floor(value), static_cast<double>(low), static_cast<double>(high)));
}
int pixel_at_most(double value, int low, int high) {
    return static_cast<int>(std::clamp(std::ceil(value), static_cast<double>(low), static_cast<double>(high)));
}

// Cuts the segment a-b to the box [left, right] x [top, bottom]
// (Liang-Barsky). False when no part of it lies inside.
bool clip_segment(Point &a, Point &b, double left, double top, double right, double bottom) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    double enter = 0.0, leave = 1.0;
    // For each side, p tells whether the segment heads in (negative) or out (positive), and q is
    // the start's distance inside that side. From (-10, 5) to (30, 5) in a box 0 to 20 wide, the
    // left side gives enter = 10/40 = 0.25 and the right leave = 30/40 = 0.75, so x runs from 0 to
    // 20.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - left, right - a.x, a.y - top, bottom - a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: there is no crossing to divide for, and the segment is either
        // wholly beyond it or not limited by it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        if (enter > leave)
            return false;
    }
    // Both ends are computed from the original a before either is overwritten. When the result is
    // false, a and b are unchanged.
    const Point start{a.x + enter * dx, a.y + enter * dy}, end{a.x + leave * dx, a.y + leave * dy};
    a = start;
    b = end;
    return true;
}

} // namespace

void fill_triangle(Canvas &canvas, Point a, Point b, Point c, Colour colour, double opacity) {
    if (!finite(a) || !finite(b) || !finite(c))
        return;
    const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    // An empty clip box has to stop here, because std::clamp below requires its low bound not to
    // exceed its high one. The area can overflow even when the corners are finite.
    if (area == 0.0 || !std::isfinite(area) || canvas.left() >= canvas.right() || canvas.top() >= canvas.bottom())
        return;
    const double sign = area > 0 ? 1.0 : -1.0;
    // The range is rounded outwards, so corners from x = 10.2 to 12.6 visit columns 10 to 13; the
    // test of the centres decides which pixels are filled.
    const int x0 = pixel_at_least(std::min({a.x, b.x, c.x}), canvas.left(), canvas.right() - 1);
    const int x1 = pixel_at_most(std::max({a.x, b.x, c.x}), canvas.left(), canvas.right() - 1);
    const int y0 = pixel_at_least(std::min({a.y, b.y, c.y}), canvas.top(), canvas.bottom() - 1);
    const int y1 = pixel_at_most(std::max({a.y, b.y, c.y}), canvas.top(), canvas.bottom() - 1);
    // Tells on which side of p-q a point lies. Multiplying by the winding's sign makes inside
    // non-negative for both windings; a centre exactly on an edge counts as inside.
    const auto edge = [sign](Point p, Point q, double x, double y) {
        return sign * ((q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x));
    };
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            if (edge(a, b, px, py) >= 0 && edge(b, c, px, py) >= 0 && edge(c, a, px, py) >= 0)
                canvas.blend(x, y, colour, opacity);
        }
    }
}

void draw_line(Canvas &canvas, Point a, Point b, Colour colour, double opacity, int thickness) {
    if (!finite(a) || !finite(b))
        return;
    // A line that leaves the clip box (with room for its thickness) is cut
    // to it first; one inside is stepped exactly as given.
    const double reach = thickness + 2.0;
    const double left = canvas.left() - reach, top = canvas.top() - reach;
    const double right = canvas.right() + reach, bottom = canvas.bottom() + reach;
    const auto inside = [&](Point p) { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; };
    if ((!inside(a) || !inside(b)) && !clip_segment(a, b, left, top, right, bottom))
        return;
    // Stepping along the longer axis moves at most one pixel per step on either axis, which leaves
    // no gaps. At least one step avoids dividing by zero when both ends coincide.
    const double length = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    const int steps = std::max(1, static_cast<int>(std::ceil(length)));
    // The offsets of the square stamped at each step: 0 to 0 for thickness 1, 0 to 1 for 2, and -1
    // to 1 for 3.
    const int low = -(thickness - 1) / 2, high = thickness / 2;
    // Each pixel once, so that a translucent line is even along its length.
    std::vector<std::pair<int, int>> done;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const int x = static_cast<int>(std::floor(a.x + (b.x - a.x) * t));
        const int y = static_cast<int>(std::floor(a.y + (b.y - a.y) * t));
        for (int dy = low; dy <= high; ++dy)
            for (int dx = low; dx <= high; ++dx)
                done.emplace_back(x + dx, y + dy);
    }
    // std::unique removes only neighbouring duplicates, so the sort has to come first.
    std::sort(done.begin(), done.end());
    done.erase(std::unique(done.begin(), done.end()), done.end());
    for (const auto &[x, y] : done)
        canvas.blend(x, y, colour, opacity);
}

// Opacity 1 replaces what was there. Parts outside the clip box are visited but skipped by blend.
void fill_box(Canvas &canvas, int x, int y, int width, int height, Colour colour) {
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column)
            canvas.blend(column, row, colour, 1.0);
}

void draw_texture(Canvas &canvas, const host::Image &image, int x, int y, int side) {
    if (image.width <= 0 || image.height <= 0 || image.depth <= 0 || side <= 0)
        return;
    // Expects rows packed without padding, row 0 being the bottom of the texture.
    const auto texel = [&image](int column, int row, int channel) {
        const unsigned char *p = &image.pixels[(static_cast<std::size_t>(row) * image.width + column) * image.depth];
        return image.depth < 3 ? p[0] : p[channel]; // grey (and grey with alpha) for every channel
    };
    for (int py = 0; py < side; ++py) {
        // Picture rows go down, texture rows (ty) go up.
        const int row_top = image.height - 1 - static_cast<int>(static_cast<long long>(py) * image.height / side);
        const int row_count = std::max(1, static_cast<int>(static_cast<long long>(py + 1) * image.height / side -
                                                           static_cast<long long>(py) * image.height / side));
        for (int px = 0; px < side; ++px) {
            // Each pixel covers the texels from px * width / side up to the next pixel's start.
            // Reducing 2048 to 1024, pixel 3 averages columns 6 and 7; enlarging 4 to 8, pixels 4
            // and 5 both show column 2, the count being raised from 0 to 1 where needed. The
            // products are formed in long long so that they do not overflow an int.
            const int column = static_cast<int>(static_cast<long long>(px) * image.width / side);
            const int column_count = std::max(1, static_cast<int>(static_cast<long long>(px + 1) * image.width / side -
                                                                  static_cast<long long>(px) * image.width / side));
            Colour colour{};
            for (int channel = 0; channel < 3; ++channel) {
                long long sum = 0;
                for (int r = 0; r < row_count; ++r)
                    for (int c = 0; c < column_count; ++c)
                        sum += texel(column + c, std::max(0, row_top - r), channel);
                // Adding half the number of texels rounds to nearest: four texels summing to 10
                // give 12 / 4 = 3.
                colour[channel] =
                    static_cast<std::uint8_t>((sum + row_count * column_count / 2) / (row_count * column_count));
            }
            canvas.blend(x + px, y + py, colour, 1.0);
        }
    }
}

host::Image to_image(const Canvas &canvas) {
    host::Image image;
    image.width = canvas.width;
    image.height = canvas.height;
    image.depth = 3;
    image.pixels.resize(canvas.pixels.size());
    const std::size_t row = static_cast<std::size_t>(canvas.width) * 3;
    // Row 0 of the canvas becomes the image's last row: with a height of 100, row 0 goes to 99 and
    // row 99 to 0.
    for (int y = 0; y < canvas.height; ++y)
        std::copy_n(&canvas.pixels[y * row], row, &image.pixels[(canvas.height - 1 - y) * row]);
    return image;
}

} // namespace finishing
