// The pieces of a large .obj read on several threads and joined in file order.
#include "formats/obj_scanner.h"

#include "host/concurrent_tasks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace formats {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return static_cast<unsigned>(c - '0') < 10u; }

const char *skip_blanks(const char *p, const char *end) {
    while (p < end && is_blank(*p))
        ++p;
    return p;
}

const char *token_end(const char *p, const char *end) {
    while (p < end && !is_blank(*p))
        ++p;
    return p;
}

// The character at p, or NUL past the line's end (as the serial reader sees
// its line, a C string).
char at(const char *p, const char *end) { return p < end ? *p : '\0'; }

// A number the way the serial reader's library reads one: the digits summed
// into a double (the integer part as value * 10 + digit, each later digit
// times its power of ten, exact for the first seven), an exponent applied as
// value * 5^e * 2^e, the result rounded to float. Only a token that is a
// whole plain number is taken: [+-] digits [. digits] [e [+-] digits], or
// [+-] . digits [e ...]; anything else, and a value beyond the floats, is
// refused.
// The weights of the digits after the point: the first seven as written,
// the later ones from pow, as the library takes them (a table of pow's own
// results, computed once, since pow costs more than the rest of a number).
struct DigitWeights {
    double weights[40];
    DigitWeights() {
        static const double written[] = {1.0, 0.1, 0.01, 0.001, 0.0001, 0.00001, 0.000001, 0.0000001};
        for (int i = 0; i < 40; ++i)
            weights[i] = i < 8 ? written[i] : std::pow(10.0, -i);
    }
    double operator[](int read) const { return read < 40 ? weights[read] : std::pow(10.0, -read); }
};

