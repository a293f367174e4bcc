/*
 * Runs the trace command: reads each log, then decodes the suspect file and reads every trace code
 * in its images. Each distinct code is looked up in the logs in the order given, and the first
 * matching log line is printed, or a JSON line describing it. Any unreadable input stops the
 * command at once, and a code missing from every log sets exit status 1 while the remaining codes
 * are still handled.
 */
#include "TraceCommand.h"

#include <fstream>
#include <ostream>
#include <set>
#include <sstream>

#include "JsonLine.h"
#include "StandardStreams.h"
#include "TraceCode.h"
#include "TraceReader.h"

namespace cli {

namespace {

bool readFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream data;
    data << in.rdbuf();
    bytes = data.str();
    // Only a hard read error fails; an empty file yields empty bytes and true.
    return !in.bad();
}

} // namespace

std::string FindLoggedCopy(const std::string& logText, const std::string& codeHex, int& lineNumber) {
    // Our own log lines end with the code member; matching the member whole ("code":"…") keeps a
    // field that happens to hold the same digits from matching.
    const std::string member = "\"code\":" + JsonString(codeHex);
    std::istringstream lines(logText);
    lineNumber = 0;
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only the first line holding the member is returned.
        if (line.find(member) != std::string::npos) return line;
    }
    // Reset so a caller never sees the count of a log that had no match.
    lineNumber = 0;
    return {};
}

int RunTrace(const Arguments& a, std::ostream& out, std::ostream& err) {
    const std::string suspect = a.operands.at(0);
    std::vector<std::string> logs = a.traceLogs;
    // Logs come from --log first, then from every operand after the suspect, which is the first
    // operand.
    logs.insert(logs.end(), a.operands.begin() + 1, a.operands.end());

    auto failure = [&](const std::string& message) {
        err << "vellumark: " << message << "\n";
        if (a.json) out << JsonLine().text("input", suspect).text("error", message).str() << "\n";
        return 1;
    };
    std::vector<std::pair<std::string, std::string>> logTexts;   // path, text
    for (const std::string& log : logs) {
        std::string text;
        // All logs are read before the suspect is decoded, so an unreadable log fails without
        // decoding work.
        if (!readFile(log, text)) return failure(log + ": cannot read the log");
        logTexts.emplace_back(log, std::move(text));
    }
    std::string bytes;
    if (!readFile(suspect, bytes)) return failure(suspect + ": cannot read the file");
    // Outside the try, so a UsageError from a bad password file reaches the caller instead of
    // being reported as a failure of the file.
    const std::string password = ResolvePassword(a);   // a bad password file is bad usage
    std::vector<FoundTraceCode> found;
    try {
        found = FindTraceCodes(std::move(bytes), password);
    } catch (const std::exception& e) {
        return failure(suspect + ": " + e.what());
    }
    if (found.empty()) {
        if (!a.quiet) err << "vellumark: " << suspect << ": no code found\n";
        if (a.json) out << JsonLine().text("input", suspect).raw("code", "null").str() << "\n";
        return 1;
    }
    // A file merged from several copies carries several codes: each is looked up.
    std::set<std::uint64_t> seen;
    int status = 0;
    for (const FoundTraceCode& f : found) {
        // A code carried by several images is reported once.
        if (!seen.insert(f.code).second) continue;
        const std::string hex = imaging::TraceCodeHex(f.code);
        std::string line, log;
        int lineNumber = 0;
        for (const auto& [path, text] : logTexts) {
            // Logs are searched in the order given, and the first log with a matching line wins.
            line = FindLoggedCopy(text, hex, lineNumber);
            if (!line.empty()) {
                log = path;
                break;
            }
        }
        if (line.empty()) {
            status = 1;
            err << "vellumark: " << suspect << ": code " << hex << " is in no given log\n";
            if (a.json) out << JsonLine().text("input", suspect).text("code", hex).raw("copy", "null").str() << "\n";
            else out << hex << "\n";
            continue;
        }
        if (a.json)
            out << JsonLine()
                       .text("input", suspect)
                       .text("code", hex)
                       .text("log", log)
                       .number("line", lineNumber)
                       .raw("copy", line)
                       .str()
                << "\n";
        else
            out << line << "\n";
    }
    return status;
}

} // namespace cli
