#pragma once
// Standard input as an input file and standard output as an output file, and the password
// sources. Standard input is read to its end into a private temporary file before anything
// else happens; an output for standard output is written to a private temporary file and
// copied there only once the whole command succeeded, so a failure puts nothing on stdout.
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

// The user password: --password, else the first line of --password-file (- = standard input),
// else VELLUMARK_PASSWORD, else empty. Throws UsageError for an unreadable password file.
std::string ResolvePassword(const Arguments& args);

} // namespace cli
