// Reader of the AC3D modeller's text format (.ac).
//
// Objects nest through "kids N"; the reader keeps the open levels in an
// explicit stack, so deep nesting costs memory in proportion to the file, not
// call depth. Every count is checked against the bytes the rest of the file
// can hold before anything is reserved.
#include "formats/file_support.h"
#include "formats/model_file.h"
#include "formats/number_text.h"

#include <string_view>
#include <vector>

namespace formats {
namespace {

// These limits keep the product in check_count well inside long long: the largest is 2^24 times
// 14, about 235 million.
constexpr long long max_vertices = 1LL << 24;
constexpr long long max_surfaces = 1LL << 24;
constexpr long long max_refs = 65535; // a host surface's corner count is 16-bit
constexpr long long max_kids = 1LL << 24;
constexpr std::size_t max_nesting = 1000;

// Shortest text of one vertex or ref line ("0 0 0") and its line break.
constexpr long long min_number_line = 6;
// Shortest surface ("SURF 0", "refs 0") and shortest object ("OBJECT", "kids 0").
constexpr long long min_surface = 14;
// Two lines of 6 characters, each counted with its line break, make 7 + 7.
constexpr long long min_object = 14;

// One pass over the text: read takes lines through next_content_line and tokenize, and
// read_object, read_vertices and read_surfaces carry on from the same position. A parsing step
// that fails has set error_ through fail, and its callers pass the false straight up.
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
    // pos_ never passes text_.size(), so the unsigned subtraction cannot wrap.
    long long remaining() const { return static_cast<long long>(text_.size() - pos_); }
    bool check_count(const char *keyword, long long count, long long limit, long long bytes_each);

    bool expect_arguments(std::size_t count);
    bool float_argument(std::size_t index, float &value);
    bool count_argument(long long &value);
    bool read_object(std::vector<ModelObject> &objects, long long &kids);
    bool skip_data(long long bytes);
    bool read_vertices(host::Mesh &mesh, long long count);
    bool read_surfaces(host::Mesh &mesh, long long count);

