#pragma once
// Ini (profile) files with the semantics of the Windows private-profile functions:
// section and key names compare case-insensitively (ASCII), the first match wins, values are
// trimmed, integer reads accept decimal, "0x"/"$" hexadecimal (wrapping to 32 bits);
// writes keep the file's lines and order, change a key in place, append a new key after the
// last key of its section and a new section at the end of the file. UTF-8 text; a UTF-8 BOM
// and CR LF line ends of an existing file are kept. Lines starting with ';' or '#' are comments.
//
// The file is read when the object is made. Writes change the object; flush() (also run by
// the destructor) writes the whole file atomically (temporary file + rename) when anything
// changed. A failed write is reported by flush()'s result only (the destructor ignores it).
#include <string>
#include <vector>

namespace vmutil {

class IniFile {
public:
    // path: a full path; a bare file name resolves into the configuration folder and an empty
    // path means DefaultIniPath() (see ResolveIniPath). A missing or unreadable file is empty.
    explicit IniFile(const std::string& path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::string& path() const { return path_; }

    bool sectionExists(const std::string& section) const;
    bool valueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(const std::string& section) const;

    std::string readString(const std::string& section, const std::string& key, const std::string& def) const;
    // Decimal (optional sign) or 0x/$ hexadecimal; anything else (or out of range) gives def.
    int readInteger(const std::string& section, const std::string& key, int def) const;
    // readInteger(..., def ? 1 : 0) != 0
    bool readBool(const std::string& section, const std::string& key, bool def) const;
    // '.' is the decimal separator whatever the locale; a value that does not parse gives def.
    double readFloat(const std::string& section, const std::string& key, double def) const;

    // Line breaks in a value are written as spaces (they would end the line).
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, int value);
    void writeBool(const std::string& section, const std::string& key, bool value);   // "1"/"0"
    void writeFloat(const std::string& section, const std::string& key, double value); // 15 significant digits, '.'

    void deleteKey(const std::string& section, const std::string& key);
    void eraseSection(const std::string& section);

    // Writes the file when something changed (creating its folder when missing).
    bool flush();
    // Reads the file again, dropping unsaved changes.
    void reload();

    // Integer parsing as readInteger does it; false when text is not an integer.
    static bool ParseInteger(const std::string& text, int& out);
    static std::string FormatFloat(double value);

private:
    int findSection(const std::string& section) const;              // index of header line or -1
    int findKey(int sectionLine, const std::string& key) const;      // index of key line or -1
    std::string path_;
    std::vector<std::string> lines_;
    bool crlf_ = false;
    bool bom_ = false;
    bool dirty_ = false;
};

} // namespace vmutil
