#pragma once
// A command stopped because its progress callback said not to go on (the user cancelled it).
// Nothing of its output was written; the caller shows the cancellation, not an error.
#include <stdexcept>

namespace output {

class CommandCancelled : public std::runtime_error {
public:
    CommandCancelled() : std::runtime_error("cancelled") {}
};

} // namespace output
