// The open command: status texts, thumbnails and captions, menu states, refused files, the
// diagnostic hook, page selection, and events arriving while a document opens.
#include "AppFixture.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QTest>

#include "BmpFile.h"
#include "IniFile.h"
#include "PageSource.h"
#include "PageViewWidget.h"
#include "PdfRenderer.h"
#include "TestSupport.h"
#include "ThumbnailStrip.h"
#include "UtilPaths.h"

#include <sys/stat.h>

using namespace apptest;

namespace {

// The status text while a document is being read. The tests compare the recorded status texts with
// it.
const QString kOpening = QStringLiteral("正在打开pdf,请稍等......");
// The ten menu items that need a document. After a good open all ten are enabled; for a zero-page
// document all ten stay disabled.
const char* const kDocumentItems[] = {"bmp1", "N7", "N8", "bmp2", "N10", "N11", "N18", "N19", "N20", "N21"};

// Returns the enabled state of each item in kDocumentItems order, so it can be compared with a
// vector of ten equal values.
std::vector<bool> documentItemStates(const TForm1& w) {
    std::vector<bool> states;
    for (const char* name : kDocumentItems) states.push_back(w.findChild<QAction*>(name)->isEnabled());
    return states;
}

// The bottom caption of each strip entry in index order, for example 第1页 to 第3页 for three pages.
QStringList captions(const TForm1& w) {
    QStringList list;
    for (int i = 0; i < w.ImageEnMView1->imageCount(); ++i) list << w.ImageEnMView1->imageBottomText(i);
    return list;
}

} // namespace

// A three-page open emits kOpening twice and then the zoom text. It lists captioned thumbnails,
// appends the path to the caption, enables the document items and shows page 1 at 100 %.
TEST_F(AppTest, OpeningThreePagesShowsProgressCaptionsAndPageOne) {
    auto w = makeWindow();
    const QString path = corpusPath("pdfjs-vertical.pdf");
    const QStringList shown = openThroughMenu(*w, path);
    // Opening, then showing page 1; the pictures of the strip come without status texts.
    EXPECT_EQ(shown, (QStringList{kOpening, kOpening, QStringLiteral("显示比例:100%")}));
    EXPECT_EQ(w->statusText(), QStringLiteral("显示比例:100%"));
    EXPECT_EQ(captions(*w), (QStringList{"第1页", "第2页", "第3页"}));
    for (int i = 0; i < 3; ++i) {
        const QImage thumb = w->ImageEnMView1->thumbnail(i);
        EXPECT_FALSE(thumb.isNull());
        // The width and the height of each thumbnail are checked against their own bound.
        EXPECT_LE(thumb.width(), ThumbnailStrip::kThumbWidth);
        EXPECT_LE(thumb.height(), ThumbnailStrip::kThumbHeight);
    }
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Vodove水印添加器 ver:" VM_PROJECT_VERSION " ") + path);
    EXPECT_EQ(w->documentPath(), path);
    EXPECT_EQ(documentItemStates(*w), std::vector<bool>(10, true));
    EXPECT_EQ(w->currentPageIndex(), 0);
    // Layer 0 is the page; the image and text watermark layers sit on it at 1 and 2, three layers
    // in all.
    EXPECT_EQ(w->ImageLayerIndex, 1);
    EXPECT_EQ(w->TextLayerIndex, 2);
    EXPECT_EQ(w->ImageEnView1->pageView().layers.size(), 3u);
    // At 100 % zoom the shown image is exactly the page size, 333 × 428.
    EXPECT_EQ(w->ImageEnView1->pageSize(), QSize(333, 428));
    EXPECT_EQ(w->ImageEnView1->shownImage().size(), QSize(333, 428));
    EXPECT_DOUBLE_EQ(w->ImageEnView1->zoom(), 100.0);
    EXPECT_TRUE(w->pm1Popup());
    EXPECT_EQ(PageCount, 3);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    closeWindow(*w);
}

