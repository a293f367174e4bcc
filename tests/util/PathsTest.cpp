// Path and name routines: tables of inputs with their Linux results.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "FileOps.h"
#include "FreeFileName.h"
#include "TestSupport.h"
#include "UtilError.h"
#include "UtilPaths.h"
#include "UtilUnit.h"

using namespace vmutil;

// The name after the last slash or backslash is trimmed and loses its text from the last dot
// unless `keep` is set; ".cfg" is all extension and gives "", and the dot in "/a.b/c" belongs to
// the folder and is ignored.
TEST(Paths, FileBaseName) {
    struct Case { const char* path; bool keep; const char* expected; };
    const Case cases[] = {
        {"C:/a/b.c.pdf", false, "b.c"},
        {"C:/a/b.c.pdf", true, "b.c.pdf"},
        {"C:\\x\\.cfg", false, ""},
        {"C:\\x\\.cfg", true, ".cfg"},
        {"/a/b/README", false, "README"},
        {"/a/b/", false, ""},
        {"/a/ name.pdf ", false, "name"},
        {"plain.tar.gz", false, "plain.tar"},
        {"/a.b/c", false, "c"},
        {"/文件夹/报告.pdf", false, "报告"},
        {"", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileBaseName(c.path, c.keep), c.expected) << c.path << " keep=" << c.keep;
}

// Only the last dot of the file name counts: "archive.tar.gz" gives ".gz", "name." gives ".", and
// a dot inside a folder name gives "".
TEST(Paths, FileExtension) {
    struct Case { const char* path; bool dot; int letterCase; const char* expected; };
    const Case cases[] = {
        {"D:\\Img\\Logo.PNG", true, lcLower, ".png"},
        {"D:\\Img\\Logo.PNG", false, lcLower, "png"},
        {"D:\\Img\\Logo.PNG", true, lcAsIs, ".PNG"},
        {"/img/logo.png", false, lcUpper, "PNG"},
        {"D:\\Img\\README", true, lcAsIs, ""},
        {"/a.b/c", true, lcAsIs, ""},
        {"/a/archive.tar.gz", true, lcAsIs, ".gz"},
        {"/a/.cfg", false, lcAsIs, "cfg"},
        {"/a/name.", true, lcAsIs, "."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileExtension(c.path, c.dot, c.letterCase), c.expected) << c.path;
}

// Backslashes become slashes and the trailing slash is kept; a bare name has no folder and gives
// "".
TEST(Paths, FileFolder) {
    struct Case { const char* path; const char* expected; };
    const Case cases[] = {
        {"report.pdf", ""},
        {"C:/out/report.pdf", "C:/out/"},
        {"C:\\out\\report.pdf", "C:/out/"},
        {"/x", "/"},
        {"/a/b/", "/a/b/"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FileFolder(c.path), c.expected) << c.path;
}

// Positions are 1-based, with 0 for no match and case ignored. For "." in "a.b.c" the dots are at
// 2 and 4: start -1 gives 4, start 3 gives 2, start 1 gives 0. Overlapping matches count, so "aa"
// in "aaaa" gives 3.
TEST(Paths, LastPos) {
    struct Case { const char* needle; const char* text; int start; int expected; };
    const Case cases[] = {
        {".", "a.b.c", -1, 4},
        {"X", "abc", -1, 0},
        {"AB", "xab", -1, 2},         // case ignored
        {".", "a.b.c", 3, 2},         // only occurrences beginning at or before start
        {".", "a.b.c", 4, 4},
        {".", "a.b.c", 1, 0},
        {".", "a.b.c", 0, 0},
        {"abc", "ab", -1, 0},         // needle longer than text
        {"b.c", "a.b.c", 99, 3},      // start beyond the end is pulled back
        {"aa", "aaaa", -1, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LastPos(c.needle, c.text, c.start), c.expected) << c.needle << " in " << c.text << " from " << c.start;
}

// `every` false replaces only the first match; an empty old text changes nothing; scanning resumes
// after the inserted text, so "aa" becomes "aaaa" rather than looping.
TEST(Paths, ReplaceText) {
    struct Case { const char* text; const char* oldT; const char* newT; bool every; bool noCase; const char* expected; };
    const Case cases[] = {
        {"aXbxc", "x", "-", true, true, "a-b-c"},
        {"aXbxc", "x", "-", false, true, "a-bxc"},
        {"aXbxc", "x", "-", true, false, "aXb-c"},
        {"aXbxc", "", "-", true, true, "aXbxc"},
        {"aa", "a", "aa", true, false, "aaaa"},      // the replacement is never searched again
        {"C:/a/b", "/", "\\", true, true, "C:\\a\\b"},
        {"Hello", "LL", "ll", true, true, "Hello"},  // replacement inserted as given
        {"", "a", "b", true, true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceText(c.text, c.oldT, c.newT, c.every, c.noCase), c.expected) << c.text;
    EXPECT_EQ(ReplaceAllNoCase("PdF pdf", "pdf", "x"), "x x");
}

// Control characters such as \x01 are trimmed like blanks, while multibyte UTF-8 text at the edges
// is kept.
TEST(Paths, TrimRemovesBlanksAndControlCharacters) {
    EXPECT_EQ(Trim(" \t\r\n a b \x01"), "a b");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("中文 "), "中文");
}

TEST(Paths, ProcessFolders) {
    const std::string exe = ModuleFileName();
    ASSERT_FALSE(exe.empty());
    // ModuleFileName must equal the canonical path of the running binary, with symlinks resolved.
    EXPECT_EQ(std::filesystem::canonical("/proc/self/exe").string(), exe);
    EXPECT_EQ(ExeFolder(), FileFolder(exe));
    EXPECT_EQ(ExeFolder().back(), '/');
    EXPECT_EQ(SystemTempFolder().back(), '/');
    // The test environment gives every binary its own XDG_CONFIG_HOME.
    EXPECT_EQ(ConfigFolder(), std::string(std::getenv("XDG_CONFIG_HOME")));
    EXPECT_EQ(MainIniPath(), ConfigFolder() + "/ZelVellumark.ini");
    EXPECT_EQ(ResolveIniPath("ZelVellumark.ini"), ConfigFolder() + "/ZelVellumark.ini");
    EXPECT_EQ(ResolveIniPath("/x/y.ini"), "/x/y.ini");
    // Binaries on Linux carry no extension.
    EXPECT_EQ(ModuleExtension(), "");
}

TEST(Paths, DefaultIniPathIsBesideAWritableExecutableAndSettable) {
    // The default ini path is process-wide, so it is saved here and put back at the end for later
    // tests.
    const std::string saved = DefaultIniPath();
    const std::string standard = StandardDefaultIniPath();
    // The standard ini is named after the binary (util_tests) and sits beside it when that folder
    // is writable, otherwise in the config folder.
    if (::access(ExeFolder().c_str(), W_OK) == 0)
        EXPECT_EQ(standard, ExeFolder() + "util_tests.ini");
    else
        EXPECT_EQ(standard, ConfigFolder() + "/util_tests.ini");
    // The scratch folder is "temp_" plus the binary's name, in the standard ini's folder.
    EXPECT_EQ(ScratchFolderPath(), FileFolder(standard) + "temp_util_tests/");
    const auto dir = testsupport::makeTempDir("ini");
    SetDefaultIniPath((dir / "d.ini").string());
    EXPECT_EQ(DefaultIniPath(), (dir / "d.ini").string());
    // An empty name resolves to the current default ini path, here the one just set.
    EXPECT_EQ(ResolveIniPath(""), (dir / "d.ini").string());
    SetDefaultIniPath(saved);
}

namespace {
// Folders cannot be made.
class NoMkdirOps : public FileSystemOps {
public:
    // Folder creation always fails, so ScratchFolder's error path can be reached.
    bool makeFolders(const std::string&) override { return false; }
};
} // namespace

TEST(Paths, ScratchFolderCreatesAndReportsFailure) {
    RemoveFolder(ScratchFolderPath());   // left over from an interrupted run
    // With false the path is only computed, the name trimmed: " sub " becomes "<scratch>sub/".
    const std::string path = ScratchFolder(false, " sub ");
    EXPECT_EQ(path, ScratchFolderPath() + "sub/");
    EXPECT_FALSE(PathExists(ScratchFolderPath()));   // not created unless asked
    {
        NoMkdirOps ops;
        ScopedFileOps guard(&ops);
        // The failure is raised as UtilError carrying the folder-creation text, CRLF, then the
        // folder path.
        try {
            ScratchFolder(true, "sub");
            ADD_FAILURE() << "no error raised";
        } catch (const UtilError& e) {
            EXPECT_EQ(std::string(e.what()), "文件夹创建失败!\r\n" + path);
        }
    }
    // Without the seam the same call creates the folder and returns the same path as the dry run.
    EXPECT_EQ(ScratchFolder(true, "sub"), path);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // UtilShutdown deletes the scratch folder, so nothing is left behind by the test.
    UtilShutdown();   // removes the scratch folder of the running program
    EXPECT_FALSE(PathExists(ScratchFolderPath()));
}

// A taken name gets " (n)" before its last extension, counting from 2 and skipping every n already
// taken, whether by a file or a folder.
TEST(Paths, FreeFileNameNeverProposesAnExistingFile) {
    const auto dir = testsupport::makeTempDir("free");
    for (const char* name : {"doc_watermarked.pdf", "doc_watermarked (2).pdf", "report", "a.b.bmp"})
        testsupport::writeFile(dir / name, "x");
    std::filesystem::create_directory(dir / "folder.pdf");
    struct Case { std::string folder; const char* name; const char* expected; };
    const std::string d = dir.string();
    const Case cases[] = {
        {d, "new.pdf", "new.pdf"},
        {d, "doc_watermarked.pdf", "doc_watermarked (3).pdf"},   // (2) is taken too
        {d + "/", "report", "report (2)"},                       // no extension
        {d, "a.b.bmp", "a.b (2).bmp"},                           // split at the last dot
        {d, "folder.pdf", "folder (2).pdf"},                     // a folder is in the way as well
    };
    for (const Case& c : cases) EXPECT_EQ(FreeFileName(c.folder, c.name), c.expected) << c.name;
}
