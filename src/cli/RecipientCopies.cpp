/*
 * Runs a recipient list: one watermarked copy of a PDF per row, with the row's columns filled into
 * the text mark and the file named by the --name template. Each copy that is written is logged
 * with hashes and a trace code. checkedPlan checks the whole list before anything is written.
 * RunRecipientCopies makes the copies in one process, or only the rows given by --rows when it
 * runs as one share. RunRecipientJobs splits the rows into contiguous shares and starts a child of
 * this program for each with --rows. It polls the children while counting log lines for progress,
 * then merges their output and exit codes.
 */
#include "RecipientCopies.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <iostream>
#include <sstream>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "CliCommands.h"
#include "CommandCancelled.h"
#include "JsonLine.h"
#include "MarkMode.h"
#include "RecipientLog.h"
#include "RecipientPlan.h"
#include "RecipientVariables.h"
#include "TraceCode.h"


namespace cli {

namespace fs = std::filesystem;

namespace {

// Reads the list as raw bytes; a missing path, or a path that names a folder, is reported as no
// list file.
std::string readListFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw UsageError("--recipients: no list file '" + path + "'");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // End of file on its own is the normal end of reading; any other failed state is a read error.
    if (!in.good() && !in.eof()) throw UsageError("--recipients: cannot read '" + path + "'");
    return bytes.str();
}

// Unlike readListFile, this reports no failure: the caller hashes whatever it reads back.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Paths are made absolute and normalised, so "out/../a.pdf" and "./a.pdf" compare equal.
fs::path absolutePath(const std::string& path) { return fs::absolute(fs::path(path)).lexically_normal(); }

// The variables of the text mark that neither a column nor the marks know: said once, before
// the copies, rather than once per copy.
void tellUnknownVariables(const std::string& text, const std::vector<std::string>& columns, const std::string& list,
                          std::ostream& err) {
    // These are the names that the mark fills in itself; a column with one of these names counts
    // as a column.
    static const std::vector<std::string> builtIn = {"page", "pages", "label", "date", "time", "file", "title", "author"};
    std::string unknown;
    bool usesColumn = false;
    for (const std::string& name : VariableNames(text)) {
        const bool column = std::find(columns.begin(), columns.end(), name) != columns.end();
        usesColumn = usesColumn || column;
        if (!column && std::find(builtIn.begin(), builtIn.end(), name) == builtIn.end())
            unknown += (unknown.empty() ? "{" : ", {") + name + "}";
    }
    // Only one of the two lines is printed: an unknown name takes precedence over the note that no
    // column is used.
    if (!unknown.empty())
        err << "vellumark: " << list << ": the text's variable " << unknown << " is no column of the list\n";
    else if (!usesColumn)
        err << "vellumark: " << list << ": the text uses no column of the list: every copy carries the same text\n";
}

// Where the copies' log goes.
std::string logPathOf(const Arguments& a) {
    // Without --recipient-log, the log goes in the output folder under the default name; outputDir
    // must be set.
    return a.recipientLog ? *a.recipientLog : (fs::path(*a.outputDir) / kDefaultRecipientLogName).string();
}

// The plan of the run, checked whole: its problems (each a line on `err`) end the run with a
// UsageError before anything is written. Its notes go to `err` when `tellNotes`.
RecipientPlan checkedPlan(const Arguments& a, bool tellNotes, std::ostream& err) {
    const std::string input = a.operands.at(0);
    const std::string& listPath = *a.recipients;
    const std::string dir = *a.outputDir;
    const std::string logPath = logPathOf(a);
    std::vector<std::string> reserved;
    // When the log lands in the output folder, its file name is passed to the planner as reserved.
    if (absolutePath(logPath).parent_path() == absolutePath(dir)) reserved.push_back(fs::path(logPath).filename().string());
    // stem drops both the folder and the extension: "/in/report.pdf" gives "report" for {file}.
    const std::string sourceName = fs::path(input).stem().string();
    RecipientPlan plan =
        PlanRecipientCopies(readListFile(listPath), listPath, a.nameTemplate.value_or(kDefaultOutputNameTemplate),
                            sourceName, reserved);
    std::vector<std::string> problems = plan.problems;
    // A copy whose path resolves to the input would overwrite the source, so each such row is
    // added as a problem alongside the planner's own.
    for (const PlannedCopy& copy : plan.copies)
        if (absolutePath((fs::path(dir) / copy.outputName).string()) == absolutePath(input))
            problems.push_back("row " + std::to_string(copy.row.number) + " (line " + std::to_string(copy.row.line) +
                               "): output name '" + copy.outputName + "' is the source file itself");
    if (tellNotes)
        for (const std::string& note : plan.notes) err << "vellumark: " << listPath << ": " << note << "\n";
    // Every problem is printed before the throw, so a single run shows all of the list's problems.
    if (!problems.empty()) {
        for (const std::string& p : problems) err << "vellumark: " << listPath << ": " << p << "\n";
        throw UsageError(listPath + ": " + std::to_string(problems.size()) + " problem" +
                         (problems.size() == 1 ? "" : "s") + " in the list; no copy was written");
    }
    return plan;
}

} // namespace

