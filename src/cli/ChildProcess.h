#pragma once
// Running copies of this program as child processes (batches of files, shares of a recipients
// list): where the program is, starting one with its output captured, reading that output back.
#include <cstdio>
#include <string>
#include <vector>

#include <sys/types.h>

namespace cli {

// The descriptor through which a child reports its pages (see terminalProgress).
constexpr int kProgressFd = 3;

// The path of the running program (/proc/self/exe).
std::string SelfProgram();

// Starts `program` with `args`, standard input from /dev/null and standard output and error into
// the given files, with `environment` as its whole environment. With progressWriteEnd >= 0 that
// descriptor becomes the child's kProgressFd and VELLUMARK_PROGRESS_FD names it. Throws
// std::runtime_error when the process cannot be started.
pid_t SpawnChild(const std::string& program, const std::vector<std::string>& args, FILE* out, FILE* err,
                 std::vector<std::string> environment, int progressWriteEnd = -1);

// The environment of this process, as SpawnChild takes it.
std::vector<std::string> OwnEnvironment();

// Everything written into f (a temporary file a child wrote), read from its start; closes f.
std::string ReadAllAndClose(FILE* f);

} // namespace cli
