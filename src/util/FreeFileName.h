#pragma once
// The name a save dialog proposes: accepting it must never replace an existing file.
#include <string>

namespace vmutil {

// `name` when no entry of that name exists in `folder`; otherwise the first free
// "STEM (2).EXT", "STEM (3).EXT", ... (STEM and EXT split at the last dot of `name`).
// `folder` may be empty (the current folder) and may end in a separator or not. Only the
// file name is returned; empty when even "STEM (kMaxFreeNameNumber).EXT" exists (then no
// name is proposed).
inline constexpr int kMaxFreeNameNumber = 9999;
std::string FreeFileName(const std::string& folder, const std::string& name);

} // namespace vmutil