bool plain_number(const char *s, const char *end, float &out) {
    static const DigitWeights tenths;
    const char *c = s;
    bool negative = false;
    if (c < end && (*c == '+' || *c == '-')) {
        negative = *c == '-';
        ++c;
    }
    double mantissa = 0.0;
    int digits = 0;
    while (c < end && is_digit(*c)) {
        mantissa *= 10;
        mantissa += static_cast<int>(*c - '0');
        ++c;
        ++digits;
    }
    if (c < end && *c == '.') {
        ++c;
        int read = 1;
        while (c < end && is_digit(*c)) {
            const double weight = tenths[read];
            mantissa += static_cast<int>(*c - '0') * weight;
            ++read;
            ++c;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    int exponent = 0;
    if (c < end && (*c == 'e' || *c == 'E')) {
        ++c;
        bool negative_exponent = false;
        if (c < end && (*c == '+' || *c == '-')) {
            negative_exponent = *c == '-';
            ++c;
        }
        int exponent_digits = 0;
        while (c < end && is_digit(*c)) {
            if (exponent > 2147483647 / 10)
                return false;
            exponent *= 10;
            exponent += static_cast<int>(*c - '0');
            ++c;
            ++exponent_digits;
        }
        if (exponent_digits == 0)
            return false;
        exponent *= negative_exponent ? -1 : 1;
    }
    if (c != end)
        return false;
    const double value =
        (negative ? -1 : 1) * (exponent ? std::ldexp(mantissa * std::pow(5.0, exponent), exponent) : mantissa);
    // Far from the float limit only: near it the serial reader's own check
    // of the digits decides.
    if (!(std::fabs(value) < 3.0e38))
        return false;
    out = static_cast<float>(value);
    return true;
}

// The first `count` numbers of a line, each a token of its own.
bool plain_numbers(const char *p, const char *end, int count, std::vector<float> &into) {
    for (int k = 0; k < count; ++k) {
        p = skip_blanks(p, end);
        const char *stop = token_end(p, end);
        float value = 0.0f;
        if (p == stop || !plain_number(p, stop, value))
            return false;
        into.push_back(value);
        p = stop;
    }
    return true;
}

// A corner's index: [+-] 1 to 9 digits, not 0.
bool plain_index(const char *&p, const char *end, int &value) {
    const char *c = p;
    bool negative = false;
    if (c < end && (*c == '+' || *c == '-')) {
        negative = *c == '-';
        ++c;
    }
    int number = 0, digits = 0;
    while (c < end && is_digit(*c)) {
        if (++digits > 9)
            return false;
        number = number * 10 + (*c - '0');
        ++c;
    }
    if (digits == 0 || number == 0)
        return false;
    value = negative ? -number : number;
    p = c;
    return true;
}

bool corner_ends(const char *p, const char *end) { return p == end || is_blank(*p); }

struct Piece {
    const char *begin = nullptr, *end = nullptr;
    std::vector<float> positions, texcoords;
    std::size_t normals = 0;
    ObjFacePiece faces;
    // Corners (by their place in faces.corners) whose vertex or texcoord
    // counts back from its line: it holds the piece's own count plus the
    // index, to which the vertices of the pieces before are added.
    std::vector<std::size_t> relative_vertices, relative_texcoords;
    std::vector<ObjDirective> directives; // faces_before counts this piece's faces
    bool plain = true;
};

bool read_face(const char *p, const char *end, Piece &piece) {
    p = skip_blanks(p, end);
    const std::size_t first = piece.faces.corners.size();
    const int vertices = static_cast<int>(piece.positions.size() / 3);
    const int texcoords = static_cast<int>(piece.texcoords.size() / 2);
    while (p < end) {
        ObjCorner corner{0, -1};
        int index = 0;
        if (!plain_index(p, end, index))
            return false;
        if (index > 0) {
            corner.vertex = index - 1;
        } else {
            corner.vertex = vertices + index;
            piece.relative_vertices.push_back(piece.faces.corners.size());
        }
        if (p < end && *p == '/') {
            ++p;
            if (p < end && *p == '/') {
                ++p;
                if (!plain_index(p, end, index)) // a normal: only read
                    return false;
            } else {
                if (!plain_index(p, end, index))
                    return false;
                if (index > 0) {
                    corner.texcoord = index - 1;
                } else {
                    corner.texcoord = texcoords + index;
                    piece.relative_texcoords.push_back(piece.faces.corners.size());
                }
                if (p < end && *p == '/') {
                    ++p;
                    if (!plain_index(p, end, index))
                        return false;
                }
            }
        }
        if (!corner_ends(p, end))
            return false;
        piece.faces.corners.push_back(corner);
        p = skip_blanks(p, end);
    }
    const std::size_t count = piece.faces.corners.size() - first;
    if (count < 3 || count > 255)
        return false;
    piece.faces.corner_counts.push_back(static_cast<unsigned char>(count));
    return true;
}

// The directive lines, read as the serial reader reads them.
void add_directive(Piece &piece, ObjDirective::Kind kind, std::string text) {
    piece.directives.push_back({kind, piece.faces.corner_counts.size(), std::move(text)});
}

std::string group_name(const char *p, const char *end) {
    // The names after g (the serial reader counts g itself as the first).
    std::string joined;
    bool first = true;
    p = skip_blanks(p + 1, end);
    while (p < end) {
        const char *stop = token_end(p, end);
        if (!first)
            joined += ' ';
        joined.append(p, stop);
        first = false;
        p = skip_blanks(stop, end);
    }
    return joined;
}

bool read_line(const char *p, const char *end, Piece &piece) {
    p = skip_blanks(p, end);
    if (p == end || *p == '#')
        return true;
    const char c = *p, next = at(p + 1, end);
    if (c == 'v') {
        if (is_blank(next))
            return plain_numbers(p + 2, end, 3, piece.positions);
        const char third = at(p + 2, end);
        if (next == 'n' && is_blank(third)) {
            ++piece.normals;
            return true;
        }
        if (next == 't' && is_blank(third))
            return plain_numbers(p + 3, end, 2, piece.texcoords);
        return !(next == 'w' && is_blank(third));
    }
    if ((c == 'l' || c == 'p' || c == 't') && is_blank(next))
        return false;
    if (c == 'f') {
        if (is_blank(next))
            return read_face(p + 2, end, piece);
        return next != '\0'; // a bare f is a face of no corners
    }
    if (end - p >= 6 && std::memcmp(p, "usemtl", 6) == 0) {
        const char *name = skip_blanks(p + 6, end);
        add_directive(piece, ObjDirective::Kind::use_material, std::string(name, token_end(name, end)));
        return true;
    }
    if (end - p >= 7 && std::memcmp(p, "mtllib", 6) == 0 && is_blank(p[6])) {
        add_directive(piece, ObjDirective::Kind::material_library, std::string(p + 7, end));
        return true;
    }
    if (c == 'g' && is_blank(next)) {
        add_directive(piece, ObjDirective::Kind::group, group_name(p, end));
        return true;
    }
    if (c == 'o' && is_blank(next)) {
        add_directive(piece, ObjDirective::Kind::object, std::string(p + 2, end));
        return true;
    }
    return true; // smoothing groups and commands that change nothing read here
}

void read_piece(Piece &piece) {
    const char *p = piece.begin, *end = piece.end;
    const std::size_t size = static_cast<std::size_t>(end - p);
    if (std::memchr(p, '\0', size)) {
        piece.plain = false;
        return;
    }
    const bool has_returns = std::memchr(p, '\r', size) != nullptr;
    while (p < end) {
        const char *line_end = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char *next = line_end ? line_end + 1 : end;
        if (!line_end)
            line_end = end;
        if (has_returns) {
            std::size_t length = static_cast<std::size_t>(line_end - p);
            if (length > 0 && p[length - 1] == '\r')
                --length;
            line_end = p + length;
            if (length > 0 && std::memchr(p, '\r', length)) {
                piece.plain = false;
                return;
            }
        }
        if (!read_line(p, line_end, piece)) {
            piece.plain = false;
            return;
        }
        p = next;
    }
}

template <typename Task>
void on_threads(std::size_t count, unsigned threads, const Task &task) {
    const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(threads, count));
    host::run_concurrently(workers, [&](std::size_t worker) {
        for (std::size_t i = worker; i < count; i += workers)
            task(i);
    });
}

} // namespace

