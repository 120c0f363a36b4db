// Wavefront .obj and .mtl through tinyobjloader, polygons kept whole.
#include "formats/file_support.h"
#include "formats/model_file.h"
#include "formats/mtl_texture_options.h"
#include "formats/number_text.h"
#include "formats/obj_scanner.h"
#include "formats/text_encoding.h"

#include "host/concurrent_tasks.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <streambuf>
#include <string_view>
#include <thread>

namespace formats {
namespace {

// Names the object made of faces without a known material when the file is split into one object
// per material.
constexpr const char *material_name_for_none = "default";

// Reads each mtllib and remembers which file every material came from, since
// map_Kd names are relative to their .mtl.
class MaterialLibraryReader : public tinyobj::MaterialReader {
public:
    // Neither the path nor the text is copied, so both must outlive the reader; parse_obj_read
    // passes its own parameters, which do.
    MaterialLibraryReader(const std::string &obj_path, const std::string *text) : obj_path_(obj_path), text_(text) {}

    // Both readings come through here: LoadObj calls it for the serial one, take_scan for the
    // parallel one. An unreadable library is a warning and an entry in problems, not an error, so
    // the model still loads and no_texture_reason can say what happened. The false result lets
    // take_scan go on to the next name on the mtllib line.
    bool operator()(const std::string &name, std::vector<tinyobj::material_t> *materials,
                    std::map<std::string, int> *names, std::string *warn, std::string *err) override {
        const std::string path = resolve_beside(obj_path_, name);
        std::string data;
        if (text_) {
            data = *text_;
        } else {
            std::string error;
            if (!read_whole_file(path, data, error) || !take_utf8_text(data, path, error)) {
                *warn += error + "\n";
                problems.push_back("its material library cannot be read (" + error + ")");
                return false;
            }
        }
        // Text given in memory involves no file, so it is not listed; libraries later becomes the
        // caller's files_read.
        if (!text_)
            libraries.push_back(path);
        std::istringstream in(with_full_texture_options(data));
        tinyobj::LoadMtl(names, materials, &in, warn, err);
        // Only the materials just added get this path, as resize leaves existing entries alone. If
        // a first library brings 2 materials and a second 3, entries 0 and 1 name the first file
        // and 2 to 4 the second.
        files.resize(materials->size(), path);
        return true;
    }

