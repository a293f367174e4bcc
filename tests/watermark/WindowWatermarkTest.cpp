// The main window's watermark controls: live-preview wiring of every control, the picture,
// font and shadow-colour choices, and the two bitmap commands end to end with scripted dialogs.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QRawFont>
#include <QImageReader>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>

#include "BmpFile.h"
#include "QtBitmap.h"
#include "FormState.h"
#include "GuiTestApp.h"
#include "ImagePreview.h"
#include "PageRendering.h"
#include "PageSource.h"
#include "PageViewWidget.h"
#include "PictureLoader.h"
#include "ScriptedDialogs.h"
#include "TForm1.h"
#include <QScrollArea>
#include <QTabWidget>

#include "RenderCompare.h"
#include "TestSupport.h"
#include "TextBitmap.h"
#include "UserDialogs.h"
#include "UtilPaths.h"
#include "UtilUnit.h"
#include "ThumbnailStrip.h"
#include "WatermarkFont.h"
#include "../pdfedit/output_fixtures.h"

namespace fs = std::filesystem;

namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}

imaging::Bitmap readBmpFile(const fs::path& p) {
    const std::string bytes = testsupport::readFile(p);
    auto bmp = imaging::readBmp(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return bmp ? *bmp : imaging::Bitmap();
}

class WindowWatermarkTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureApplication();
        std::error_code ec;
        fs::remove(vmutil::MainIniPath(), ec);
        dialogs.setStrict(true);
        vmutil::SetDialogs(&dialogs);
        w = std::make_unique<TForm1>();
        w->show();
        ASSERT_TRUE(waitUntil([&] { return w->isReady(); }));
    }
    void TearDown() override {
        if (w) {
            w->close();
            QCoreApplication::processEvents();
            w.reset();
        }
        vmutil::SetDialogs(nullptr);
    }
    // Opens a three-page corpus file (copied under the name report.final.pdf).
    void openDocument() {
        const fs::path src = testsupport::copyCorpusFile("pdfjs-vertical.pdf");
        pdf = src.parent_path() / "report.final.pdf";
        fs::rename(src, pdf);
        ASSERT_TRUE(w->openDocument(QString::fromStdString(pdf.string())));
        ASSERT_EQ(w->stripPageCount(), 3);
        ASSERT_EQ(w->ImageLayerIndex, 1);
        ASSERT_EQ(w->TextLayerIndex, 2);
    }
    imaging::PageView& view() { return w->ImageEnView1->pageView(); }
    const imaging::Layer& layer(int i) { return view().layers.at(static_cast<size_t>(i)); }

    testsupport::ScriptedDialogs dialogs;
    std::unique_ptr<TForm1> w;
    fs::path pdf;
};

} // namespace

