/*
 * Puts empty objects in place of null entries in the arrays directly under the JSON root, for
 * plain text and the binary container alike. with_empty_objects finds the JSON, mend edits it in
 * place and tells whether anything changed, and only then is the text written anew; otherwise the
 * input comes back byte for byte.
 */
#include "formats/gltf_empty_objects.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>

namespace formats {
namespace {

std::uint32_t word_at(const std::string &data, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, data.data() + at, 4);
    return value;
}

void put_word(std::string &data, std::uint32_t value) {
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    data.append(bytes, 4);
}

// True when an entry was mended.
bool mend(nlohmann::json &json) {
    bool mended = false;
    if (!json.is_object())
        return false;
    for (auto &member : json.items())
        if (member.value().is_array())
            for (nlohmann::json &entry : member.value())
                if (entry.is_null()) {
                    entry = nlohmann::json::object();
                    mended = true;
                }
    return mended;
}

} // namespace

std::string with_empty_objects(const std::string &data, bool binary) {
    if (!binary) {
        // With exceptions off, text that fails to parse gives a discarded value, which is not an
        // object, so mend returns false and data is returned.
        nlohmann::json json = nlohmann::json::parse(data, nullptr, false);
        return mend(json) ? json.dump() : data;
    }
    // 12-byte header, then the JSON chunk (length, type, text padded with
    // spaces to 4 bytes) and whatever chunks follow, kept as they are.
    if (data.size() < 20)
        return data;
    // The size check above keeps the subtraction of 20 from wrapping.
    const std::uint32_t json_length = word_at(data, 12);
    if (json_length > data.size() - 20)
        return data;
    nlohmann::json json = nlohmann::json::parse(data.substr(20, json_length), nullptr, false);
    if (!mend(json))
        return data;
    std::string text = json.dump();
    // The outer remainder stops a full extra word: 13 characters gain 3 spaces, 16 gain none.
    text.append((4 - text.size() % 4) % 4, ' ');
    const std::string rest = data.substr(20 + json_length);
    std::string out = data.substr(0, 8);
    // Both lengths are counted from the padded text, since it may differ in size from the old.
    put_word(out, static_cast<std::uint32_t>(12 + 8 + text.size() + rest.size()));
    put_word(out, static_cast<std::uint32_t>(text.size()));
    out += data.substr(16, 4);
    out += text;
    out += rest;
    return out;
}

} // namespace formats
