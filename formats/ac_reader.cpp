// Reader of the AC3D modeller's text format (.ac).
//
// Objects nest through "kids N"; the reader keeps the open levels in an
// explicit stack, so deep nesting costs memory in proportion to the file, not
// call depth. Every count is checked against the bytes the rest of the file
// can hold before anything is reserved. An object's vertices are handed on
// where the file places them: its parent's placement of (rot * v + loc), rot
// read row by row, in double precision down the hierarchy.
#include "formats/file_support.h"
#include "formats/model_file.h"
#include "formats/number_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string_view>
#include <vector>

namespace formats {
namespace {

// The four count limits are tested by check_count before it multiplies a count or anything is
// reserved. Vertex indices stay below 2^24, so they fit the int of a corner.
constexpr long long max_vertices = 1LL << 24;
constexpr long long max_surfaces = 1LL << 24;
constexpr long long max_refs = 65535; // a host surface's corner count is 16-bit
constexpr long long max_kids = 1LL << 24;
// Bounds the stack of open levels in read(): an object that has kids is refused when 1000 levels
// are already open.
constexpr std::size_t max_nesting = 1000;

// Shortest text of one vertex or ref line ("0 0 0") and its line break.
constexpr long long min_number_line = 6;
// Shortest surface ("SURF 0", "refs 0") and shortest object ("OBJECT", "kids 0").
constexpr long long min_surface = 14;
constexpr long long min_object = 14;

// Where an object lies in the world: position = rotation * v + translation,
// rotation row by row.
struct Placement {
    // The defaults are the identity, which read() uses as the parent of a top-level object.
    double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double translation[3] = {0, 0, 0};
};

// parent's placement of (rot * v + loc).
Placement placed_in(const Placement &parent, const double rot[9], const double loc[3]) {
    Placement out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += parent.rotation[r * 3 + k] * rot[k * 3 + c];
            out.rotation[r * 3 + c] = sum;
        }
        // loc is given in the parent's axes, so the parent's rotation is applied to it, and rot is
        // not.
        double moved = parent.translation[r];
        for (int k = 0; k < 3; ++k)
            moved += parent.rotation[r * 3 + k] * loc[k];
        out.translation[r] = moved;
    }
    return out;
}

// A single forward pass over the text: next_line moves the cursor, tokenize splits the line it
// found, and the read_ methods use the tokens. A method that returns false has already set error_,
// so callers only pass the false up. The cursor is not rewound, so one reader serves one call of
// read().
class AcReader {
public:
    AcReader(const std::string &text, const std::string &path) : text_(text), path_(path) {}

    bool read(std::vector<ModelObject> &objects);
    const std::string &error() const { return error_; }

private:
    bool next_line();
    bool next_content_line();
    bool tokenize();
    bool fail(const std::string &what);
    bool fail_at_end(const std::string &what);
    // pos_ does not pass the end of the text, so the subtraction cannot wrap.
    long long remaining() const { return static_cast<long long>(text_.size() - pos_); }
    bool check_count(const char *keyword, long long count, long long limit, long long bytes_each);

    bool expect_arguments(std::size_t count);
    bool float_argument(std::size_t index, float &value);
    bool count_argument(long long &value);
    bool read_object(std::vector<ModelObject> &objects, long long &kids, const Placement &parent, Placement &own);
    bool place(host::Mesh &mesh, const Placement &placement);
    bool skip_data(long long bytes);
    bool read_vertices(host::Mesh &mesh, long long count);
    bool read_surfaces(host::Mesh &mesh, long long count);

    // Both strings are held by reference and line_ and tokens_ point into text_, so the caller's
    // strings must outlive the reader.
    const std::string &text_;
    const std::string &path_;
    std::size_t pos_ = 0;
    // Number of the line last read, counting from 1; fail() puts it in the message, so a check has
    // to run before the next line is fetched.
    long long line_number_ = 0;
    std::string_view line_;
    // Replaced by each tokenize(); whatever is needed from a line must be taken before the next
    // one is split.
    std::vector<std::string_view> tokens_;
    std::string error_;
};

// Returns false so that a caller can write "return fail(...)".
bool AcReader::fail(const std::string &what) {
    error_ = path_ + ":" + std::to_string(line_number_) + ": " + what;
    return false;
}

bool AcReader::fail_at_end(const std::string &what) { return fail("unexpected end of file: " + what); }