    std::vector<std::string> files;     // by material index
    std::vector<std::string> libraries; // every .mtl file read
    std::vector<std::string> problems;  // libraries that could not be read, why
private:
    const std::string &obj_path_;
    const std::string *text_;
};

// What tinyobjloader reads as 0 but the file holds as nan or inf, by the
// position of the number in its v or vt list.
struct NonFinite {
    // Each pair is an index into the flat list of numbers and the value that belongs there: the z
    // of the second vertex has index 5.
    std::vector<std::pair<std::size_t, float>> vertices, texcoords;
    // How many numbers the v and vt lines stand for in all. read_serially compares them with the
    // library's lists before it trusts the indices above.
    std::size_t vertex_numbers = 0, texcoord_numbers = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Where the next line break (\r or \n) at or after pos is, or text.size().
std::size_t line_break(std::string_view text, std::size_t pos) {
    const char *data = text.data();
    const std::size_t size = text.size();
    while (pos < size && data[pos] != '\n' && data[pos] != '\r')
        ++pos;
    return pos;
}

// Gives text.size() when nothing but blanks is left, which is how callers see that a line has no
// further token.
std::size_t skip_blanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_blank(text[pos]))
        ++pos;
    return pos;
}

std::size_t skip_token(std::string_view text, std::size_t pos) {
    while (pos < text.size() && !is_blank(text[pos]))
        ++pos;
    return pos;
}

// Notes nan and inf among the first `wanted` numbers of a line, and returns
// the first number too large for a float (empty when none), which the
// library would turn into an infinity without a word.
std::string_view note_non_finite(std::string_view rest, std::size_t wanted, std::size_t &count,
                                 std::vector<std::pair<std::size_t, float>> &found) {
    // count grows by `wanted` even on a shorter line, because the library stores a default for
    // each missing number. With count at 3, the line "v 1 nan" notes index 4 and leaves count at
    // 6.
    std::size_t i = 0;
    for (std::size_t k = 0; k < wanted; ++k) {
        i = skip_blanks(rest, i);
        if (i < rest.size()) {
            const std::size_t end = skip_token(rest, i);
            const std::string_view token = rest.substr(i, end - i);
            // Only nan and inf read as non-finite, and both are spelt with an
            // n; a float overflows only with an exponent or 39 digits.
            float value = 0.0f;
            // These cheap tests spare ordinary numbers a second parse: "1.25" passes neither,
            // "nan" is parsed by the first branch, and "1e39" goes to the second, which returns it
            // as too large.
            if (std::any_of(token.begin(), token.end(), [](char c) { return c == 'n' || c == 'N'; }) &&
                parse_float(token, value) && !std::isfinite(value))
                found.emplace_back(count, value);
            else if ((token.size() >= 39 || token.find_first_of("eE") != std::string_view::npos) &&
                     read_float(token, value) == FloatText::too_large)
                return token;
            i = end;
        }
        ++count;
    }
    return {};
}

// Line numbers of the face lines, in file order, split the way tinyobjloader
// splits lines; a face of fewer than 3 corners is refused here, with its
// line, since the library would drop it silently.
bool face_lines(std::string_view text, const std::string &path, std::vector<long long> &lines, NonFinite &non_finite,
                bool &has_skin_weights, std::string &error) {
    // One pass collects what the library does not report: face line numbers, non-finite numbers
    // and whether vw lines exist. It runs before the library so that its refusals come with a line
    // number.
    long long number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = line_break(text, pos);
        std::string_view line = text.substr(pos, end - pos);
        pos = end;
        // A \r\n pair counts as one break, and so does a lone \r or \n. Taking the two characters
        // as separate breaks would double the line numbers of a file with \r\n endings.
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
        ++number;
        // Blank lines are skipped only after they were counted, so the numbers match what an
        // editor shows.
        const std::size_t start = skip_blanks(line, 0);
        if (start == line.size())
            continue;
        std::string_view rest = line.substr(start);
        std::string_view too_large;
        if (rest.size() > 1 && rest[0] == 'v' && is_blank(rest[1]))
            too_large = note_non_finite(rest.substr(2), 3, non_finite.vertex_numbers, non_finite.vertices);
        if (rest.size() > 2 && rest[0] == 'v' && rest[1] == 't' && is_blank(rest[2]))
            too_large = note_non_finite(rest.substr(3), 2, non_finite.texcoord_numbers, non_finite.texcoords);
        if (!too_large.empty()) {
            error = path + ":" + std::to_string(number) + ": " + float_refusal(too_large, FloatText::too_large);
            return false;
        }
        // The same test as in without_skin_weights, which copies the text only when this flag is
        // set.
        if (rest.size() > 2 && rest[0] == 'v' && rest[1] == 'w' && is_blank(rest[2]))
            has_skin_weights = true;
        if (line[start] != 'f')
            continue;
        // The letter must stand alone: a line starting with "foo" is passed over, while a bare "f"
        // goes on and is refused for having 0 corners.
        line.remove_prefix(start + 1);
        if (!line.empty() && !is_blank(line[0]))
            continue;
        int corners = 0;
        std::size_t i = 0;
        // A corner is any run of non-blank characters, so "f 1/1 2/2 3/3" has 3. Whether the
        // indices make sense is checked later, in read_serially.
        while ((i = skip_blanks(line, i)) < line.size()) {
            ++corners;
            i = skip_token(line, i);
        }
        if (corners < 3) {
            error = path + ":" + std::to_string(number) + ": a face needs at least 3 corners, this one has " +
                    std::to_string(corners);
            return false;
        }
        // Entry k belongs to the file's face k, counted from 0. read_serially relies on this to
        // find the line of a bad index.
        lines.push_back(number);
    }
    return true;
}