// Files with rotated pages, page boxes, an empty-password encryption and a looping page tree must
// each give the expected page count and first-page pixel size. After that come selecting a page
// and a page with an empty MediaBox.
TEST_F(AppTest, PageSizesRotationAndCropBoxReachTheLargeView) {
    auto w = makeWindow();
    struct Case {
        const char* file;
        int pages;
        QSize first;
    } cases[] = {{"qpdf-minimal.pdf", 1, {816, 1056}},
                 {"pdfsamples-habibi-rotated.pdf", 4, {1123, 794}},
                 {"qpdf-boxes.pdf", 8, {763, 976}},
                 {"qpdf-rotated.pdf", 20, {816, 1056}},
                 {"pypdf-encryption-r6-empty-password.pdf", 1, {794, 1123}},
                 {"pdfjs-Pages-tree-refs.pdf", 1, {793, 1123}}};   // a /Kids cycle: the page found
    // The files are opened one after another into the same window, and each open replaces the
    // previous document.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        openThroughMenu(*w, corpusPath(c.file));
        EXPECT_EQ(w->ImageEnMView1->imageCount(), c.pages);
        EXPECT_EQ(w->ImageEnView1->pageSize(), c.first);
    }
    // Selecting another entry shows that page large at 100 %.
    openThroughMenu(*w, corpusPath("pdfsamples-habibi-rotated.pdf"));
    // The zoom is set to 250 first, so the return to 100 % when another page is selected can be
    // seen.
    w->ImageEnView1->setZoom(250);
    QStringList shown;
    auto c = QObject::connect(w.get(), &TForm1::statusTextChanged, [&](const QString& t) { shown << t; });
    // Setting the current index with ClearAndSelect selects the entry as a click would. Page index
    // 1 of this file is portrait, 794 × 1123, while page 1 was landscape, 1123 × 794.
    w->ImageEnMView1->selectionModel()->setCurrentIndex(w->ImageEnMView1->model()->index(1, 0),
                                                        QItemSelectionModel::ClearAndSelect);
    QObject::disconnect(c);
    EXPECT_EQ(shown, (QStringList{kOpening, QStringLiteral("显示比例:100%")}));
    EXPECT_EQ(w->currentPageIndex(), 1);
    EXPECT_EQ(w->ImageEnView1->pageSize(), QSize(794, 1123));
    EXPECT_EQ(CurrentPage != 0, true);
    // A page without a usable size (an empty MediaBox) is listed as a white letter page.
    const auto dir = testsupport::makeTempDir("letter");
    {
        // Builds a one-page PDF by hand, with a catalog, a page tree and one page whose MediaBox
        // is all zero.
        std::string pdf = "%PDF-1.4\n";
        std::vector<std::size_t> at;
        for (const char* body : {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] >>"}) {
            // Each object's byte offset is recorded before the object is appended, and its number
            // is its position in `at`. The first object starts at 9, right after "%PDF-1.4\n", and
            // becomes "1 0 obj".
            at.push_back(pdf.size());
            pdf += std::to_string(at.size()) + " 0 obj\n" + body + "\nendobj\n";
        }
        const std::size_t xref = pdf.size();
        // The cross-reference table has four entries, the free object 0 and then the three
        // objects. Each entry is 20 bytes: a 10-digit offset, a space, a 5-digit generation, a
        // space, the letter n, a space and a newline.
        pdf += "xref\n0 4\n0000000000 65535 f \n";
        for (std::size_t o : at) {
            // 24 bytes hold the 20 characters of an entry plus the terminating NUL.
            char line[24];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
            pdf += line;
        }
        // startxref holds the byte offset of the "xref" keyword, taken before the table was
        // appended.
        pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        testsupport::writeFile(dir / "empty-box.pdf", pdf);
    }
    openThroughMenu(*w, QString::fromStdString((dir / "empty-box.pdf").string()));
    // The fallback size is 816 × 1056, the same size the table above expects for the one-page
    // minimal file. Corner and middle pixels must be white.
    EXPECT_EQ(w->ImageEnView1->pageSize(), QSize(816, 1056));
    const QImage page2 = w->ImageEnView1->shownImage();
    EXPECT_EQ(page2.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(page2.pixel(400, 500), qRgb(255, 255, 255));
    closeWindow(*w);
}