TEST_F(WindowWatermarkTest, EveryControlRebuildsTheWatermarkLayersOnly) {
    openDocument();
    const std::uint8_t* pagePixels = layer(0).bitmap.bgrData().data();
    const imaging::Bitmap pageBefore = layer(0).bitmap;
    imaging::Bitmap remembered;
    struct Case {
        const char* control;
        std::function<void()> change;
        std::function<bool()> seen;
    } cases[] = {
        {"e_image_x", [&] { w->e_image_x->setValue(40); }, [&] { return layer(1).x == 40; }},
        {"e_image_y", [&] { w->e_image_y->setValue(41); }, [&] { return layer(1).y == 41; }},
        {"e_image_sfbl", [&] { w->e_image_sfbl->setValue(50); }, [&] { return layer(1).effectiveWidth() == 83; }},
        {"e_image", [&] { w->e_image->setValue(255); }, [&] { return layer(1).transparency == 255; }},
        {"e_xzjd_image", [&] { w->e_xzjd_image->setValue(45); }, [&] { return layer(1).rotation == 45.0; }},
        {"e_word_x", [&] { w->e_word_x->setValue(300); }, [&] { return layer(2).x == 300; }},
        {"e_word_y", [&] { w->e_word_y->setValue(301); }, [&] { return layer(2).y == 301; }},
        {"e_word", [&] { w->e_word->setValue(100); }, [&] { return layer(2).transparency == 100; }},
        {"e_word_xz", [&] { w->e_word_xz->setValue(-90); }, [&] { return layer(2).rotation == -90.0; }},
        {"edt_word", [&] { w->edt_word->setText(QString()); }, [&] { return layer(2).bitmap.width() == 4; }},
        {"chk_image", [&] { w->chk_image->setChecked(false); }, [&] { return !layer(1).visible; }},
        {"chk_word", [&] { w->chk_word->setChecked(false); }, [&] { return !layer(2).visible; }},
        {"chk_image again", [&] { w->chk_image->setChecked(true); }, [&] { return layer(1).visible; }},
        // Overlay: a keyed mark darkens as the saved PDF's Darken does; an opaque one still covers.
        {"cb_mark_mode overlay",
         [&] {
             w->chk_word->setChecked(true);   // the text mark (transparency 100) is keyed
             w->cb_mark_mode->setCurrentIndex(1);
         },
         [&] {
             return layer(2).operation == imaging::LayerOperation::Darken &&
                    layer(1).operation == imaging::LayerOperation::Normal &&
                    w->cb_mark_mode->toolTip().contains(QStringLiteral("透明叠加"));
         }},
        {"cb_mark_mode patch", [&] { w->cb_mark_mode->setCurrentIndex(0); },
         [&] { return layer(2).operation == imaging::LayerOperation::And; }},
        // Tiling: both marks become page-wide layers of copies; gap and stagger redraw them.
        {"chk_tile", [&] { w->chk_tile->setChecked(true); },
         [&] {
             return layer(1).tiled && layer(2).tiled && layer(2).effectiveWidth() > layer(0).bitmap.width() / 2 &&
                    w->e_tile_gap->isEnabled() &&
                    w->chk_tile_stagger->isEnabled();
         }},
        {"e_tile_gap",
         [&] {
             remembered = layer(2).bitmap;
             w->e_tile_gap->setValue(30);
         },
         [&] { return layer(2).tiled && !(layer(2).bitmap == remembered); }},
        {"chk_tile_stagger",
         [&] {
             remembered = layer(2).bitmap;
             w->chk_tile_stagger->setChecked(true);
         },
         [&] { return layer(2).tiled && !(layer(2).bitmap == remembered); }},
        {"chk_tile off", [&] { w->chk_tile->setChecked(false); },
         [&] {
             return !layer(1).tiled && !layer(2).tiled && layer(1).x == 40 && layer(2).x == 300 &&
                    !w->e_tile_gap->isEnabled() && !w->chk_tile_stagger->isEnabled();
         }},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_TRUE(c.seen()) << c.control;
    }
    // The shadow check box: the text bitmap gains the shadow copy.
    w->chk_word->setChecked(true);
    w->edt_word->setText(QStringLiteral("HH"));
    const imaging::Bitmap noShadow = layer(2).bitmap;
    w->chk_ty->setChecked(true);
    EXPECT_FALSE(layer(2).bitmap.bgrData() == noShadow.bgrData());
    // The page layer was never rendered again.
    EXPECT_EQ(layer(0).bitmap.bgrData().data(), pagePixels);
    EXPECT_TRUE(layer(0).bitmap == pageBefore);
    // The shown picture follows the layers.
    EXPECT_EQ(w->ImageEnView1->shownImage().size(), QSize(pageBefore.width(), pageBefore.height()));
    EXPECT_TRUE(dialogs.calls.empty());
}

// Burn-in saves as the other modes do: the current page as a PDF, then the completion notice;
// its tool tip says what the mode does.
TEST_F(WindowWatermarkTest, BurnInSavesTheCurrentPage) {
    openDocument();
    w->cb_mark_mode->setCurrentIndex(2);
    EXPECT_TRUE(w->cb_mark_mode->toolTip().contains(QStringLiteral("去除"))) << w->cb_mark_mode->toolTip().toStdString();
    const QString out = QString::fromStdString((pdf.parent_path() / "burnt.pdf").string());
    dialogs.answerPath(out);
    w->N7Click();
    ASSERT_FALSE(dialogs.messages().isEmpty());
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("保存完毕!\r\n") + out);
    EXPECT_EQ(testsupport::runTool("qpdf --check " + testsupport::shellQuote(out.toStdString()), 60).exitCode, 0);
}

