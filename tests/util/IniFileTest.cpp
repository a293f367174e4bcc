// Ini files with the private-profile rules: lookups, number parsing, and writes that keep
// the file as it was apart from the changed lines.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <sys/stat.h>

#include "FileOps.h"
#include "IniFile.h"
#include "TestSupport.h"
#include "UtilPaths.h"
#include "UtilUnit.h"

using namespace vmutil;
namespace fs = std::filesystem;

namespace {
// Writes the text to t.ini in a temporary folder and returns its path.
fs::path IniWith(const std::string& text) {
    const auto p = testsupport::makeTempDir("ini") / "t.ini";
    testsupport::writeFile(p, text);
    return p;
}
} // namespace

TEST(IniFile, LookupIgnoresCaseTrimsAndTakesTheFirstMatch) {
    // Names match without case and with spaces trimmed, the first of two equal keys wins (12, not
    // 99), only the first [Form1] block is searched, and lines without '=' or starting with ';'
    // are not keys.
    const auto p = IniWith(
        "; comment=1\n"
        "[Form1]\n"
        "  Edt_Word =  版权所有:Talven  \n"
        "e_image=12\n"
        "e_image=99\n"
        "noequals\n"
        "[ word ]\n"
        "font=abc\n"
        "[form1]\n"
        "late=1\n");
    IniFile ini(p.string());
    EXPECT_EQ(ini.readString("FORM1", "edt_word", "d"), "版权所有:Talven");
    EXPECT_EQ(ini.readInteger("form1", "E_IMAGE", 0), 12);
    EXPECT_EQ(ini.readString("Word", "FONT", "d"), "abc");
    EXPECT_EQ(ini.readString("Form1", "late", "d"), "d");      // the first [Form1] is the one read
    EXPECT_EQ(ini.readString("Form1", "noequals", "d"), "d");
    EXPECT_EQ(ini.readString("Form1", "; comment", "d"), "d");
    EXPECT_EQ(ini.readString("Nope", "x", "d"), "d");
    EXPECT_TRUE(ini.valueExists("form1", "EDT_WORD"));
    EXPECT_FALSE(ini.valueExists("form1", "missing"));
    // keys() keeps the file's spelling and lists a repeated key as often as it appears.
    EXPECT_EQ(ini.keys("form1"), (std::vector<std::string>{"Edt_Word", "e_image", "e_image"}));
}

TEST(IniFile, IntegerBoolAndFloatReads) {
    struct Case { const char* value; int expected; };
    const int def = -777;
    // Decimal, 0x, 0X and $ hex are accepted, decimals with a sign and outer spaces; hex up to 32
    // bits is taken as a signed bit pattern (0xFFFFFFFF is -1), while anything out of int range,
    // with trailing text or not a whole number gives the default.
    const Case cases[] = {
        {"12", 12}, {" -5 ", -5}, {"+7", 7}, {"0x1F", 31}, {"0X1f", 31}, {"$10", 16},
        {"0xFFFFFFFF", -1}, {"-16777199", -16777199}, {"0xFF000011", -16777199},
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"2147483648", def}, {"0x100000000", def}, {"12abc", def}, {"", def}, {"0x", def},
        {"1.5", def}, {"abc", def}, {"-", def}, {"0x-1", def},
    };
    for (const auto& c : cases) {
        const auto p = IniWith(std::string("[s]\nk=") + c.value + "\n");
        IniFile ini(p.string());
        EXPECT_EQ(ini.readInteger("s", "k", def), c.expected) << "value '" << c.value << "'";
    }
    const auto p = IniWith("[s]\nzero=0\ntwo=2\nbad=yes\nf=1.25\ncomma=1,5\nnan=nan\n");
    IniFile ini(p.string());
    // readBool reads an integer: 0 is false, 2 is true, and text such as yes gives back the
    // default.
    EXPECT_FALSE(ini.readBool("s", "zero", true));
    EXPECT_TRUE(ini.readBool("s", "two", false));
    EXPECT_TRUE(ini.readBool("s", "bad", true));
    EXPECT_FALSE(ini.readBool("s", "bad", false));
    // Floats need a point: 1,5 and nan give the default, as does a missing key.
    EXPECT_DOUBLE_EQ(ini.readFloat("s", "f", 0), 1.25);
    EXPECT_DOUBLE_EQ(ini.readFloat("s", "comma", 7), 7);
    EXPECT_DOUBLE_EQ(ini.readFloat("s", "nan", 7), 7);
    EXPECT_DOUBLE_EQ(ini.readFloat("s", "missing", 7), 7);
}

