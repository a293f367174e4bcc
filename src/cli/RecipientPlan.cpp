#include "RecipientPlan.h"

#include <map>
#include <optional>

#include "CliArgs.h"

namespace cli {

RecipientPlan PlanRecipientCopies(const std::string& listBytes, const std::string& listPath, const std::string& nameTemplate,
                                  const std::string& sourceName, const std::vector<std::string>& reservedNames) {
    RecipientPlan plan;
    RecipientList list = ParseRecipientList(listBytes, RecipientListSeparator(listPath), plan.problems);
    plan.columns = list.columns;
    // The rows the list reads well are named too, so that every problem is told at once; a
    // template that names a column the list lacks may follow from the list's own problems.
    std::optional<OutputNameTemplate> checked;
    try {
        checked.emplace(nameTemplate, list.columns);
    } catch (const UsageError&) {
        if (!plan.problems.empty()) return plan;
        throw;
    }
    const OutputNameTemplate& names = *checked;
    const int rowCount = list.rows.empty() ? 0 : list.rows.back().number;
    std::map<std::string, int> taken;   // name -> the first row that gives it
    for (RecipientRow& row : list.rows) {
        const OutputName name = names.For(sourceName, row.number, rowCount, row.fields);
        const std::string where = "row " + std::to_string(row.number) + " (line " + std::to_string(row.line) + ")";
        if (const std::string why = FileNameProblem(name.name); !why.empty()) {
            plan.problems.push_back(where + ": output name '" + name.name + "': " + why);
            continue;
        }
        if (name.replaced)
            plan.notes.push_back(where + ": characters a file name cannot hold became '_': " + name.name);
        for (const std::string& reserved : reservedNames)
            if (name.name == reserved)
                plan.problems.push_back(where + ": output name '" + name.name + "' is the log's name");
        auto [it, fresh] = taken.emplace(name.name, row.number);
        if (!fresh) {
            plan.problems.push_back("rows " + std::to_string(it->second) + " and " + std::to_string(row.number) +
                                    " both give the output name '" + name.name + "'");
            continue;
        }
        plan.copies.push_back({std::move(row), name.name});
    }
    return plan;
}

} // namespace cli