bool scan_obj(std::string_view text, unsigned threads, std::size_t piece_bytes, ObjScan &scan) {
    threads = std::max(1u, threads);
    const std::size_t size = text.size();
    if (piece_bytes == 0)
        piece_bytes = size / threads + 1;
    // Cut after a \n, so that no \r\n is split.
    std::vector<Piece> pieces;
    const char *data = text.data(), *text_end = data + size;
    for (const char *begin = data; begin < text_end;) {
        const char *end = begin + std::min<std::size_t>(piece_bytes, static_cast<std::size_t>(text_end - begin));
        if (end < text_end) {
            const void *newline = std::memchr(end, '\n', static_cast<std::size_t>(text_end - end));
            end = newline ? static_cast<const char *>(newline) + 1 : text_end;
        }
        pieces.emplace_back();
        pieces.back().begin = begin;
        pieces.back().end = end;
        begin = end;
    }
    on_threads(pieces.size(), threads, [&](std::size_t i) { read_piece(pieces[i]); });
    for (const Piece &piece : pieces)
        if (!piece.plain)
            return false;

    // Each piece's place among the vertices, texcoords and faces of the file.
    std::vector<std::size_t> first_vertex(pieces.size()), first_texcoord(pieces.size()), first_face(pieces.size());
    std::size_t vertices = 0, texcoords = 0, faces = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        first_vertex[i] = vertices;
        first_texcoord[i] = texcoords;
        first_face[i] = faces;
        vertices += pieces[i].positions.size() / 3;
        texcoords += pieces[i].texcoords.size() / 2;
        faces += pieces[i].faces.corner_counts.size();
    }
    // Indices are ints in the serial reader.
    if (vertices > 2147483647u || texcoords > 2147483647u)
        return false;
    scan.positions.resize(vertices * 3);
    scan.texcoords.resize(texcoords * 2);
    std::vector<char> in_range(pieces.size(), 1);
    on_threads(pieces.size(), threads, [&](std::size_t i) {
        Piece &piece = pieces[i];
        std::copy(piece.positions.begin(), piece.positions.end(), scan.positions.begin() + first_vertex[i] * 3);
        std::copy(piece.texcoords.begin(), piece.texcoords.end(), scan.texcoords.begin() + first_texcoord[i] * 2);
        piece.positions = {};
        piece.texcoords = {};
        std::vector<ObjCorner> &corners = piece.faces.corners;
        for (std::size_t at : piece.relative_vertices)
            corners[at].vertex += static_cast<int>(first_vertex[i]);
        for (std::size_t at : piece.relative_texcoords)
            corners[at].texcoord += static_cast<int>(first_texcoord[i]);
        // The serial reader checks every index against the whole file's
        // counts (and takes a relative texcoord that resolves to -1 for
        // none); out of range, its message stands.
        const long long vertex_limit = static_cast<long long>(vertices);
        const long long texcoord_limit = static_cast<long long>(texcoords);
        for (const ObjCorner &corner : corners)
            if (corner.vertex < 0 || corner.vertex >= vertex_limit || corner.texcoord < -1 ||
                corner.texcoord >= texcoord_limit) {
                in_range[i] = 0;
                break;
            }
        if (in_range[i])
            for (std::size_t at : piece.relative_texcoords)
                if (corners[at].texcoord < 0)
                    in_range[i] = 0;
    });
    if (std::find(in_range.begin(), in_range.end(), 0) != in_range.end())
        return false;
    scan.face_count = faces;
    scan.face_pieces.clear();
    scan.directives.clear();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        for (ObjDirective &directive : pieces[i].directives) {
            directive.faces_before += first_face[i];
            scan.directives.push_back(std::move(directive));
        }
        scan.face_pieces.push_back(std::move(pieces[i].faces));
    }
    return true;
}

} // namespace formats
