// Text on the bake report: a 5 x 7 pixel font of our own, capitals, small
// letters, digits and the punctuation file names and the report's figures
// hold, so that a path reads as it was given; any other character (one of
// UTF-8's several bytes included) is drawn as one box.
#pragma once

#include "finishing/report_canvas.h"

#include <string>

namespace finishing {

constexpr int glyph_width = 5, glyph_height = 7;

// The characters of UTF-8 text: its bytes but the continuation bytes.
std::size_t character_count(const std::string &text);
// The last count characters of UTF-8 text, whole.
std::string last_characters(const std::string &text, std::size_t count);

// The width in pixels of text at scale (each font pixel scale x scale).
int text_width(const std::string &text, int scale);
// Draws text with its top left corner at (x, y).
void draw_text(Canvas &canvas, int x, int y, const std::string &text, Colour colour, int scale);

} // namespace finishing