TEST(IniFile, FloatsUseAPointAndFifteenDigits) {
    EXPECT_EQ(IniFile::FormatFloat(100.0), "100");
    // At most 15 significant digits with no trailing zeros or point, so 33.333333333333336 keeps
    // thirteen 3s after the point.
    EXPECT_EQ(IniFile::FormatFloat(33.333333333333336), "33.3333333333333");
    EXPECT_EQ(IniFile::FormatFloat(-0.5), "-0.5");
}

TEST(IniFile, WritesKeepTheFileAndAppendWhereNew) {
    const auto p = IniWith(
        "; settings\n"
        "[Form1]\n"
        "Left=1\n"
        "top=2\n"
        "\n"
        "[Other]\n"
        "x=y\n");
    {
        IniFile ini(p.string());
        ini.writeInteger("form1", "LEFT", 10);     // in place, original spelling kept
        ini.writeInteger("Form1", "width", 300);   // after the section's last key
        ini.writeString("word", "font", "abc");    // new section at the end
        ini.writeString("Other", "x", "y");        // unchanged value
        EXPECT_TRUE(ini.flush());
    }
    // The new width line goes before the blank line that ends Form1, and the unchanged x=y line
    // stays as it was.
    EXPECT_EQ(testsupport::readFile(p),
              "; settings\n"
              "[Form1]\n"
              "Left=10\n"
              "top=2\n"
              "width=300\n"
              "\n"
              "[Other]\n"
              "x=y\n"
              "[word]\n"
              "font=abc\n");
    {
        IniFile ini(p.string());
        // deleteKey drops just the top line, and eraseSection removes [Other] with its key but
        // leaves the blank line before it.
        ini.deleteKey("FORM1", "top");
        ini.eraseSection("other");
    }   // the destructor writes
    EXPECT_EQ(testsupport::readFile(p), "; settings\n[Form1]\nLeft=10\nwidth=300\n\n[word]\nfont=abc\n");
}

TEST(IniFile, KeepsCrLfAndBomAndWritesValuesOnOneLine) {
    const auto p = IniWith("\xEF\xBB\xBF[s]\r\na=1\r\n");
    {
        IniFile ini(p.string());
        EXPECT_EQ(ini.readInteger("s", "a", 0), 1);
        // A line break inside a value is written as spaces, two for CR LF, so the value stays on
        // one line; new lines take the file's CR LF and the byte order mark stays.
        ini.writeString("s", "b", "two\r\nlines");
        ini.writeString("s", "c", "中文 值");
    }
    EXPECT_EQ(testsupport::readFile(p), "\xEF\xBB\xBF[s]\r\na=1\r\nb=two  lines\r\nc=中文 值\r\n");
    IniFile again(p.string());
    EXPECT_EQ(again.readString("s", "b", ""), "two  lines");
    EXPECT_EQ(again.readString("s", "c", ""), "中文 值");
}

