#pragma once
// The log of a run for a list of recipients: one JSON object per line for each copy, appended
// as the copy is finished (and flushed to the disk), so a run that is stopped leaves a log of
// the copies that exist. A line holds the row's number and fields (an object, in the list's
// column order), the source's file name and SHA-256, the copy's file name and SHA-256, the mark
// mode, the local date and time with its offset from UTC, and "code": the copy's trace code,
// 16 hex digits (null for a copy that carries none).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

inline constexpr const char* kDefaultRecipientLogName = "recipients-log.jsonl";

struct CopyRecord {
    int row = 0;
    std::vector<std::pair<std::string, std::string>> fields;   // column name, value
    std::string source;          // the source as named on the command line
    std::string sourceSha256;    // lower-case hex
    std::string output;          // the copy as written
    std::string outputSha256;
    std::string mode;            // patch, overlay or burn-in
    std::string time;            // "2026-12-14T21:30:05+01:00"
    std::optional<std::string> code;   // the trace code its marks carry, 16 hex digits
};

std::string RecipientLogLine(const CopyRecord& record);

// SHA-256 of `bytes` as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

// The local time now as ISO 8601 with the offset from UTC.
std::string LocalTimeStamp();

class RecipientLog {
public:
    // Opens `path` for appending (created when missing). Throws std::runtime_error naming it.
    explicit RecipientLog(const std::string& path);
    ~RecipientLog();
    RecipientLog(const RecipientLog&) = delete;
    RecipientLog& operator=(const RecipientLog&) = delete;

    // Appends one line and flushes it to the disk. Throws std::runtime_error when it cannot.
    void Append(const CopyRecord& record);

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace cli
