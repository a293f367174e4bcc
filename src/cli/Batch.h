#pragma once
// Several input files (or folders searched with --recursive): each file is handled by a fresh
// process of this program, up to -j at once. The renderer is not thread-safe and a process that
// has started its Qt application must not fork, so the process that runs the batch never starts
// one. Each file's standard output and error are kept apart and passed on in the order of the
// inputs, so the output is the same whatever -j is. A summary line ends the run on stderr.
#include <iosfwd>

#include "CliArgs.h"

namespace cli {

// Whether the arguments name several files (or a folder to search).
bool IsBatch(const Arguments& args);

// Exit status: 1 when any file failed, else 3 when any was repaired (unless --warning-exit-0),
// else 0. Throws UsageError (for instance two inputs that would be written to one output).
int RunBatch(const Arguments& args, std::ostream& out, std::ostream& err);

} // namespace cli
