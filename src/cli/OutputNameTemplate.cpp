/*
 * Turns a --name template into one file name per recipient row. The constructor checks the
 * template once and rejects folder separators, unknown variables and format parts, so For can fill
 * in variables without handling errors. For pads {row}, takes column values by position and
 * doubles the braces in values. It then turns every doubled brace back into one in a single pass
 * and replaces the characters a file name cannot hold.
 */
#include "OutputNameTemplate.h"

#include <algorithm>

#include "CliArgs.h"
#include "RecipientVariables.h"

namespace cli {

// `replaced` is only ever set, never cleared, so one flag can gather the result of several calls.
std::string SafeFileNamePart(const std::string& text, bool& replaced) {
    std::string out = text;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) {
            c = '_';
            replaced = true;
        }
    }
    return out;
}

std::string FileNameProblem(const std::string& name) {
    if (name.empty()) return "the name is empty";
    if (name == "." || name == "..") return "'" + name + "' names a folder, not a file";
    if (name.size() > 255) return "the name is longer than 255 bytes";
    return {};
}

namespace {

// Values go into the name with their braces doubled, as the template's own literal braces are;
// one pass at the end turns every pair into one brace.
std::string singleBraces(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // Example: "a{{b}}" becomes "a{b}", while a lone "{" stays as it is.
        if ((text[i] == '{' || text[i] == '}') && i + 1 < text.size() && text[i + 1] == text[i]) ++i;
    }
    return out;
}

std::string doubledBraces(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '{' || c == '}') out += c;
    }
    return out;
}

} // namespace

OutputNameTemplate::OutputNameTemplate(std::string text, std::vector<std::string> columns)
    : text_(std::move(text)), columns_(std::move(columns)) {
    if (text_.find_first_of("/\\") != std::string::npos)
        throw UsageError("--name: '" + text_ + "' holds a folder separator; it names the file inside --output-dir");
    std::string unknown;
    // A dry run of the substitution that only collects names: each variable is replaced by
    // nothing, and a known name with a format part, such as {row:...}, counts as unknown as well.
    ReplaceVariables(
        text_,
        [&](const std::string& name, bool hasFormat) -> std::optional<std::string> {
            const bool known = name == "file" || name == "row" ||
                               std::find(columns_.begin(), columns_.end(), name) != columns_.end();
            if (!known || hasFormat) unknown += std::string(unknown.empty() ? "" : ", ") + "{" + name + (hasFormat ? ":...}" : "}");
            return std::string();
        },
        [](const std::string& v) { return v; });
    if (!unknown.empty()) {
        std::string known = "{file} {row}";
        for (const std::string& c : columns_) known += " {" + c + "}";
        throw UsageError("--name: unknown variable " + unknown + " (known: " + known + ")");
    }
}

OutputName OutputNameTemplate::For(const std::string& file, int row, int rowCount,
                                   const std::vector<std::string>& fields) const {
    OutputName out;
    // Example: rowCount 12 gives width 2, so row 7 becomes "07"; a rowCount of 0 or less counts as
    // 1, which gives no padding.
    const size_t width = std::to_string(std::max(rowCount, 1)).size();
    std::string number = std::to_string(row);
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    const std::string named = ReplaceVariables(
        text_,
        [&](const std::string& name, bool) -> std::optional<std::string> {
            if (name == "row") return number;
            const auto it = std::find(columns_.begin(), columns_.end(), name);
            if (it != columns_.end()) {
                const size_t k = static_cast<size_t>(it - columns_.begin());
                // A row with fewer fields than there are columns fills each missing column with
                // nothing.
                return k < fields.size() ? fields[k] : std::string();
            }
            return file;   // the constructor let no other name through
        },
        doubledBraces);
    // The replacement runs after the values are in, so a separator that comes from a column also
    // becomes '_'.
    out.name = SafeFileNamePart(singleBraces(named), out.replaced);
    return out;
}

} // namespace cli
