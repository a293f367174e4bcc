#pragma once
// The verbs of vellumark. Each returns the exit status (0 done, 1 the command failed) and writes
// one clear line to `err` on failure; usage errors are thrown as UsageError before anything runs.
#include <iosfwd>

#include "CliArgs.h"

namespace cli {

int RunCommand(const Arguments& args, std::ostream& out, std::ostream& err);

} // namespace cli
