// The `ovelline._ovelline` extension: turns Python arguments (paths, NumPy
// arrays, keyword options) into an ovelline::Job, runs the bake with the GIL
// released and hands the result back as plain Python objects. The public
// face of the package (ovelline.bake, ovelline.Error, the result class) is
// in ovelline/__init__.py.
#include "include/ovelline/ovelline.h"

#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

// NumPy sizes are signed; the cast lets the count size a vector and be compared with size_t
// indices without mixing signs.
std::size_t element_count(const py::array &array) { return static_cast<std::size_t>(array.size()); }

// NumPy gives every signed integer dtype the kind 'i' and every unsigned one 'u', whatever the
// width. Booleans have a kind of their own, 'b', so a mask passed by mistake as an index list is
// refused rather than read as zeros and ones.
bool is_integer_array(const py::array &array) {
    const char kind = array.dtype().kind();
    return kind == 'i' || kind == 'u';
}

// Integer indices (any integer dtype) as uint32, each below limit.
std::vector<std::uint32_t> index_vector(const py::handle &object, const char *what, std::size_t limit,
                                        const char *limit_name) {
    // ensure gives a null array and clears the Python error instead of throwing, so that the
    // message raised here can name the argument.
    py::array array = py::array::ensure(object);
    if (!array)
        throw py::type_error(std::string(what) + " must be an array of integers");
    // The dtype is looked at before the conversion below, because forcecast would silently cut 1.7
    // down to 1. An empty array is let through whatever its dtype, since NumPy makes an empty list
    // a float64 array.
    if (array.size() > 0 && !is_integer_array(array))
        throw py::type_error(std::string(what) + " must hold integers, not " +
                             py::str(array.dtype()).cast<std::string>());
    // The c_style flag gives contiguous memory in row order, so the plain data[i] below is right
    // for slices and transposed arrays too. The shape is lost here: a (5, 4) array comes out as 20
    // indices, row after row, so a caller that cares about the shape checks it beforehand.
    auto values = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(array);
    if (!values)
        throw py::type_error(std::string(what) + " must be an array of integers");
    std::vector<std::uint32_t> out(element_count(values));
    const std::int64_t *data = values.data();
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The sign is tested first, since a negative value turned unsigned would be huge. An
        // unsigned 64-bit input past the signed range has wrapped to a negative number in the
        // conversion and is refused here as well. The limit itself is outside: with 8 vertices, 7
        // is the last index accepted.
        if (data[i] < 0 || static_cast<std::uint64_t>(data[i]) >= limit)
            throw py::value_error(std::string(what) + "[" + std::to_string(i) + "] is " + std::to_string(data[i]) +
                                  ", outside 0 to " + std::to_string(limit) + " (" + limit_name + ")");
        out[i] = static_cast<std::uint32_t>(data[i]);
    }
    return out;
}

// "(2, 5)" for an array of that shape.
std::string shape_text(const py::array &array) {
    // Follows Python's own way of writing tuples, with the trailing comma for one dimension: a
    // flat array of 7 gives "(7,)", and an array without dimensions "()".
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d)
        text += (d ? ", " : "") + std::to_string(array.shape(d));
    return text + (array.ndim() == 1 ? ",)" : ")");
}

// A float array of shape (N, width) as N * width floats, every one finite.
std::vector<float> float_rows(const py::handle &object, const char *what, py::ssize_t width) {
    py::array array = py::array::ensure(object);
    if (!array)
        throw py::type_error(std::string(what) + " must be an array of numbers");
    const char kind = array.dtype().kind();
    // Checked on the original dtype, since the conversion to float below could otherwise turn
    // booleans or strings of digits into numbers. Integers are welcome here, unlike fractions in
    // index_vector.
    if (array.size() > 0 && kind != 'f' && kind != 'i' && kind != 'u')
        throw py::type_error(std::string(what) + " must hold numbers, not " +
                             py::str(array.dtype()).cast<std::string>());
    auto values = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(array);
    if (!values)
        throw py::type_error(std::string(what) + " must be an array of numbers");
    // An array of shape (0, width) passes and gives an empty vector, while a plain empty list is
    // one-dimensional and fails here. Callers may therefore divide the result's size by width
    // without a remainder.
    if (values.ndim() != 2 || values.shape(1) != width)
        throw py::value_error(std::string(what) + " must have the shape (N, " + std::to_string(width) + "), not " +
                              shape_text(values));
    std::vector<float> out(values.data(), values.data() + values.size());
    // Runs on the converted floats, not on the input, so a double such as 1e39, finite in itself
    // but infinite as a float, is caught too. The row named is the flat index over the width:
    // element 7 of a three-wide array is in row 2.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!std::isfinite(out[i]))
            throw py::value_error(std::string(what) + " row " + std::to_string(i / static_cast<std::size_t>(width)) +
                                  " holds a value that is not finite (or too large for a float)");
    return out;
}

