#pragma once
// Shell completion scripts for bash and zsh, made from the command and option tables, so they
// know every command and, after it, the options that command takes. `vellumark --completion
// bash|zsh` prints them; the build writes them beside the program (completions/vellumark.bash,
// completions/_vellumark) for installing.
#include <string>

namespace cli {

// Throws UsageError for a shell other than bash or zsh.
std::string CompletionScript(const std::string& shell);

} // namespace cli
