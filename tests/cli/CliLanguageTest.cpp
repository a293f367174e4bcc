// The command-line tool speaks the window's language: the Chinese messages of the routines it
// shares with the window appear in English under an English locale, and as they are under
// LANG=C, a Chinese locale or none; [Form1] Language= in the settings file overrides the locale.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace testsupport;

TEST(CliLanguage, LocaleAndSettingChooseTheLanguageOfMessages) {
    const fs::path folder = makeTempDir("lang");
    writeFile(folder / "bad.pdf", "not a pdf");
    const std::string chinese = "pdf文件打开失败!";
    const std::string english = "The PDF file could not be opened!";
    const struct {
        const char* lang;        // LANG; LANGUAGE, LC_ALL and LC_MESSAGES are unset
        const char* setting;     // [Form1] Language, nullptr: no settings file
        bool inEnglish;
    } cases[] = {
        {"zh_CN.UTF-8", nullptr, false}, {"zh_TW.UTF-8", nullptr, false}, {"C", nullptr, false},
        {"POSIX", nullptr, false},       {"", nullptr, false},            {"en_US.UTF-8", nullptr, true},
        {"de_DE.UTF-8", nullptr, true},
        {"zh_CN.UTF-8", "en", true},     {"zh_TW.UTF-8", "en", true},     {"C", "en", true},
        {"POSIX", "en", true},           {"", "en", true},                {"en_US.UTF-8", "zh", false},
        {"de_DE.UTF-8", "zh", false},    {"en_US.UTF-8", "auto", true},   {"C", "auto", false},
    };
    int row = 0;
    for (const auto& c : cases) {
        const fs::path config = folder / ("config" + std::to_string(++row));
        fs::create_directories(config);
        if (c.setting) writeFile(config / "ZelVellumark.ini", std::string("[Form1]\nLanguage=") + c.setting + "\n");
        const ToolResult r = runTool("cd " + shellQuote(folder.string()) +
                                         " && env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=" + shellQuote(c.lang) +
                                         " XDG_CONFIG_HOME=" + shellQuote(config.string()) + " " +
                                         shellQuote(VM_VELLUMARK) + " resave bad.pdf -o out.pdf",
                                     60);
        const std::string where = std::string("LANG=") + c.lang + " Language=" + (c.setting ? c.setting : "-");
        EXPECT_EQ(r.exitCode, 1) << where << "\n" << r.output;
        EXPECT_NE(r.output.find(c.inEnglish ? english : chinese), std::string::npos) << where << "\n" << r.output;
        EXPECT_EQ(r.output.find(c.inEnglish ? chinese : english), std::string::npos) << where << "\n" << r.output;
        // The tool's own English stays as it is in both languages.
        EXPECT_NE(r.output.find("(not a readable PDF file)"), std::string::npos) << where;
    }
}
