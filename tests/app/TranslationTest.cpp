// The windows in English: with the English catalogue every menu item, button, caption, label, tab
// and hint of the main window, the page-selection dialog, the merge dialog and the about box is
// translated; without it every text is the Chinese one again. Messages of the routines below
// the windows (Chinese std::string texts) are shown in English too, and Qt's own buttons follow
// the window's language.
#include "AppFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSet>
#include <QTabWidget>

#include <map>

#include "Language.h"
#include "MergePdf.h"
#include "OutputFile.h"
#include "PageSelectDialog.h"
#include "PdfOutput.h"
#include "PdfUnion.h"
#include "PictureLoader.h"
#include "TestSupport.h"
#include "TextBitmap.h"
#include "Tf_about.h"

using namespace apptest;
using vmutil::UiLanguage;

namespace {

// Treats any UTF-16 code unit from U+3000 through U+9FFF as Chinese, which covers CJK punctuation
// and the common ideographs; a text of only ASCII or Latin letters gives false, so "文件(&F)" is
// Chinese and "&File" is not.
bool hasChinese(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF) return true;
    return false;
}

// Every text a user reads in `root`, keyed by where it is (object name, else class and position).
std::map<QString, QString> visibleTexts(QWidget* root) {
    // Keyed by place, not by text, so the Chinese and English walks over the same windows can be
    // compared entry by entry.
    std::map<QString, QString> texts;
    // Goes up once per object visited, so an unnamed object gets a key such as "QLabel#12"; the
    // number depends only on the order of the children, which is the same for each build of a
    // window.
    int n = 0;
    const auto key = [&n](const QObject* o, const char* what) {
        const QString name = o->objectName().isEmpty()
                                 ? QString::fromLatin1(o->metaObject()->className()) + QLatin1Char('#') + QString::number(n)
                                 : o->objectName();
        return name + QLatin1Char('.') + QString::fromLatin1(what);
    };
    // Empty texts leave no entry, so a widget without a tooltip adds no "hint" key in either
    // language.
    const auto add = [&texts](const QString& k, const QString& text) {
        if (!text.isEmpty()) texts[k] = text;
    };
    add(QStringLiteral("window.title"), root->windowTitle());
    for (QAction* a : root->findChildren<QAction*>()) {
        ++n;
        // Separators have no text, and recent-file actions hold their path in data() and show file
        // names, which are not translated.
        if (!a->isSeparator() && !a->data().isValid()) add(key(a, "text"), a->text());   // recent files carry data
    }
    // The comma expression advances n for each menu and then yields its title.
    for (QMenu* m : root->findChildren<QMenu*>()) add(key(m, "title"), (++n, m->title()));
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        ++n;
        add(key(b, "text"), b->text());
        add(key(b, "hint"), b->toolTip());
    }
    for (QLabel* l : root->findChildren<QLabel*>()) add(key(l, "text"), (++n, l->text()));
    for (QTabWidget* t : root->findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i) add(key(t, "tab") + QString::number(i), (++n, t->tabText(i)));
    // Buttons are skipped because their hints were already added under the same key above.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (!qobject_cast<QAbstractButton*>(w)) add(key(w, "hint"), (++n, w->toolTip()));
    for (QListWidget* list : root->findChildren<QListWidget*>())
        for (int i = 0; i < list->count(); ++i) add(key(list, "item") + QString::number(i), (++n, list->item(i)->text()));
    return texts;
}

class TranslationTest : public AppTest {
protected:
    // Unloads the catalogue so that English loaded by one test cannot reach the windows of the
    // next.
    void TearDown() override {
        vmutil::UnloadLanguage();
        AppTest::TearDown();
    }

    // The texts of the main window (its status line included), the page-selection dialog with
    // three pages, the merge dialog and the about box.
    std::map<QString, QString> everyWindowText() {
        // Each call builds new windows, so the texts come from whatever language is loaded at that
        // moment; keys are prefixed with the form's name, e.g. "Form1/N2.text".
        std::map<QString, QString> all;
        const auto merge = [&all](const char* form, const std::map<QString, QString>& texts) {
            for (const auto& [k, v] : texts) all[QString::fromLatin1(form) + QLatin1Char('/') + k] = v;
        };
        auto w = makeWindow();
        merge("Form1", visibleTexts(w.get()));
        TForm2 pages(w.get());
        // Three pages give the list items 0 to 2, so item2 is the third page, "Page 3" in English.
        pages.fillPages(3);
        merge("Form2", visibleTexts(&pages));
        TForm3 union_(w.get());
        merge("Form3", visibleTexts(&union_));
        Tf_about about(w.get());
        about.FormShow();
        merge("f_about", visibleTexts(&about));
        closeWindow(*w);
        return all;
    }
};

} // namespace

