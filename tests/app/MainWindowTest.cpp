// The main window as it starts: components, captions, ranges, defaults, menu states, placement,
// the about box, and what closing does.
#include "AppFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <vector>

#include "FormState.h"
#include "IniFile.h"
#include "PageSource.h"
#include "PageViewWidget.h"
#include "PdfRenderer.h"
#include "Tf_about.h"
#include "ThumbnailStrip.h"

using namespace apptest;

// With no settings file the window takes the whole available area of the primary screen, which
// leaves out panels and taskbars, from its top-left corner. The frame geometry includes the window
// decorations. It starts on the first watermark tab with no watermark layers and no kept pages.
TEST_F(AppTest, StartsWithCaptionPlacementAndStatusInfo) {
    auto w = makeWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Vodove水印添加器 ver:" VM_PROJECT_VERSION));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(w->frameGeometry().size(), area.size());
    EXPECT_FALSE(w->statusText().isEmpty());
    EXPECT_EQ(w->pgc1->currentIndex(), 0);
    // Both layer indices stay 0 until a page is open; after an open they become 1 for the image
    // layer and 2 for the text layer.
    EXPECT_EQ(w->ImageLayerIndex, 0);
    EXPECT_EQ(w->TextLayerIndex, 0);
    EXPECT_EQ(w->KeptPages.size(), 0);
    // No settings file yet: the shadow colour is the grey-text colour.
    EXPECT_EQ(w->shadowColor(), vmutil::clGrayText);
    // The raw integer is pinned as well, because this value is what goes into the settings file as
    // ty_color. A changed constant would then fail here too.
    EXPECT_EQ(w->shadowColor(), -16777199);
    closeWindow(*w);
}

