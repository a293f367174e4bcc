// On a screen with twice the pixel density the large view and the thumbnails are drawn from
// pictures with twice the pixels, while page pixels, PPI and the outputs stay as at density 1.
#include <QLineEdit>
#include <QSpinBox>

#include <cstdlib>

#include "AppFixture.h"
#include "PageViewWidget.h"
#include "TestSupport.h"
#include "ThumbnailStrip.h"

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

    // The current page as BMP from this window equals the command-line tool's (no screen, 96 PPI)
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