// A document with no pages lists no entries and keeps the ten items disabled. It still sets the
// caption and a zoom status, adds no watermark layer, refuses the pop-up and shows no message.
TEST_F(AppTest, ZeroPageDocumentListsNothingAndKeepsItemsDisabled) {
    auto w = makeWindow();
    const QString path = corpusPath("qpdf-empty.pdf");
    const QStringList shown = openThroughMenu(*w, path);
    EXPECT_EQ(w->ImageEnMView1->imageCount(), 0);
    EXPECT_EQ(documentItemStates(*w), std::vector<bool>(10, false));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Vodove水印添加器 ver:" VM_PROJECT_VERSION " ") + path);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("显示比例:")));
    EXPECT_EQ(w->ImageLayerIndex, 0);
    EXPECT_FALSE(w->pm1Popup());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    // Zoom commands do nothing without pages.
    const QString before = w->statusText();
    // The zoom commands are called directly; with no page they must leave the status text as it
    // was.
    w->N16Click();
    w->N12Click();
    EXPECT_EQ(w->statusText(), before);
    closeWindow(*w);
}

// Each refused input must give exactly one message box and leave the document that was open
// before, its caption, captions, item states, selection and shown image, unchanged.
TEST_F(AppTest, RefusedFileShowsTheMessageAndChangesNothing) {
    const auto dir = testsupport::makeTempDir("bad");
    // The refused inputs are an empty file, plain text, the first third of a valid file, a path
    // that does not exist, a FIFO and a corpus file that the open refuses.
    testsupport::writeFile(dir / "empty.pdf", "");
    testsupport::writeFile(dir / "notes.pdf", "Just some text, not a PDF.\n");
    const std::string minimal = testsupport::readFile(testsupport::corpusFile("qpdf-minimal.pdf"));
    testsupport::writeFile(dir / "truncated.pdf", minimal.substr(0, minimal.size() / 3));
    // The FIFO is created with mode 0600, owner read and write only. The open must refuse it
    // without blocking on a read.
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);   // no writer: reading it would block
    const std::vector<std::filesystem::path> refused = {
        dir / "empty.pdf", dir / "notes.pdf", dir / "truncated.pdf", dir / "missing.pdf", dir / "pipe.pdf",
        testsupport::corpusFile("qpdf-bad1.pdf")};

    auto w = makeWindow();
    const QString good = corpusPath("pdfsamples-pdflatex-4-pages.pdf");
    openThroughMenu(*w, good);
    // Page index 2 is selected so that each refused open can be checked to leave the selection and
    // the shown image alone.
    w->ImageEnMView1->selectionModel()->setCurrentIndex(w->ImageEnMView1->model()->index(2, 0),
                                                        QItemSelectionModel::ClearAndSelect);
    const QString title = w->windowTitle();
    const QImage shownBefore = w->ImageEnView1->shownImage();
    for (const auto& path : refused) {
        SCOPED_TRACE(path.string());
        // The recorded calls are reset, so the single message box is counted per file.
        dialogs.clear();
        openThroughMenu(*w, QString::fromStdString(path.string()));
        ASSERT_EQ(dialogs.count("messageBox"), 1);
        const auto call = dialogs.callsOf("messageBox").front();
        // The message is a fixed first line, then the absolute path, then the cause, separated by
        // CRLF. Exactly two separators means the cause itself holds no line break.
        EXPECT_TRUE(call.text.startsWith(QStringLiteral("打开pdf文件失败!\r\n") +
                                         QString::fromStdString(std::filesystem::absolute(path).string()) +
                                         QStringLiteral("\r\n")))
            << call.text.toStdString();
        EXPECT_EQ(call.text.count(QStringLiteral("\r\n")), 2) << "the fixed text, the file and the cause";
        EXPECT_EQ(call.caption, QStringLiteral("提示"));
        EXPECT_EQ(call.buttons, vmutil::MsgButtons::Ok);
        EXPECT_EQ(w->windowTitle(), title);
        EXPECT_EQ(w->documentPath(), good);
        EXPECT_EQ(captions(*w), (QStringList{"第1页", "第2页", "第3页", "第4页"}));
        EXPECT_EQ(documentItemStates(*w), std::vector<bool>(10, true));
        EXPECT_EQ(w->currentPageIndex(), 2);
        EXPECT_EQ(w->ImageEnView1->shownImage(), shownBefore);
    }
    // The previous document is still open and usable.
    dialogs.clear();
    // Selecting page 4 shows the old document still renders: 794 × 1123 at 100 %, with no message.
    w->ImageEnMView1->selectionModel()->setCurrentIndex(w->ImageEnMView1->model()->index(3, 0),
                                                        QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(w->ImageEnView1->pageSize(), QSize(794, 1123));
    EXPECT_EQ(w->statusText(), QStringLiteral("显示比例:100%"));
    EXPECT_TRUE(dialogs.messages().isEmpty());
    closeWindow(*w);
}

