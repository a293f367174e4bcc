#pragma once
// Standard input as an input file and standard output as an output file, and the password
// sources. Standard input is read to its end into a private temporary file before anything
// else happens; an output for standard output is written to a private temporary file and
// copied there only once the whole command succeeded, so a failure puts nothing on stdout.
#include <cstddef>
#include <optional>
#include <string>

#include "CliArgs.h"

namespace cli {

// A private temporary folder (mode 0700), removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Copies all of standard input into `path`. Throws std::runtime_error on a read or write error.
void SaveStandardInput(const std::string& path);

// Copies the file to standard output. Throws std::runtime_error when writing fails.
void CopyToStandardOutput(const std::string& path);

// The longest first line a password file may have (its line end not counted).
inline constexpr std::size_t kPasswordLineLimit = 4096;

// Reads the first line from `fd` (without its LF or CR LF) and nothing after it that the reads
// did not bring along: a pipe whose writer stays open is not waited for once the line ended. A
// line longer than `limit` bytes (a file of zeros, a device) is refused after reading limit + 1
// bytes. False with `problem` set (the errno reason, or the limit) when no line could be taken.
bool ReadFirstLine(int fd, std::size_t limit, std::string& line, std::string& problem);

// The user password: --password, else the first line of --password-file (- = standard input),
// else VELLUMARK_PASSWORD, else empty. Throws UsageError for an unreadable password file or a
// first line longer than kPasswordLineLimit.
std::string ResolvePassword(const Arguments& args);

} // namespace cli