TEST(IniFile, CreatesFileAndFolderAndKeepsMode) {
    const auto dir = testsupport::makeTempDir("ini");
    const auto p = dir / "deep/er/new.ini";
    {
        // Reading a file that is not there gives the default, and the first write creates both
        // missing folders.
        IniFile ini(p.string());
        EXPECT_EQ(ini.readString("s", "k", "d"), "d");
        ini.writeBool("s", "k", true);
        EXPECT_TRUE(ini.flush());
    }
    EXPECT_EQ(testsupport::readFile(p), "[s]\nk=1\n");
    ::chmod(p.c_str(), 0640);
    {
        // This rewrite keeps the 0640 mode set on the file before it.
        IniFile ini(p.string());
        ini.writeBool("s", "k", false);
    }
    struct stat st;
    ::stat(p.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(testsupport::readFile(p), "[s]\nk=0\n");
}

TEST(IniFile, BareNameLivesInTheConfigFolder) {
    {
        // A name without a folder resolves into ConfigFolder(), and the file is removed at the end
        // of the test.
        IniFile ini("UtilTestBare.ini");
        EXPECT_EQ(ini.path(), ConfigFolder() + "/UtilTestBare.ini");
        ini.writeInteger("word", "ty_color", -16777199);
    }
    EXPECT_EQ(testsupport::readFile(ConfigFolder() + "/UtilTestBare.ini"), "[word]\nty_color=-16777199\n");
    fs::remove(ConfigFolder() + "/UtilTestBare.ini");
}

namespace {
// Only isWritable is overridden, so while the guard has these operations installed every path
// reports not writable.
class ReadOnlyOps : public FileSystemOps {
public:
    bool isWritable(const std::string&) override { return false; }
};
} // namespace

TEST(IniFile, FailedWriteIsReportedByFlushAndLeavesTheFile) {
    const auto p = IniWith("[s]\nk=1\n");
    ReadOnlyOps ops;
    ScopedFileOps guard(&ops);
    IniFile ini(p.string());
    ini.writeInteger("s", "k", 2);
    EXPECT_FALSE(ini.flush());
    EXPECT_EQ(testsupport::readFile(p), "[s]\nk=1\n");
    // The failed write leaves the file unchanged and no other file beside it in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1);
}

TEST(IniFile, DamagedFilesReadWithoutTrouble) {
    // Each damaged text must still read, accept a write and give that write back through a fresh
    // IniFile; leading NULs and a 200000-byte line are among them.
    const std::string cases[] = {
        std::string("\0\0\0[s]\nk=1\n", 12),
        "[s\nk=1\n",                       // unterminated header: not a section
        "[]\n=value\n[s]\nk=1",            // empty names; no final line break
        "[s]\nk=1\n" + std::string(200000, 'x') + "\n",
        "\xFF\xFE[s]\r\nk=1\r\n",          // a UTF-16 mark is just bytes here
    };
    for (const auto& text : cases) {
        const auto p = IniWith(text);
        IniFile ini(p.string());
        (void)ini.readInteger("s", "k", 0);
        ini.writeInteger("s", "k", 2);
        EXPECT_TRUE(ini.flush());
        IniFile again(p.string());
        EXPECT_EQ(again.readInteger("s", "k", 0), 2);
    }
}

// Files a fuzzer found (tests/fuzz/regressions/ini, also its seeds): every key reads in each
// form, and a write keeps the file readable.
TEST(IniFile, FuzzRegressionFiles) {
    const auto dir = testsupport::testDataDir() / ".." / "fuzz" / "regressions" / "ini";
    const auto work = testsupport::makeTempDir("inifuzz");
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        // Each file is copied into a work folder first, since the write below changes it.
        const auto copy = work / entry.path().filename();
        std::filesystem::copy_file(entry.path(), copy, std::filesystem::copy_options::overwrite_existing);
        vmutil::IniFile ini(copy.string());
        for (const std::string& section : ini.sections())
            for (const std::string& key : ini.keys(section)) {
                (void)ini.readInteger(section, key, 0);
                (void)ini.readFloat(section, key, 0);
            }
        ini.writeString("Form1", "Key", "value");
        EXPECT_TRUE(ini.flush());
        // A fresh IniFile reads the written key back, so the rewritten file still parses.
        EXPECT_EQ(vmutil::IniFile(copy.string()).readString("Form1", "Key", ""), "value");
    }
}