TEST_F(TranslationTest, EveryWindowTextIsEnglishWithTheCatalogueAndChineseWithout) {
    // Chinese, then English, then Chinese again: comparing the first and third walks shows that
    // unloading the catalogue restores every text.
    const std::map<QString, QString> chinese = everyWindowText();
    ASSERT_TRUE(vmutil::LoadLanguage(UiLanguage::English));
    const std::map<QString, QString> english = everyWindowText();
    vmutil::UnloadLanguage();
    const std::map<QString, QString> chineseAgain = everyWindowText();

    EXPECT_EQ(chinese, chineseAgain);
    // Equal sizes mean no place gained or lost a text in English, because empty texts are dropped.
    ASSERT_EQ(chinese.size(), english.size());
    // The texts the checks below must see (menus, buttons, tabs, captions of each window).
    for (const char* k : {"Form1/N1.title", "Form1/N2.text", "Form1/N23.text", "Form1/N17.text",
                          "Form1/btn1.text", "Form1/btn1.hint", "Form1/pgc1.tab1", "Form1/Panel2.text",
                          "Form1/recentMenu.title", "Form1/quitAction.text", "Form2/SpeedButton3.text",
                          "Form2/RzCheckList1.item2", "Form3/window.title", "Form3/btn3.hint",
                          "Form3/SpeedButton1.text", "f_about/BitBtn1.text", "f_about/Label6.text"}) {
        // Without these checks a walk that missed a window or renamed widgets would pass the loop
        // below with fewer texts.
        EXPECT_TRUE(english.count(QString::fromLatin1(k))) << k;
    }
    int chineseTexts = 0;
    for (const auto& [where, text] : chinese) {
        ASSERT_TRUE(english.count(where)) << where.toStdString();
        const QString& translated = english.at(where);
        // Every English text must be free of Chinese, including texts that were never Chinese.
        EXPECT_FALSE(hasChinese(translated)) << where.toStdString() << ": " << translated.toStdString();
        if (hasChinese(text)) {
            ++chineseTexts;
            EXPECT_NE(translated, text) << where.toStdString();
        }
    }
    // A floor on the count of Chinese texts, so the walk surely reached the windows' contents.
    EXPECT_GT(chineseTexts, 60);
    EXPECT_EQ(chinese.at(QStringLiteral("Form1/N2.text")), QStringLiteral("打开pdf文件"));
    EXPECT_EQ(english.at(QStringLiteral("Form1/N2.text")), QStringLiteral("Open PDF file"));
    // The version macro is joined to the literal at compile time.
    EXPECT_EQ(english.at(QStringLiteral("Form1/window.title")), QStringLiteral("Vodove Watermarker ver:" VM_PROJECT_VERSION));
    EXPECT_EQ(english.at(QStringLiteral("Form2/RzCheckList1.item2")), QStringLiteral("Page 3"));
    // Every menu of the menu bar (and the recent files under 文件) opens from the keyboard, in
    // both languages: one mnemonic each, no two alike on the bar.
    for (const auto* texts : {&chinese, &english}) {
        QSet<QChar> keys;
        for (const char* menu : {"N1", "N9", "N22", "N3", "recentMenu"}) {
            const QString title = texts->at(QStringLiteral("Form1/%1.title").arg(QLatin1String(menu)));
            // The mnemonic is the character after the first '&': "文件(&F)" has it at index 3 and
            // "&File" at 0, both giving 'F'.
            const qsizetype amp = title.indexOf(QLatin1Char('&'));
            ASSERT_TRUE(amp >= 0 && amp + 1 < title.size()) << title.toStdString();
            // The recent-files submenu sits under 文件, not on the bar, so it may share a letter
            // with a bar menu; it is only added to the set, and it comes last.
            if (QByteArray(menu) != "recentMenu") {
                // Uppercased so that "&f" and "&F" count as the same key.
                EXPECT_FALSE(keys.contains(title[amp + 1].toUpper())) << title.toStdString();
            }
            keys.insert(title[amp + 1].toUpper());
        }
    }
    EXPECT_EQ(chinese.at(QStringLiteral("Form1/N1.title")), QStringLiteral("文件(&F)"));
    EXPECT_EQ(english.at(QStringLiteral("Form1/N1.title")), QStringLiteral("&File"));
}

