/*
 * Splits, searches and rebuilds path and name strings, and finds the executable, temporary,
 * configuration and scratch folders. ToSlashes turns every separator into '/' before FolderPart or
 * FileNamePart cut at the last slash, and folder results pass through WithSlash. Name searches use
 * LastPos, whose 1-based result the callers turn into 0-based offsets by subtracting one.
 * ScratchFolder starts from ScratchFolderPath and, when asked to create, runs PumpMessages before
 * checking that the folder exists.
 */
#include "UtilPaths.h"

#include <cctype>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "FileOps.h"
#include "UtilError.h"
#include "UtilUnit.h"

namespace vmutil {

namespace {

std::string ToSlashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string FileNamePart(const std::string& slashed) {
    const auto p = slashed.find_last_of('/');
    // With no slash the whole string is the name, so "a.txt" stays "a.txt".
    return p == std::string::npos ? slashed : slashed.substr(p + 1);
}

std::string FolderPart(const std::string& slashed) {
    const auto p = slashed.find_last_of('/');
    // The slash is kept, so "x/y/a.txt" gives "x/y/"; a bare name gives an empty folder.
    return p == std::string::npos ? std::string() : slashed.substr(0, p + 1);
}

// Only ASCII letters change, so UTF-8 bytes (all at least 0x80) and every byte position stay as
// they were.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string UpperAscii(std::string s) {
    for (char& c : s) c = UpperAscii(c);
    return s;
}

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

} // namespace

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::string ModuleFileName() {
    char buf[4096];
    // readlink adds no terminator, so the string is built from the returned length n.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return std::string();
    return Trim(std::string(buf, std::size_t(n)));
}

std::string ExeFolder() {
    // When the link cannot be read, ModuleFileName is empty and this gives "/".
    return WithSlash(FolderPart(ToSlashes(ModuleFileName())));
}

std::string FileBaseName(const std::string& path, bool keepExtension) {
    std::string name = Trim(FileNamePart(ToSlashes(path)));
    if (keepExtension) return name;
    const int dot = LastPos(".", name, -1);
    // dot is 1-based, so resizing to dot - 1 keeps the bytes before it: "report.pdf" has dot 7 and
    // gives "report", and ".cfg" has dot 1 and gives "".
    if (dot > 0) name.resize(std::size_t(dot - 1));
    return name;
}

std::string FileExtension(const std::string& path, bool withDot, int letterCase) {
    std::string name = Trim(FileNamePart(ToSlashes(path)));
    if (letterCase == lcUpper)
        for (char& c : name) c = UpperAscii(c);
    else if (letterCase == lcLower)
        for (char& c : name) c = LowerAscii(c);
    const int dot = LastPos(".", name, -1);
    if (dot <= 0) return std::string();
    // For "a.txt" dot is 2: with the dot substr(1) gives ".txt", without it substr(2) gives "txt".
    return name.substr(std::size_t(withDot ? dot - 1 : dot));
}

std::string FileFolder(const std::string& path) {
    const std::string folder = FolderPart(ToSlashes(path));
    if (folder.empty()) return folder;
    return WithSlash(folder);
}

int LastPos(const std::string& needle, const std::string& text, int start) {
    const int n = int(needle.size());
    const int len = int(text.size());
    if (start == -1) start = len;
    // Capping start at len - n + 1 keeps every compared byte inside text; a needle longer than
    // text makes start zero or less, so the loop never runs and 0 is returned.
    if (start >= len - n + 1) start = len - n + 1;
    // Searching "." in "a.b.c": start is 5, byte 5 is 'c', byte 4 is '.', so 4 is returned.
    for (int p = start, left = start; p >= 1 && left > 0; --p, --left) {
        bool match = true;
        for (int i = 0; i < n; ++i) {
            if (UpperAscii(text[std::size_t(p - 1 + i)]) != UpperAscii(needle[std::size_t(i)])) {
                match = false;
                break;
            }
        }
        if (match) return p;
    }
    return 0;
}

std::string ReplaceText(const std::string& text, const std::string& oldText, const std::string& newText,
                        bool everyOccurrence, bool ignoreCase) {
    if (oldText.empty()) return text;
    // Upper-casing changes ASCII letters only and keeps lengths, so offsets found in hay copy the
    // right spans of the original text.
    const std::string hay = ignoreCase ? UpperAscii(text) : text;
    const std::string pat = ignoreCase ? UpperAscii(oldText) : oldText;
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = hay.find(pat, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out += newText;
        // The search resumes after the match, so matches never overlap and inserted newText is
        // never searched again.
        pos = hit + pat.size();
        if (!everyOccurrence) break;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string ReplaceAllNoCase(const std::string& text, const std::string& oldText, const std::string& newText) {
    return ReplaceText(text, oldText, newText, true, true);
}

std::string SystemTempFolder() {
    const char* t = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string folder = (t && *t) ? std::string(t) : std::string("/tmp");
    return WithSlash(folder);
}

std::string ConfigFolder() {
    const char* x = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME is used, and it is returned as set, trailing slash
    // included.
    if (x && *x == '/') return x;
    const char* home = std::getenv("HOME");
    std::string h = (home && *home) ? std::string(home) : std::string();
    if (h.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    }
    if (h.empty()) h = "/tmp";
    // One trailing slash is dropped, so "/home/u/" gives "/home/u/.config".
    if (h.size() > 1 && h.back() == '/') h.pop_back();
    return h + "/.config";
}

std::string ScratchFolder(bool create, const std::string& subFolder) {
    std::string path = ScratchFolderPath();
    const std::string sub = Trim(subFolder);
    // Backslashes become slashes: sub "a\b" gives ScratchFolderPath() + "a/b/".
    if (!sub.empty()) path = WithSlash(path + ToSlashes(sub));
    if (create && !FileOps().isDirectory(path)) {
        FileOps().makeFolders(path);
        PumpMessages();
        // Success is judged only by the folder being there after the pump, whatever makeFolders
        // did.
        if (!FileOps().isDirectory(path)) throw UtilError(MessageWithPath("文件夹创建失败!", path));
    }
    return path;
}

} // namespace vmutil
