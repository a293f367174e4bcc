#pragma once
// vellumark stamp IN.pdf --recipients LIST --output-dir DIR [--name TEMPLATE] [--log FILE]:
// one stamped copy of IN.pdf per row of LIST, the row's columns filled into the text mark and
// the copy's name. The whole list is checked before anything is written; the source is read,
// checked and opened once. Each copy is written whole or not at all, and logged as it is done.
#include <iosfwd>

#include "CliArgs.h"

namespace cli {

// Exit status: 0 every copy written, 1 a copy (or the source, or the log) failed, 3 the source
// was repaired (0 with --warning-exit-0). Throws UsageError (exit 2) for a list with problems,
// each problem a line on `err` first. With --json, one JSON line per copy on `out`.
int RunRecipientCopies(const Arguments& args, std::ostream& out, std::ostream& err);

// With -j N above 1 the rows are shared among N processes of this program, each of which reads
// the source once and makes its share of the copies; all of them log to the one log. The
// process that starts them checks the list first and must not have started a Qt application.
bool IsRecipientJobs(const Arguments& args);
int RunRecipientJobs(const Arguments& args, std::ostream& out, std::ostream& err);

} // namespace cli
