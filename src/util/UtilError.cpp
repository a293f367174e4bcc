/*
 * Joins a fixed message and a path with CR LF for an error box.
 */
#include "UtilError.h"

namespace vmutil {

std::string MessageWithPath(const std::string& text, const std::string& path) {
    return text + "\r\n" + path;
}

} // namespace vmutil
