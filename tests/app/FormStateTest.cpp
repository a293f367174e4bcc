// A restart restores what the user set: control values, the font and the shadow colour;
// values out of range are clamped and a malformed font text is reported; the chosen picture.
#include "AppFixture.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "ImagePreview.h"
#include "IniFile.h"
#include "PictureLoader.h"
#include "TestSupport.h"
#include "WatermarkSettings.h"
#include "PageViewWidget.h"
#include "ThumbnailStrip.h"

using namespace apptest;

// Sets every saved control, the font and the shadow colour in one window, and closes it so its
// settings are written. A second window must then read each of them back.
TEST_F(AppTest, RestartRestoresControlsFontAndShadowColour) {
    vmutil::WatermarkFont font;
    font.face = "Arial";
    font.height = -20;
    font.style = vmutil::fsBold | vmutil::fsItalic;
    font.color = vmutil::MakeTColor(10, 20, 30);
    {
        auto w = makeWindow();
        w->e_image_x->setValue(123);
        w->e_image_y->setValue(45);
        w->e_image_sfbl->setValue(250);
        w->e_xzjd_image->setValue(-90);
        w->e_image->setValue(200);
        w->e_word_x->setValue(7);
        w->e_word_y->setValue(8);
        w->e_word->setValue(255);
        w->e_word_xz->setValue(30);
        w->chk_image->setChecked(false);
        w->chk_image_sy->setChecked(false);
        w->chk_word->setChecked(false);
        w->chk_ty->setChecked(true);
        w->chk_tile->setChecked(true);
        w->e_tile_gap->setValue(24);
        w->chk_tile_stagger->setChecked(true);
        w->rb1->setChecked(true);
        w->edt_word->setText(QStringLiteral("机密文件"));
        w->setWatermarkFont(font);
        w->setShadowColor(vmutil::clRed);
        closeWindow(*w);
    }
    auto w = makeWindow();
    EXPECT_EQ(w->e_image_x->value(), 123);
    EXPECT_EQ(w->e_image_y->value(), 45);
    EXPECT_EQ(w->e_image_sfbl->value(), 250);
    EXPECT_EQ(w->e_xzjd_image->value(), -90);
    EXPECT_EQ(w->e_image->value(), 200);
    EXPECT_EQ(w->e_word_x->value(), 7);
    EXPECT_EQ(w->e_word_y->value(), 8);
    EXPECT_EQ(w->e_word->value(), 255);
    EXPECT_EQ(w->e_word_xz->value(), 30);
    EXPECT_FALSE(w->chk_image->isChecked());
    EXPECT_FALSE(w->chk_image_sy->isChecked());
    EXPECT_FALSE(w->chk_word->isChecked());
    EXPECT_TRUE(w->chk_ty->isChecked());
    EXPECT_TRUE(w->chk_tile->isChecked());
    EXPECT_EQ(w->e_tile_gap->value(), 24);
    EXPECT_TRUE(w->chk_tile_stagger->isChecked());
    EXPECT_TRUE(w->rb1->isChecked());
    EXPECT_FALSE(w->rb2->isChecked());
    EXPECT_EQ(w->edt_word->text(), QStringLiteral("机密文件"));
    // Both the stored font value and the text field's family are checked, so the font must be
    // applied to the field and not only kept.
    EXPECT_EQ(w->watermarkFont(), font);
    EXPECT_EQ(w->edt_word->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(w->shadowColor(), vmutil::clRed);
    // The window is placed over the work area, not where it was saved.
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(0, 0));
    closeWindow(*w);
}

TEST_F(AppTest, StoredValuesAreClampedToTheControlRanges) {
    {
        vmutil::IniFile ini(mainIniPath().string());
        ini.writeString("Form1", "e_image", "999");
        ini.writeString("Form1", "e_xzjd_image", "-1000");
        ini.writeString("Form1", "e_image_sfbl", "0");
        ini.writeFloat("Form1", "ImageEnView1", 250.5);
        ASSERT_TRUE(ini.flush());
    }
    auto w = makeWindow();
    EXPECT_EQ(w->e_image->value(), 255);
    EXPECT_EQ(w->e_xzjd_image->value(), -360);
    EXPECT_EQ(w->e_image_sfbl->value(), 1);
    EXPECT_DOUBLE_EQ(w->ImageEnView1->zoom(), 250.5);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    closeWindow(*w);
}