// An empty path from the file dialog counts as a cancel: no status text is emitted and nothing
// changes. The two openFile calls are the first open and the cancelled one, and the first call
// carries the pdf extension and a *.pdf filter.
TEST_F(AppTest, CancellingTheDialogKeepsEverything) {
    auto w = makeWindow();
    openThroughMenu(*w, corpusPath("qpdf-minimal.pdf"));
    const QString title = w->windowTitle();
    const QString status = w->statusText();
    const QStringList shown = openThroughMenu(*w, QString());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(w->windowTitle(), title);
    EXPECT_EQ(w->statusText(), status);
    EXPECT_EQ(w->ImageEnMView1->imageCount(), 1);
    EXPECT_EQ(dialogs.count("openFile"), 2);
    const auto request = dialogs.callsOf("openFile").front();
    EXPECT_EQ(request.defaultExtension, QStringLiteral("pdf"));
    EXPECT_TRUE(request.filter.contains("*.pdf"));
    closeWindow(*w);
}

// A test.txt marker in the executable's folder makes an open write the document's last page there
// as test.bmp.
TEST_F(AppTest, DiagnosticHookLeavesTheLastPageAsTestBmp) {
    const std::string folder = vmutil::ExeFolder();
    const std::string marker = folder + "test.txt";
    const std::string bmp = folder + "test.bmp";
    // Any old test.bmp is removed first, so the exists check proves this open wrote it.
    std::filesystem::remove(bmp);
    testsupport::writeFile(marker, "");
    // The destructor removes both files on every exit from the test, including an ASSERT return.
    // The error_code overload does not throw when a file is already gone.
    struct Cleanup {
        std::string a, b;
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove(a, ec);
            std::filesystem::remove(b, ec);
        }
    } cleanup{marker, bmp};

    auto w = makeWindow();
    openThroughMenu(*w, corpusPath("pdfsamples-habibi-rotated.pdf"));
    ASSERT_TRUE(std::filesystem::exists(bmp));
    const std::string bytes = testsupport::readFile(bmp);
    const auto image = imaging::readBmp(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(image.has_value());
    imaging::Bitmap last;
    // Renders page index 3, the fourth and last page, directly, so the written file can be
    // compared with it byte for byte in BGR order.
    RasterisePage(last, 3);
    EXPECT_EQ(image->width(), 794);   // page 4 is portrait (page 1 is landscape)
    EXPECT_EQ(image->height(), 1123);
    EXPECT_EQ(image->bgrData(), last.bgrData());
    closeWindow(*w);
}