// A NumPy image, (H, W, C) with C 1 to 4 or (H, W) grey, uint8, top row
// first, as the library's Image.
ovelline::Image image_from_array(const py::handle &object, const std::string &what) {
    py::array array = py::array::ensure(object);
    if (!array)
        throw py::type_error(what + " must be a NumPy array of shape (H, W, C)");
    // No conversion is tried: floats from 0 to 1 cast to bytes would come out nearly all black, so
    // the caller has to choose the scaling.
    if (!array.dtype().is(py::dtype::of<std::uint8_t>()))
        throw py::type_error(what + " must be uint8 (0 to 255), not " + py::str(array.dtype()).cast<std::string>());
    if (array.ndim() != 2 && array.ndim() != 3)
        throw py::value_error(what + " must have the shape (H, W, C) or (H, W)");
    const py::ssize_t height = array.shape(0), width = array.shape(1);
    // A two-dimensional array counts as one channel; its bytes already lie as an (H, W, 1) image
    // would have them.
    const py::ssize_t channels = array.ndim() == 3 ? array.shape(2) : 1;
    if (channels < 1 || channels > 4)
        throw py::value_error(what + " must have 1 to 4 channels, not " + std::to_string(channels));
    // Keeps width x height x channels within an int, by dividing so that the test cannot overflow
    // itself. With width 30000 and 4 channels, 2147483647 / 30000 / 4 gives 17895 as the tallest
    // image. The tests for sides below 1 come first and, with the channel check above, keep the
    // divisors from being zero.
    if (width < 1 || height < 1 || width > std::numeric_limits<int>::max() ||
        height > std::numeric_limits<int>::max() / width / channels)
        throw py::value_error(what + " of " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels cannot be used");
    // The dtype is already right, so only the layout can change: a flipped or cropped view is
    // copied into contiguous rows. The assign below copies the bytes once more into the image,
    // which then no longer depends on the NumPy array.
    auto pixels = py::array_t<std::uint8_t, py::array::c_style>::ensure(array);
    ovelline::Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.channels = static_cast<int>(channels);
    image.pixels.assign(pixels.data(), pixels.data() + pixels.size());
    return image;
}

// A library image as an (H, W, C) uint8 array that owns its pixels (moved,
// not copied).
py::array image_to_array(ovelline::Image &&image) {
    // The vector goes on the heap because its bytes must outlive this call; the capsule takes it
    // over and deletes it when the last array or view that refers to it is gone.
    auto *pixels = new std::vector<std::uint8_t>(std::move(image.pixels));
    py::capsule owner(pixels, [](void *p) { delete static_cast<std::vector<std::uint8_t> *>(p); });
    const std::vector<py::ssize_t> shape{image.height, image.width, image.channels};
    // Steps in bytes along rows, columns and channels: an RGB image 4 pixels wide has 12, 3 and 1.
    // The cast comes before the product so that it is worked out in the wider type.
    const std::vector<py::ssize_t> strides{static_cast<py::ssize_t>(image.width) * image.channels, image.channels, 1};
    // Passing owner as the base is what makes NumPy use the vector's memory in place and hold on
    // to the capsule; without a base, pybind11 would copy the data.
    return py::array(py::dtype::of<std::uint8_t>(), shape, strides, pixels->data(), owner);
}

// ovelline.Mesh(positions, faces, uvs, image=None, name="", *, face_sizes=None,
// uv_indices=None, textures=None).
ovelline::Mesh make_mesh(const py::object &positions, const py::object &faces, const py::object &uvs,
                         const py::object &image, const std::string &name, const py::object &face_sizes,
                         const py::object &uv_indices, const py::object &textures) {
    ovelline::Mesh mesh;
    mesh.name = name;
    // The order of the steps below matters: the positions give the vertex count that bounds the
    // face indices, and the indices give the corner count that the UVs are measured against.
    mesh.positions = float_rows(positions, "positions", 3);
    const std::size_t vertex_count = mesh.positions.size() / 3;
    // Vertex indices are stored in 32 bits; with this cap, any face index that index_vector
    // accepts against vertex_count fits.
    if (vertex_count > std::numeric_limits<std::uint32_t>::max())
        throw py::value_error("positions: too many vertices");

    py::array face_array = py::array::ensure(faces);
    if (!face_array)
        throw py::type_error("faces must be an array of vertex indices");
    std::size_t face_count = 0;
    // Settles the shape of faces while it is still known, since index_vector flattens it.
    // mesh.face_sizes stays empty for plain triangles, and the readers of the mesh further down
    // take empty to mean three corners a face.
    if (face_sizes.is_none()) {
        if (face_array.ndim() == 2) {
            const py::ssize_t corners = face_array.shape(1);
            if (corners < 3)
                throw py::value_error("faces must have the shape (F, 3) or (F, K) with K of 3 or more");
            face_count = static_cast<std::size_t>(face_array.shape(0));
            // Faces of K corners become a list of equal sizes: an array of shape (5, 4) gives five
            // entries of 4 beside its 20 indices.
            if (corners != 3)
                mesh.face_sizes.assign(face_count, static_cast<std::uint32_t>(corners));
        } else if (face_array.ndim() == 1) {
            // Without sizes a flat list can only be triangles: 12 indices make 4 faces, while 13
            // are refused.
            if (face_array.size() % 3 != 0)
                throw py::value_error("faces: a flat array of " + std::to_string(face_array.size()) +
                                      " indices is no list of triangles (give face_sizes for polygons)");
            face_count = static_cast<std::size_t>(face_array.size() / 3);
        } else {
            throw py::value_error("faces must have the shape (F, 3), (F, K), or be flat with face_sizes");
        }
    } else {
        if (face_array.ndim() != 1)
            throw py::value_error("faces must be a flat index array when face_sizes is given");
        // The limit here only keeps each size within 32 bits; the lower bound of 3 and the sum are
        // checked below.
        mesh.face_sizes =
            index_vector(face_sizes, "face_sizes", std::numeric_limits<std::uint32_t>::max(), "a face's corner count");
        face_count = mesh.face_sizes.size();
        // Summed in 64 bits, as many 32-bit sizes could wrap round and match by accident. Sizes of
        // 3 and 4 need exactly 7 indices in faces; any other number would shift every later face
        // onto the wrong corners.
        std::uint64_t corners = 0;
        for (std::size_t f = 0; f < mesh.face_sizes.size(); ++f) {
            if (mesh.face_sizes[f] < 3)
                throw py::value_error("face_sizes[" + std::to_string(f) + "] is " + std::to_string(mesh.face_sizes[f]) +
                                      ": a face has 3 corners or more");
            corners += mesh.face_sizes[f];
        }
        if (corners != static_cast<std::uint64_t>(face_array.size()))
            throw py::value_error("face_sizes add up to " + std::to_string(corners) + " corners, but faces holds " +
                                  std::to_string(face_array.size()) + " indices");
    }
    // Catches each way of giving nothing: a (0, 3) array, an empty flat list, or an empty
    // face_sizes.
    if (face_count == 0)
        throw py::value_error("faces: the mesh has no faces");
    // With no positions the limit is 0, so every index is refused and a mesh without vertices ends
    // here.
    mesh.indices = index_vector(face_array, "faces", vertex_count, "the vertex count");
    const std::size_t corner_count = mesh.indices.size();

    // Only the number of dimensions is checked here, so that the row count can be read; float_rows
    // checks that there are two columns.
    py::array uv_array = py::array::ensure(uvs);
    if (!uv_array || uv_array.ndim() != 2)
        throw py::value_error("uvs must have the shape (corners, 2) or (vertices, 2)");
    const std::size_t uv_rows = static_cast<std::size_t>(uv_array.shape(0));
    mesh.uvs = float_rows(uv_array, "uvs", 2);
    // Explicit indices win over any guess from the row count. Otherwise the corner count is tried
    // before the vertex count: a tetrahedron has 12 corners and 4 vertices, so 12 rows are per
    // corner and 4 per vertex. Where both counts agree, as with two separate triangles on 6
    // vertices, the rows are read per corner, in the order of faces. uv_indices left empty stands
    // for that reading.
    if (!uv_indices.is_none()) {
        mesh.uv_indices = index_vector(uv_indices, "uv_indices", uv_rows, "the rows of uvs");
        if (mesh.uv_indices.size() != corner_count)
            throw py::value_error("uv_indices holds " + std::to_string(mesh.uv_indices.size()) +
                                  " indices for the faces' " + std::to_string(corner_count) + " corners");
    } else if (uv_rows == corner_count) {
        // One pair per corner, face after face.
    } else if (uv_rows == vertex_count) {
        // With one UV row per vertex, a corner's vertex index is also its UV row: a corner at
        // vertex 5 reads row 5.
        mesh.uv_indices = mesh.indices;
    } else {
        throw py::value_error("uvs has " + std::to_string(uv_rows) + " rows: give one per corner (" +
                              std::to_string(corner_count) + ") or one per vertex (" + std::to_string(vertex_count) +
                              "), or uv_indices");
    }
    if (!image.is_none())
        mesh.image = image_from_array(image, "image");
    if (!textures.is_none()) {
        if (!py::isinstance<py::dict>(textures))
            throw py::type_error("textures must be a dict of channel name -> image");
        // Channels are kept in the dict's order, and their names are taken as given, with no check
        // against a list. The channel goes into the label so that an error says which image was
        // wrong, as in textures['normal'].
        for (auto item : textures.cast<py::dict>()) {
            const std::string channel = py::cast<std::string>(item.first);
            mesh.textures.push_back({channel, image_from_array(item.second, "textures['" + channel + "']")});
        }
    }
    return mesh;
}

// A path, a (path, texture) pair or a Mesh as a bake's object.
ovelline::Object make_object(const py::handle &item, const char *what) {
    ovelline::Object object;
    if (py::isinstance<ovelline::Mesh>(item)) {
        // Casting to a value copies the mesh, arrays included, so the job holds its own data,
        // which can be read while the GIL is released.
        object.mesh = item.cast<ovelline::Mesh>();
        return object;
    }
    const py::object fspath = py::module_::import("os").attr("fspath");
    // Only a tuple of exactly two counts as a pair; a list of two falls through to the error at
    // the end. Either half may be a string or a path object, as os.fspath accepts both.
    if (py::isinstance<py::tuple>(item) && py::len(item) == 2) {
        py::tuple pair = item.cast<py::tuple>();
        object.path = py::cast<std::string>(fspath(pair[0]));
        object.texture = py::cast<std::string>(fspath(pair[1]));
        return object;
    }
    // A str has no __fspath__ method, hence the separate test; os.fspath hands it back unchanged.
    if (py::isinstance<py::str>(item) || py::hasattr(item, "__fspath__")) {
        object.path = py::cast<std::string>(fspath(item));
        return object;
    }
    throw py::type_error(std::string(what) + " must be a path, a (model, texture) pair or an ovelline.Mesh, not " +
                         py::str(py::type::handle_of(item).attr("__name__")).cast<std::string>());
}

// Reads one option as T and turns pybind11's cast error, which doesn't say which option was at
// fault, into a TypeError naming the option and the type it was given. The key must be present:
// callers test contains first.
template <typename T>
T option_value(const py::dict &options, const char *key) {
    try {
        return options[key].cast<T>();
    } catch (const py::cast_error &) {
        throw py::type_error(std::string(key) + "= has the wrong type: " +
                             py::str(py::type::handle_of(options[key]).attr("__name__")).cast<std::string>());
    }
}

// The match is exact, including case. The list for the error message grows as names fail to match,
// so it is complete by the time the loop runs out. A name added to an allowed list also needs a
// look at the caller's comparison, which sorts the accepted names into two settings.
std::string choice(const py::dict &options, const char *key, std::initializer_list<const char *> allowed) {
    const std::string value = option_value<std::string>(options, key);
    std::string list;
    for (const char *name : allowed) {
        if (value == name)
            return value;
        list += list.empty() ? "" : ", ";
        list += name;
    }
    throw py::value_error(std::string(key) + "='" + value + "': choose one of " + list);
}

// The keyword options (names checked by the caller) onto the job's structs.
void apply_options(ovelline::Job &job, const py::dict &options) {
    // An option that is absent leaves the job's default in place. Those tested with is_none take
    // None as absent too; for the choices without that test, None is a value of the wrong type and
    // raises.
    if (options.contains("padding") && !options["padding"].is_none())
        job.finish.padding = option_value<int>(options, "padding");
    if (options.contains("padding_mode"))
        job.finish.padding_adjacent = choice(options, "padding_mode", {"fill", "adjacent"}) == "adjacent";
    // "nearest" and "closest" mean the same here: both turn the closest-surface search on, and
    // only "leave" turns it off.
    if (options.contains("unmatched"))
        job.unmatched.closest_surface = choice(options, "unmatched", {"nearest", "closest", "leave"}) != "leave";
    if (options.contains("unmatched_samples"))
        job.unmatched.samples = option_value<int>(options, "unmatched_samples");
    if (options.contains("max_distance") && !options["max_distance"].is_none())
        job.unmatched.max_distance = option_value<double>(options, "max_distance");
    if (options.contains("miss_color") && !options["miss_color"].is_none()) {
        // Read as ints rather than bytes so that a value out of range reaches the check below and
        // is reported by its number; only then is it narrowed.
        auto color = option_value<std::vector<int>>(options, "miss_color");
        if (color.size() != 3)
            throw py::value_error("miss_color= takes three values, R, G, B");
        std::array<std::uint8_t, 3> rgb{};
        for (std::size_t i = 0; i < 3; ++i) {
            if (color[i] < 0 || color[i] > 255)
                throw py::value_error("miss_color=: " + std::to_string(color[i]) + " is outside 0 to 255");
            rgb[i] = static_cast<std::uint8_t>(color[i]);
        }
        job.unmatched.miss_color = rgb;
    }
    if (options.contains("pairing"))
        job.pairing.matched = choice(options, "pairing", {"matched", "sorted"}) == "matched";
    if (options.contains("pose"))
        job.pairing.pose = option_value<std::string>(options, "pose");
    if (options.contains("texel_centers"))
        job.prepare.texel_centers = option_value<bool>(options, "texel_centers");
    if (options.contains("filter"))
        job.prepare.filter_bilinear = choice(options, "filter", {"nearest", "bilinear"}) == "bilinear";
    if (options.contains("gutter") && !options["gutter"].is_none())
        job.finish.transparent_gutter = choice(options, "gutter", {"transparent"}) == "transparent";
    // A single name may be given without a list. The string case needs its own branch, because
    // pybind11 does not convert a str to a vector of strings.
    if (options.contains("normal_maps") && !options["normal_maps"].is_none()) {
        if (py::isinstance<py::str>(options["normal_maps"]))
            job.finish.normal_maps = {option_value<std::string>(options, "normal_maps")};
        else
            job.finish.normal_maps = option_value<std::vector<std::string>>(options, "normal_maps");
    }
    if (options.contains("udim"))
        job.output.udim = option_value<bool>(options, "udim");
    const py::object fspath = py::module_::import("os").attr("fspath");
    // The last branch takes whatever is neither "save" nor "json", so a key added to this list
    // needs a branch of its own, or it would overwrite the report's path.
    for (const char *key : {"save", "json", "report"}) {
        if (!options.contains(key) || options[key].is_none())
            continue;
        std::string path = py::cast<std::string>(fspath(options[key]));
        if (std::string(key) == "save")
            job.output.save = path;
        else if (std::string(key) == "json")
            job.output.json = path;
        else
            job.output.report = path;
    }
    if (options.contains("plugin") && !options["plugin"].is_none())
        job.run.plugin = py::cast<std::string>(fspath(options["plugin"]));
    if (options.contains("whole_buffer"))
        job.run.whole_buffer = option_value<bool>(options, "whole_buffer");
    if (options.contains("quiet"))
        job.run.quiet = option_value<bool>(options, "quiet");
    if (options.contains("all_objects"))
        job.output.all_objects = option_value<bool>(options, "all_objects");
    if (options.contains("images_in_result"))
        job.output.images_in_result = option_value<bool>(options, "images_in_result");
}

// The raw result: status, error, [(channel, tile, path, image)], summary
// text, warnings, messages.
py::tuple run_bake(const py::object &sources, const py::object &destination, const py::object &output,
                   const py::object &size, bool best, const py::object &threads, bool all_textures,
                   const py::dict &options, const py::object &progress, const py::object &message) {
    ovelline::Job job;
    // A lone source is recognised before anything is iterated, as a str would otherwise be taken
    // as one source per character. A bare tuple is iterated, so a (model, texture) pair has to
    // stand inside a list to be read as one source.
    if (py::isinstance<ovelline::Mesh>(sources) || py::isinstance<py::str>(sources) ||
        py::hasattr(sources, "__fspath__")) {
        job.sources.push_back(make_object(sources, "a source"));
    } else {
        for (auto item : sources)
            job.sources.push_back(make_object(item, "a source"));
    }
    // Also covers an iterable that yields nothing, such as a spent generator.
    if (job.sources.empty())
        throw py::value_error("sources: give at least one source");
    job.destination = make_object(destination, "the destination");
    if (!output.is_none())
        job.output.path = py::cast<std::string>(py::module_::import("os").attr("fspath")(output));
    if (!size.is_none()) {
        std::vector<int> wh;
        // One whole number means a square: 1024 becomes 1024 x 1024. Anything else has to convert
        // to a list of exactly two ints.
        if (py::isinstance<py::int_>(size)) {
            wh = {size.cast<int>(), size.cast<int>()};
        } else {
            try {
                wh = size.cast<std::vector<int>>();
            } catch (const py::cast_error &) {
                throw py::type_error("size= takes a width and a height, (W, H), or one number for a square");
            }
        }
        if (wh.size() != 2)
            throw py::value_error("size= takes a width and a height, (W, H)");
        job.output.size = std::array<int, 2>{wh[0], wh[1]};
    }
    job.best = best;
    if (!threads.is_none()) {
        if (!py::isinstance<py::int_>(threads))
            throw py::type_error("threads= takes a whole number");
        job.run.threads = threads.cast<int>();
    }
    job.output.all_textures = all_textures;
    apply_options(job, options);

    // A callback's exception cannot cross the bake: the first one is kept,
    // later calls are skipped, and it is raised when the bake returns. The
    // callbacks hold plain pointers to objects of this frame, so that a copy
    // the library makes of them never touches a reference count without the
    // interpreter.
    py::object pending;
    const py::object *progress_function = &progress, *message_function = &message;
    py::object *first_error = &pending;
    // A callback given as None is left unset, so the bake has no Python function to call for it.
    ovelline::Callbacks callbacks;
    if (!progress.is_none()) {
        callbacks.progress = [progress_function, first_error](const ovelline::Progress &step) {
            // The bake runs without the GIL, so it must be taken before any Python object is
            // touched, pending included. Holding it also keeps calls from different threads from
            // racing to store the first error.
            py::gil_scoped_acquire gil;
            if (*first_error)
                return;
            try {
                (*progress_function)(step.phase, step.fraction);
            } catch (py::error_already_set &error) {
                *first_error = error.value();
            }
        };
    }
    if (!message.is_none()) {
        // Shares first_error with the progress callback, so an exception in either one silences
        // both for the rest of the bake.
        callbacks.message = [message_function, first_error](const std::string &line) {
            py::gil_scoped_acquire gil;
            if (*first_error)
                return;
            try {
                (*message_function)(line);
            } catch (py::error_already_set &error) {
                *first_error = error.value();
            }
        };
    }

    ovelline::Result result;
    {
        // Everything the bake needs has been converted to C++ values by now. The braces matter:
        // leaving them takes the GIL back, which all the code below relies on.
        py::gil_scoped_release released;
        result = ovelline::bake(job, callbacks);
    }
    // A callback's exception takes precedence over the bake's outcome, which is then dropped. It
    // is set again as Python's current error with its own type, and error_already_set carries it
    // out to the caller.
    if (pending) {
        PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(pending.ptr())), pending.ptr());
        throw py::error_already_set();
    }
    py::list images;
    // The pixels are moved out of result, so its images must not be read after this loop; the
    // other fields of each are copied.
    for (ovelline::BakedImage &baked : result.images)
        images.append(py::make_tuple(baked.channel, baked.tile, baked.path, image_to_array(std::move(baked.image))));
    // A status that reports failure is returned like any other, with its error text, and raises
    // nothing here; the caller has to look at it. The summary goes out as bytes, so it is not
    // decoded on the way.
    return py::make_tuple(static_cast<int>(result.status), result.error, images, py::bytes(result.summary_json),
                          result.warnings, result.messages);
}

} // namespace

