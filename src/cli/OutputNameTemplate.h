#pragma once
// The file name of each recipient's copy, made from a template such as "{file}_{row}.pdf" (the
// default): {file} is the source's name without folder and extension, {row} the row's number
// counted from 1 and padded with zeros to the width of the list's last number (07 of 12), and
// each column of the list is a variable too; "{{" and "}}" are braces. Characters that a file
// name cannot hold on the common systems (/ \ : * ? " < > | and control characters) are
// replaced by "_", and the name says so.
#include <string>
#include <vector>

namespace cli {

inline constexpr const char* kDefaultOutputNameTemplate = "{file}_{row}.pdf";

struct OutputName {
    std::string name;
    bool replaced = false;   // characters became "_"
};

class OutputNameTemplate {
public:
    // Throws UsageError naming --name for a variable that is neither {file}, {row} nor a
    // column, or for a template that holds a folder separator.
    OutputNameTemplate(std::string text, std::vector<std::string> columns);

    // The name for row `row` (1-based) of a list of `rowCount` rows.
    OutputName For(const std::string& file, int row, int rowCount, const std::vector<std::string>& fields) const;

private:
    std::string text_;
    std::vector<std::string> columns_;
};

// `text` with each character a file name cannot hold replaced by "_"; `replaced` tells whether any was.
std::string SafeFileNamePart(const std::string& text, bool& replaced);

// Why `name` cannot be a file name (empty, ".", "..", longer than 255 bytes), or "" when it can.
std::string FileNameProblem(const std::string& name);

} // namespace cli
