#pragma once
// A recipient's columns as variables in a text: "{name}" becomes the row's value of the column
// "name". The text keeps the marks' own syntax: "{{" and "}}" are braces, a variable runs from
// "{" to the next "}" on the same line, and what the row does not name (the marks' variables
// such as {page}, unknown names, "{name:...}") is left as it stands for the marks to resolve.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// The value of the variable `name`, or nothing to leave it as typed. `hasFormat`: written as
// "{name:FORMAT}".
using VariableLookup = std::function<std::optional<std::string>(const std::string& name, bool hasFormat)>;

// Walks `text`: each variable the lookup knows is replaced by `escape(value)`; the rest,
// doubled braces included, is copied unchanged.
std::string ReplaceVariables(const std::string& text, const VariableLookup& lookup,
                             const std::function<std::string(const std::string&)>& escape);

// The mark's text for one recipient: each column's variable replaced by the row's value, whose
// braces are doubled so that the marks show them as typed.
std::string FillRecipientFields(const std::string& text, const std::vector<std::string>& columns,
                                const std::vector<std::string>& fields);

// The names of the variables in `text` (known or not), each once, in order.
std::vector<std::string> VariableNames(const std::string& text);

} // namespace cli
