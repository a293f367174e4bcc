/*
 * Reads CMaps, the tables that split a font's string bytes into codes and map each code to a CID.
 * ParseCMap fills a TCMap with codespace, cid and notdef ranges from CMap text. A base map named
 * by usecmap is pulled in through PredefinedCMap, which finds the named file in a subfolder of
 * PredefinedCMapFolder and caches the result by folder and name under a mutex. A parsed map is
 * queried with CodeLength, which gives how many bytes the next code takes, and then with Cid for
 * that code and length. Identity-H and Identity-V are built in and need no file.
 */
#include "CMapFile.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "Strings.h"
#include "Tokenizer.h"

namespace pdfedit {

namespace {

constexpr int kMaxUseDepth = 4;   // usecmap chains are one or two deep; a loop ends here

std::uint32_t CodeOf(std::string_view bytes)
{
    std::uint32_t v = 0;
    // Bytes are read big-endian: 81 40 gives 0x8140.
    for (unsigned char c : bytes)
        v = (v << 8) | c;
    return v;
}

// Whether code (of the range's length) lies in a codespace range: every byte within the bounds
// of the range's byte at that place.
bool InCodespace(const TCMapRange& r, std::uint32_t code)
{
    // The test is per byte, not on the whole number: for the range <8140> to <9FFC>, code 0x8200
    // fails on its second byte 00 although its value lies between the bounds.
    for (int i = 0; i < r.bytes; ++i) {
        const int shift = 8 * (r.bytes - 1 - i);
        const std::uint32_t b = (code >> shift) & 0xFF, lo = (r.lo >> shift) & 0xFF, hi = (r.hi >> shift) & 0xFF;
        if (b < lo || b > hi)
            return false;
    }
    return true;
}

} // namespace

int TCMap::CodeLength(std::string_view bytes) const
{
    // Lengths are tried shortest first, and the first codespace range of that length that contains
    // the prefix decides.
    for (int n = 1; n <= 4 && n <= static_cast<int>(bytes.size()); ++n) {
        const std::uint32_t code = CodeOf(bytes.substr(0, static_cast<std::size_t>(n)));
        for (const TCMapRange& r : codespace)
            if (r.bytes == n && InCodespace(r, code))
                return n;
    }
    // Bytes that match no range, and empty input, count as one byte so the caller always moves
    // forward.
    return 1;
}

std::uint32_t TCMap::Cid(std::uint32_t code, int length) const
{
    // The search runs from the end so later entries win, including this map's own entries over
    // those taken from a usecmap base. The range <0020> to <007E> starting at CID 1 maps code 0x41
    // to 34.
    for (auto it = cids.rbegin(); it != cids.rend(); ++it)
        if (it->bytes == length && code >= it->lo && code <= it->hi)
            return it->cid + (code - it->lo);
    // A code in no cid range takes the single CID of its notdef range, or CID 0 when it is in
    // none.
    for (const TCMapRange& r : notdefs)
        if (r.bytes == length && code >= r.lo && code <= r.hi)
            return r.cid;
    return 0;
}

std::shared_ptr<const TCMap> IdentityCMap(bool vertical)
{
    // Both maps are made once and shared: two-byte codes 0000 to FFFF, each mapped to the CID
    // equal to the code.
    static const auto make = [](bool v) {
        auto m = std::make_shared<TCMap>();
        m->codespace.push_back({2, 0, 0xFFFF, 0});
        m->cids.push_back({2, 0, 0xFFFF, 0});
        m->vertical = v;
        return m;
    };
    static const std::shared_ptr<const TCMap> h = make(false), v = make(true);
    return vertical ? v : h;
}

std::shared_ptr<const TCMap> ParseCMap(std::string_view text, int depth)
{
    auto map = std::make_shared<TCMap>();
    pdfsyntax::Tokenizer tokens(text, 0, pdfsyntax::TokenizerMode::Content);
    std::vector<pdfsyntax::Token> operands;
    // The section being read: codespace, cid (range or char) or notdef entries.
    enum class Section { None, Codespace, CidRange, CidChar, NotdefRange, NotdefChar } section = Section::None;
    auto hex = [](const pdfsyntax::Token& t) { return pdfsyntax::DecodeHex(t.text); };
    for (pdfsyntax::Token t = tokens.Next(); t.kind != pdfsyntax::TokenKind::End; t = tokens.Next()) {
        if (t.kind != pdfsyntax::TokenKind::Keyword) {
            // Outside a section only the last eight tokens are kept, which is enough for usecmap
            // and def, since they read only the last one or two.
            if (section == Section::None && operands.size() >= 8)
                operands.erase(operands.begin());
            operands.push_back(t);
            // Entries inside a section are complete after a fixed number of tokens.
            const std::size_t need = section == Section::Codespace || section == Section::CidChar ||
                                             section == Section::NotdefChar
                                         ? 2
                                         : section == Section::None ? 0 : 3;
            // Codespace and single-character entries take two tokens (a code and its upper bound,
            // or a code and its CID); range entries take three (low, high, CID).
            if (need && operands.size() == need) {
                const std::string lo = hex(operands[0]);
                const std::string hi = need == 3 ? hex(operands[1]) : lo;
                const pdfsyntax::Token& last = operands.back();
                // Entries whose first token is not a hex string of 1 to 4 bytes, or whose bounds
                // differ in length, are skipped; the operands are still cleared so the next entry
                // starts fresh.
                if (!lo.empty() && lo.size() <= 4 && lo.size() == hi.size() && operands[0].kind == pdfsyntax::TokenKind::HexString) {
                    TCMapRange r{static_cast<int>(lo.size()), CodeOf(lo), CodeOf(hi), 0};
                    if (section == Section::Codespace) {
                        // For a codespace the second token is the upper bound, not a CID.
                        r.hi = CodeOf(hex(operands[1]));
                        if (hex(operands[1]).size() == lo.size())
                            map->codespace.push_back(r);
                    } else if (last.kind == pdfsyntax::TokenKind::Number && last.number.real >= 0) {
                        // A negative or non-numeric CID drops the entry, as does a range whose
                        // high end is below its low end.
                        r.cid = static_cast<std::uint32_t>(last.number.real);
                        if (r.hi >= r.lo)
                            (section == Section::NotdefRange || section == Section::NotdefChar ? map->notdefs : map->cids)
                                .push_back(r);
                    }
                }
                operands.clear();
            }
            continue;
        }
        const std::string_view op = t.text;
        if (op == "begincodespacerange")
            section = Section::Codespace;
        else if (op == "begincidrange")
            section = Section::CidRange;
        else if (op == "begincidchar")
            section = Section::CidChar;
        else if (op == "beginnotdefrange")
            section = Section::NotdefRange;
        else if (op == "beginnotdefchar")
            section = Section::NotdefChar;
        else if (op.substr(0, 3) == "end" && section != Section::None)
            section = Section::None;
        else if (op == "usecmap" && !operands.empty() && operands.back().kind == pdfsyntax::TokenKind::Name) {
            // depth + 1 counts this level, so a loop of usecmap references stops once the depth
            // passes kMaxUseDepth.
            if (auto base = PredefinedCMap(std::string(operands.back().text), depth + 1)) {
                // The base's entries come first: this map's own ones win.
                map->codespace.insert(map->codespace.begin(), base->codespace.begin(), base->codespace.end());
                map->cids.insert(map->cids.begin(), base->cids.begin(), base->cids.end());
                map->notdefs.insert(map->notdefs.begin(), base->notdefs.begin(), base->notdefs.end());
                map->vertical = base->vertical;
            }
        } else if (op == "def" && operands.size() >= 2 && operands[operands.size() - 2].kind == pdfsyntax::TokenKind::Name &&
                   operands[operands.size() - 2].text == "WMode" && operands.back().kind == pdfsyntax::TokenKind::Number) {
            // WMode 1 marks a vertical map; any other number makes it horizontal.
            map->vertical = operands.back().number.real == 1;
        }
        // Keywords outside a section, and every begin keyword, drop pending operands, such as the
        // entry count written before begincidrange.
        if (section == Section::None || op.substr(0, 5) == "begin")
            operands.clear();
    }
    // Text with no codespace range, its own or inherited, is not taken as a CMap.
    if (map->codespace.empty())
        return nullptr;
    return map;
}

std::string& PredefinedCMapFolder()
{
    // Returned by reference so the folder can be changed; cached maps are keyed by folder as well,
    // so a changed folder is searched afresh.
    static std::string folder = "/usr/share/poppler/cMap";
    return folder;
}

std::shared_ptr<const TCMap> PredefinedCMap(const std::string& name, int depth)
{
    // Identity names need no file and skip the depth and name checks.
    if (name == "Identity-H" || name == "Identity-V")
        return IdentityCMap(name == "Identity-V");
    // A name holding '/' or '..' is refused, so it can only name a file directly inside a
    // subfolder of the folder.
    if (depth > kMaxUseDepth || name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return nullptr;
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const TCMap>> loaded;
    {
        // The lock is held only for the cache look-up and the store. Parsing runs unlocked, since
        // a usecmap inside it calls back into this function.
        std::lock_guard<std::mutex> guard(lock);
        auto it = loaded.find(PredefinedCMapFolder() + '\n' + name);
        if (it != loaded.end())
            return it->second;
    }
    std::shared_ptr<const TCMap> map;
    std::error_code ec;
    // Each entry of the folder is tried as a collection folder holding the file. The error-code
    // form makes a missing folder yield no entries instead of throwing.
    for (const auto& collection : std::filesystem::directory_iterator(PredefinedCMapFolder(), ec)) {
        const std::filesystem::path file = collection.path() / name;
        if (!std::filesystem::is_regular_file(file, ec))
            continue;
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        map = ParseCMap(text.str(), depth);
        // The first regular file found is used; directory order is not specified, so which of
        // several files with the same name wins is not fixed.
        break;
    }
    std::lock_guard<std::mutex> guard(lock);
    // A failed search is cached as null too, so a missing name is not searched again for this
    // folder. Two callers loading the same name at once may both parse it, and the later store
    // stays.
    loaded[PredefinedCMapFolder() + '\n' + name] = map;
    return map;
}

} // namespace pdfedit