int RunRecipientCopies(const Arguments& a, std::ostream& out, std::ostream& err) {
    const std::string input = a.operands.at(0);
    const std::string& listPath = *a.recipients;
    const std::string dir = *a.outputDir;
    const std::string logPath = logPathOf(a);
    // One process's share of a run under -j: the process that started it told the notes and
    // tells the summary.
    const bool share = a.recipientRows.has_value();
    // A share prints no notes; the parent already printed them when it checked the same plan.
    RecipientPlan plan = checkedPlan(a, !share, err);
    if (share) {
        const auto [first, last] = *a.recipientRows;
        std::vector<PlannedCopy> mine;
        // Row numbers, not positions, select the share: --rows gives the first and last row
        // numbers, both included.
        for (PlannedCopy& copy : plan.copies)
            if (copy.row.number >= first && copy.row.number <= last) mine.push_back(std::move(copy));
        plan.copies = std::move(mine);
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
    // Unknown variables are told once per run: by the single process, or under -j only by the
    // share that starts at row 1.
    if (base.text.enabled && !a.quiet && (!share || a.recipientRows->first == 1)) tellUnknownVariables(base.text.text.toStdString(), plan.columns, listPath, err);
    // The source is hashed once, and every log record carries that same source hash.
    const std::string sourceSha = Sha256Hex(session->sourceBytes());
    const std::string mode = watermark::MarkModeName(session->mode());

    std::error_code ec;
    // Errors are not checked here; a failure to open the log below is caught and ends the run with
    // 1.
    fs::create_directories(dir, ec);
    if (const fs::path logFolder = fs::path(logPath).parent_path(); !logFolder.empty()) fs::create_directories(logFolder, ec);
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
        // "\r" and "\033[K" redraw the same terminal line and erase what is left of a longer
        // previous name.
        if (showProgress) err << "\rcopy " << (k + 1) << "/" << count << ": " << copy.outputName << "\033[K" << std::flush;
        // Each copy starts from the unfilled base settings, so one row's values never carry over
        // into the next.
        watermark::WatermarkSettings settings = base;
        if (settings.text.enabled)
            settings.text.text = QString::fromStdString(
                FillRecipientFields(settings.text.text.toStdString(), plan.columns, copy.row.fields));
        // A fresh trace code for each copy, stored in the log as hex next to the copy's row.
        const std::uint64_t code = imaging::NewTraceCode();
        FileResult result = session->Stamp(settings, path, {}, code);
        // extraJson grows as a run of ,"key":value pairs, which adds the row and the mode to the
        // JSON result.
        result.extraJson.append(",").append(JsonString("row")).append(":").append(std::to_string(copy.row.number));
        result.extraJson.append(",").append(JsonString("mode")).append(":").append(JsonString(mode));
        // Ends the progress line first when this save may have found repairs that have not been
        // told yet.
        if (showProgress && !result.repairs.empty() && repairs.size() < result.repairs.size()) err << "\n";
        tellRepairs(result.repairs);
        // A failed copy is counted and the loop goes on; the exit status becomes 1 at the end.
        if (result.error) {
            if (showProgress) err << "\n";
            err << "vellumark: row " << copy.row.number << ": " << *result.error << "\n";
            ++failed;
        } else {
            CopyRecord record;
            record.row = copy.row.number;
            // Pairs each column name with the row's field at the same position.
            for (size_t c = 0; c < plan.columns.size(); ++c) record.fields.emplace_back(plan.columns[c], copy.row.fields[c]);
            record.source = input;
            record.sourceSha256 = sourceSha;
            record.output = path;
            // The hash is taken from the file as read back from disk after saving.
            record.outputSha256 = Sha256Hex(readWholeFile(path));
            record.mode = mode;
            record.time = LocalTimeStamp();
            record.code = imaging::TraceCodeHex(code);
            // A log that cannot be appended stops the whole run, because later copies would
            // otherwise go unrecorded; the JSON result of this copy is still printed.
            try {
                log->Append(record);
            } catch (const std::exception& e) {
                if (showProgress) err << "\n";
                err << "vellumark: " << e.what() << "; stopped after " << (k + 1) << " of " << count << " copies\n";
                if (a.json) out << JsonResult(result) << "\n";
                return 1;
            }
        }
        // Flushed after each copy, so a reader of the JSON lines sees each result as soon as it is
        // ready.
        if (a.json) out << JsonResult(result) << "\n" << std::flush;
    }
    if (showProgress) err << "\n";
    if (!a.quiet && !share)
        err << "vellumark: " << (count - static_cast<size_t>(failed)) << " of " << count << " copies written to " << dir
            << " (log: " << logPath << ")\n";
    // Any failed copy gives 1; otherwise, repairs give 3 unless warningExit0 is set.
    if (failed) return 1;
    return !repairs.empty() && !a.warningExit0 ? 3 : 0;
}

