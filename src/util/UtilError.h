#pragma once
// The error the utility routines raise. Its text is the fixed message the user sees
// (often followed by CR LF and the path concerned); commands let it reach the error box.
#include <stdexcept>
#include <string>

namespace vmutil {

class UtilError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "text" + CR LF + path, the usual shape of a file-system failure message.
std::string MessageWithPath(const std::string& text, const std::string& path);

} // namespace vmutil
