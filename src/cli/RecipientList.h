#pragma once
// A list of recipients: one copy of a document is made per row, and each column is a variable
// of the text mark and of the copy's file name ({name}, {email}, ... as the first row names them).
// The list is comma-separated (CSV) or, for a .tsv or .tab file, tab-separated; UTF-8 with or
// without a byte-order mark; fields may be quoted with double quotes, a quote inside doubled,
// and a quoted field may hold the separator and line breaks. Lines that are entirely empty are
// skipped. Every problem of the list is collected, not only the first, so a user mends them all
// at once.
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct RecipientRow {
    int number = 0;    // 1 = the first row after the column names
    int line = 0;      // the line of the file where the row starts
    std::vector<std::string> fields;
};

struct RecipientList {
    std::vector<std::string> columns;   // the first row: the variables' names
    std::vector<RecipientRow> rows;
};

// The names the marks or the output name give a meaning of their own; a column may not take one.
const std::vector<std::string>& ReservedRecipientColumns();

// ',' in general, '\t' for a file name ending in .tsv or .tab (any case).
char RecipientListSeparator(const std::string& path);

// Reads the list's bytes; each problem found is one line in `problems` naming the row and the
// line ("row 3 (line 4): 2 fields where the first row names 3"). Rows that have problems are
// left out of the result.
RecipientList ParseRecipientList(std::string_view bytes, char separator, std::vector<std::string>& problems);

} // namespace cli
