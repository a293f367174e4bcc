#include "RecipientCopies.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "CliCommands.h"
#include "CommandCancelled.h"
#include "JsonLine.h"
#include "MarkMode.h"
#include "RecipientLog.h"
#include "RecipientPlan.h"
#include "RecipientVariables.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

std::string readListFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw UsageError("--recipients: no list file '" + path + "'");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in.good() && !in.eof()) throw UsageError("--recipients: cannot read '" + path + "'");
    return bytes.str();
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

fs::path absolutePath(const std::string& path) { return fs::absolute(fs::path(path)).lexically_normal(); }

// The variables of the text mark that neither a column nor the marks know: said once, before
// the copies, rather than once per copy.
void tellUnknownVariables(const std::string& text, const std::vector<std::string>& columns, const std::string& list,
                          std::ostream& err) {
    static const std::vector<std::string> builtIn = {"page", "pages", "label", "date", "time", "file", "title", "author"};
    std::string unknown;
    bool usesColumn = false;
    for (const std::string& name : VariableNames(text)) {
        const bool column = std::find(columns.begin(), columns.end(), name) != columns.end();
        usesColumn = usesColumn || column;
        if (!column && std::find(builtIn.begin(), builtIn.end(), name) == builtIn.end())
            unknown += (unknown.empty() ? "{" : ", {") + name + "}";
    }
    if (!unknown.empty())
        err << "vellumark: " << list << ": the text's variable " << unknown << " is no column of the list\n";
    else if (!usesColumn)
        err << "vellumark: " << list << ": the text uses no column of the list: every copy carries the same text\n";
}

} // namespace

int RunRecipientCopies(const Arguments& a, std::ostream& out, std::ostream& err) {
    const std::string input = a.operands.at(0);
    const std::string& listPath = *a.recipients;
    const std::string dir = *a.outputDir;
    const std::string logPath = a.recipientLog ? *a.recipientLog : (fs::path(dir) / kDefaultRecipientLogName).string();

    // The whole list and every name are checked before the source is even read.
    std::vector<std::string> reserved;
    if (absolutePath(logPath).parent_path() == absolutePath(dir)) reserved.push_back(fs::path(logPath).filename().string());
    const std::string sourceName = fs::path(input).stem().string();
    const RecipientPlan plan =
        PlanRecipientCopies(readListFile(listPath), listPath, a.nameTemplate.value_or(kDefaultOutputNameTemplate),
                            sourceName, reserved);
    std::vector<std::string> problems = plan.problems;
    for (const PlannedCopy& copy : plan.copies)
        if (absolutePath((fs::path(dir) / copy.outputName).string()) == absolutePath(input))
            problems.push_back("row " + std::to_string(copy.row.number) + " (line " + std::to_string(copy.row.line) +
                               "): output name '" + copy.outputName + "' is the source file itself");
    for (const std::string& note : plan.notes) err << "vellumark: " << listPath << ": " << note << "\n";
    if (!problems.empty()) {
        for (const std::string& p : problems) err << "vellumark: " << listPath << ": " << p << "\n";
        throw UsageError(listPath + ": " + std::to_string(problems.size()) + " problem" +
                         (problems.size() == 1 ? "" : "s") + " in the list; no copy was written");
    }

    std::unique_ptr<StampSession> session;
    try {
        session = std::make_unique<StampSession>(a, input, err);
    } catch (const UsageError&) {
        throw;
    } catch (const std::exception& e) {
        err << "vellumark: " << e.what() << "\n";
        return 1;
    }
    // What the reader repaired, told once: on opening, and what the first save found besides.
    std::set<std::string> repairs;
    auto tellRepairs = [&](const std::vector<std::string>& found) {
        for (const std::string& repair : found)
            if (repairs.insert(repair).second) err << "vellumark: " << input << ": repaired: " << repair << "\n";
    };
    tellRepairs(session->repairs());
    const watermark::WatermarkSettings& base = session->settings();
    if (base.text.enabled && !a.quiet) tellUnknownVariables(base.text.text.toStdString(), plan.columns, listPath, err);
    const std::string sourceSha = Sha256Hex(session->sourceBytes());
    const std::string mode = watermark::MarkModeName(session->mode());

    std::error_code ec;
    fs::create_directories(dir, ec);
    std::unique_ptr<RecipientLog> log;
    try {
        log = std::make_unique<RecipientLog>(logPath);
    } catch (const std::exception& e) {
        err << "vellumark: " << e.what() << "\n";
        return 1;
    }

    const bool showProgress = !a.quiet && ::isatty(STDERR_FILENO);
    const size_t count = plan.copies.size();
    int failed = 0;
    for (size_t k = 0; k < count; ++k) {
        const PlannedCopy& copy = plan.copies[k];
        const std::string path = (fs::path(dir) / copy.outputName).string();
        if (showProgress) err << "\rcopy " << (k + 1) << "/" << count << ": " << copy.outputName << "\033[K" << std::flush;
        watermark::WatermarkSettings settings = base;
        if (settings.text.enabled)
            settings.text.text = QString::fromStdString(
                FillRecipientFields(settings.text.text.toStdString(), plan.columns, copy.row.fields));
        FileResult result = session->Stamp(settings, path);
        result.extraJson.append(",").append(JsonString("row")).append(":").append(std::to_string(copy.row.number));
        result.extraJson.append(",").append(JsonString("mode")).append(":").append(JsonString(mode));
        if (showProgress && !result.repairs.empty() && repairs.size() < result.repairs.size()) err << "\n";
        tellRepairs(result.repairs);
        if (result.error) {
            if (showProgress) err << "\n";
            err << "vellumark: row " << copy.row.number << ": " << *result.error << "\n";
            ++failed;
        } else {
            CopyRecord record;
            record.row = copy.row.number;
            for (size_t c = 0; c < plan.columns.size(); ++c) record.fields.emplace_back(plan.columns[c], copy.row.fields[c]);
            record.source = input;
            record.sourceSha256 = sourceSha;
            record.output = path;
            record.outputSha256 = Sha256Hex(readWholeFile(path));
            record.mode = mode;
            record.time = LocalTimeStamp();
            try {
                log->Append(record);
            } catch (const std::exception& e) {
                if (showProgress) err << "\n";
                err << "vellumark: " << e.what() << "; stopped after " << (k + 1) << " of " << count << " copies\n";
                if (a.json) out << JsonResult(result) << "\n";
                return 1;
            }
        }
        if (a.json) out << JsonResult(result) << "\n" << std::flush;
    }
    if (showProgress) err << "\n";
    if (!a.quiet)
        err << "vellumark: " << (count - static_cast<size_t>(failed)) << " of " << count << " copies written to " << dir
            << " (log: " << logPath << ")\n";
    if (failed) return 1;
    return !repairs.empty() && !a.warningExit0 ? 3 : 0;
}

} // namespace cli