// A font burn-in cannot measure is named on the status line after the save.
TEST_F(WindowWatermarkTest, BurnInNamesUnmeasuredFontsOnTheStatusLine) {
    std::string content = "BT /F1 18 Tf 20 TL 10 780 Td";
    for (int line = 0; line < 38; ++line) content += " (Mystery text over the whole page, every line of it) '";
    content += " ET";
    const fs::path dir = testsupport::makeTempDir("burnstatus");
    const fs::path in = dir / "mystery.pdf";
    testsupport::writeFile(in, outfix::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
                                                 "<< /F1 5 0 R >> >> /Contents 4 0 R >>",
                                                 "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                                                     "\nendstream",
                                                 "<< /Type /Font /Subtype /Type1 /BaseFont /MysteryFont >>"},
                                                "/Root 1 0 R"));
    ASSERT_TRUE(w->openDocument(QString::fromStdString(in.string())));
    w->cb_mark_mode->setCurrentIndex(2);
    const QString out = QString::fromStdString((dir / "burnt.pdf").string());
    dialogs.answerPath(out);
    w->N7Click();
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("保存完毕!\r\n") + out);
    EXPECT_TRUE(w->statusText().contains(QStringLiteral("MysteryFont"))) << w->statusText().toStdString();
}

TEST_F(WindowWatermarkTest, DefaultWatermarkFontShowsChineseCharacters) {
    EXPECT_EQ(w->watermarkFont().face, "宋体");
    EXPECT_TRUE(QRawFont::fromFont(w->edt_word->font()).supportsCharacter(QChar(0x7248)))   // 版
        << QFontInfo(w->edt_word->font()).family().toStdString();
}

TEST_F(WindowWatermarkTest, WithoutADocumentTheLivePreviewDoesNothing) {
    w->e_image_x->setValue(10);
    w->chk_word->setChecked(false);
    EXPECT_TRUE(view().layers.size() <= 1);
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(WindowWatermarkTest, FontChoiceCarriesItsColourToTheTextAndTheFontText) {
    openDocument();
    vmutil::WatermarkFont chosen = w->watermarkFont();
    chosen.face = "DejaVu Sans";
    chosen.height = -40;
    chosen.style = vmutil::fsBold;
    chosen.color = vmutil::MakeTColor(0, 0, 255);   // blue
    dialogs.answerFont(chosen);
    w->edt_word->setText(QStringLiteral("HH"));
    w->e_word->setValue(255);
    w->btn3Click();
    ASSERT_EQ(dialogs.count("chooseFont"), 1);
    EXPECT_EQ(w->watermarkFont().color, chosen.color);
    EXPECT_EQ(vmutil::FontToText(w->watermarkFont()).substr(0, 8), "00FF0000");
    // The text layer now shows pure blue pixels.
    const imaging::Bitmap& text = layer(2).bitmap;
    int blue = 0;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x) {
            const std::uint8_t* p = text.pixel(x, y);
            blue += p[0] == 255 && p[1] == 0 && p[2] == 0;
        }
    EXPECT_GT(blue, 100);

    // Cancelled: nothing changes.
    const imaging::Bitmap before = layer(2).bitmap;
    dialogs.answerFont(std::nullopt);
    w->btn3Click();
    EXPECT_EQ(w->watermarkFont(), chosen);
    EXPECT_TRUE(layer(2).bitmap == before);
}

// The dialog opens on the face the text is drawn with (宋体 is an alias of an installed face),
// OK without a change keeps the stored font text, and a change of size alone keeps the face's
// stored name.
TEST_F(WindowWatermarkTest, FontDialogOpensOnTheDrawnFontAndOkAloneChangesNothing) {
    const vmutil::WatermarkFont stored = w->watermarkFont();
    ASSERT_EQ(stored.face, "宋体");
    const std::string storedText = vmutil::FontToText(stored);
    vmutil::WatermarkFont drawn = stored;
    drawn.face = QFontInfo(watermark::TextWatermarkQFont(stored)).family().toStdString();
    ASSERT_NE(drawn.face, "宋体");

    dialogs.answerFont(drawn);   // OK on what the dialog showed
    w->btn3Click();
    ASSERT_EQ(dialogs.count("chooseFont"), 1);
    const vmutil::WatermarkFont preset = dialogs.callsOf("chooseFont")[0].font;
    EXPECT_EQ(preset.face, drawn.face);
    EXPECT_EQ(preset.height, -13);
    EXPECT_EQ(preset.style, stored.style);
    EXPECT_EQ(vmutil::FontToText(w->watermarkFont()), storedText);

    vmutil::WatermarkFont bigger = drawn;
    bigger.height = -100;
    bigger.color = vmutil::MakeTColor(200, 0, 0);
    dialogs.answerFont(bigger);
    w->btn3Click();
    EXPECT_EQ(w->watermarkFont().face, "宋体");
    EXPECT_EQ(w->watermarkFont().height, -100);
    // The text box shows the colour, at a size the box can hold.
    EXPECT_EQ(w->edt_word->palette().color(QPalette::Text), QColor(200, 0, 0));
    EXPECT_LE(w->edt_word->font().pixelSize(), TForm1::kMaxEditBoxFontPixels);
    EXPECT_GT(w->edt_word->font().pixelSize(), 0);
}

