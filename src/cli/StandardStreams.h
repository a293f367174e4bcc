#pragma once
// Standard input as an input file and standard output as an output file, and the password
// sources. Standard input is read to its end into a private temporary file before anything
// else happens; an output for standard output is written to a private temporary file and
// copied there only once the whole command succeeded, so a failure puts nothing on stdout.
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "CliArgs.h"
#include "ScratchFolder.h"

namespace cli {

// Copies all of standard input into `path`. Throws std::runtime_error (with the reason) on a
// read or write error.
void SaveStandardInput(const std::string& path);

// Copies the file to standard output. Throws std::runtime_error (with the reason: a closed pipe,
// a full disk) when writing fails.
void CopyToStandardOutput(const std::string& path);

// Writes text to the stream that goes to standard output and flushes it, keeping the reason of
// the first write error for FlushStandardOutput.
void WriteStandardOutput(std::ostream& out, std::string_view text);
// Flushes the stream that goes to standard output; on a write error (a closed pipe, a full
// disk) writes "vellumark: standard output cannot be written (REASON)" on `err` and returns false.
bool FlushStandardOutput(std::ostream& out, std::ostream& err);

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