// Takes the line at pos_ without its line break, and without one carriage return before it. A last
// line with no line break still counts as a line, while a line break at the very end of the text
// starts no further one.
bool AcReader::next_line() {
    if (pos_ >= text_.size())
        return false;
    std::size_t end = text_.find('\n', pos_);
    std::size_t next = end == std::string::npos ? text_.size() : end + 1;
    if (end == std::string::npos)
        end = text_.size();
    line_ = std::string_view(text_).substr(pos_, end - pos_);
    if (!line_.empty() && line_.back() == '\r')
        line_.remove_suffix(1);
    pos_ = next;
    ++line_number_;
    return true;
}

// Guarantees a character other than a blank in line_, so a successful tokenize() afterwards leaves
// at least one token and tokens_[0] may be read unchecked.
bool AcReader::next_content_line() {
    while (next_line())
        if (line_.find_first_not_of(" \t") != std::string_view::npos)
            return true;
    return false;
}

// Splits line_ into tokens_; a token in double quotes may hold blanks.
bool AcReader::tokenize() {
    tokens_.clear();
    std::size_t i = 0;
    while (i < line_.size()) {
        char c = line_[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        // A quote opens a quoted token only at a token's start; there is no escape, so the next
        // quote closes it. The quotes are dropped and "" gives an empty token. In a"b c the quote
        // is an ordinary character and the tokens are a"b and c.
        if (c == '"') {
            std::size_t close = line_.find('"', i + 1);
            if (close == std::string_view::npos)
                return fail("missing closing quote");
            tokens_.push_back(line_.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        std::size_t end = line_.find_first_of(" \t", i);
        if (end == std::string_view::npos)
            end = line_.size();
        tokens_.push_back(line_.substr(i, end - i));
        i = end;
    }
    return true;
}

// Counts the values after the keyword and wants exactly this many, so extra values are refused as
// well as missing ones.
bool AcReader::expect_arguments(std::size_t count) {
    if (tokens_.size() == count + 1)
        return true;
    return fail(std::string(tokens_[0]) + " expects " + std::to_string(count) + (count == 1 ? " value" : " values") +
                ", found " + std::to_string(tokens_.size() - 1));
}

// index counts from the keyword at 0; expect_arguments must have passed first, as the token is
// read without a bounds check.
bool AcReader::float_argument(std::size_t index, float &value) {
    const FloatText result = read_float(tokens_[index], value);
    if (result == FloatText::number)
        return true;
    return fail(float_refusal(tokens_[index], result));
}

// For lines of a keyword and one whole number of zero or more. Upper limits are left to
// check_count, which needs this value first.
bool AcReader::count_argument(long long &value) {
    if (!expect_arguments(1))
        return false;
    if (!parse_integer(tokens_[1], value))
        return fail(std::string(tokens_[0]) + " count '" + std::string(tokens_[1]) + "' is not a whole number");
    if (value < 0)
        return fail("negative " + std::string(tokens_[0]) + " count " + std::to_string(value));
    return true;
}

bool AcReader::check_count(const char *keyword, long long count, long long limit, long long bytes_each) {
    // This test comes first so that the product below cannot overflow: at most 2^24 * 14.
    if (count > limit)
        return fail(std::string(keyword) + " " + std::to_string(count) + " is more than the " + std::to_string(limit) +
                    " supported");
    // The 1 allows for a last line without its line break. Two vertices as "0 0 0", a break and "0
    // 0 0" take 11 bytes, and 2 * 6 = 12 passes against 11 + 1.
    if (count * bytes_each > remaining() + 1)
        return fail(std::string(keyword) + " " + std::to_string(count) + " is more than the rest of the file holds");
    return true;
}

bool AcReader::read(std::vector<ModelObject> &objects) {
    if (text_.empty()) {
        error_ = path_ + ": empty file";
        return false;
    }
    // Only the first four characters are compared; the rest of the header line is not looked at.
    if (!next_line() || line_.substr(0, 4) != "AC3D")
        return fail("not an AC3D file (it does not start with AC3Db)");

    // Child objects still to come at each open level, innermost last, and
    // where each level's parent lies.
    std::vector<long long> open_kids;
    // Grows and shrinks together with open_kids, so the two backs describe the same level.
    std::vector<Placement> open_placements;
    while (next_content_line()) {
        if (!tokenize())
            return false;
        // Skipped only between top-level objects; while children are awaited, a MATERIAL line is
        // refused like other words that are not OBJECT.
        if (tokens_[0] == "MATERIAL" && open_kids.empty())
            continue;
        if (tokens_[0] != "OBJECT")
            return fail("expected OBJECT, found '" + std::string(tokens_[0]) + "'");
        // The object is counted off its parent's level before its own level is opened; afterwards
        // back() would be the wrong level.
        if (!open_kids.empty())
            --open_kids.back();
        long long kids = 0;
        Placement own;
        if (!read_object(objects, kids, open_placements.empty() ? Placement() : open_placements.back(), own))
            return false;
        if (kids > 0) {
            if (open_kids.size() >= max_nesting)
                return fail("objects nested more than " + std::to_string(max_nesting) + " levels deep");
            open_kids.push_back(kids);
            open_placements.push_back(own);
        }
        // One object can close several levels at once. For an object with one child that itself
        // has one leaf, the stack runs [1], then [0, 1], then [0, 0] after the leaf, and both
        // levels go. A finished outer level waits under an open inner one, as only the back is
        // tested.
        while (!open_kids.empty() && open_kids.back() == 0) {
            open_kids.pop_back();
            open_placements.pop_back();
        }
    }
    // The number named is that of the innermost open level, not the sum over all levels.
    if (!open_kids.empty())
        return fail_at_end(std::to_string(open_kids.back()) + " more child objects expected");
    return true;
}

bool AcReader::read_object(std::vector<ModelObject> &objects, long long &kids, const Placement &parent,
                           Placement &own) {
    // Built locally and handed over only at the end, so a failure halfway adds no partial object.
    ModelObject object;
    double rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double loc[3] = {0, 0, 0};
    long long placement_line = 0;
    object.mesh.name = tokens_.size() > 1 ? std::string(tokens_[1]) : std::string("object");
    bool seen_numvert = false;
    bool seen_numsurf = false;
    // Keywords may come in different orders, apart from numvert before numsurf; the kids line ends
    // the object and is required. loc and rot are only stored here and applied after the loop, so
    // they also work when they follow the vertices.
    for (;;) {
        if (!next_content_line())
            return fail_at_end("OBJECT '" + object.mesh.name + "' has no kids line");
        if (!tokenize())
            return false;
        const std::string_view key = tokens_[0];
        float numbers[9];
        // url is checked for its one value and then dropped. When name or texture is repeated, the
        // last one stands.
        if (key == "name" || key == "texture" || key == "url") {
            if (!expect_arguments(1))
                return false;
            if (key == "name")
                object.mesh.name = std::string(tokens_[1]);
            else if (key == "texture")
                object.texture = resolve_beside(path_, std::string(tokens_[1]));
        } else if (key == "data") {
            long long bytes = 0;
            if (!count_argument(bytes) || !skip_data(bytes))
                return false;
        } else if (key == "texrep" || key == "texoff" || key == "loc" || key == "rot" || key == "crease") {
            // The largest count, 9 for rot, is the size of numbers.
            const std::size_t count = key == "rot" ? 9 : key == "loc" ? 3 : key == "crease" ? 1 : 2;
            if (!expect_arguments(count))
                return false;
            for (std::size_t i = 0; i < count; ++i)
                if (!float_argument(i + 1, numbers[i]))
                    return false;
            // loc and rot place the object in its parent (and its kids with it).
            if (key == "rot" || key == "loc") {
                for (std::size_t i = 0; i < count; ++i)
                    (key == "rot" ? rot : loc)[i] = numbers[i];
                placement_line = line_number_;
            } else if (key == "texrep") {
                object.transform.repeat_x = numbers[0];
                object.transform.repeat_y = numbers[1];
            } else if (key == "texoff") {
                object.transform.offset_x = numbers[0];
                object.transform.offset_y = numbers[1];
            }
        } else if (key == "subdiv") {
            long long level = 0;
            if (!count_argument(level))
                return false;
        } else if (key == "hidden" || key == "locked" || key == "folded") {
            if (!expect_arguments(0))
                return false;
        } else if (key == "numvert") {
            long long count = 0;
            if (seen_numvert)
                return fail("second numvert in one object");
            // read_surfaces checks its indices against the vertices present at that moment, so
            // they have to be complete before it runs.
            if (seen_numsurf)
                return fail("numvert after numsurf");
            seen_numvert = true;
            if (!count_argument(count) || !check_count("numvert", count, max_vertices, min_number_line) ||
                !read_vertices(object.mesh, count))
                return false;
        } else if (key == "numsurf") {
            long long count = 0;
            if (seen_numsurf)
                return fail("second numsurf in one object");
            seen_numsurf = true;
            if (!count_argument(count) || !check_count("numsurf", count, max_surfaces, min_surface) ||
                !read_surfaces(object.mesh, count))
                return false;
        } else if (key == "kids") {
            if (!count_argument(kids) || !check_count("kids", kids, max_kids, min_object))
                return false;
            break;
        } else {
            return fail("unknown keyword '" + std::string(key) + "' in OBJECT '" + object.mesh.name + "'");
        }
    }
    // Set even for an object without geometry, since a group's children still need its placement.
    // Such an object is itself not added to objects.
    own = placed_in(parent, rot, loc);
    if (!object.mesh.vertices.empty() || !object.mesh.faces.empty()) {
        // A placement that overflows is named at the object's loc or rot line
        // (its parents' when it has none).
        const long long kids_line = line_number_;
        if (placement_line > 0)
            line_number_ = placement_line;
        if (!place(object.mesh, own))
            return false;
        line_number_ = kids_line;
        if (object.texture.empty())
            object.no_texture_reason = "its OBJECT has no texture line";
        // Has to follow place(), which moves the vertices and may reverse the corners.
        set_face_normals(object.mesh);
        // An .ac object's one texture is its material's diffuse map.
        if (!object.texture.empty()) {
            MaterialTexture diffuse;
            diffuse.channel = "diffuse";
            diffuse.texture = object.texture;
            diffuse.transform = object.transform;
            object.textures.push_back(std::move(diffuse));
        }
        objects.push_back(std::move(object));
    }
    return true;
}

// The mesh's vertices where placement puts them; a mirroring placement
// reverses every face's corners, so that the faces keep facing outward.
bool AcReader::place(host::Mesh &mesh, const Placement &placement) {
    static const Placement unmoved;
    // An exact comparison: only the untouched identity skips the work below.
    if (std::equal(placement.rotation, placement.rotation + 9, unmoved.rotation) &&
        std::equal(placement.translation, placement.translation + 3, unmoved.translation))
        return true;
    for (std::array<float, 3> &vertex : mesh.vertices) {
        // Copied first because the loop overwrites the vertex one coordinate at a time, while each
        // row needs all three old values.
        const double v[3] = {vertex[0], vertex[1], vertex[2]};
        for (int r = 0; r < 3; ++r) {
            const double placed = placement.rotation[r * 3] * v[0] + placement.rotation[r * 3 + 1] * v[1] +
                                  placement.rotation[r * 3 + 2] * v[2] + placement.translation[r];
            // Written as a negated comparison so that NaN, as from infinity minus infinity up the
            // hierarchy, is refused along with values that are too large.
            if (!(std::fabs(placed) <= FLT_MAX))
                return fail("loc and rot (through the parent objects) place a vertex out of the range of floats");
            vertex[static_cast<std::size_t>(r)] = static_cast<float>(placed);
        }
    }
    const double *m = placement.rotation;
    // Negative when the placement mirrors: rows -1 0 0, 0 1 0, 0 0 1 give -1, and corners 0, 1, 2
    // become 2, 1, 0. Whole corners are swapped, so texture coordinates stay with their vertices.
    // A determinant of zero leaves the order alone.
    const double determinant =
        m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (determinant < 0.0)
        for (host::Face &face : mesh.faces)
            std::reverse(face.corners.begin(), face.corners.end());
    return true;
}

// The bytes of a data block follow its line and may hold line breaks of
// their own.
bool AcReader::skip_data(long long bytes) {
    // Checked before the addition below, which keeps the new cursor within the text.
    if (bytes > remaining())
        return fail("data " + std::to_string(bytes) + " is more than the rest of the file holds");
    const std::size_t end = pos_ + static_cast<std::size_t>(bytes);
    for (std::size_t i = pos_; i < end; ++i)
        if (text_[i] == '\n')
            ++line_number_;
    pos_ = end;
    // The count may stop short of the block's line break. What is left of that line must then be
    // blank and is passed over; other text there means that the count was too small.
    if (pos_ > 0 && text_[pos_ - 1] != '\n' && pos_ < text_.size()) {
        std::size_t line_end = text_.find('\n', pos_);
        std::string_view rest =
            std::string_view(text_).substr(pos_, (line_end == std::string::npos ? text_.size() : line_end) - pos_);
        if (rest.find_first_not_of(" \t\r") != std::string_view::npos)
            return fail("data is longer than its count " + std::to_string(bytes));
        pos_ = line_end == std::string::npos ? text_.size() : line_end + 1;
    }
    return true;
}

bool AcReader::read_vertices(host::Mesh &mesh, long long count) {
    // check_count has already tied count to the bytes left, so a short file cannot ask for a huge
    // reservation.
    mesh.vertices.reserve(static_cast<std::size_t>(count));
    for (long long i = 0; i < count; ++i) {
        if (!next_content_line())
            return fail_at_end(std::to_string(count - i) + " more vertices expected");
        if (!tokenize())
            return false;
        // Some writers follow the position with a normal: numbers too.
        if (tokens_.size() < 3)
            return fail("a vertex needs 3 numbers, found " + std::to_string(tokens_.size()));
        std::array<float, 3> vertex{};
        // Values after the third must be valid numbers too, but they are not kept.
        for (std::size_t k = 0; k < tokens_.size(); ++k) {
            float value = 0.0f;
            const FloatText result = read_float(tokens_[k], value);
            if (result != FloatText::number)
                return fail(float_refusal(tokens_[k], result));
            if (k < 3)
                vertex[k] = value;
        }
        mesh.vertices.push_back(vertex);
    }
    return true;
}

bool AcReader::read_surfaces(host::Mesh &mesh, long long count) {
    mesh.faces.reserve(static_cast<std::size_t>(count));
    // Zero when the object had no numvert; a surface with refs is then refused at its first index.
    const long long vertex_count = static_cast<long long>(mesh.vertices.size());
    for (long long s = 0; s < count; ++s) {
        const std::string which = "surface " + std::to_string(s + 1) + " of " + std::to_string(count);
        if (!next_content_line())
            return fail_at_end(which + " expected");
        if (!tokenize())
            return false;
        if (tokens_[0] != "SURF")
            return fail("expected SURF, found '" + std::string(tokens_[0]) + "'");
        if (!expect_arguments(1))
            return false;
        long long flags = 0;
        // The range test makes the narrowing to the face's 16-bit flags lossless.
        if (!parse_integer(tokens_[1], flags, true) || flags < 0 || flags > 0xFFFF)
            return fail("surface flags '" + std::string(tokens_[1]) + "' are not a 16-bit number");
        host::Face face;
        face.flags = static_cast<std::uint16_t>(flags);
        // -1 stands for no refs line yet. count_argument refuses negative values, so a refs line
        // that is accepted ends the loop, even with 0, which gives a face without corners.
        long long refs = -1;
        while (refs < 0) {
            if (!next_content_line())
                return fail_at_end(which + " has no refs line");
            if (!tokenize())
                return false;
            // The material number is checked and dropped; mat lines may be absent or repeated
            // before refs.
            if (tokens_[0] == "mat") {
                long long material = 0;
                if (!count_argument(material))
                    return false;
            } else if (tokens_[0] == "refs") {
                if (!count_argument(refs) || !check_count("refs", refs, max_refs, min_number_line))
                    return false;
            } else {
                return fail("expected mat or refs in " + which + ", found '" + std::string(tokens_[0]) + "'");
            }
        }
        face.corners.reserve(static_cast<std::size_t>(refs));
        for (long long r = 0; r < refs; ++r) {
            if (!next_content_line())
                return fail_at_end(which + " needs " + std::to_string(refs - r) + " more refs");
            if (!tokenize())
                return false;
            if (tokens_.size() != 3)
                return fail("a ref needs a vertex index and 2 texture coordinates, found " +
                            std::to_string(tokens_.size()) + " values");
            long long index = 0;
            if (!parse_integer(tokens_[0], index))
                return fail("vertex index '" + std::string(tokens_[0]) + "' is not a whole number");
            // The cast to int and later lookups by this index rely on this range.
            if (index < 0 || index >= vertex_count)
                return fail("vertex index " + std::to_string(index) + " is out of range (the object has " +
                            std::to_string(vertex_count) + " vertices)");
            host::Corner corner;
            corner.vertex = static_cast<int>(index);
            for (int k = 1; k <= 2; ++k) {
                const FloatText result = read_float(tokens_[k], k == 1 ? corner.tx : corner.ty);
                if (result != FloatText::number)
                    return fail("texture coordinate " + float_refusal(tokens_[k], result));
            }
            face.corners.push_back(corner);
        }
        mesh.faces.push_back(std::move(face));
    }
    return true;
}

} // namespace

bool parse_ac(const std::string &text, const std::string &path, std::vector<ModelObject> &objects, std::string &error) {
    AcReader reader(text, path);
    // Objects are collected here first, so a failed read leaves the caller's list as it was; on
    // success that list is replaced, not extended, and error is not touched.
    std::vector<ModelObject> read;
    if (!reader.read(read)) {
        error = reader.error();
        return false;
    }
    objects = std::move(read);
    return true;
}

} // namespace formats
