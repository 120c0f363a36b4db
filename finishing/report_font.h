// Text on the bake report: a 5 x 7 pixel font of our own, capitals, digits
// and the punctuation the report writes (small letters are drawn as
// capitals; other characters as a box).
#pragma once

#include "finishing/report_canvas.h"

#include <string>

namespace finishing {

constexpr int glyph_width = 5, glyph_height = 7;

// The width in pixels of text at scale (each font pixel scale x scale).
int text_width(const std::string &text, int scale);
// Draws text with its top left corner at (x, y).
void draw_text(Canvas &canvas, int x, int y, const std::string &text, Colour colour, int scale);

} // namespace finishing