namespace {

long long fileLength(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // A missing log counts as 0 bytes, so every line written later counts as new.
    return ec ? 0 : static_cast<long long>(size);
}

// Lines appended to the log since `from` bytes: the copies finished.
int linesSince(const std::string& path, long long from) {
    std::ifstream in(path, std::ios::binary);
    // Only the bytes from `from` onward are counted, so lines that were in the log before the run
    // are left out.
    in.seekg(from);
    int lines = 0;
    for (char c; in.get(c);)
        if (c == '\n') ++lines;
    return lines;
}

} // namespace

bool IsRecipientJobs(const Arguments& a) {
    // The recipientRows check excludes the children, which carry --rows, so a share never splits
    // again; --jobs 1 runs in a single process.
    return a.recipients && a.jobs && *a.jobs > 1 && !a.recipientRows && !a.help && a.operands.size() == 1;
}

int RunRecipientJobs(const Arguments& a, std::ostream& out, std::ostream& err) {
    const RecipientPlan plan = checkedPlan(a, true, err);
    const std::string logPath = logPathOf(a);
    const size_t count = plan.copies.size();
    // There are never more processes than copies; with no copies there are none, and the loops
    // below do nothing.
    const size_t shares = std::min(count, static_cast<size_t>(*a.jobs));
    // The log's length before any child starts: both the progress and the final count are lines
    // past this point.
    const long long logStart = fileLength(logPath);

    // Contiguous shares of the rows, so each process's output comes in the rows' order.
    struct Share {
        // pid becomes 0 once the child has been reaped.
        pid_t pid;
        // Each child's stdout and stderr go to temporary files that are read only after every
        // child has ended, so the shares' output never interleaves.
        FILE* out;
        FILE* err;
        int status = 0;
    };
    std::vector<Share> running;
    const std::string program = SelfProgram();
    for (size_t s = 0; s < shares; ++s) {
        // Example: 10 copies over 4 shares give positions 0-1, 2-4, 5-6 and 7-9, so share sizes
        // differ by at most one.
        const size_t from = s * count / shares, to = (s + 1) * count / shares;
        std::vector<std::string> args{a.verb};
        for (const std::string& token : a.optionTokens)
            if (token.rfind("--jobs", 0) != 0) args.push_back(token);
        // The share is given by its first and last row numbers, which RunRecipientCopies filters
        // on.
        args.push_back("--rows=" + std::to_string(plan.copies[from].row.number) + "-" +
                       std::to_string(plan.copies[to - 1].row.number));
        // '--' ends the options, so an input name that starts with '-' stays an operand.
        args.push_back("--");
        args.push_back(a.operands[0]);
        FILE* o = std::tmpfile();
        FILE* e = std::tmpfile();
        if (!o || !e) throw std::runtime_error("cannot make a temporary file");
        running.push_back({SpawnChild(program, args, o, e, OwnEnvironment()), o, e});
    }
    const bool showProgress = !a.quiet && ::isatty(STDERR_FILENO);
    size_t left = running.size();
    int shown = -1;
    while (left > 0) {
        for (Share& share : running) {
            if (share.pid <= 0) continue;
            int status = 0;
            // WNOHANG checks without blocking, so one loop can watch every child and update the
            // progress; a child ended by a signal counts as status 1.
            if (::waitpid(share.pid, &status, WNOHANG) == share.pid) {
                share.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
                share.pid = 0;
                --left;
            }
        }
        if (showProgress) {
            const int done = linesSince(logPath, logStart);
            if (done != shown) err << "\rcopies " << done << "/" << count << std::flush;
            shown = done;
        }
        // Polls ten times a second.
        if (left > 0) ::usleep(100000);
    }
    if (showProgress) err << "\n";
    int status = 0;
    std::set<std::string> told;   // every process tells the source's repairs: they are shown once
    for (Share& share : running) {
        // Outputs are copied in share order, which, since the shares are contiguous, is row order.
        out << ReadAllAndClose(share.out);
        std::istringstream lines(ReadAllAndClose(share.err));
        for (std::string line; std::getline(lines, line);)
            if (line.find(": repaired: ") == std::string::npos || told.insert(line).second) err << line << "\n";
        // 1 (a copy failed) outweighs 2, which outweighs 3 (a repaired source).
        auto rank = [](int s) { return s == 0 ? 0 : s == 3 ? 1 : s == 2 ? 2 : 3; };
        // Example: statuses 0, 3 and 2 give 2; any status other than 0, 2 or 3 ranks highest and
        // is reported as 1.
        if (rank(share.status) > rank(status)) status = rank(share.status) == 3 ? 1 : share.status;
    }
    out.flush();
    // The summary counts log lines, so it covers every share that logged copies.
    const int written = linesSince(logPath, logStart);
    if (!a.quiet)
        err << "vellumark: " << written << " of " << count << " copies written to " << *a.outputDir << " (log: " << logPath
            << ")\n";
    return status;
}

} // namespace cli