TEST_F(WindowWatermarkTest, ShadowColourChoice) {
    openDocument();
    w->setShadowColor(vmutil::clGrayText);
    dialogs.answerColor(vmutil::clRed);
    w->chk_ty->setChecked(true);
    w->btn4Click();
    ASSERT_EQ(dialogs.count("chooseColor"), 1);
    EXPECT_EQ(dialogs.callsOf("chooseColor")[0].color, vmutil::clGrayText);   // preset from btn4's tag
    EXPECT_EQ(w->shadowColor(), vmutil::clRed);
    EXPECT_EQ(w->dlgColor1->color(), vmutil::clRed);
    dialogs.answerColor(std::nullopt);
    w->btn4Click();
    EXPECT_EQ(w->shadowColor(), vmutil::clRed);
}

TEST_F(WindowWatermarkTest, PictureChoice) {
    openDocument();
    const fs::path dir = testsupport::makeTempDir("pic");
    QImage pic(20, 10, QImage::Format_ARGB32);
    pic.fill(qRgba(0, 0, 0, 0));
    pic.setPixel(5, 5, qRgba(0, 128, 0, 255));
    const QString png = QString::fromStdString((dir / "mark.PNG").string());
    ASSERT_TRUE(pic.save(png, "PNG"));

    dialogs.answerPath(png);
    w->img1DblClick();
    ASSERT_EQ(dialogs.count("openPicture"), 1);
    EXPECT_TRUE(dialogs.callsOf("openPicture")[0].filter.startsWith(QStringLiteral("一般图像文件 (")));
    EXPECT_EQ(dialogs.callsOf("openPicture")[0].initialFolder, QString::fromStdString(pdf.parent_path().string()));
    EXPECT_EQ(w->img1->picture().size(), QSize(20, 10));
    EXPECT_EQ(qAlpha(w->img1->picture().pixel(0, 0)), 0);   // its transparency is kept
    EXPECT_EQ(layer(1).bitmap.width(), 20);

    // The PNG is read again at every rebuild. Once it is gone, the last picture that loaded stays
    // on the page, the change still takes effect, and one notice names the file.
    const imaging::Bitmap loaded = layer(1).bitmap;
    fs::remove(dir / "mark.PNG");
    dialogs.answerMessage(vmutil::MsgResult::Ok);
    w->e_image_x->setValue(7);
    EXPECT_EQ(dialogs.count("showError"), 0);
    ASSERT_EQ(dialogs.count("messageBox"), 1);
    EXPECT_EQ(dialogs.callsOf("messageBox")[0].text, QStringLiteral("Gdiplus Error: FileNotFound\r\n") + png);
    EXPECT_EQ(dialogs.callsOf("messageBox")[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(layer(1).x, 7);
    EXPECT_TRUE(layer(1).bitmap == loaded);
    for (int x : {8, 9}) w->e_image_x->setValue(x);   // no further notice while it stays gone
    EXPECT_EQ(dialogs.count("messageBox"), 1);
    EXPECT_EQ(layer(1).x, 9);
    // The outputs use the same last picture.
    const imaging::Bitmap shown = imaging::FlattenPageView(view());
    EXPECT_TRUE(watermark::RenderWatermarkedPage(CurrentDocument, 0, w->ppi(), GatherWatermarkSettings(*w)) == shown);

    // A picture that cannot be read: error shown, preview and chosen file unchanged.
    dialogs.clear();
    const fs::path bad = dir / "bad.jpg";
    testsupport::writeFile(bad, "not a jpeg");
    ASSERT_TRUE(pic.save(png, "PNG"));
    dialogs.answerPath(QString::fromStdString(bad.string()));
    w->img1DblClick();
    EXPECT_EQ(dialogs.callsOf("openPicture")[0].initialFolder, QString::fromStdString(dir.string()));
    ASSERT_EQ(dialogs.count("showError"), 1);
    EXPECT_EQ(dialogs.callsOf("showError")[0].text, QStringLiteral("图像加载失败!") + QString::fromStdString(bad.string()));
    EXPECT_EQ(w->img1->picture().size(), QSize(20, 10));

    // Cancelled: nothing happens.
    dialogs.clear();
    dialogs.answerPath(QString());
    w->img1DblClick();
    EXPECT_EQ(dialogs.count("showError"), 0);

    // The fit switch only changes the preview box.
    const imaging::Bitmap flat = imaging::FlattenPageView(view());
    w->chk_image_sy->setChecked(false);
    EXPECT_TRUE(imaging::FlattenPageView(view()) == flat);
}

TEST_F(WindowWatermarkTest, CurrentPageAsBitmap) {
    openDocument();
    w->ImageEnMView1->setSelectedImage(1);
    ASSERT_TRUE(waitUntil([&] { return w->currentPageIndex() == 1; }));
    const fs::path out = testsupport::makeTempDir("n8") / "page.bmp";
    const QString path = QString::fromStdString(out.string());

    dialogs.answerPath(QString());   // cancelled: nothing
    w->N8->trigger();
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(dialogs.count("messageBox"), 0);

    dialogs.answerPath(path);
    dialogs.answerMessage(vmutil::MsgResult::Ok);
    w->N8->trigger();
    const auto saves = dialogs.callsOf("savePicture");
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1].defaultExtension, QStringLiteral("bmp"));
    // The dialog starts in the document's folder and proposes the page's bitmap name.
    EXPECT_EQ(saves[1].initialFolder, QString::fromStdString(pdf.parent_path().string()));
    EXPECT_EQ(saves[1].fileName, QStringLiteral("report.final_2.bmp"));
    ASSERT_TRUE(fs::exists(out));
    const auto boxes = dialogs.callsOf("messageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("保存完毕!\r\n") + path);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("提示"));
    EXPECT_TRUE(boxes[0].topMost);
    // rb2 is checked, yet the current page is written with its watermarks.
    ASSERT_FALSE(w->rb1->isChecked());
    EXPECT_TRUE(readBmpFile(out) == watermark::RenderWatermarkedPage(CurrentDocument, 1, w->ppi(),
                                                                    GatherWatermarkSettings(*w)));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("bmp"));
    EXPECT_FALSE(reader.read().isNull());

    // A proposal never names an existing file.
    testsupport::writeFile(pdf.parent_path() / "report.final_2.bmp", "x");
    dialogs.answerPath(QString());
    w->N8->trigger();
    EXPECT_EQ(dialogs.callsOf("savePicture").back().fileName, QStringLiteral("report.final_2 (2).bmp"));
}

