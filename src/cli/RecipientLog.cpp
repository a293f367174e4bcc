/*
 * Writes the recipient log. RecipientLogLine turns a CopyRecord into one JSON line, and Sha256Hex
 * and LocalTimeStamp make its hash and time values. RecipientLog appends each line to one file and
 * forces it to disk before Append returns.
 */
#include "RecipientLog.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "Crypto.h"
#include "JsonLine.h"

namespace cli {

std::string RecipientLogLine(const CopyRecord& r) {
    std::string fields = "{";
    // The fields object is built by hand so that it keeps the list's column order; it is then
    // passed to JsonLine as raw JSON.
    for (const auto& [name, value] : r.fields) {
        if (fields.size() > 1) fields.append(",");
        fields.append(JsonString(name)).append(":").append(JsonString(value));
    }
    fields.append("}");
    JsonLine line;
    line.number("row", r.row)
        .raw("fields", fields)
        .text("source", r.source)
        .text("source_sha256", r.sourceSha256)
        .text("output", r.output)
        .text("output_sha256", r.outputSha256)
        .text("mode", r.mode)
        .text("time", r.time)
        .text("code", r.code);
    return line.str();
}

std::string Sha256Hex(std::string_view bytes) {
    const std::string digest = pdfedit::crypto::sha256(bytes);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        // High four bits first, so a byte 0xa7 gives "a7".
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::string LocalTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // %z gives +0100; ISO 8601 as most readers take it writes +01:00.
    const std::string_view stamp(text);
    // A stamp too short to end in a four-digit offset is returned as it is.
    if (stamp.size() < 5) return std::string(stamp);
    // The last two digits are split off: "+0100" becomes "+01", then ":00" is added, giving
    // "+01:00".
    std::string out(stamp.substr(0, stamp.size() - 2));
    out.append(":").append(stamp.substr(stamp.size() - 2));
    return out;
}

RecipientLog::RecipientLog(const std::string& path) : path_(path) {
    // O_APPEND puts each write at the file's current end, and O_CLOEXEC keeps the descriptor from
    // programs this process executes.
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw std::runtime_error(path + ": the log cannot be written (" + std::strerror(errno) + ")");
}

RecipientLog::~RecipientLog() {
    if (fd_ >= 0) ::close(fd_);
}

// One write per line on a descriptor opened for appending: processes that make copies at the
// same time add whole lines, never pieces of each other's.
void RecipientLog::Append(const CopyRecord& record) {
    std::string line = RecipientLogLine(record);
    line.append("\n");
    // A short write and a failed fsync both throw, so a line that may not be on disk is never
    // taken as logged.
    if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fsync(fd_) != 0)
        throw std::runtime_error(path_ + ": the log cannot be written");
}

} // namespace cli
