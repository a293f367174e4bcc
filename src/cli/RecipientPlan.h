#pragma once
// What a run for a list of recipients will write, worked out and checked whole before anything
// is written: each row's output name, and every problem of the list and of the names (two rows
// that would give one name among them). A plan with problems writes nothing.
#include <string>
#include <vector>

#include "OutputNameTemplate.h"
#include "RecipientList.h"

namespace cli {

struct PlannedCopy {
    RecipientRow row;
    std::string outputName;    // the file's name inside the output folder
};

struct RecipientPlan {
    std::vector<std::string> columns;
    std::vector<PlannedCopy> copies;
    std::vector<std::string> problems;   // each names the rows concerned
    std::vector<std::string> notes;      // characters replaced in names, per row
};

// `listBytes` as read from `listPath` (whose extension chooses the separator); `sourceName` is
// {file}; `reservedNames` are names in the output folder no copy may take (the log's name).
// Throws UsageError for a bad template.
RecipientPlan PlanRecipientCopies(const std::string& listBytes, const std::string& listPath, const std::string& nameTemplate,
                                  const std::string& sourceName, const std::vector<std::string>& reservedNames = {});

} // namespace cli