TEST_F(WindowWatermarkTest, AllPagesAsBitmaps) {
    openDocument();
    w->ImageEnMView1->setSelectedImage(1);
    ASSERT_TRUE(waitUntil([&] { return w->currentPageIndex() == 1; }));
    const fs::path dir = testsupport::makeTempDir("bmp2");
    QStringList status;
    QObject::connect(w.get(), &TForm1::statusTextChanged, [&](const QString& t) { status << t; });

    dialogs.answerPath(QString::fromStdString(dir.string()));
    dialogs.answerMessage(vmutil::MsgResult::Ok);
    w->bmp2->trigger();
    ASSERT_EQ(dialogs.count("chooseFolder"), 1);
    EXPECT_EQ(dialogs.callsOf("chooseFolder")[0].title, QStringLiteral("请选择输出路径"));
    EXPECT_EQ(dialogs.callsOf("chooseFolder")[0].initialFolder, QString::fromStdString(pdf.parent_path().string()));
    const QString folder = QString::fromStdString(dir.string()) + "/";
    const auto boxes = dialogs.callsOf("messageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("保存完毕!\r\n") + folder);
    EXPECT_EQ(w->statusText(), QString());
    EXPECT_TRUE(status.contains(QStringLiteral("正在处理,请稍等......1/3")));
    EXPECT_TRUE(status.contains(QStringLiteral("正在处理,请稍等......3/3")));

    const watermark::WatermarkSettings s = GatherWatermarkSettings(*w);
    for (int n = 1; n <= 3; ++n) {
        const fs::path p = dir / ("report.final_" + std::to_string(n) + ".bmp");
        ASSERT_TRUE(fs::exists(p)) << p;
        const imaging::Bitmap expected = n == 2 ? watermark::RenderWatermarkedPage(CurrentDocument, n - 1, w->ppi(), s)
                                                : watermark::RenderPlainPage(CurrentDocument, n - 1, w->ppi());
        EXPECT_TRUE(readBmpFile(p) == expected) << n;
    }

    // Every page carries the watermarks with rb1 checked.
    w->rb1->setChecked(true);
    dialogs.answerPath(QString::fromStdString(dir.string()));
    dialogs.answerMessage(vmutil::MsgResult::Ok);
    w->bmp2->trigger();
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(readBmpFile(dir / ("report.final_" + std::to_string(n) + ".bmp")) ==
                    watermark::RenderWatermarkedPage(CurrentDocument, n - 1, w->ppi(), GatherWatermarkSettings(*w)))
            << n;

    // A write that fails midway: error shown, no completion message, status emptied.
    dialogs.clear();
    fs::remove(dir / "report.final_2.bmp");
    fs::create_directories(dir / "report.final_2.bmp");
    dialogs.answerPath(QString::fromStdString(dir.string()));
    w->bmp2->trigger();
    EXPECT_EQ(dialogs.count("showError"), 1);
    EXPECT_EQ(dialogs.count("messageBox"), 0);
    EXPECT_EQ(w->statusText(), QString());

    // No folder chosen: nothing happens.
    dialogs.clear();
    dialogs.answerPath(QString());
    w->bmp2->trigger();
    EXPECT_EQ(dialogs.count("messageBox") + dialogs.count("showError"), 0);
}

// With "图片自适应大小" checked (the default) the picture is stretched into its box; unchecked it
// shows at its own size and scrolls.
TEST_F(WindowWatermarkTest, PicturePreviewFitsItsBoxOrScrolls) {
    w->pgc1->setCurrentIndex(0);
    ASSERT_TRUE(w->chk_image_sy->isChecked());
    QCoreApplication::processEvents();
    const QSize box = w->ScrollBox1->viewport()->size();
    EXPECT_LE(w->img1->width(), box.width());
    EXPECT_LE(w->img1->height(), box.height());
    w->chk_image_sy->setChecked(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->img1->size(), w->img1->picture().size());
}

// A logo on a transparent background at transparency 255, over the page's text: the text shows
// around it, and the large view, the bitmap output and the PDF (drawn by MuPDF) agree.
TEST_F(WindowWatermarkTest, TransparentPictureAgreesInPreviewBitmapAndPdf) {
    openDocument();
    const fs::path dir = testsupport::makeTempDir("logo");
    QImage logo(60, 40, QImage::Format_ARGB32);
    logo.fill(qRgba(255, 255, 255, 0));   // transparent white, as many logos store it
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const int d2 = (x - 30) * (x - 30) + (y - 20) * (y - 20);
            if (d2 < 100) logo.setPixel(x, y, qRgba(20, 40, 200, 255));
            else if (d2 < 225) logo.setPixel(x, y, qRgba(200, 30, 30, 100));
        }
    const QString png = QString::fromStdString((dir / "logo.png").string());
    ASSERT_TRUE(logo.save(png, "PNG"));
    dialogs.answerPath(png);
    w->img1DblClick();
    // 90 × 60 on the page, over the vertical text near the top right corner.
    w->e_image->setValue(255);
    w->e_image_x->setValue(230);
    w->e_image_y->setValue(15);
    w->e_image_sfbl->setValue(150);
    w->chk_word->setChecked(false);
    ASSERT_EQ(dialogs.count("showError"), 0);
    const int cx = 230 + 45, cy = 15 + 30;

    const imaging::Bitmap page = layer(0).bitmap;
    const imaging::Bitmap shown = imaging::FlattenPageView(view());
    const imaging::Rect mark = imaging::ClipToPage({230, 15, 320, 75}, page.width(), page.height());
    int changed = 0, textUnderTransparent = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const bool differs = std::memcmp(page.pixel(x, y), shown.pixel(x, y), 3) != 0;
            const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);   // the ring ends at 22.5 px, filtered a little beyond
            if (d2 > 26 * 26) {
                EXPECT_FALSE(differs) << "page changed under a transparent part at " << x << "," << y;
                if (x >= mark.left && x < mark.right && y >= mark.top && y < mark.bottom && page.pixel(x, y)[1] < 128)
                    ++textUnderTransparent;
            }
            changed += differs;
        }
    EXPECT_GT(changed, 1000);
    EXPECT_GT(textUnderTransparent, 50) << "the logo should lie over some of the page's text";
    const std::uint8_t* centre = shown.pixel(cx, cy);
    EXPECT_EQ((std::array<int, 3>{centre[2], centre[1], centre[0]}), (std::array<int, 3>{20, 40, 200}));

    // The bitmap output.
    const fs::path bmp = dir / "page.bmp";
    dialogs.answerPath(QString::fromStdString(bmp.string()));
    dialogs.answerMessage(vmutil::MsgResult::Ok);
    w->N8->trigger();
    EXPECT_TRUE(readBmpFile(bmp) == shown);

    // The PDF, drawn by MuPDF. This page's height is not a whole number of pixels, so MuPDF
    // places the patch a fraction of a pixel off and smooths steep edges: compare the mean, and
    // check the text under the transparent parts is still there.
    const fs::path out = dir / "page.pdf";
    dialogs.answerPath(QString::fromStdString(out.string()));
    dialogs.answerMessage(vmutil::MsgResult::Ok);
    w->N7->trigger();
    ASSERT_TRUE(fs::exists(out));
    const fs::path drawnPng = dir / "drawn.png";
    const auto r = testsupport::runTool("mutool draw -q -r 96 -o " + testsupport::shellQuote(drawnPng.string()) + " " +
                                        testsupport::shellQuote(out.string()) + " 1");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const QImage drawn = QImage(QString::fromStdString(drawnPng.string())).convertToFormat(QImage::Format_RGB32);
    long long total = 0, samples = 0;
    int textKept = 0;
    for (int y = mark.top + 1; y < mark.bottom - 1; ++y)
        for (int x = mark.left + 1; x < mark.right - 1; ++x) {
            const QRgb d = drawn.pixel(x, y);
            const std::uint8_t* s = shown.pixel(x, y);
            total += std::abs(qRed(d) - s[2]) + std::abs(qGreen(d) - s[1]) + std::abs(qBlue(d) - s[0]);
            samples += 3;
            const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d2 > 26 * 26 && page.pixel(x, y)[1] < 128 && qGreen(d) < 160) ++textKept;
        }
    EXPECT_LE(double(total) / double(samples), 2.0);
    EXPECT_GT(textKept, textUnderTransparent * 8 / 10);
}