    // Held by reference, and line_ and tokens_ are views into it, so the caller's string must
    // outlive the reader.
    const std::string &text_;
    const std::string &path_;
    std::size_t pos_ = 0;
    long long line_number_ = 0;
    std::string_view line_;
    std::vector<std::string_view> tokens_;
    std::string error_;
};

// Always returns false, so that a caller can record the message and give up in one statement.
bool AcReader::fail(const std::string &what) {
    error_ = path_ + ":" + std::to_string(line_number_) + ": " + what;
    return false;
}

bool AcReader::fail_at_end(const std::string &what) { return fail("unexpected end of file: " + what); }

// Takes the text up to the next line break, or to the end where the last line has none, and drops
// one trailing carriage return so that Windows line ends read alike. For "ab\r\ncd" line_ is "ab"
// and pos_ 4, then "cd" and pos_ 6, and the third call returns false.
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

// False means the end of the text. After true, tokenize either fails or yields at least one token,
// so callers read tokens_[0] without a check.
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
        // A quote counts only at the start of a token, and there is no escape: the next quote ends
        // it. "my tex.png" gives one token without its quotes, and "" gives an empty one.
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

// The keyword is tokens_[0], hence the one extra: "texrep 1 2" has 3 tokens and passes for a count
// of 2.
bool AcReader::expect_arguments(std::size_t count) {
    if (tokens_.size() == count + 1)
        return true;
    return fail(std::string(tokens_[0]) + " expects " + std::to_string(count) + (count == 1 ? " value" : " values") +
                ", found " + std::to_string(tokens_.size() - 1));
}

bool AcReader::float_argument(std::size_t index, float &value) {
    const FloatText result = read_float(tokens_[index], value);
    if (result == FloatText::number)
        return true;
    return fail(float_refusal(tokens_[index], result));
}

// On success value is zero or more, which check_count, skip_data and the refs loop of
// read_surfaces depend on.
bool AcReader::count_argument(long long &value) {
    if (!expect_arguments(1))
        return false;
    if (!parse_integer(tokens_[1], value))
        return fail(std::string(tokens_[0]) + " count '" + std::string(tokens_[1]) + "' is not a whole number");
    if (value < 0)
        return fail("negative " + std::string(tokens_[0]) + " count " + std::to_string(value));
    return true;
}

// The limit is tested first so that the product below cannot overflow.
bool AcReader::check_count(const char *keyword, long long count, long long limit, long long bytes_each) {
    if (count > limit)
        return fail(std::string(keyword) + " " + std::to_string(count) + " is more than the " + std::to_string(limit) +
                    " supported");
    // The last line may lack its break, hence the one byte more: two vertex lines at the very end
    // can take 11 bytes, and 2 * 6 is still within 11 + 1.
    if (count * bytes_each > remaining() + 1)
        return fail(std::string(keyword) + " " + std::to_string(count) + " is more than the rest of the file holds");
    return true;
}

bool AcReader::read(std::vector<ModelObject> &objects) {
    if (text_.empty()) {
        error_ = path_ + ": empty file";
        return false;
    }
    // next_line rather than next_content_line: the mark has to be on the very first line. Whatever
    // follows its four letters is accepted.
    if (!next_line() || line_.substr(0, 4) != "AC3D")
        return fail("not an AC3D file (it does not start with AC3Db)");

    // Child objects still to come at each open level, innermost last.
    std::vector<long long> open_kids;
    // Objects are added to one flat list in the file's order, parents before children; open_kids
    // only checks that the promised number of children arrives.
    while (next_content_line()) {
        if (!tokenize())
            return false;
        // Materials are skipped, and only while no object waits for children; otherwise MATERIAL
        // falls through to the error below.
        if (tokens_[0] == "MATERIAL" && open_kids.empty())
            continue;
        if (tokens_[0] != "OBJECT")
            return fail("expected OBJECT, found '" + std::string(tokens_[0]) + "'");
        // The object is counted off its parent before its own kids open a level. With kids 2,
        // where the first child has kids 1, the stack goes [2], [1, 1], [1, 0] and, once the
        // finished level is popped, [1]; the second child makes it [0], then empty.
        if (!open_kids.empty())
            --open_kids.back();
        long long kids = 0;
        if (!read_object(objects, kids))
            return false;
        if (kids > 0) {
            if (open_kids.size() >= max_nesting)
                return fail("objects nested more than " + std::to_string(max_nesting) + " levels deep");
            open_kids.push_back(kids);
        }
        // A loop, since removing the innermost level can uncover a parent that is at zero as well.
        while (!open_kids.empty() && open_kids.back() == 0)
            open_kids.pop_back();
    }
    if (!open_kids.empty())
        return fail_at_end(std::to_string(open_kids.back()) + " more child objects expected");
    return true;
}

// Expects the OBJECT line in tokens_ and reads on up to the kids line, which ends the object; the
// children are left to read, which gets their number through kids. The lines between may come in
// any order, except that numvert must precede numsurf.
bool AcReader::read_object(std::vector<ModelObject> &objects, long long &kids) {
    ModelObject object;
    object.mesh.name = tokens_.size() > 1 ? std::string(tokens_[1]) : std::string("object");
    bool seen_numvert = false;
    bool seen_numsurf = false;
    for (;;) {
        if (!next_content_line())
            return fail_at_end("OBJECT '" + object.mesh.name + "' has no kids line");
        if (!tokenize())
            return false;
        const std::string_view key = tokens_[0];
        float numbers[9];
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
            // texrep and texoff are the two left for the final 2; rot, with 9, sets the size of
            // numbers.
            const std::size_t count = key == "rot" ? 9 : key == "loc" ? 3 : key == "crease" ? 1 : 2;
            if (!expect_arguments(count))
                return false;
            for (std::size_t i = 0; i < count; ++i)
                if (!float_argument(i + 1, numbers[i]))
                    return false;
            // loc and rot place the object in its parent; the object keeps its
            // own coordinates, so they are read for checking only.
            if (key == "texrep") {
                object.transform.repeat_x = numbers[0];
                object.transform.repeat_y = numbers[1];
            } else if (key == "texoff") {
                object.transform.offset_x = numbers[0];
                object.transform.offset_y = numbers[1];
            }
        } else if (key == "subdiv") {
            // The level is checked as a count and then dropped, so the mesh stays as written.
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
            // read_surfaces checks each index against the vertices already read, so they have to
            // be complete by then.
            if (seen_numsurf)
                return fail("numvert after numsurf");
            seen_numvert = true;
            // The count is checked before read_vertices reserves for it, so a huge number in a
            // tiny file fails without allocating.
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
            // With 40 bytes left, kids 3 is refused: 3 * 14 is 42, more than 40 + 1.
            if (!count_argument(kids) || !check_count("kids", kids, max_kids, min_object))
                return false;
            break;
        } else {
            return fail("unknown keyword '" + std::string(key) + "' in OBJECT '" + object.mesh.name + "'");
        }
    }
    // Objects without geometry, such as a world or a group, are dropped, but kids is already set,
    // so their children are still read.
    if (!object.mesh.vertices.empty() || !object.mesh.faces.empty()) {
        if (object.texture.empty())
            object.no_texture_reason = "its OBJECT has no texture line";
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

// The bytes of a data block follow its line and may hold line breaks of
// their own.
bool AcReader::skip_data(long long bytes) {
    // Comparing first also keeps the end computed below within the text.
    if (bytes > remaining())
        return fail("data " + std::to_string(bytes) + " is more than the rest of the file holds");
    const std::size_t end = pos_ + static_cast<std::size_t>(bytes);
    for (std::size_t i = pos_; i < end; ++i)
        if (text_[i] == '\n')
            ++line_number_;
    pos_ = end;
    // A block that ends inside a line may leave only blanks on it, and the rest of that line is
    // passed over. With data 5 and the line hello, pos_ stands on the line break and moves behind
    // it; with data 3 the rest is lo and the count is refused. A count that takes in the line
    // break leaves nothing to do.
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
        // Each token is parsed, so a bad one after the third still fails, but only the first three
        // are kept: "0 1 0 0 0 1" gives 0, 1, 0.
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
    // Surfaces add no vertices, so this holds for the whole loop. Without a numvert line it is 0,
    // and then any ref fails the range check.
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
        // Checked in the wider type, so that 65536 is refused rather than cut to 0 by the cast
        // below.
        if (!parse_integer(tokens_[1], flags, true) || flags < 0 || flags > 0xFFFF)
            return fail("surface flags '" + std::string(tokens_[1]) + "' are not a 16-bit number");
        host::Face face;
        face.flags = static_cast<std::uint16_t>(flags);
        // -1 stands for no refs line yet. count_argument refuses negative counts, so a refs line
        // that passes ends the loop, refs 0 included. mat lines before it are checked and dropped.
        long long refs = -1;
        while (refs < 0) {
            if (!next_content_line())
                return fail_at_end(which + " has no refs line");
            if (!tokenize())
                return false;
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
            if (index < 0 || index >= vertex_count)
                return fail("vertex index " + std::to_string(index) + " is out of range (the object has " +
                            std::to_string(vertex_count) + " vertices)");
            host::Corner corner;
            // The index is below vertex_count, which numvert limits to 2^24, so it fits an int.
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

// Parses into a list of its own, so that objects is replaced only on success and keeps its
// contents when error is set.
bool parse_ac(const std::string &text, const std::string &path, std::vector<ModelObject> &objects, std::string &error) {
    AcReader reader(text, path);
    std::vector<ModelObject> read;
    if (!reader.read(read)) {
        error = reader.error();
        return false;
    }
    objects = std::move(read);
    return true;
}

} // namespace formats
