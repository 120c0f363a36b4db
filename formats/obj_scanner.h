// A large .obj read on several threads: the text cut at line breaks into
// pieces, each piece read on its own thread, the pieces joined in file order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// One face corner with its indices resolved: 0-based, relative (negative)
// indices counted back from the line that holds them; texcoord is -1 where
// the corner names none.
struct ObjCorner {
    int vertex;
    int texcoord;
};

// A line that changes what the faces after it belong to.
struct ObjDirective {
    enum class Kind { material_library, use_material, object, group };
    Kind kind;
    std::size_t faces_before; // faces of the file before this line
    // mtllib: the rest of the line after "mtllib" and one blank; usemtl: the
    // name that follows it; o: the rest of the line; g: its names joined by
    // single spaces.
    std::string text;
};

// A piece's faces: corners face after face, and how many each face has.
struct ObjFacePiece {
    std::vector<ObjCorner> corners;
    std::vector<unsigned char> corner_counts;
};

struct ObjScan {
    std::vector<float> positions;          // x, y, z of each v line, in file order
    std::vector<float> texcoords;          // u, v of each vt line
    std::vector<ObjFacePiece> face_pieces; // in file order
    std::size_t face_count = 0;
    std::vector<ObjDirective> directives; // in file order
};

// Reads the text on up to `threads` threads in pieces of about piece_bytes
// (0: one piece a thread). Every number reads as the serial reader's library
// reads it. Returns false (scan is then unspecified) when the text holds
// anything outside the plain grammar handled here: a NUL byte, a lone \r
// line break, a number or corner that is not plainly written, a non-finite
// or out-of-range value or index, a face of fewer than 3 or more than 255
// corners, lines (l), points (p), tags (t) or skin weights (vw). The caller
// then reads the text the serial way, whose messages and results stand.
bool scan_obj(std::string_view text, unsigned threads, std::size_t piece_bytes, ObjScan &scan);

} // namespace formats