// Checks each spin box's range and starting value, the check boxes' captions and states, the radio
// pair, the button texts, and a few fixed panel sizes.
TEST_F(AppTest, ControlsHaveTheirRangesDefaultsAndTexts) {
    auto w = makeWindow();
    // One row per spin box: the object name passed to findChild, then the minimum, maximum and
    // starting value it must have.
    struct Spin {
        const char* name;
        int min, max, value;
    } spins[] = {{"e_image", 0, 255, 254},         {"e_image_x", 0, 3000, 0},   {"e_image_y", 0, 3000, 0},
                 {"e_image_sfbl", 1, 9999, 100},   {"e_xzjd_image", -360, 360, 0}, {"e_word_x", 0, 3000, 0},
                 {"e_word_y", 0, 3000, 0},         {"e_word", 0, 255, 254},     {"e_word_xz", -360, 360, 0},
                 {"e_patch_scale", 1, 4, 1},       {"e_tile_gap", -1, 1000, -1}};
    // ASSERT stops the test at the first spin box that cannot be found by name, and the failure
    // message names it.
    for (const Spin& s : spins) {
        auto* spin = w->findChild<QSpinBox*>(s.name);
        ASSERT_NE(spin, nullptr) << s.name;
        EXPECT_EQ(spin->minimum(), s.min) << s.name;
        EXPECT_EQ(spin->maximum(), s.max) << s.name;
        EXPECT_EQ(spin->value(), s.value) << s.name;
    }
    // One row per check box: the object name, the caption as a UTF-8 literal and the starting
    // check state.
    struct Check {
        const char* name;
        const char* text;
        bool checked;
    } checks[] = {{"chk_image", "图片水印", true},
                  {"chk_image_sy", "图片自适应大小", true},
                  {"chk_word", "文字水印", true},
                  {"chk_ty", "投影", false},
                  {"chk_tile", "平铺", false},
                  {"chk_tile_stagger", "错行", false}};
    for (const Check& c : checks) {
        auto* box = w->findChild<QCheckBox*>(c.name);
        ASSERT_NE(box, nullptr) << c.name;
        // The caption literal is a narrow UTF-8 string, so it is converted to QString before it is
        // compared with the widget's text.
        EXPECT_EQ(box->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(box->isChecked(), c.checked) << c.name;
    }
    EXPECT_EQ(w->rb1->text(), QStringLiteral("每页都添加水印"));
    // rb1 and rb2 are a pair, and at start only rb2 is checked.
    EXPECT_FALSE(w->rb1->isChecked());
    EXPECT_EQ(w->rb2->text(), QStringLiteral("只当前页添加水印"));
    EXPECT_TRUE(w->rb2->isChecked());
    EXPECT_EQ(w->btn1->text(), QStringLiteral("保存pdf"));
    EXPECT_EQ(w->btn1->toolTip(), QStringLiteral("保存当前页为图片文件"));
    EXPECT_EQ(w->btn2->text(), QStringLiteral("退出"));
    EXPECT_EQ(w->btn3->text(), QStringLiteral("字体"));
    EXPECT_EQ(w->btn4->text(), QStringLiteral("投影颜色"));
    EXPECT_EQ(w->edt_word->text(), QStringLiteral("版权所有:Talven"));
    EXPECT_EQ(w->findChild<QWidget*>("img1")->toolTip(), QStringLiteral("双击选择图像"));
    EXPECT_EQ(w->pgc1->tabText(0), QStringLiteral("图片水印"));
    EXPECT_EQ(w->pgc1->tabText(1), QStringLiteral("文字水印"));
    EXPECT_EQ(w->pgc1->height(), 236);   // room for the rows of "按页宽"
    EXPECT_EQ(w->pnl1->width(), 240);
    EXPECT_EQ(w->Panel1->height(), 41);
    EXPECT_EQ(w->Panel2->height(), 41);
    EXPECT_EQ(vmutil::ComponentTag(w->ImageEnView1), 99);
    EXPECT_FALSE(w->ImageEnView2->isVisible());
    // Timer1 has a 1 ms interval but is idle at start, so nothing it drives runs until some
    // command starts it.
    EXPECT_EQ(w->Timer1->interval(), 1);
    EXPECT_FALSE(w->Timer1->isActive());
    // The text watermark font as declared: 宋体, 13 pixels.
    EXPECT_EQ(w->watermarkFont().face, "宋体");
    EXPECT_EQ(w->watermarkFont().height, -13);
    closeWindow(*w);
}

// Checks each menu item's caption and starting enabled state, the order of the top-level menus,
// and that the view's pop-up is refused while no document is open.
TEST_F(AppTest, MenusHaveTheirItemsAndStartStates) {
    auto w = makeWindow();
    struct Item {
        const char* name;
        const char* caption;
        bool enabled;
    } items[] = {{"N2", "打开pdf文件", true},           {"bmp1", "保存pdf文件", false},
                 {"N7", "当前页另存为pdf文件", false},  {"N8", "当前页另存为bmp图片", false},
                 {"bmp2", "所有页面保存为bmp图片", false}, {"N10", "整页", false},
                 {"N11", "适合宽度", false},           {"N18", "适合高度", false},
                 {"N19", "实际大小", false},           {"N20", "放大", false},
                 {"N21", "缩小", false},               {"pdf1", "pdf文件合并", true},
                 {"N23", "格式化pdf文件", true},        {"N5", "关于", true},
                 {"N12", "整页", true},                {"N13", "适合宽度", true},
                 {"N14", "适合高度", true},            {"N15", "实际大小", true},
                 {"N16", "放大", true},                {"N17", "缩小", true}};
    // Items that need a document (bmp1 to N21) start disabled. N12 to N17 repeat the view captions
    // but start enabled; their settings keys are pm1_N12 to pm1_N17.
    for (const Item& i : items) {
        auto* action = w->findChild<QAction*>(i.name);
        ASSERT_NE(action, nullptr) << i.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(i.caption)) << i.name;
        EXPECT_EQ(action->isEnabled(), i.enabled) << i.name;
    }
    QStringList menus;
    // MainMenu1's actions are the top-level menus. Their texts keep the & mnemonic marker, so the
    // expected list includes it.
    for (QAction* a : w->MainMenu1->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"文件(&F)", "视图(&V)", "工具(&T)", "帮助(&H)"}));
    // btn1 is enabled with no document open, even though the bmp1 menu item is disabled.
    EXPECT_TRUE(w->btn1->isEnabled());
    // The view's pop-up menu does not open while no page is listed.
    EXPECT_FALSE(w->pm1Popup());
    closeWindow(*w);
}

