#pragma once
// Path and name routines shared by every part of the program. Strings are UTF-8.
// On input both '/' and '\' separate folders; results use '/'. Positions are byte
// positions counted from 1, as the routines' callers expect.
#include <string>

namespace vmutil {

// Remove leading and trailing blanks and control characters (bytes <= ' ').
std::string Trim(const std::string& s);

// Folder of the running executable, always ending in '/'.
std::string ExeFolder();
// Full path of the running executable (/proc/self/exe), blanks trimmed.
std::string ModuleFileName();

// File-name part without its extension (from the last dot); with keepExtension the whole
// file-name part. A name starting with a dot (".cfg") has an empty base name.
std::string FileBaseName(const std::string& path, bool keepExtension = false);

enum LetterCase { lcAsIs = 0, lcUpper = 1, lcLower = 2 };
// Extension from the last dot of the file-name part ("" without a dot); letterCase
// changes ASCII letters only.
std::string FileExtension(const std::string& path, bool withDot = true, int letterCase = lcAsIs);

// Folder part ending in '/'; empty when the path has no folder part.
std::string FileFolder(const std::string& path);

// 1-based position of the last occurrence of needle beginning at or before start
// (-1 = end of text); 0 when none. ASCII letters compare case-insensitively.
int LastPos(const std::string& needle, const std::string& text, int start = -1);

// Replace the first (or every) occurrence of oldText by newText; with ignoreCase ASCII
// letters match regardless of case. An empty oldText replaces nothing.
std::string ReplaceText(const std::string& text, const std::string& oldText, const std::string& newText,
                        bool everyOccurrence, bool ignoreCase);
std::string ReplaceAllNoCase(const std::string& text, const std::string& oldText, const std::string& newText);

// The system temporary folder ($TMPDIR, else /tmp), ending in '/'.
std::string SystemTempFolder();

// Scratch folder "temp_" + executable base name beside the executable (or, when that folder
// is not writable, in the configuration folder), ending in '/'; plus subFolder + '/' when
// subFolder (trimmed) is not empty. With create, the folder and its parents are made;
// failure raises UtilError "文件夹创建失败!" CR LF path.
std::string ScratchFolder(bool create = false, const std::string& subFolder = std::string());

// $XDG_CONFIG_HOME, else ~/.config (no trailing '/').
std::string ConfigFolder();

} // namespace vmutil