// A text of several lines with variables: the preview shows the values of the shown page, the
// status line names the variable that is none, and the saved page carries the text where the
// preview shows it (MuPDF at 96 dpi), numbered as in the source although the output keeps one
// page only.
TEST_F(WindowWatermarkTest, TextOfSeveralLinesWithVariablesLandsWhereThePreviewShowsIt) {
    openDocument();
    w->chk_image->setChecked(false);
    vmutil::WatermarkFont font = w->watermarkFont();
    font.face = "DejaVu Sans";
    font.height = -22;
    font.color = vmutil::MakeTColor(0, 0, 160);
    w->setWatermarkFont(font);
    w->e_word_x->setValue(60);
    w->e_word_y->setValue(80);
    w->cb_text_align->setCurrentIndex(2);
    w->e_word->setValue(255);   // the layer holds the text bitmap as it is
    w->edt_word->setText(QStringLiteral("{file} {nope}\n{page}/{pages}"));
    EXPECT_TRUE(w->statusText().contains(QStringLiteral("{nope}"))) << w->statusText().toStdString();
    const imaging::Bitmap firstPage = imaging::FlattenPageView(view());
    w->ImageEnMView1->setSelectedImage(1);
    ASSERT_TRUE(waitUntil([&] { return w->currentPageIndex() == 1; }));
    w->ImageEnMView1ImageSelect(1);
    watermark::TextWatermarkSettings expected = GatherWatermarkSettings(*w).text;
    expected.text = QStringLiteral("report.final {nope}\n2/3");
    const imaging::Bitmap page2Text = watermark::TextWatermarkBitmap(expected);
    const imaging::Layer& text = layer(2);
    const imaging::Rect rect = imaging::WatermarkRect(text);
    // The layer is the text of page 2: two lines, the second right-aligned under the first.
    EXPECT_TRUE(text.bitmap == page2Text);
    const imaging::Bitmap preview = imaging::FlattenPageView(view());
    // Page 2's text differs from page 1's where the numbers are.
    int differing = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            differing += std::memcmp(preview.pixel(x, y), firstPage.pixel(x, y), 3) != 0;
    EXPECT_GT(differing, 20);

    const fs::path out = testsupport::makeTempDir("vars") / "page2.pdf";
    dialogs.answerPath(QString::fromStdString(out.string()));
    dialogs.answerMessage(vmutil::MsgResult::Ok);
    w->N7->trigger();
    ASSERT_TRUE(fs::exists(out));
    const testsupport::Rendering r =
        testsupport::renderPages(testsupport::Renderer::MuPdf, out, 1, 1, 96, out.parent_path());
    ASSERT_EQ(r.pages.count(1), 1u) << r.errors;
    const testsupport::Raster& page = r.pages.at(1);
    // MuPDF rounds the page's size up where the window rounds to the nearest pixel.
    ASSERT_LE(std::abs(page.width - preview.width()), 1);
    ASSERT_LE(std::abs(page.height - preview.height()), 1);
    // Inside the text's rectangle the saved page is the preview, near enough for a renderer's
    // resampling: the ink pixels of the preview have ink on the page within one pixel (but for a
    // few of their faintest edge pixels).
    const auto pagePixel = [&](int x, int y) {
        return reinterpret_cast<const std::uint8_t*>(page.rgb.data()) + (static_cast<size_t>(y) * page.width + x) * 3;
    };
    const auto pageInk = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u < 0 || v < 0 || u >= page.width || v >= page.height) continue;
                const std::uint8_t* s = pagePixel(u, v);
                if (s[2] > 100 && s[0] < 60) return true;   // blue
            }
        return false;
    };
    long long diff = 0, samples = 0, ink = 0, inkMissed = 0;
    for (int y = rect.top; y < std::min(rect.bottom, page.height); ++y)
        for (int x = rect.left; x < std::min(rect.right, page.width); ++x) {
            const std::uint8_t* p = preview.pixel(x, y);
            const std::uint8_t* s = pagePixel(x, y);
            for (int c = 0; c < 3; ++c) diff += std::abs(int(s[c]) - int(p[2 - c])), ++samples;
            if (p[0] > 100 && p[2] < 60) {
                ++ink;
                if (!pageInk(x, y)) ++inkMissed;
            }
        }
    EXPECT_GT(ink, 200);
    EXPECT_LT(inkMissed * 50, ink) << inkMissed << " of " << ink;
    EXPECT_LT(double(diff) / double(samples), 10.0);
}