// A font value that does not parse must give exactly one error and still leave the window working.
TEST_F(AppTest, MalformedFontTextIsReportedAndTheWindowRuns) {
    {
        vmutil::IniFile ini(mainIniPath().string());
        ini.writeString("word", "font", "ZZZZZZZZFFFFFFF0000C006000010005Arial");
        ini.writeInteger("word", "ty_color", 255);
        ASSERT_TRUE(ini.flush());
    }
    // Strict mode is turned off for this start because an error dialog is expected.
    dialogs.setStrict(false);
    auto w = makeWindow();
    ASSERT_EQ(dialogs.count("showError"), 1);
    EXPECT_EQ(w->shadowColor(), 255);  // read before the font
    // Still usable.
    openThroughMenu(*w, corpusPath("qpdf-minimal.pdf"));
    // One page in the strip shows that opening a document still works after the failed font read.
    EXPECT_EQ(w->ImageEnMView1->imageCount(), 1);
    closeWindow(*w);
}

// The chosen picture comes back after a restart; once its file is gone, the next start says so
// once, naming the file, and the built-in seal is the image watermark again (also at the start
// after that, which is quiet).
TEST_F(AppTest, RestartKeepsTheChosenPictureAndFallsBackToTheSealOnce) {
    // A 20 × 10 picture, whose size tells it apart from the built-in seal checked below at 166 ×
    // 166.
    const std::filesystem::path dir = testsupport::makeTempDir("restart-pic");
    const QString png = QString::fromStdString((dir / "logo.png").string());
    QImage pic(20, 10, QImage::Format_RGB32);
    pic.fill(qRgb(0, 90, 0));
    ASSERT_TRUE(pic.save(png, "PNG"));
    {
        auto w = makeWindow();
        dialogs.answerPath(png);
        // The double click asks the scripted dialog for a file and takes the path it answers.
        w->img1DblClick();
        ASSERT_EQ(w->img1->picture().size(), QSize(20, 10));
        closeWindow(*w);
    }
    // The setting stores the picture's path, not its pixels, which is why removing the file
    // changes the next start.
    EXPECT_EQ(vmutil::IniFile(mainIniPath().string()).readString("vellumark", "image", ""), png.toStdString());
    {
        auto w = makeWindow();
        EXPECT_EQ(dialogs.count("messageBox"), 0);
        EXPECT_EQ(w->img1->picture().size(), QSize(20, 10));
        ASSERT_TRUE(w->chosenPicture());
        EXPECT_EQ(w->chosenPicture()->path(), png);
        EXPECT_EQ(watermark::PictureForComposition(GatherWatermarkSettings(*w).image).width(), 20);
        closeWindow(*w);
    }
    std::filesystem::remove(dir / "logo.png");
    // Two starts follow the removal: only the first reports the missing file, and the second is
    // expected to stay quiet. The dialogs are cleared each time so that counts are per start.
    for (int start = 0; start < 2; ++start) {
        dialogs.clear();
        auto w = makeWindow();
        const auto boxes = dialogs.callsOf("messageBox");
        if (start == 0) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, QStringLiteral("图像加载失败!") + png + QStringLiteral("\r\n已改用内置的印章图案。"));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(w->img1->picture().size(), QSize(166, 166));
        EXPECT_FALSE(w->chosenPicture());
        // Compared with the default picture itself, so the composed watermark uses the seal, not
        // just the preview.
        EXPECT_TRUE(watermark::PictureForComposition(GatherWatermarkSettings(*w).image) ==
                    watermark::DefaultWatermarkPicture());
        closeWindow(*w);
    }
}
