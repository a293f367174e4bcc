// Milliseconds per page for opening pdfsamples-GeoTopo-komprimiert.pdf (117 pages):
//  - "open command": the main window's open command (renderer document, every page rasterised
//    at screen PPI into a 24-bit bitmap, thumbnail made and listed, status line, events let run,
//    page 1 shown large at the end);
//  - "render loop": the same document in a bare QPdfDocument, each page rendered by QtPdf at the
//    same pixel size, nothing else.
// Each is run `rounds` times (default 3) after one warm-up; the best round counts.
// Usage: bench_render [pdf] [rounds]   (QT_QPA_PLATFORM=offscreen when there is no display)
#include <QApplication>
#include <QElapsedTimer>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PageSource.h"
#include "TForm1.h"
#include "ThumbnailStrip.h"
#include "UserDialogs.h"

namespace {

// Answers nothing (the benchmark opens the file directly); any message is printed.
class QuietDialogs : public vmutil::UserDialogs {
public:
    vmutil::MsgResult messageBox(QWidget*, const vmutil::MessageBoxRequest& r) override {
        std::fprintf(stderr, "message: %s\n", r.text.toUtf8().constData());
        return vmutil::MsgResult::Ok;
    }
    void showError(QWidget*, const QString& t) override { std::fprintf(stderr, "error: %s\n", t.toUtf8().constData()); }
    QString openFile(QWidget*, const vmutil::FileDialogRequest&) override { return {}; }
    QStringList openFiles(QWidget*, const vmutil::FileDialogRequest&) override { return {}; }
    QString saveFile(QWidget*, const vmutil::FileDialogRequest&) override { return {}; }
    QString openPicture(QWidget*, const vmutil::FileDialogRequest&) override { return {}; }
    QString savePicture(QWidget*, const vmutil::FileDialogRequest&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    bool chooseFont(QWidget*, vmutil::WatermarkFont&) override { return false; }
    bool chooseColor(QWidget*, vmutil::TColor&) override { return false; }
    bool askPassword(QWidget*, const vmutil::PasswordRequest&, QString&) override { return false; }
};

double bareLoop(const QString& path, int ppi, int& pages) {
    QElapsedTimer t;
    t.start();
    QPdfDocument doc;
    if (doc.load(path) != QPdfDocument::Error::None) return -1;
    pages = doc.pageCount();
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations |
                           QPdfDocumentRenderOptions::RenderFlag::OptimizedForLcd);
    for (int i = 0; i < pages; ++i) {
        const QSizeF pt = doc.pagePointSize(i);
        const PagePixelSize px = PageBitmapSize(pt.width(), pt.height(), ppi);
        const QImage image = doc.render(i, QSize(px.width, px.height), options);
        if (image.isNull()) std::fprintf(stderr, "page %d not rendered\n", i + 1);
    }
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double openCommand(TForm1& window, const QString& path, int& pages) {
    QElapsedTimer t;
    t.start();
    window.openDocument(path);
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    pages = window.ImageEnMView1->imageCount();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral(VM_CORPUS_DIR "/pdfsamples-GeoTopo-komprimiert.pdf");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QuietDialogs dialogs;
    vmutil::SetDialogs(&dialogs);
    TForm1 window;
    window.show();
    QCoreApplication::processEvents();
    const int ppi = ScreenPpi();

    int pages = 0;
    bareLoop(path, ppi, pages);         // warm-up (fonts, caches)
    openCommand(window, path, pages);
    std::vector<double> bare, ours;
    for (int r = 0; r < rounds; ++r) {
        int p1 = 0, p2 = 0;
        bare.push_back(bareLoop(path, ppi, p1));
        ours.push_back(openCommand(window, path, p2));
        pages = p2;
    }
    const double bestBare = *std::min_element(bare.begin(), bare.end());
    const double bestOurs = *std::min_element(ours.begin(), ours.end());
    std::printf("document: %s\n", path.toUtf8().constData());
    std::printf("pages: %d at %d PPI, best of %d rounds\n", pages, ppi, rounds);
    std::printf("bare QtPdf render loop: %8.2f ms/page (%.0f ms)\n", bestBare / pages, bestBare);
    std::printf("open command:           %8.2f ms/page (%.0f ms)\n", bestOurs / pages, bestOurs);
    std::printf("ratio open/bare:        %8.2f\n", bestOurs / bestBare);
    vmutil::SetDialogs(nullptr);
    return 0;
}
