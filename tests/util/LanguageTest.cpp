// The language rule and the display-time translation of messages: line by line, numbers as
// %1.., paths and unknown lines untouched, and nothing changed at all without the catalogue.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Language.h"

using vmutil::UiLanguage;

namespace {

struct LoadedEnglish {
    LoadedEnglish() { loaded = vmutil::LoadLanguage(UiLanguage::English); }
    ~LoadedEnglish() { vmutil::UnloadLanguage(); }
    bool loaded = false;
};

} // namespace

TEST(Language, RuleFromUiLanguagesAndSetting) {
    const struct {
        QStringList ui;
        const char* setting;
        UiLanguage expected;
    } cases[] = {
        {{"zh-CN", "zh-Hans-CN", "zh"}, "auto", UiLanguage::Chinese},
        {{"zh-TW", "zh-Hant-TW"}, "", UiLanguage::Chinese},
        {{"zh_CN.UTF-8"}, "", UiLanguage::Chinese},
        {{"C"}, "", UiLanguage::Chinese},
        {{"C.UTF-8"}, "", UiLanguage::Chinese},
        {{"POSIX"}, "auto", UiLanguage::Chinese},
        {{}, "", UiLanguage::Chinese},
        {{""}, "", UiLanguage::Chinese},
        {{"en-US", "en"}, "", UiLanguage::English},
        {{"de-DE", "de"}, "auto", UiLanguage::English},
        // The first language the user prefers decides.
        {{"fr-FR", "zh-CN"}, "", UiLanguage::English},
        {{"zh-CN", "en-US"}, "", UiLanguage::Chinese},
        // The setting wins in both directions; anything else than zh/en leaves it to the system.
        {{"en-US"}, "zh", UiLanguage::Chinese},
        {{"de-DE"}, " ZH ", UiLanguage::Chinese},
        {{"zh-CN"}, "en", UiLanguage::English},
        {{"C"}, "EN", UiLanguage::English},
        {{"en-US"}, "klingon", UiLanguage::English},
        {{"zh-CN"}, "klingon", UiLanguage::Chinese},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vmutil::ChooseLanguage(c.ui, QString::fromUtf8(c.setting)), c.expected)
            << c.ui.join(QLatin1Char(',')).toStdString() << " / " << c.setting;
    }
}

TEST(Language, MessagesTranslateLineByLineWithNumbersAndPathsKept) {
    LoadedEnglish english;
    ASSERT_TRUE(english.loaded) << "vellumark_en.qm not found beside the build";
    const struct {
        std::string chinese;
        std::string english;
    } cases[] = {
        {"pdf文件打开失败!", "The PDF file could not be opened!"},
        // A path on its own line passes unchanged, also one with Chinese and digits in it.
        {"pdf文件打开失败!\r\n/tmp/第3页 2.pdf", "The PDF file could not be opened!\r\n/tmp/第3页 2.pdf"},
        {"pdf文件打开失败!\r\n/a/b.pdf\r\npdf文件有密码保护,无法打开!",
         "The PDF file could not be opened!\r\n/a/b.pdf\r\nThe PDF file is protected by a password and cannot be opened!"},
        {"第12页无法在pdf文件中选中!\r\n/x/y.pdf", "Page 12 cannot be selected in the PDF file!\r\n/x/y.pdf"},
        {"页面太大,无法生成页面图像!\r\n40000 × 300 像素,上限为每边 20000 像素、共 100000000 像素。",
         "The page is too large for a page image!\r\n40000 × 300 pixels; the limit is 20000 pixels per side and "
         "100000000 pixels in all."},
        // Bare line feeds and a trailing line end are kept as they are.
        {"文件无法读取!\n", "The file cannot be read!\n"},
        {"\r\n", "\r\n"},
        {"", ""},
        // Unknown texts (the merge engine's English, a cause) stay as they are.
        {"The file is damaged.", "The file is damaged."},
        {"第3页", "第3页"},
        // Bytes that are not UTF-8 (a file name) survive.
        {"输出文件写入失败!\r\n/tmp/\xff\xfe.pdf", "The output file could not be written!\r\n/tmp/\xff\xfe.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(vmutil::TranslateMessage(c.chinese), c.english) << c.chinese;
    EXPECT_EQ(vmutil::TranslateMessage(QStringLiteral("保存完毕!")), QStringLiteral("Saved!"));
    for (const char* key : vmutil::MessageKeys()) {
        EXPECT_NE(vmutil::TranslateMessage(std::string(key)), key) << key << " has no English text";
    }
}

TEST(Language, WithoutTheCatalogueEveryMessageStaysByteForByte) {
    vmutil::LoadLanguage(UiLanguage::Chinese);
    EXPECT_EQ(vmutil::CurrentLanguage(), UiLanguage::Chinese);
    for (const std::string text : {"pdf文件打开失败!\r\n/tmp/a.pdf", "第12页无法在pdf文件中选中!", "x\xff\r\n"})
        EXPECT_EQ(vmutil::TranslateMessage(text), text);
    for (const char* key : vmutil::MessageKeys()) EXPECT_EQ(vmutil::TranslateMessage(std::string(key)), key);
    vmutil::UnloadLanguage();
}