// The name must match the built extension's file name, since Python looks for an init function
// made from it.
PYBIND11_MODULE(_ovelline, module) {
    module.doc() = "The Ovelline library's bake, for the ovelline package (use ovelline.bake).";
    // Registering the type does more than offer a constructor: the isinstance checks in
    // make_object and run_bake recognise a Mesh through it. Its attributes are read-only, so a
    // mesh cannot drift from what make_mesh checked.
    py::class_<ovelline::Mesh>(module, "Mesh", R"(A mesh in memory, in world space, with its texture.

Mesh(positions, faces, uvs, image=None, name="", *, face_sizes=None,
     uv_indices=None, textures=None)

positions   (V, 3) numbers
faces       (F, 3) triangles or (F, K) faces of K corners (vertex indices,
            counter-clockwise seen from outside), or a flat index array with
            face_sizes
uvs         (corners, 2): one (u, v) per face corner, face after face; or
            (V, 2): one per vertex; or any rows picked by uv_indices. v is up.
image       (H, W, C) uint8, top row first, C 1 to 4 (a source's painting; a
            destination's sets the output's size)
textures    dict channel -> image: further channels of its material
            ("normal", "metallicroughness", ...), for all_textures=True)")
        .def(py::init(&make_mesh), py::arg("positions"), py::arg("faces"), py::arg("uvs"),
             py::arg("image") = py::none(), py::arg("name") = "", py::kw_only(), py::arg("face_sizes") = py::none(),
             py::arg("uv_indices") = py::none(), py::arg("textures") = py::none())
        .def_readonly("name", &ovelline::Mesh::name)
        .def_property_readonly("vertex_count", [](const ovelline::Mesh &mesh) { return mesh.positions.size() / 3; })
        .def_property_readonly("face_count",
                               [](const ovelline::Mesh &mesh) {
                                   // Relies on make_mesh leaving face_sizes empty for triangles:
                                   // 12 indices are then 4 faces. Otherwise there is one size per
                                   // face.
                                   return mesh.face_sizes.empty() ? mesh.indices.size() / 3 : mesh.face_sizes.size();
                               })
        .def_property_readonly("has_image", [](const ovelline::Mesh &mesh) { return mesh.image.has_value(); })
        .def("__repr__", [](const ovelline::Mesh &mesh) {
            const std::size_t faces = mesh.face_sizes.empty() ? mesh.indices.size() / 3 : mesh.face_sizes.size();
            std::string text = "<ovelline.Mesh";
            if (!mesh.name.empty())
                text += " '" + mesh.name + "'";
            text += ": " + std::to_string(mesh.positions.size() / 3) + " vertices, " + std::to_string(faces) + " faces";
            // The image part appears only when the mesh has one, as in "<ovelline.Mesh 'cube': 8
            // vertices, 12 faces, 512 x 512 image>".
            if (mesh.image)
                text +=
                    ", " + std::to_string(mesh.image->width) + " x " + std::to_string(mesh.image->height) + " image";
            return text + ">";
        });
    // No argument has a default, so the caller passes all of them, with None for those it leaves
    // open and a dict, empty if need be, for options.
    module.def("bake", &run_bake, py::arg("sources"), py::arg("destination"), py::arg("output"), py::arg("size"),
               py::arg("best"), py::arg("threads"), py::arg("all_textures"), py::arg("options"), py::arg("progress"),
               py::arg("message"));
    module.def("version", &ovelline::version);
}