// Lets the library read text in place, without the copy an istringstream makes.
class TextBuffer : public std::streambuf {
public:
    // The whole text is the read area. At its end the base class reports end of file, as no refill
    // is defined. The string must stay alive and unchanged while the stream is in use.
    explicit TextBuffer(const std::string &text) {
        char *begin = const_cast<char *>(text.data()); // only read: the buffer never writes back
        setg(begin, begin, begin + text.size());
    }
};

// tinyobjloader's messages carry "line N"; make that our FILE:LINE prefix.
std::string library_error(const std::string &path, std::string message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == '.' || message.back() == ')'))
        message.pop_back();
    std::size_t newline = message.find('\n');
    if (newline != std::string::npos)
        message.erase(newline);
    // The last "line " is taken, and only when a digit follows it, so the word used in ordinary
    // prose gives no false line number.
    std::size_t at = message.rfind("line ");
    if (at != std::string::npos && at + 5 < message.size() &&
        std::isdigit(static_cast<unsigned char>(message[at + 5]))) {
        std::size_t digits_end = at + 5;
        while (digits_end < message.size() && std::isdigit(static_cast<unsigned char>(message[digits_end])))
            ++digits_end;
        return path + ":" + message.substr(at + 5, digits_end - at - 5) + ": " + message;
    }
    // Without a number the message gets the path alone, and an empty message is replaced by a
    // general one.
    return path + ": " + (message.empty() ? std::string("cannot read the file") : message);
}

