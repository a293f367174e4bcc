/*
 * Holds an ini file as its list of text lines, and every read and write scans those lines.
 * findSection locates a header, findKey scans from it to the next header, and KeyLine splits the
 * matched line. Writes edit lines_ in place and set dirty_. flush joins the lines with the line
 * end and BOM that reload saw, and writes the file only when dirty_ is set. The destructor
 * flushes, so edits not discarded by reload reach the disk.
 */
#include "IniFile.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "FileOps.h"
#include "OutputFile.h"
#include "UtilPaths.h"
#include "UtilUnit.h"

namespace vmutil {

namespace {

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Upper-casing is ASCII only, so bytes of UTF-8 sequences compare unchanged and non-ASCII
        // names match only exactly.
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

bool IsComment(const std::string& trimmed) {
    return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#');
}

// "[name]" -> true and the trimmed name.
bool SectionHeader(const std::string& line, std::string& name) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t[0] != '[') return false;
    const auto close = t.find(']');
    if (close == std::string::npos) return false;
    // Anything after the first ']' is ignored, so "[ab] ; note" gives "ab".
    name = Trim(t.substr(1, close - 1));
    return true;
}

// "key=value" -> true, trimmed key and trimmed value.
bool KeyLine(const std::string& line, std::string& key, std::string& value) {
    const std::string t = Trim(line);
    if (t.empty() || IsComment(t) || t[0] == '[') return false;
    const auto eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    // A line such as "=x" is no key line, and neither is a line without '='; every scan skips
    // both.
    return !key.empty();
}

std::string OneLine(const std::string& value) {
    std::string v = value;
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    return v;
}

} // namespace

// reload needs path_ set first, which the member order guarantees.
IniFile::IniFile(const std::string& path) : path_(ResolveIniPath(path)) { reload(); }

IniFile::~IniFile() {
    // Building the text in flush lies outside its try, so an exception such as bad_alloc could
    // reach here; swallowing it keeps the destructor from throwing.
    try {
        flush();
    } catch (...) {
    }
}

void IniFile::reload() {
    lines_.clear();
    crlf_ = false;
    bom_ = false;
    dirty_ = false;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string data = ss.str();
    // The BOM is stripped so that a first-line header parses, and it is remembered so that flush
    // writes it back.
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bom_ = true;
        data.erase(0, 3);
    }
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t nl = data.find('\n', pos);
        std::string line = data.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        // One CR before an LF makes flush end every line with CR LF. A last line without '\n' is
        // still kept, and a trailing '\n' adds no empty line: "a\n" gives the single line "a".
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            crlf_ = true;
        }
        lines_.push_back(line);
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
}

int IniFile::findSection(const std::string& section) const {
    const std::string want = Trim(section);
    std::string name;
    // The first matching header wins, so later copies of a repeated section are never read or
    // written.
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (SectionHeader(lines_[i], name) && SameName(name, want)) return int(i);
    return -1;
}

int IniFile::findKey(int sectionLine, const std::string& key) const {
    if (sectionLine < 0) return -1;
    const std::string want = Trim(key);
    std::string name, k, v;
    for (std::size_t i = std::size_t(sectionLine) + 1; i < lines_.size(); ++i) {
        // The scan stops at the next header whatever its name, so keys in a duplicate section
        // further down are not seen.
        if (SectionHeader(lines_[i], name)) break;
        if (KeyLine(lines_[i], k, v) && SameName(k, want)) return int(i);
    }
    return -1;
}

bool IniFile::sectionExists(const std::string& section) const { return findSection(section) >= 0; }

bool IniFile::valueExists(const std::string& section, const std::string& key) const {
    return findKey(findSection(section), key) >= 0;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    std::string name;
    for (const auto& l : lines_)
        if (SectionHeader(l, name)) out.push_back(name);
    return out;
}

std::vector<std::string> IniFile::keys(const std::string& section) const {
    std::vector<std::string> out;
    const int s = findSection(section);
    if (s < 0) return out;
    std::string name, k, v;
    for (std::size_t i = std::size_t(s) + 1; i < lines_.size(); ++i) {
        if (SectionHeader(lines_[i], name)) break;
        if (KeyLine(lines_[i], k, v)) out.push_back(k);
    }
    return out;
}

std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& def) const {
    const int k = findKey(findSection(section), key);
    if (k < 0) return def;
    std::string name, value;
    KeyLine(lines_[std::size_t(k)], name, value);
    return value;
}

