#pragma once
// How a PDF output puts the watermarks on a page.
//  - Patch (the default): the page under each watermark is rendered, the watermark composited
//    into it, and the resulting picture drawn over that place of the page.
//  - Overlay: the page is not rendered; each watermark becomes one picture with its own
//    transparency (a soft mask) drawn over the page's untouched content, so text stays text.
//  - BurnIn: the patches are stamped as in patch mode, and what the page drew under them leaves
//    the file: glyphs wholly under a patch are removed, everything else is clipped away.
#include <optional>
#include <string>

namespace watermark {

enum class MarkMode { Patch = 0, Overlay = 1, BurnIn = 2 };

// The names the command line, presets and JSON results use: patch, overlay, burn-in.
inline const char* MarkModeName(MarkMode m) {
    switch (m) {
    case MarkMode::Overlay: return "overlay";
    case MarkMode::BurnIn: return "burn-in";
    default: return "patch";
    }
}

inline std::optional<MarkMode> ParseMarkMode(const std::string& name) {
    if (name == "patch") return MarkMode::Patch;
    if (name == "overlay") return MarkMode::Overlay;
    if (name == "burn-in") return MarkMode::BurnIn;
    return std::nullopt;
}

// The window's combo stores the item index (0, 1, 2 in the order above); anything else is the
// default.
inline MarkMode MarkModeFromIndex(int index) {
    return index == 1 ? MarkMode::Overlay : index == 2 ? MarkMode::BurnIn : MarkMode::Patch;
}

} // namespace watermark
