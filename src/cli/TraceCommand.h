#pragma once
// vellumark trace SUSPECT.pdf --log LOG...: the code hidden in a recipient's copy, read from the
// file's images, looked up in the logs of the runs that made the copies.
#include <iosfwd>
#include <string>
#include <vector>

#include "CliArgs.h"

namespace cli {

// The line of `logText` that records the copy with `codeHex` (its "code" member), or "" when none
// does. `lineNumber` gets its 1-based number.
std::string FindLoggedCopy(const std::string& logText, const std::string& codeHex, int& lineNumber);

// Exit status: 0 every code found is in a log (its line printed); 1 no code found, a code in no
// given log, or a file that cannot be read. With --json one JSON line per code (or one with a
// null code) on `out`.
int RunTrace(const Arguments& args, std::ostream& out, std::ostream& err);

} // namespace cli