bool IniFile::ParseInteger(const std::string& raw, int& out) {
    const std::string t = Trim(raw);
    if (t.empty()) return false;
    std::size_t hexStart = std::string::npos;
    // A prefix needs at least one digit after it. "0x" or "$" alone falls to the decimal path and
    // fails there.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) hexStart = 2;
    else if (t.size() > 1 && t[0] == '$') hexStart = 1;
    if (hexStart != std::string::npos) {
        std::uint64_t v = 0;
        for (std::size_t i = hexStart; i < t.size(); ++i) {
            const char c = t[i];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            v = (v << 4) | std::uint64_t(d);
            // Up to eight significant hex digits fit; the cast then wraps, so "0xFFFFFFFF" gives
            // -1. Leading zeros keep v at 0 and never trip this check.
            if (v > 0xFFFFFFFFull) return false;
        }
        out = std::int32_t(std::uint32_t(v));
        return true;
    }
    std::size_t i = 0;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        i = 1;
    }
    if (i >= t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        // Caps the magnitude at 2^31 so v*10 cannot overflow; 2147483648 passes only so that
        // "-2147483648" parses, and the range check below rejects it without the sign.
        if (v > 2147483648LL) return false;
    }
    if (negative) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return false;
    out = int(v);
    return true;
}

int IniFile::readInteger(const std::string& section, const std::string& key, int def) const {
    int v;
    // An empty or missing value fails to parse, so it also gives def.
    return ParseInteger(readString(section, key, std::string()), v) ? v : def;
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const {
    // Any nonzero integer, for example "2" or "$10", reads as true; text such as "yes" gives def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const std::string& section, const std::string& key, double def) const {
    const std::string t = readString(section, key, std::string());
    if (t.empty()) return def;
    const char* b = t.data();
    // from_chars rejects a leading '+', so one is skipped. It ignores the locale, so '.' is the
    // separator. Any trailing text, or a non-finite result, gives def.
    if (*b == '+') ++b;
    double v = 0;
    const auto res = std::from_chars(b, t.data() + t.size(), v);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size() || !std::isfinite(v)) return def;
    return v;
}

std::string IniFile::FormatFloat(double value) {
    char buf[64];
    // General format with 15 significant digits: 0.1 is written "0.1" and 1e20 is written "1e+20";
    // 64 chars hold any such result.
    const auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::general, 15);
    return std::string(buf, res.ptr);
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& rawValue) {
    const std::string value = OneLine(rawValue);
    const std::string sec = Trim(section);
    const std::string k = Trim(key);
    int s = findSection(sec);
    if (s < 0) {
        lines_.push_back("[" + sec + "]");
        lines_.push_back(k + "=" + value);
        dirty_ = true;
        return;
    }
    const int line = findKey(s, k);
    if (line >= 0) {
        std::string oldKey, oldValue;
        KeyLine(lines_[std::size_t(line)], oldKey, oldValue);
        // The key keeps its stored spelling and case, and only the value changes. dirty_ is set
        // only when the text differs: "Key = 5" rewritten with 5 becomes "Key=5" and counts as a
        // change.
        const std::string replacement = oldKey + "=" + value;
        if (lines_[std::size_t(line)] != replacement) {
            lines_[std::size_t(line)] = replacement;
            dirty_ = true;
        }
        return;
    }
    // After the last non-blank line of the section (before the blank lines that separate it
    // from the next one).
    std::size_t end = std::size_t(s) + 1;
    std::string name;
    while (end < lines_.size() && !SectionHeader(lines_[end], name)) ++end;
    // Example: the header is at 0, a key at 1, a blank line at 2 and the next header at 3. Then
    // end=3, at steps back to 2, and the new key lands at 2, before the blank separator.
    std::size_t at = end;
    while (at > std::size_t(s) + 1 && Trim(lines_[at - 1]).empty()) --at;
    lines_.insert(lines_.begin() + std::ptrdiff_t(at), k + "=" + value);
    dirty_ = true;
}

void IniFile::writeInteger(const std::string& section, const std::string& key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::writeFloat(const std::string& section, const std::string& key, double value) {
    writeString(section, key, FormatFloat(value));
}

void IniFile::deleteKey(const std::string& section, const std::string& key) {
    const int k = findKey(findSection(section), key);
    if (k < 0) return;
    // Only the first matching key goes; a duplicate further down then becomes the one that is
    // read.
    lines_.erase(lines_.begin() + k);
    dirty_ = true;
}

void IniFile::eraseSection(const std::string& section) {
    const int s = findSection(section);
    if (s < 0) return;
    std::size_t end = std::size_t(s) + 1;
    std::string name;
    while (end < lines_.size() && !SectionHeader(lines_[end], name)) ++end;
    // Removes the header and every line up to the next header, including its comments and trailing
    // blank lines.
    lines_.erase(lines_.begin() + s, lines_.begin() + std::ptrdiff_t(end));
    dirty_ = true;
}

bool IniFile::flush() {
    if (!dirty_) return true;
    std::string data;
    if (bom_) data = "\xEF\xBB\xBF";
    const char* eol = crlf_ ? "\r\n" : "\n";
    for (const auto& l : lines_) {
        data += l;
        data += eol;
    }
    try {
        const std::string folder = FileFolder(path_);
        // Only the folder of path_ is created when it is missing. An exception leaves dirty_ set,
        // so a later flush writes again.
        if (!folder.empty() && !FileOps().isDirectory(folder)) FileOps().makeFolders(folder);
        WriteOutputFileBytes(path_, data);
    } catch (...) {
        return false;
    }
    dirty_ = false;
    return true;
}

} // namespace vmutil
