// The page attributes a page takes from its nearest page-tree ancestor when it has none of its
// own. Both engines read and flatten page trees with this one list.
#pragma once

#include <string_view>

namespace pdfsyntax {

inline constexpr std::string_view kInheritedPageKeys[] = {"Resources", "MediaBox", "CropBox",
                                                          "Rotate"};

} // namespace pdfsyntax