// tinyobjloader turns a skin weight's joint number into an int unchecked
// (undefined for a huge value). Nothing here uses skin weights: their lines
// are blanked, the line count kept for messages.
std::string without_skin_weights(const std::string &text) {
    // The copy is overwritten in place with spaces. Its length and line breaks stay as they were,
    // so line numbers in the library's messages still fit the original file.
    std::string kept = text;
    std::size_t pos = 0;
    while (pos < kept.size()) {
        std::size_t end = kept.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = kept.size();
        const std::size_t start = kept.find_first_not_of(" \t", pos);
        // On a blank line start is at the break or beyond it, so start + 2 < end fails and nothing
        // is touched, the next line included.
        if (start != std::string::npos && start + 2 < end && kept[start] == 'v' && kept[start + 1] == 'w' &&
            (kept[start + 2] == ' ' || kept[start + 2] == '\t'))
            std::fill(kept.begin() + static_cast<std::ptrdiff_t>(start),
                      kept.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        // Steps over one break character. The \n of a \r\n pair then forms an empty line here,
        // which changes nothing.
        pos = end + 1;
    }
    return kept;
}

// A view of one polygon. The corners belong to ObjContent, in its corners or its face_pieces, and
// must neither move nor be freed while faces are in use.
struct ObjFace {
    const ObjCorner *corners;
    int corner_count;
    int material;
    long long line; // 0 where not known (the parallel reading keeps none: it reads only files without faults)
};

// What either reading gives: the file's positions and texcoords, its faces
// in file order, and the name of its first object or group with faces.
struct ObjContent {
    // Flat lists: 3 floats per vertex and 2 per texture coordinate, so vertex i starts at 3 * i
    // and texture coordinate i at 2 * i.
    std::vector<float> vertices, texcoords;
    std::vector<ObjFace> faces;
    std::vector<ObjCorner> corners;        // the serial reading's corners, which faces point into
    std::vector<ObjFacePiece> face_pieces; // the parallel reading's
    std::string first_name;
    // Filled through MaterialLibraryReader in either reading. ObjFace::material is an index into
    // it, or -1 for none.
    std::vector<tinyobj::material_t> materials;
};

// Atomic, so that one thread may set it while another starts a reading.
std::atomic<unsigned> reading_threads{0};

unsigned threads_for_reading() {
    // Loaded once, so the value tested is the value returned. hardware_concurrency may answer 0
    // when it cannot tell, hence the minimum of 1.
    const unsigned set = reading_threads.load();
    return set ? set : std::max(1u, std::thread::hardware_concurrency());
}

// face_lines goes first, then the library parses the text, then the lost nan and inf values are
// put back and each index is checked. Later code uses the corners as array indices without testing
// their upper bounds, so no face may leave here unchecked.
bool read_serially(const std::string &text, const std::string &path, ObjContent &content,
                   MaterialLibraryReader &material_reader, std::string &error) {
    std::vector<long long> lines;
    NonFinite non_finite;
    bool has_skin_weights = false;
    if (!face_lines(text, path, lines, non_finite, has_skin_weights, error))
        return false;

    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::string warnings, library_errors;
    // The copy is made only when there are vw lines to blank. It has to live as long as the
    // buffer, which points into it.
    const std::string kept = has_skin_weights ? without_skin_weights(text) : std::string();
    TextBuffer buffer(has_skin_weights ? kept : text);
    std::istream in(&buffer);
    // Without triangulation a polygon stays one entry in num_face_vertices, which keeps the faces
    // in step with the line numbers from face_lines.
    if (!tinyobj::LoadObj(&attrib, &shapes, &content.materials, &warnings, &library_errors, &in, &material_reader,
                          /*triangulate=*/false, /*default_vcols_fallback=*/false)) {
        error = library_error(path, library_errors);
        return false;
    }

    // Indices are used only when both sides counted the same amount of numbers. If the counts
    // differ, an index could hit the wrong number or lie outside the list, so the library's values
    // stay.
    if (non_finite.vertex_numbers == attrib.vertices.size())
        for (const auto &[at, value] : non_finite.vertices)
            attrib.vertices[at] = value;
    if (non_finite.texcoord_numbers == attrib.texcoords.size())
        for (const auto &[at, value] : non_finite.texcoords)
            attrib.texcoords[at] = value;

    const long long vertex_count = static_cast<long long>(attrib.vertices.size() / 3);
    const long long texcoord_count = static_cast<long long>(attrib.texcoords.size() / 2);
    std::size_t corner_total = 0;
    for (const tinyobj::shape_t &shape : shapes)
        corner_total += shape.mesh.indices.size();
    content.corners.reserve(corner_total);
    // Keeps a corner's position as an index, not a pointer, while content.corners is still being
    // filled.
    struct Span {
        std::size_t first;
        int count, material;
        long long line;
    };
    std::vector<Span> spans;
    spans.reserve(lines.size());
    for (const tinyobj::shape_t &shape : shapes) {
        std::size_t offset = 0;
        for (std::size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f) {
            const int count = shape.mesh.num_face_vertices[f];
            // Stops before a face would read past the shape's index list.
            if (offset + static_cast<std::size_t>(count) > shape.mesh.indices.size())
                break;
            // spans.size() is the number of faces taken so far over all shapes, hence this face's
            // place in the file. 0 means no line is known, and the message then carries the path
            // alone.
            const long long line = spans.size() < lines.size() ? lines[spans.size()] : 0;
            auto where = [&] { return line > 0 ? path + ":" + std::to_string(line) + ": " : path + ": "; };
            const std::size_t first = content.corners.size();
            for (int c = 0; c < count; ++c) {
                const tinyobj::index_t &index = shape.mesh.indices[offset + static_cast<std::size_t>(c)];
                // The library's indices start at 0 and the file's at 1. In a file of 8 vertices,
                // index 8 is refused and reported as 9, the number as written.
                if (index.vertex_index < 0 || index.vertex_index >= vertex_count) {
                    error = where() + "vertex index " + std::to_string(index.vertex_index + 1L) +
                            " is out of range (the file has " + std::to_string(vertex_count) + " vertices)";
                    return false;
                }
                // -1 is valid here and marks a corner without a texture coordinate; anything below
                // it is out of range.
                if (index.texcoord_index >= texcoord_count || index.texcoord_index < -1) {
                    error = where() + "texture coordinate index " + std::to_string(index.texcoord_index + 1L) +
                            " is out of range (the file has " + std::to_string(texcoord_count) + ")";
                    return false;
                }
                content.corners.push_back({index.vertex_index, index.texcoord_index});
            }
            const int material = f < shape.mesh.material_ids.size() ? shape.mesh.material_ids[f] : -1;
            spans.push_back({first, count, material, line});
            offset += static_cast<std::size_t>(count);
        }
    }
    // The corners are complete now, so pointers into them stay good. Adding corners after this
    // point could move them and leave the faces dangling.
    content.faces.reserve(spans.size());
    for (const Span &span : spans)
        content.faces.push_back({content.corners.data() + span.first, span.count, span.material, span.line});
    // When no shape has a name, first_name stays empty and parse_obj_read uses the file's stem.
    for (const tinyobj::shape_t &shape : shapes)
        if (!shape.name.empty()) {
            content.first_name = shape.name;
            break;
        }
    content.vertices = std::move(attrib.vertices);
    content.texcoords = std::move(attrib.texcoords);
    return true;
}

// An mtllib line's file names as the serial reader splits them: at spaces,
// a backslash keeping the character after it.
std::vector<std::string> library_names(const std::string &text) {
    std::vector<std::string> names;
    std::string name;
    bool escaping = false;
    for (char c : text) {
        if (escaping) {
            escaping = false;
        } else if (c == '\\') {
            escaping = true;
            continue;
        } else if (c == ' ') {
            if (!name.empty())
                names.push_back(name);
            name.clear();
            continue;
        }
        name += c;
    }
    // Added without a test for emptiness, so a text that ends in a space yields an empty last
    // name.
    names.push_back(name);
    return names;
}

// The parallel reading's pieces joined: the material libraries read and the
// materials and names taken in file order, as the serial reading takes them.
void take_scan(ObjScan &scan, ObjContent &content, MaterialLibraryReader &material_reader) {
    // One map serves all libraries of the file, so a usemtl can name a material of any library
    // read before it.
    std::map<std::string, int> material_map;
    std::set<std::string> libraries_read;
    content.faces.resize(scan.face_count);
    int material = -1;
    std::string name;
    std::size_t directive = 0, face = 0;
    // The materials and names of the faces up to `end`.
    auto mark = [&](std::size_t end) {
        // The name in force when a face comes up is the one that counts, so an object or group
        // line followed by no face leaves no trace.
        if (face < end && content.first_name.empty() && !name.empty())
            content.first_name = name;
        for (; face < end; ++face)
            content.faces[face].material = material;
    };
    for (; directive < scan.directives.size(); ++directive) {
        const ObjDirective &line = scan.directives[directive];
        // Faces before a directive are marked before it takes effect. With one usemtl at 0 faces
        // and another at 5, faces 0 to 4 get the first material and the rest the second.
        mark(line.faces_before);
        switch (line.kind) {
        case ObjDirective::Kind::use_material: {
            const auto found = material_map.find(line.text);
            // An unknown name clears the material; the previous one does not carry on.
            material = found != material_map.end() ? found->second : -1;
            break;
        }
        case ObjDirective::Kind::material_library: {
            std::string warnings, errors;
            for (const std::string &file : library_names(line.text)) {
                // A library named again is not loaded twice, which would append its materials a
                // second time.
                if (libraries_read.count(file))
                    continue;
                std::string file_warnings, file_errors;
                // The names on one line are alternatives: the first that can be read ends the
                // search. The messages are dropped here, but the reader keeps the reason for a
                // failure in its problems.
                if (material_reader(file, &content.materials, &material_map, &file_warnings, &file_errors)) {
                    libraries_read.insert(file);
                    break;
                }
            }
            break;
        }
        case ObjDirective::Kind::object:
        case ObjDirective::Kind::group:
            name = line.text;
            break;
        }
    }
    // The faces after the last directive, or all of them when there is none.
    mark(scan.face_count);
    std::size_t at = 0;
    // Pieces and their faces follow file order, so `at` runs through the same faces that mark gave
    // materials. Each count says how far the next face's corners lie.
    for (const ObjFacePiece &piece : scan.face_pieces) {
        const ObjCorner *corner = piece.corners.data();
        for (unsigned char count : piece.corner_counts) {
            content.faces[at].corners = corner;
            content.faces[at].corner_count = count;
            content.faces[at].line = 0;
            corner += count;
            ++at;
        }
    }
    // Moving the vector hands over its storage, so the corner pointers set above stay valid; a
    // copy would leave them pointing into scan.
    content.face_pieces = std::move(scan.face_pieces);
    content.vertices = std::move(scan.positions);
    content.texcoords = std::move(scan.texcoords);
}

// Runs task(first, end) over [0, count) in a few ranges at once.
template <typename Task>
void in_ranges(std::size_t count, unsigned threads, const Task &task) {
    // Small jobs stay on the calling thread, and larger ones get at least 16384 items a range.
    // With 100000 items and 8 threads there are 6 ranges, the first being 0 to 16665. Each range
    // ends where the next begins, so no item is missed or done twice.
    const std::size_t ranges = count < 65536 ? 1 : std::min<std::size_t>(threads, count / 16384);
    if (ranges <= 1) {
        task(std::size_t{0}, count);
        return;
    }
    host::run_concurrently(ranges, [&](std::size_t r) { task(count * r / ranges, count * (r + 1) / ranges); });
}

} // namespace

