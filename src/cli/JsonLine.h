#pragma once
// One JSON object on one line, written by hand so that names come out exactly as the tool's
// results document them. Valid UTF-8 is written as it stands (quotes, backslashes and control
// characters escaped). A byte that is not part of a valid UTF-8 sequence, as in a file name in
// another encoding, becomes the lone low surrogate \uDCXX (XX the byte: 0x80 to 0xFF), the
// mapping Python calls "surrogateescape": valid UTF-8 never holds those code points, so the text
// maps back to exactly the same bytes, e.g. in Python
//     json.loads(line)["input"].encode("utf-8", "surrogateescape")
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

std::string JsonString(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);

class JsonLine {
public:
    JsonLine& text(const char* key, const std::optional<std::string>& value);
    JsonLine& number(const char* key, const std::optional<long long>& value);
    JsonLine& texts(const char* key, const std::vector<std::string>& values);
    // A value that is already JSON (an object or array made elsewhere).
    JsonLine& raw(const char* key, const std::string& json);
    std::string str() const { return body_ + "}"; }

private:
    void key(const char* k);
    std::string body_ = "{";
};

} // namespace cli