// N5's trigger opens a modal dialog and returns only after it closes. The checks therefore run
// from a zero-delay timer, which fires inside that dialog's event loop.
TEST_F(AppTest, AboutBoxShowsNameAndVersion) {
    auto w = makeWindow();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<Tf_about*>(QApplication::activeModalWidget());
        // A failed ASSERT here only returns from the lambda; seen then stays false, and the check
        // after the trigger reports it.
        ASSERT_NE(about, nullptr);
        seen = true;
        EXPECT_EQ(about->windowTitle(), QStringLiteral("关于......"));
        EXPECT_EQ(about->width(), 417);
        EXPECT_GE(about->height(), 232);
        // The disclaimer shows whole: its label is as high as its wrapped text needs and lies
        // inside the box.
        const QLabel* disclaimer = about->Label6;
        // heightForWidth gives the height the wrapped text needs at the label's current width, so
        // a shorter label would cut the text off.
        EXPECT_GE(disclaimer->height(), disclaimer->heightForWidth(disclaimer->width()));
        EXPECT_TRUE(about->rect().contains(disclaimer->geometry()));
        EXPECT_TRUE(about->rect().contains(about->BitBtn1->geometry()));
        EXPECT_EQ(about->Label1->text(), QStringLiteral("Vodove水印添加器"));
        EXPECT_EQ(about->Label2->text(), QStringLiteral("(Ver" VM_PROJECT_VERSION " " VM_RELEASE_DATE ")"));
        EXPECT_TRUE(about->Label2->font().bold());
        // Clicking BitBtn1 closes the dialog, so N5's trigger returns.
        about->BitBtn1->click();
    });
    w->N5->trigger();
    EXPECT_TRUE(seen);
    closeWindow(*w);
}

// btn2 must hide the window, clear CurrentDocument and CurrentPage, close every renderer document,
// and write the settings file.
TEST_F(AppTest, QuitButtonClosesAndShutsTheRendererDown) {
    auto w = makeWindow();
    // The count is taken before the open, so the +1 check holds whatever was already open; after
    // quitting it must be 0.
    const int before = PdfRenderer::OpenDocumentCount();
    dialogs.answerPath(corpusPath("qpdf-minimal.pdf"));
    w->N2->trigger();
    EXPECT_EQ(PdfRenderer::OpenDocumentCount(), before + 1);
    w->btn2->click();
    // One pass of the event loop lets the close finish before the state is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(CurrentDocument, 0u);
    EXPECT_EQ(CurrentPage, 0u);
    EXPECT_EQ(PdfRenderer::OpenDocumentCount(), 0);
    // The settings were written.
    vmutil::IniFile ini(mainIniPath().string());
    EXPECT_TRUE(ini.valueExists("Form1", "e_image"));
    // No shadow colour was chosen, so the stored ty_color is the grey-text default.
    EXPECT_EQ(ini.readInteger("word", "ty_color", 0), vmutil::clGrayText);
    EXPECT_FALSE(ini.readString("word", "font", "").empty());
    // Both lists are sorted, so the order in which the keys are written does not matter. Exact
    // equality means no key is missing and no extra key is written.
    std::vector<std::string> keys = ini.keys("Form1");
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> expected = {
        "left", "top", "width", "height", "clientLeft", "clientTop", "edt_word", "e_image", "e_xzjd_image",
        "e_image_sfbl", "e_image_y", "e_image_x", "e_word", "e_word_y", "e_word_x", "e_word_xz", "chk_image", "chk_image_sy", "chk_word",
        "chk_ty", "rb1", "rb2", "btn3", "btn4", "dlgColor1", "ImageEnView1", "ImageEnView2", "pm1_N12",
        "pm1_N13", "pm1_N14", "pm1_N15", "pm1_N16", "pm1_N17", "pgc1", "e_patch_scale", "cb_mark_mode",
        "chk_tile", "e_tile_gap", "chk_tile_stagger",
        "cb_text_align", "chk_image_width", "e_image_width", "chk_word_width", "e_word_width"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
}