// Takes effect at the next parse_obj; parse_obj_read goes by the threads in its own argument.
void set_reading_threads(unsigned threads) { reading_threads.store(threads); }

bool parse_obj(const std::string &text, const std::string &path, std::vector<ModelObject> &objects, std::string &error,
               const std::string *material_text, std::vector<std::string> *files_read) {
    ObjReading reading;
    reading.threads = threads_for_reading();
    return parse_obj_read(text, path, objects, error, reading, nullptr, material_text, files_read);
}

// Either reading fills the same ObjContent, and all that follows works on that alone, so both give
// the same objects. On failure objects and files_read are left as they were.
bool parse_obj_read(const std::string &text, const std::string &path, std::vector<ModelObject> &objects,
                    std::string &error, const ObjReading &reading, bool *in_parallel, const std::string *material_text,
                    std::vector<std::string> *files_read) {
    MaterialLibraryReader material_reader(path, material_text);
    ObjContent content;
    const unsigned threads = std::max(1u, reading.threads);
    bool parallel = false;
    // The parallel reading repeats the library's arithmetic on doubles,
    // which matches it only where doubles are evaluated as doubles.
#if FLT_EVAL_METHOD == 0
    if (text.size() >= reading.parallel_from && (threads > 1 || reading.piece_bytes > 0)) {
        ObjScan scan;
        // A refused scan costs only time: content and material_reader are not touched until
        // take_scan, so the serial reading starts clean.
        if (scan_obj(text, threads, reading.piece_bytes, scan)) {
            take_scan(scan, content, material_reader);
            parallel = true;
        }
    }
#endif
    if (in_parallel)
        *in_parallel = parallel;
    if (!parallel && !read_serially(text, path, content, material_reader, error))
        return false;
    const std::vector<tinyobj::material_t> &materials = content.materials;
    const std::vector<ObjFace> &faces = content.faces;
    const long long vertex_count = static_cast<long long>(content.vertices.size() / 3);

    // An empty result means no material or no diffuse map. The name is resolved against the .mtl
    // the material came from, which may lie in another folder than the .obj.
    auto material_texture = [&](int material) -> std::string {
        if (material < 0 || static_cast<std::size_t>(material) >= materials.size())
            return {};
        const std::string &name = materials[static_cast<std::size_t>(material)].diffuse_texname;
        if (name.empty())
            return {};
        const std::string &mtl = static_cast<std::size_t>(material) < material_reader.files.size()
                                     ? material_reader.files[static_cast<std::size_t>(material)]
                                     : path;
        return resolve_beside(mtl, name);
    };
    // A library that could not be read is given as the reason first, whatever the material,
    // because it may be why the material or its map is unknown.
    auto no_texture_reason = [&](int material) -> std::string {
        if (!material_reader.problems.empty())
            return material_reader.problems.front();
        if (material < 0 || static_cast<std::size_t>(material) >= materials.size())
            return "its faces use no material of a material library (mtllib and usemtl)";
        return "its material '" + materials[static_cast<std::size_t>(material)].name + "' names no map_Kd image";
    };
    auto material_transform = [&](int material) {
        host::TextureTransform transform;
        if (material >= 0 && static_cast<std::size_t>(material) < materials.size()) {
            const tinyobj::texture_option_t &option = materials[static_cast<std::size_t>(material)].diffuse_texopt;
            // Only the first two of the option's three values apply to a flat image. A face
            // without a material keeps the default transform.
            transform.repeat_x = option.scale[0];
            transform.repeat_y = option.scale[1];
            transform.offset_x = option.origin_offset[0];
            transform.offset_y = option.origin_offset[1];
        }
        return transform;
    };

    // Every map of the material, under the channel names of model_file.h.
    auto material_textures = [&](int material) {
        std::vector<MaterialTexture> found;
        if (material < 0 || static_cast<std::size_t>(material) >= materials.size())
            return found;
        const tinyobj::material_t &m = materials[static_cast<std::size_t>(material)];
        const std::string &mtl = static_cast<std::size_t>(material) < material_reader.files.size()
                                     ? material_reader.files[static_cast<std::size_t>(material)]
                                     : path;
        // Pointers into the material, which content owns, so nothing is copied until a map is
        // found to be in use. The order here is the order of the result.
        const std::pair<const char *, std::pair<const std::string *, const tinyobj::texture_option_t *>> maps[] = {
            {"diffuse", {&m.diffuse_texname, &m.diffuse_texopt}},
            {"specular", {&m.specular_texname, &m.specular_texopt}},
            {"shininess", {&m.specular_highlight_texname, &m.specular_highlight_texopt}},
            {"alpha", {&m.alpha_texname, &m.alpha_texopt}},
            {"bump", {&m.bump_texname, &m.bump_texopt}},
            {"normal", {&m.normal_texname, &m.normal_texopt}},
            {"emissive", {&m.emissive_texname, &m.emissive_texopt}},
            {"displacement", {&m.displacement_texname, &m.displacement_texopt}},
        };
        for (const auto &[channel, map] : maps) {
            if (map.first->empty())
                continue;
            MaterialTexture texture;
            texture.channel = channel;
            texture.texture = resolve_beside(mtl, *map.first);
            texture.transform.repeat_x = map.second->scale[0];
            texture.transform.repeat_y = map.second->scale[1];
            texture.transform.offset_x = map.second->origin_offset[0];
            texture.transform.offset_y = map.second->origin_offset[1];
            found.push_back(std::move(texture));
        }
        return found;
    };

    // One object per material only when the materials' textures differ.
    std::vector<int> used_materials;
    // Texture paths, not materials, decide the split: two materials that share wood.png count once
    // and stay one object. No texture counts as an entry too, so a textured and an untextured
    // material do get separate objects.
    std::set<std::string> textures;
    for (const ObjFace &face : faces) {
        if (std::find(used_materials.begin(), used_materials.end(), face.material) == used_materials.end()) {
            used_materials.push_back(face.material);
            textures.insert(material_texture(face.material));
        }
    }

    // False when no corner of the face has texture coordinates.
    auto add_corners = [&](host::Face &out, const ObjFace &face, const std::vector<int> &vertex_map) {
        bool mapped = false;
        out.corners.reserve(static_cast<std::size_t>(face.corner_count));
        for (int c = 0; c < face.corner_count; ++c) {
            const ObjCorner &index = face.corners[c];
            host::Corner corner;
            // An empty map means the mesh holds all of the file's vertices and their numbers can
            // be used as they are.
            corner.vertex = vertex_map.empty() ? index.vertex : vertex_map[static_cast<std::size_t>(index.vertex)];
            // A corner without a texture coordinate keeps the Corner's initial tx and ty. One
            // corner that has them is enough for the face to count as mapped.
            if (index.texcoord >= 0) {
                corner.tx = content.texcoords[2 * static_cast<std::size_t>(index.texcoord)];
                corner.ty = content.texcoords[2 * static_cast<std::size_t>(index.texcoord) + 1];
                mapped = true;
            }
            out.corners.push_back(corner);
        }
        return mapped;
    };
    auto file_vertex = [&](std::size_t i) {
        return std::array<float, 3>{content.vertices[3 * i], content.vertices[3 * i + 1], content.vertices[3 * i + 2]};
    };

    std::vector<ModelObject> read;
    if (textures.size() <= 1) {
        ModelObject object;
        object.mesh.name = content.first_name;
        if (object.mesh.name.empty())
            object.mesh.name = std::filesystem::path(path).stem().string();
        // Several materials may meet here as long as they share one texture. The first one used
        // then supplies the transform and the list of maps for the whole object.
        const int material = used_materials.empty() ? -1 : used_materials.front();
        object.texture = material_texture(material);
        if (object.texture.empty())
            object.no_texture_reason = no_texture_reason(material);
        object.transform = material_transform(material);
        object.textures = material_textures(material);
        // All vertices are kept, used by a face or not, so that the corners' file indices fit
        // without a map.
        object.mesh.vertices.reserve(static_cast<std::size_t>(vertex_count));
        for (std::size_t i = 0; i < static_cast<std::size_t>(vertex_count); ++i)
            object.mesh.vertices.push_back(file_vertex(i));
        // Sized before the ranges start: each then fills its own slots, and the vector never grows
        // while threads write to it.
        object.mesh.faces.resize(faces.size());
        // The faces are built and their normals set in ranges at once (a
        // million faces are a million allocations).
        std::atomic<std::size_t> unmapped{0};
        in_ranges(faces.size(), threads, [&](std::size_t first, std::size_t end) {
            std::size_t count = 0;
            for (std::size_t f = first; f < end; ++f) {
                host::Face &face = object.mesh.faces[f];
                if (!add_corners(face, faces[f], {}))
                    ++count;
                // The normal needs this face's corners and the mesh's vertices, which are complete
                // before the ranges begin.
                face.normal = newell_normal(object.mesh, face);
            }
            // Counted locally and added once per range, which keeps the threads from contending
            // for the shared counter at each face.
            unmapped += count;
        });
        object.faces_without_texcoords = unmapped.load();
        // A file with neither vertices nor faces gives an empty list and still counts as read.
        if (!object.mesh.vertices.empty() || !object.mesh.faces.empty())
            read.push_back(std::move(object));
    } else {
        for (int material : used_materials) {
            ModelObject object;
            object.mesh.name = material >= 0 && static_cast<std::size_t>(material) < materials.size()
                                   ? materials[static_cast<std::size_t>(material)].name
                                   : material_name_for_none;
            object.texture = material_texture(material);
            if (object.texture.empty())
                object.no_texture_reason = no_texture_reason(material);
            object.transform = material_transform(material);
            object.textures = material_textures(material);
            // The object's own vertices: those its faces use, in file order.
            std::vector<int> vertex_map(static_cast<std::size_t>(vertex_count), -1);
            // The first pass only marks: 0 for a vertex this material's faces use, -1 for the
            // others.
            for (const ObjFace &face : faces)
                if (face.material == material)
                    for (int c = 0; c < face.corner_count; ++c)
                        vertex_map[static_cast<std::size_t>(face.corners[c].vertex)] = 0;
            // The second pass replaces the marks with new numbers: if vertices 2, 5 and 7 are
            // used, they become 0, 1 and 2. Each entry is tested before it is overwritten and not
            // visited again, so the new number 0 is not taken for a mark. A vertex used by two
            // materials is copied into both objects.
            for (std::size_t i = 0; i < vertex_map.size(); ++i)
                if (vertex_map[i] == 0) {
                    vertex_map[i] = static_cast<int>(object.mesh.vertices.size());
                    object.mesh.vertices.push_back(file_vertex(i));
                }
            for (const ObjFace &face : faces)
                if (face.material == material) {
                    object.mesh.faces.emplace_back();
                    if (!add_corners(object.mesh.faces.back(), face, vertex_map))
                        ++object.faces_without_texcoords;
                }
            // Comes after the loop because normals are computed from the finished faces and
            // vertices.
            set_face_normals(object.mesh);
            read.push_back(std::move(object));
        }
    }
    if (files_read)
        files_read->insert(files_read->end(), material_reader.libraries.begin(), material_reader.libraries.end());
    // The caller's list is replaced, not added to, and only once nothing can fail any more.
    objects = std::move(read);
    return true;
}

} // namespace formats
