/*
 * Turns a recipient list's bytes into column names and rows, collecting every problem as a line
 * rather than stopping at the first. splitRecords cuts the text into records and notes the first
 * quoting problem of each record. ParseRecipientList then drops a byte-order mark and empty lines,
 * checks the first record as column names, and keeps only the rows whose quoting, field count and
 * UTF-8 text are sound. Row numbers count records after empty lines are dropped, so rows left out
 * leave gaps in the numbers.
 */
#include "RecipientList.h"

#include <algorithm>
#include <map>

#include "JsonLine.h"

namespace cli {

namespace {

// One record as read: its fields, the line it starts on, and what was wrong with its quoting.
struct Record {
    std::vector<std::string> fields;
    int line = 0;
    std::string problem;
    bool quoted = false;  // a field of it was quoted (an empty quoted field is no empty line)
};

// Splits the text into records by the quoting rules: a field that starts with a double quote runs
// to the next lone quote (a doubled one stands for one quote) and may hold separators and line
// breaks; a quote elsewhere in a field is an ordinary character. A line ends with LF or CR LF.
std::vector<Record> splitRecords(std::string_view text, char separator) {
    std::vector<Record> records;
    size_t i = 0;
    // Advanced on each LF, inside quoted fields too, so a record's line is the line it starts on.
    int line = 1;
    while (i < text.size()) {
        Record r;
        r.line = line;
        std::string field;
        bool endOfRecord = false;
        while (!endOfRecord) {
            field.clear();
            if (i < text.size() && text[i] == '"') {
                r.quoted = true;
                const int openedOn = line;
                ++i;
                bool closed = false;
                while (i < text.size()) {
                    const char c = text[i++];
                    if (c == '"') {
                        // A doubled quote is one literal quote and the field goes on: "a""b" reads
                        // as a"b.
                        if (i < text.size() && text[i] == '"') {
                            field += '"';
                            ++i;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    if (c == '\n') ++line;
                    field += c;
                }
                // An unclosed quote swallows the rest of the text, so this record is the last one.
                if (!closed && r.problem.empty())
                    r.problem = "a quoted field opened on line " + std::to_string(openedOn) + " is never closed";
                // After the closing quote only the separator or the end of the line may follow.
                size_t stray = i;
                while (stray < text.size() && text[stray] != separator && text[stray] != '\n') ++stray;
                std::string_view extra = text.substr(i, stray - i);
                // A CR before the LF is the line ending, not stray text; stray characters are
                // passed over and never join the field.
                if (!extra.empty() && extra.back() == '\r') extra.remove_suffix(1);
                if (!extra.empty() && r.problem.empty())
                    r.problem = "text after the closing quote of field " + std::to_string(r.fields.size() + 1);
                i = stray;
            } else {
                while (i < text.size() && text[i] != separator && text[i] != '\n') field += text[i++];
                // A CR is dropped only where it ends the line or the text; before a separator it
                // stays in the field.
                if (!field.empty() && field.back() == '\r' && (i == text.size() || text[i] == '\n')) field.pop_back();
            }
            // Each separator adds a field: a,,b gives three with the middle one empty, and a
            // trailing separator gives an empty last field.
            r.fields.push_back(field);
            if (i >= text.size()) {
                endOfRecord = true;
            } else if (text[i] == separator) {
                ++i;
            } else {   // '\n'
                ++i;
                ++line;
                endOfRecord = true;
            }
        }
        records.push_back(std::move(r));
    }
    return records;
}

// Used on column names only; a name of nothing but spaces and tabs becomes empty and is reported
// as having no name.
std::string trimSpaces(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string rowName(const RecipientRow& row) {
    return "row " + std::to_string(row.number) + " (line " + std::to_string(row.line) + ")";
}

// A duplicate is told at its later column, naming the earlier one; a reserved name can also be
// told as a duplicate, while empty or unusable names are never counted.
void checkColumns(const std::vector<std::string>& columns, std::vector<std::string>& problems) {
    std::map<std::string, size_t> seen;
    const auto& reserved = ReservedRecipientColumns();
    for (size_t c = 0; c < columns.size(); ++c) {
        const std::string& name = columns[c];
        const std::string where = "first row, column " + std::to_string(c + 1);
        if (name.empty()) {
            problems.push_back(where + ": the column has no name");
            continue;
        }
        // A variable's name runs from { to the first }, stops at a colon and holds no { or line
        // break, so a column named with these could never be filled.
        if (name.find_first_of("{}:\r\n") != std::string::npos) {
            problems.push_back(where + ": the name '" + name + "' cannot be a variable (no { } : or line break)");
            continue;
        }
        if (std::find(reserved.begin(), reserved.end(), name) != reserved.end())
            problems.push_back(where + ": '" + name + "' is a built-in variable ({" + name + "}); rename the column");
        auto [it, fresh] = seen.emplace(name, c);
        if (!fresh)
            problems.push_back(where + ": the name '" + name + "' is also the name of column " +
                               std::to_string(it->second + 1));
    }
}

} // namespace

const std::vector<std::string>& ReservedRecipientColumns() {
    static const std::vector<std::string> names = {"page", "pages", "label", "date", "time",
                                                   "file", "title", "author", "row"};
    return names;
}

char RecipientListSeparator(const std::string& path) {
    std::string lower = path;
    // Lower-cased so that LIST.TSV and list.Tab both choose a tab.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto endsWith = [&](const char* ext) {
        const std::string e(ext);
        return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    };
    return endsWith(".tsv") || endsWith(".tab") ? '\t' : ',';
}

RecipientList ParseRecipientList(std::string_view bytes, char separator, std::vector<std::string>& problems) {
    RecipientList list;
    // The UTF-8 byte-order mark, dropped so that it does not become part of the first column's
    // name.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::vector<Record> records = splitRecords(bytes, separator);
    // An empty line, or one holding only CR, reads as one empty unquoted field and is dropped; a
    // line of just "" stays as a row with one empty field.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const Record& r) { return r.fields.size() == 1 && r.fields[0].empty() && !r.quoted; }),
                  records.end());
    if (records.empty()) {
        problems.push_back("the list is empty: the first row names the columns, each further row is one recipient");
        return list;
    }
    const Record& header = records.front();
    // A first row with a quoting problem still names the columns, so the rows are checked against
    // it and every problem is told at once.
    if (!header.problem.empty()) problems.push_back("first row (line " + std::to_string(header.line) + "): " + header.problem);
    for (const std::string& name : header.fields) list.columns.push_back(trimSpaces(name));
    for (const std::string& name : header.fields)
        if (!IsValidUtf8(name)) {
            problems.push_back("first row (line " + std::to_string(header.line) + "): not UTF-8 text");
            break;
        }
    checkColumns(list.columns, problems);
    if (records.size() == 1) problems.push_back("the list names its columns but holds no recipient");
    for (size_t k = 1; k < records.size(); ++k) {
        Record& r = records[k];
        RecipientRow row{static_cast<int>(k), r.line, std::move(r.fields)};
        if (!r.problem.empty()) {
            problems.push_back(rowName(row) + ": " + r.problem);
            continue;
        }
        if (row.fields.size() != list.columns.size()) {
            problems.push_back(rowName(row) + ": " + std::to_string(row.fields.size()) + " field" +
                               (row.fields.size() == 1 ? "" : "s") + " where the first row names " +
                               std::to_string(list.columns.size()));
            continue;
        }
        if (!std::all_of(row.fields.begin(), row.fields.end(), [](const std::string& f) { return IsValidUtf8(f); })) {
            problems.push_back(rowName(row) + ": not UTF-8 text");
            continue;
        }
        list.rows.push_back(std::move(row));
    }
    return list;
}

} // namespace cli
