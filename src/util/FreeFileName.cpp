/*
 * Proposes a file name that no existing entry in a folder uses, probing with FileOps existence
 * checks and numbering the stem until a free candidate turns up.
 */
#include "FreeFileName.h"

#include "FileOps.h"

namespace vmutil {

std::string FreeFileName(const std::string& folder, const std::string& name) {
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
    if (!FileOps().exists(prefix + name)) return name;
    const std::string::size_type dot = name.rfind('.');
    // A dot at position 0 counts as part of the stem, so ".profile" gets its number at the end:
    // ".profile (2)".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (int n = 2; n <= kMaxFreeNameNumber; ++n) {
        const std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
        if (!FileOps().exists(prefix + candidate)) return candidate;
    }
    return {};
}

} // namespace vmutil