// "按页宽" in the window: the preview's text takes that share of the shown page's width, and
// the scale box gives way to the per cent while the picture's choice is on.
TEST_F(WindowWatermarkTest, WidthInPerCentOfThePage) {
    openDocument();
    const int pageWidth = layer(0).bitmap.width();
    w->edt_word->setText(QStringLiteral("CONFIDENTIAL"));
    w->e_word_width->setValue(60);
    EXPECT_FALSE(w->e_word_width->isEnabled());
    w->chk_word_width->setChecked(true);
    EXPECT_TRUE(w->e_word_width->isEnabled());
    const int textWidth = layer(2).bitmap.width() - 4;
    EXPECT_LE(textWidth, pageWidth * 60 / 100);
    EXPECT_GT(textWidth, pageWidth * 60 / 100 * 9 / 10);
    w->e_word_width->setValue(30);
    EXPECT_LE(layer(2).bitmap.width() - 4, pageWidth * 30 / 100);
    EXPECT_LT(layer(2).bitmap.width() - 4, textWidth * 6 / 10);

    w->chk_image_width->setChecked(true);
    EXPECT_FALSE(w->e_image_sfbl->isEnabled());
    w->e_image_width->setValue(50);
    EXPECT_NEAR(layer(1).effectiveWidth(), pageWidth / 2, 1);
    w->chk_image_width->setChecked(false);
    EXPECT_TRUE(w->e_image_sfbl->isEnabled());
    EXPECT_EQ(layer(1).effectiveWidth(), 166);

    // A chosen picture sized by the page that is then deleted: its notice still comes, once.
    const fs::path dir = testsupport::makeTempDir("width-pic");
    QImage pic(40, 20, QImage::Format_RGB32);
    pic.fill(qRgb(0, 0, 0));
    const QString png = QString::fromStdString((dir / "logo.png").string());
    ASSERT_TRUE(pic.save(png, "PNG"));
    dialogs.answerPath(png);
    w->img1DblClick();
    w->chk_image_width->setChecked(true);
    EXPECT_NEAR(layer(1).effectiveWidth(), pageWidth / 2, 1);
    fs::remove(dir / "logo.png");
    dialogs.answerMessage(vmutil::MsgResult::Ok);
    w->e_image_width->setValue(25);
    w->e_image_width->setValue(30);
    ASSERT_EQ(dialogs.count("messageBox"), 1);
    EXPECT_TRUE(dialogs.callsOf("messageBox")[0].text.startsWith(QStringLiteral("Gdiplus Error: FileNotFound")));
    EXPECT_NEAR(layer(1).effectiveWidth(), pageWidth * 30 / 100, 1);
}
