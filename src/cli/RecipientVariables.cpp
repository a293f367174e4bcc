/*
 * Finds and fills {name} variables in text. walk scans the text once and hands literal pieces and
 * variables to two callbacks. ReplaceVariables fills the values a lookup knows,
 * FillRecipientFields supplies a row's fields by column name, and VariableNames lists the names
 * used.
 */
#include "RecipientVariables.h"

#include <algorithm>

namespace cli {

namespace {

// Calls onText for literal pieces and onVariable(name, hasFormat, whole) for each variable.
template <class Text, class Var>
void walk(const std::string& text, Text onText, Var onVariable) {
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // A doubled brace is passed on as both characters, not collapsed, so {{x}} stays literal
        // text in the result.
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            onText(text.substr(i, 2));
            i += 2;
            continue;
        }
        if (c == '{') {
            const size_t close = text.find('}', i + 1);
            if (close != std::string::npos) {
                const std::string inner = text.substr(i + 1, close - i - 1);
                // An inner { or line break makes the opening brace plain text: in {a{b} the first
                // { is text, then a, then {b} is the variable b.
                if (inner.find_first_of("{\r\n") == std::string::npos) {
                    const size_t colon = inner.find(':');
                    // The name stops at the first colon, so {date:%Y} gives the name date with
                    // hasFormat set.
                    onVariable(inner.substr(0, colon), colon != std::string::npos, text.substr(i, close - i + 1));
                    i = close + 1;
                    continue;
                }
            }
        }
        onText(std::string(1, c));
        ++i;
    }
}

// Doubles each brace in a value, so a{b comes out as a{{b, which walk reads as literal text rather
// than as a variable.
std::string doubleBraces(const std::string& value) {
    std::string out;
    for (char c : value) {
        out += c;
        if (c == '{' || c == '}') out += c;
    }
    return out;
}

} // namespace

std::string ReplaceVariables(const std::string& text, const VariableLookup& lookup,
                             const std::function<std::string(const std::string&)>& escape) {
    std::string out;
    walk(
        text, [&](const std::string& piece) { out += piece; },
        [&](const std::string& name, bool hasFormat, const std::string& whole) {
            const std::optional<std::string> value = lookup(name, hasFormat);
            // A variable the lookup does not know stays in the text as written, braces and format
            // included.
            out += value ? escape(*value) : whole;
        });
    return out;
}

std::string FillRecipientFields(const std::string& text, const std::vector<std::string>& columns,
                                const std::vector<std::string>& fields) {
    return ReplaceVariables(
        text,
        [&](const std::string& name, bool hasFormat) -> std::optional<std::string> {
            // A column takes no format, so {name:x} is left as written.
            if (hasFormat) return std::nullopt;
            const auto it = std::find(columns.begin(), columns.end(), name);
            if (it == columns.end()) return std::nullopt;
            const size_t k = static_cast<size_t>(it - columns.begin());
            // A field missing from a short row fills in as empty text.
            return k < fields.size() ? fields[k] : std::string();
        },
        doubleBraces);
}

std::vector<std::string> VariableNames(const std::string& text) {
    std::vector<std::string> names;
    walk(
        text, [](const std::string&) {},
        [&](const std::string& name, bool, const std::string&) {
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        });
    return names;
}

} // namespace cli
