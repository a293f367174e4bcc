// On a screen with twice the pixel density the large view and the thumbnails are drawn from
// pictures with twice the pixels, while page pixels, PPI and the outputs stay as at density 1.
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <cstdlib>

#include "AppFixture.h"
#include "BmpFile.h"
#include "PageViewWidget.h"
#include "TestSupport.h"
#include "TextBitmap.h"
#include "ThumbnailStrip.h"
#include "WatermarkSettings.h"

using namespace apptest;

namespace {
// Before the test application exists: every window of this binary is on a 2× screen.
const bool kScaled = [] { return ::setenv("QT_SCALE_FACTOR", "2", 1) == 0; }();
}

TEST_F(AppTest, DoubleDensityScreenGetsSharpPicturesAndUnchangedOutputs) {
    ASSERT_TRUE(kScaled);
    auto w = makeWindow();
    ASSERT_DOUBLE_EQ(w->devicePixelRatioF(), 2.0);
    EXPECT_EQ(w->ppi(), 96);
    const auto dir = testsupport::makeTempDir("hidpi");
    std::filesystem::copy_file(testsupport::corpusFile("pdfjs-vertical.pdf"), dir / "doc.pdf");
    openThroughMenu(*w, QString::fromStdString((dir / "doc.pdf").string()));
    w->edt_word->setText(QStringLiteral("机密 Confidential"));
    w->e_word_x->setValue(50);
    w->e_word_y->setValue(70);
    w->e_word_xz->setValue(30);
    w->e_image_x->setValue(120);
    w->e_image_sfbl->setValue(40);
    // Page pixels as at 96 PPI; the drawn picture has twice the pixels a side.
    const QImage& shown = w->ImageEnView1->shownImage();
    const QImage& device = w->ImageEnView1->deviceImage();
    ASSERT_FALSE(device.isNull());
    // (Each side rendered at 192 PPI and rounded on its own: within a pixel of twice the size.)
    EXPECT_NEAR(device.width(), 2 * shown.width(), 1);
    EXPECT_NEAR(device.height(), 2 * shown.height(), 1);
    EXPECT_DOUBLE_EQ(device.devicePixelRatio(), 2.0);
    // The watermarks sit at the same place on both: the text's colour where the small picture
    // has it, at the corresponding device pixel.
    int differing = 0;
    for (int y = 0; y < shown.height(); y += 7)
        for (int x = 0; x < shown.width(); x += 7) {
            const QColor a = shown.pixelColor(x, y), b = device.pixelColor(2 * x, 2 * y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 150)
                ++differing;
        }
    EXPECT_LT(differing, shown.width() * shown.height() / 49 / 20) << "the two pictures differ in more than 5 %";
    const QImage thumb = w->ImageEnMView1->thumbnail(0);
    EXPECT_DOUBLE_EQ(thumb.devicePixelRatio(), 2.0);
    EXPECT_LE(thumb.deviceIndependentSize().width(), ThumbnailStrip::kThumbWidth);
    EXPECT_GT(thumb.width(), ThumbnailStrip::kThumbWidth);

    w->chk_tile->setChecked(true);
    w->e_tile_gap->setValue(20);
    // Tiled (the settings file then carries the tiling too), the current page as BMP from this window equals the command-line tool's (no screen, 96 PPI)
    // with the same settings, byte for byte.
    const QString bmp = QString::fromStdString((dir / "window.bmp").string());
    dialogs.answerPath(bmp);
    dialogs.answerMessage(vmutil::MsgResult::Ok);
    w->N8->trigger();
    closeWindow(*w);
    const auto r = testsupport::runTool(testsupport::shellQuote(VM_CLI_EXE) + " bmp " +
                                        testsupport::shellQuote((dir / "doc.pdf").string()) + " --page 1 -o " +
                                        testsupport::shellQuote((dir / "cli.bmp").string()) + " --settings " +
                                        testsupport::shellQuote(mainIniPath().string()));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string a = testsupport::readFile(dir / "window.bmp"), b = testsupport::readFile(dir / "cli.bmp");
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << "sizes " << a.size() << " and " << b.size();
}

// The watermarks of the preview are drawn at device pixels, not scaled up from page pixels: a
// picture of one-pixel stripes shown at 50 % keeps its stripes on the 2× screen (scaled up from
// its 1× layer it would be flat grey), and the text is the text drawn at twice the size, pixel
// for pixel, at twice its position.
TEST_F(AppTest, DoubleDensityScreenDrawsTheWatermarksAtDevicePixels) {
    ASSERT_TRUE(kScaled);
    auto w = makeWindow();
    const auto dir = testsupport::makeTempDir("hidpi-marks");
    std::filesystem::copy_file(testsupport::corpusFile("pdfjs-vertical.pdf"), dir / "doc.pdf");
    imaging::Bitmap stripes(40, 40, 255, 255, 255);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; x += 2) std::fill_n(stripes.pixel(x, y), 3, 0);
    const std::vector<std::uint8_t> bmp = imaging::writeBmp(stripes);
    testsupport::writeFile(dir / "stripes.bmp", std::string(bmp.begin(), bmp.end()));
    dialogs.answerPath(QString::fromStdString((dir / "stripes.bmp").string()));
    w->img1DblClick();
    openThroughMenu(*w, QString::fromStdString((dir / "doc.pdf").string()));
    // Opaque marks (transparency 255) replace the page under them, so their pixels show as drawn.
    w->e_image->setValue(255);
    w->e_image_x->setValue(300);
    w->e_image_y->setValue(300);
    w->e_image_sfbl->setValue(50);
    w->e_xzjd_image->setValue(0);
    w->e_word->setValue(255);
    w->e_word_xz->setValue(0);
    w->e_word_x->setValue(50);
    w->e_word_y->setValue(70);
    w->edt_word->setText(QStringLiteral("机密 Confidential"));

    const QImage& device = w->ImageEnView1->deviceImage();
    ASSERT_FALSE(device.isNull());
    auto rgb = [](const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; };
    int stripeMisses = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (rgb(device, 600 + x, 600 + y) != (x % 2 == 0 ? 0u : 0xFFFFFFu)) ++stripeMisses;
    EXPECT_EQ(stripeMisses, 0) << "the picture is not drawn from its own pixels";
    const imaging::Bitmap text = watermark::TextWatermarkBitmap(GatherWatermarkSettings(*w).text, 2);
    ASSERT_FALSE(text.empty());
    int textMisses = 0;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x) {
            const std::uint8_t* bgr = text.pixel(x, y);
            const unsigned expected = (unsigned(bgr[2]) << 16) | (unsigned(bgr[1]) << 8) | bgr[0];
            if (rgb(device, 100 + x, 140 + y) != expected) ++textMisses;
        }
    EXPECT_EQ(textMisses, 0) << "of " << text.width() * text.height() << " text pixels";
    closeWindow(*w);
}
