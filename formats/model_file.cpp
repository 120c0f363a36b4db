// Model files by extension.
#include "formats/model_file.h"
#include "formats/file_support.h"
#include "formats/model_writers.h"
#include "formats/text_encoding.h"

namespace formats {

bool load_model(const std::string &path, std::vector<ModelObject> &objects, std::string &error,
                std::vector<std::string> *files_read) {
    // The extension is checked before the file is opened, so an unsupported name fails without any
    // reading.
    const std::string extension = lower_extension(path);
    if (extension != "ac" && extension != "obj" && extension != "gltf" && extension != "glb") {
        error = path + ": unknown model format (use .ac, .obj, .gltf or .glb)";
        return false;
    }
    std::string data;
    if (!read_whole_file(path, data, error))
        return false;
    // Binary glTF is no text and must skip the text step below. The test goes by the first four
    // bytes, not the extension, so a binary file named .gltf is handled too.
    const bool binary_gltf = data.size() >= 4 && data.compare(0, 4, "glTF") == 0;
    if (!binary_gltf && !take_utf8_text(data, path, error))
        return false;
    // The nullptr is material_text: without it parse_obj reads each mtllib from disk and can list
    // it in files_read.
    bool loaded = extension == "ac"    ? parse_ac(data, path, objects, error)
                  : extension == "obj" ? parse_obj(data, path, objects, error, nullptr, files_read)
                                       : parse_gltf(data, path, objects, error, files_read);
    // A parser may succeed and yet find nothing, as parse_obj does for a file without vertices and
    // faces; callers of load_model get that as an error, so success means at least one object.
    if (loaded && objects.empty()) {
        error = path + ": holds no object with geometry";
        return false;
    }
    return loaded;
}

bool save_model(const std::string &path, const ModelObject &object, std::string &error) {
    const std::string extension = lower_extension(path);
    if (extension == "ac")
        return save_ac(path, object, error);
    if (extension == "obj")
        return save_obj(path, object, error);
    error = path + ": can only save .ac or .obj models";
    return false;
}

} // namespace formats