TEST_F(TranslationTest, MessagesOfTheRoutinesBelowTheWindowsHaveEnglishTexts) {
    const char* const texts[] = {output::kSavedText,          output::kResavedText,
                                 output::kEngineOpenFailedText, output::kPasswordProtectedText,
                                 output::kEngineCloseFailedText, output::kProgressText,
                                 vmutil::kOutputExistsText,     vmutil::kOutputWriteFailedText,
                                 merge::kEncryptedText,         merge::kCannotReadText,
                                 watermark::kPictureLoadFailedText, watermark::kPictureStreamFailedText,
                                 watermark::kPictureInfoFailedText, watermark::kTextTooLargeText};
    ASSERT_TRUE(vmutil::LoadLanguage(UiLanguage::English));
    for (const char* text : texts) {
        // Routines below the windows give std::string texts in Chinese; TranslateMessage must turn
        // each into a different text without Chinese.
        const std::string english = vmutil::TranslateMessage(std::string(text));
        EXPECT_NE(english, text);
        EXPECT_FALSE(hasChinese(QString::fromStdString(english))) << text;
    }
}

TEST_F(TranslationTest, AFileThatDoesNotOpenIsReportedInEnglish) {
    ASSERT_TRUE(vmutil::LoadLanguage(UiLanguage::English));
    const auto folder = testsupport::makeTempDir("lang");
    const QString path = QString::fromStdString((folder / "not-a.pdf").string());
    testsupport::writeFile(folder / "not-a.pdf", "hello");
    auto w = makeWindow();
    const QStringList status = openThroughMenu(*w, path);
    // The fixture records message boxes instead of showing them; opening a file that is not a PDF
    // must raise exactly one.
    ASSERT_EQ(dialogs.count("messageBox"), 1);
    const testsupport::DialogCall& box = dialogs.callsOf("messageBox").front();
    EXPECT_EQ(box.caption, QStringLiteral("Notice"));
    // The message is three lines joined by "\r\n": the notice, the path, then the reason.
    EXPECT_EQ(box.text, QStringLiteral("The PDF file could not be opened!\r\n") + path +
                            QStringLiteral("\r\nThe file is not a readable PDF file"));
    closeWindow(*w);
}

TEST_F(TranslationTest, QtsOwnButtonsFollowTheLanguage) {
    ASSERT_TRUE(vmutil::LoadLanguage(UiLanguage::Chinese));
    // Loading Chinese also makes Qt's own button texts, looked up in the QPlatformTheme context,
    // Chinese.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    ASSERT_TRUE(vmutil::LoadLanguage(UiLanguage::English));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
    // English looks up a window's texts by class context and Chinese source text.
    EXPECT_EQ(QCoreApplication::translate("TForm1", "文件(&F)"), QStringLiteral("&File"));
}

// Every text the sources give to tr(), translate() or QT_TRANSLATE_NOOP has its English text in
// the catalogue: lupdate over the sources into a copy of it finds nothing new to translate.
TEST(Catalogue, HasAnEnglishTextForEveryTextOfTheSources) {
    // lupdate writes into the catalogue it is given, so it runs on a temporary copy.
    const std::filesystem::path copy = testsupport::makeTempDir("ts") / "vellumark_en.ts";
    std::filesystem::copy_file(VM_CATALOGUE_SOURCE, copy);
    // -no-obsolete drops texts no longer in the sources and -locations none leaves out file
    // positions; any new text then shows up as type="unfinished".
    const testsupport::ToolResult r =
        testsupport::runTool(testsupport::shellQuote(VM_LUPDATE) + " -silent -locations none -no-obsolete " +
                                 "-source-language zh_CN -target-language en " +
                                 testsupport::shellQuote(VM_SOURCE_DIR "/src") + " -ts " +
                                 testsupport::shellQuote(copy.string()),
                             120);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string ts = testsupport::readFile(copy);
    std::string untranslated;
    // Each unfinished marker sits inside a translation element, and the nearest "<source>" before
    // it is the text of the same message, taken with its opening tag up to "</source>".
    for (std::size_t at = ts.find("type=\"unfinished\""); at != std::string::npos;
         at = ts.find("type=\"unfinished\"", at + 1)) {
        const std::size_t source = ts.rfind("<source>", at);
        untranslated += ts.substr(source, ts.find("</source>", source) - source) + "\n";
    }
    EXPECT_EQ(untranslated, "") << "texts without English in translations/vellumark_en.ts (run the vellumark_lupdate "
                                   "target and translate them)";
}