// A close request that arrives while the file is being read waits for the open command: the
// document is listed whole first, then the window closes. One that arrives while the strip
// fills closes the window at once and ends the fill.
TEST_F(AppTest, CloseDuringOpeningWaitsAndCloseDuringTheFillEndsIt) {
    {
        // The close is queued on the first kOpening status, so it runs only when the event loop
        // next gets control, not inside the signal handler.
        auto w = makeWindow();
        bool sent = false;
        int closedWhileOpening = 0;
        auto c = QObject::connect(w.get(), &TForm1::statusTextChanged, [&](const QString& t) {
            if (!sent && t == kOpening) {
                sent = true;
                QMetaObject::invokeMethod(w.get(), "close", Qt::QueuedConnection);
            } else if (sent && !w->isVisible()) {
                ++closedWhileOpening;
            }
        });
        dialogs.answerPath(corpusPath("qpdf-11-pages-with-labels.pdf"));
        w->N2->trigger();
        QObject::disconnect(c);
        ASSERT_TRUE(sent);
        EXPECT_EQ(closedWhileOpening, 0);
        EXPECT_EQ(w->ImageEnMView1->imageCount(), 11);
        EXPECT_EQ(captions(*w).last(), QStringLiteral("第11页"));
        EXPECT_EQ(documentItemStates(*w), std::vector<bool>(10, true));
        // Only after the open has finished does the queued close hide the window, release the
        // document and write the settings file.
        EXPECT_TRUE(waitUntil([&] { return !w->isVisible(); }));
        EXPECT_EQ(CurrentDocument, 0u);
        EXPECT_FALSE(w->thumbnailsFilling());
        EXPECT_TRUE(std::filesystem::exists(mainIniPath()));
    }
    {
        // The 117-page document keeps the strip filling long enough for the click and the close to
        // land during the fill.
        auto w = makeWindow();
        dialogs.answerPath(corpusPath("pdfsamples-GeoTopo-komprimiert.pdf"));
        w->N2->trigger();
        ASSERT_TRUE(w->thumbnailsFilling());
        // A click on an entry whose picture is not made yet shows that page.
        const QRect r = w->ImageEnMView1->visualRect(w->ImageEnMView1->model()->index(1, 0));
        // The click point is the centre of entry 1's rectangle, in the viewport's coordinates,
        // where the strip's mouse events arrive.
        QTest::mouseClick(w->ImageEnMView1->viewport(), Qt::LeftButton, {}, r.center());
        EXPECT_EQ(w->currentPageIndex(), 1);
        EXPECT_LT(w->thumbnailsFilled(), 117);
        // A direct close during the fill hides the window at once, stops the fill and releases the
        // document.
        w->close();
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->thumbnailsFilling());
        EXPECT_EQ(CurrentDocument, 0u);
        QTest::qWait(50);   // no picture of the closed document is made after it
        EXPECT_EQ(PdfRenderer::OpenDocumentCount(), 0);
    }
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

