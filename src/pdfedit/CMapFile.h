#pragma once
// Character maps of composite fonts: how the bytes of a shown string split into codes (the
// codespace ranges) and which CID each code selects (cidrange, cidchar, notdefrange). The same
// reader serves a CMap stream embedded in the file and the predefined CMaps, which are read from
// the poppler-data folder (each named file under /usr/share/poppler/cMap/<collection>/).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pdfedit {

struct TCMapRange {
    int bytes = 1;          // code length
    std::uint32_t lo = 0, hi = 0;
    std::uint32_t cid = 0;  // the CID of `lo` (codespace ranges: unused)
};

struct TCMap {
    std::vector<TCMapRange> codespace;
    std::vector<TCMapRange> cids;      // later entries win over earlier ones
    std::vector<TCMapRange> notdefs;
    bool vertical = false;             // /WMode 1

    // The length of the code that starts `bytes` (1 when no codespace range fits, so a broken
    // string still advances).
    int CodeLength(std::string_view bytes) const;
    // The CID of a code of `length` bytes (0, the notdef glyph, when nothing maps it).
    std::uint32_t Cid(std::uint32_t code, int length) const;
};

// The two identity maps: two-byte codes, CID = code; horizontal (Identity-H) or vertical.
std::shared_ptr<const TCMap> IdentityCMap(bool vertical);

// Reads CMap text. A "usecmap" of a predefined map takes its entries first. Nullptr when the text
// defines no codespace (and none comes through usecmap).
std::shared_ptr<const TCMap> ParseCMap(std::string_view text, int depth = 0);

// A predefined CMap by name (Identity-H and Identity-V built in, the others from the poppler-data
// folder), read once per process. Nullptr when it is not there.
std::shared_ptr<const TCMap> PredefinedCMap(const std::string& name, int depth = 0);

// Where the predefined CMaps are looked for (the poppler-data folder unless changed; tests point
// it elsewhere).
std::string& PredefinedCMapFolder();

} // namespace pdfedit