// A 2,000-page document: page 1 is shown, and every page listed, before the strip has its
// pictures. The entries in view come first; the page view, zoom and watermarks work while the
// strip fills; every picture ends at thumbnail size.
TEST_F(AppTest, LongDocumentShowsPageOneBeforeItsStripIsFull) {
    // 2,000 generated pages make the fill run long enough to check the order of the pictures and
    // commands while it runs.
    constexpr int kPages = 2000;
    const auto dir = testsupport::makeTempDir("long");
    testsupport::writeFile(dir / "long.pdf", manyPagesPdf(kPages));
    auto w = makeWindow();
    dialogs.answerPath(QString::fromStdString((dir / "long.pdf").string()));
    w->N2->trigger();

    // Every page is listed and captioned before its picture exists, down to 第2000页.
    EXPECT_EQ(w->stripPageCount(), kPages);
    EXPECT_EQ(w->ImageEnMView1->imageBottomText(kPages - 1), QStringLiteral("第2000页"));
    EXPECT_EQ(w->currentPageIndex(), 0);
    EXPECT_EQ(w->ImageEnView1->pageSize(), QSize(267, 400));
    EXPECT_EQ(w->statusText(), QStringLiteral("显示比例:100%"));
    EXPECT_EQ(documentItemStates(*w), std::vector<bool>(10, true));
    ASSERT_TRUE(w->thumbnailsFilling());
    EXPECT_LT(w->thumbnailsFilled(), kPages);

    // Scrolled to its end, the strip gets the pictures it shows before those in the middle.
    w->ImageEnMView1->scrollToBottom();
    const auto shownFilled = [&] {
        const auto [first, last] = w->ImageEnMView1->visibleRange();
        // The view must have reached at least the second half, index 1000 or higher, and every
        // visible entry must have its picture.
        if (first < kPages / 2) return false;
        for (int i = first; i <= last; ++i)
            if (!w->ImageEnMView1->hasThumbnail(i)) return false;
        return true;
    };
    ASSERT_TRUE(waitUntil(shownFilled, 20000));
    EXPECT_EQ(w->ImageEnMView1->visibleRange().second, kPages - 1);
    // Entry 1500 still has no picture when the bottom entries do, so the entries in view were
    // filled ahead of the middle.
    EXPECT_FALSE(w->ImageEnMView1->hasThumbnail(kPages * 3 / 4));

    // Zoom, another page and the watermarks while it fills.
    w->N16Click();
    EXPECT_EQ(w->statusText(), QStringLiteral("显示比例:110%"));
    // Clicking the second-to-last entry shows that page and resets the zoom to 100 %.
    const QRect r = w->ImageEnMView1->visualRect(w->ImageEnMView1->model()->index(kPages - 2, 0));
    QTest::mouseClick(w->ImageEnMView1->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(w->currentPageIndex(), kPages - 2);
    EXPECT_EQ(w->statusText(), QStringLiteral("显示比例:100%"));
    // The ASSERT makes sure a text layer exists before layers.at reads it.
    ASSERT_GT(w->TextLayerIndex, 0);
    const auto textLayer = [&] { return w->ImageEnView1->pageView().layers.at(w->TextLayerIndex); };
    const int x = textLayer().x;
    // Raising e_word_x by 40 must move the text layer's x by exactly 40.
    w->e_word_x->setValue(w->e_word_x->value() + 40);
    EXPECT_EQ(textLayer().x, x + 40);
    EXPECT_TRUE(w->thumbnailsFilling());

    // Up to 180 s for the rest of the 2,000 pictures.
    ASSERT_TRUE(waitUntil([&] { return !w->thumbnailsFilling(); }, 180000));
    EXPECT_EQ(w->thumbnailsFilled(), kPages);
    // The first, middle and last pictures all end at 80 × 120.
    for (int i : {0, 999, kPages - 1}) EXPECT_EQ(w->ImageEnMView1->thumbnail(i).size(), QSize(80, 120)) << i;
    EXPECT_FALSE(w->ProgressBar1->isVisible());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    closeWindow(*w);
}

// Pages too large for the bitmap cap (a small cap here, so the test needs no huge bitmaps): the
// one that fits at a lower resolution is shown smaller, the one that fits at none as a white
// page, one notice names both, and every page of the document stays usable.
TEST_F(AppTest, OversizedPagesStandInAndTheOtherPagesWork) {
    // The content stream fills a 72 × 72 square in pure blue (RGB 0 0 1), which all three pages
    // share as object 6.
    const std::string content = "0 0 1 rg 0 0 72 72 re f";
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    auto page = [&](const char* mediaBox) {
        return std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + mediaBox + " /Contents 6 0 R >>";
    };
    // Objects 1 to 6 are the catalog, a page tree of three pages, pages of 200 × 100, 2000 × 1500
    // and 100000 × 100 points, and the content stream.
    for (const std::string& obj :
         {std::string("<< /Type /Catalog /Pages 2 0 R >>"),
          std::string("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"), page("[0 0 200 100]"),
          page("[0 0 2000 1500]"), page("[0 0 100000 100]"),
          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"}) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + obj + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Seven entries: the free object 0 plus the six objects.
    pdf += "xref\n0 7\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const auto dir = testsupport::makeTempDir("huge");
    testsupport::writeFile(dir / "huge.pdf", pdf);

    // Page 2 is 2667 × 2000 pixels at 96 PPI and fits at 41 PPI (1139 × 854); page 3 is wider
    // than 1200 pixels even at 1 PPI.
    ScopedPageBitmapCap cap({1200, 1'000'000});
    auto w = makeWindow();
    dialogs.setStrict(false);
    openThroughMenu(*w, QString::fromStdString((dir / "huge.pdf").string()));
    EXPECT_EQ(dialogs.count("showError"), 0);
    ASSERT_EQ(dialogs.count("messageBox"), 1);
    const auto notice = dialogs.callsOf("messageBox")[0];
    EXPECT_EQ(notice.caption, QStringLiteral("提示"));
    // One notice covers page 2 and page 3; page 1 fits and is not named.
    EXPECT_FALSE(notice.text.contains(QStringLiteral("第1页")));
    EXPECT_TRUE(notice.text.contains(QStringLiteral("第2页太大,以1139 × 854像素(41 PPI)显示。"))) << notice.text.toStdString();
    EXPECT_TRUE(notice.text.contains(QStringLiteral("第3页太大"))) << notice.text.toStdString();
    EXPECT_EQ(w->ImageEnMView1->imageCount(), 3);
    EXPECT_EQ(documentItemStates(*w), std::vector<bool>(10, true));
    EXPECT_EQ(w->statusText(), w->zoomText());

    const auto shownSize = [&] {
        const imaging::Bitmap& p = w->ImageEnView1->pageView().layers.at(0).bitmap;
        return QSize(p.width(), p.height());
    };
    EXPECT_EQ(shownSize(), QSize(267, 133));
    const QSize standIn(816, 1056);
    for (const auto& [index, size] : {std::pair{1, QSize(1139, 854)}, std::pair{2, standIn}, std::pair{0, QSize(267, 133)}}) {
        w->ImageEnMView1->setSelectedImage(index);
        w->ImageEnMView1ImageSelect(index);
        EXPECT_EQ(shownSize(), size) << index;
        EXPECT_EQ(w->ImageLayerIndex, 1) << index;
    }
    EXPECT_EQ(dialogs.count("showError"), 0);
    closeWindow(*w);
}

// A document whose page 2 decodes past the stream budget: page 1 shows at once, the strip fills
// around page 2 (left without a picture), one notice names page 2 and the cause, and page 2
// selected stands in as a white page without a second notice.
TEST_F(AppTest, APageFailingItsCheckIsContainedWhileTheOthersShow) {
    const std::string square = "0 0 1 rg 0 0 72 72 re f";
    // 257 << 20 is 257 MiB, one MiB over the 256 MiB the expected notice names.
    const std::string bomb = testsupport::zeroBomb(std::size_t(257) << 20);
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    // The MediaBox is set on the page tree, so all three pages inherit 200 × 100. Pages 1 and 3
    // draw the square (object 6), and page 2 draws the Flate stream (object 7).
    for (const std::string& obj :
         {std::string("<< /Type /Catalog /Pages 2 0 R >>"),
          std::string("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 100] >>"),
          std::string("<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"),
          std::string("<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>"),
          std::string("<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"),
          "<< /Length " + std::to_string(square.size()) + " >>\nstream\n" + square + "\nendstream",
          "<< /Filter /FlateDecode /Length " + std::to_string(bomb.size()) + " >>\nstream\n" + bomb + "\nendstream"}) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + obj + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 8\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const auto dir = testsupport::makeTempDir("page-bomb");
    testsupport::writeFile(dir / "bomb.pdf", pdf);

    auto w = makeWindow();
    dialogs.setStrict(false);
    openThroughMenu(*w, QString::fromStdString((dir / "bomb.pdf").string()));
    const auto shown = [&] { return w->ImageEnView1->pageView().layers.at(0).bitmap; };
    // Scans the BGR triples for pure blue (B 255, G 0, R 0), the colour of the square.
    const auto hasBlue = [](const imaging::Bitmap& b) {
        const auto& d = b.bgrData();
        for (std::size_t i = 0; i + 2 < d.size(); i += 3)
            if (d[i] == 255 && d[i + 1] == 0 && d[i + 2] == 0) return true;
        return false;
    };
    EXPECT_EQ(w->currentPageIndex(), 0);
    EXPECT_TRUE(hasBlue(shown())) << "page 1 is drawn";
    EXPECT_EQ(w->ImageEnMView1->imageCount(), 3);
    EXPECT_TRUE(w->ImageEnMView1->hasThumbnail(0));
    // Only page 2 lacks a picture; the pages on both sides of it were filled.
    EXPECT_FALSE(w->ImageEnMView1->hasThumbnail(1));
    EXPECT_TRUE(w->ImageEnMView1->hasThumbnail(2));
    ASSERT_EQ(dialogs.count("messageBox"), 1);
    const QString notice = dialogs.callsOf("messageBox")[0].text;
    EXPECT_TRUE(notice.contains(QStringLiteral("第2页无法生成页面图像"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("object 7 decodes to more than 256 MiB"))) << notice.toStdString();
    EXPECT_FALSE(notice.contains(QStringLiteral("第1页")) || notice.contains(QStringLiteral("第3页")));

    w->ImageEnMView1->setSelectedImage(1);
    w->ImageEnMView1ImageSelect(1);
    // Page 2 is shown as a white 816 × 1056 page with no blue.
    EXPECT_EQ(QSize(shown().width(), shown().height()), QSize(816, 1056)) << "a white stand-in page";
    EXPECT_FALSE(hasBlue(shown()));
    w->ImageEnMView1->setSelectedImage(2);
    w->ImageEnMView1ImageSelect(2);
    EXPECT_TRUE(hasBlue(shown()));
    // Waits long enough for a delayed second notice to arrive, if one were sent.
    QTest::qWait(300);
    EXPECT_EQ(dialogs.count("messageBox"), 1) << "told once";
    EXPECT_EQ(dialogs.count("showError"), 0);
    closeWindow(*w);
}
