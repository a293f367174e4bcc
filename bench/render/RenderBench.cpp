// Opening a long document in the main window, against a bare QtPdf loop at the same sizes:
//  - "first page shown": the open command until it returns with page 1 shown large (every page
//    listed in the strip, its pictures still to come);
//  - "open command, strip full": the same until the strip has every picture (made in the
//    background at thumbnail size);
//  - "bare open + page 1": a bare QPdfDocument loaded from the file and page 1 rendered at
//    screen PPI, nothing else (what showing page 1 alone costs);
//  - "bare render loop": every page rendered by QtPdf at screen PPI, nothing else.
// Each is run `rounds` times (default 3) after one warm-up; the best round counts.
// Usage: bench_render [pdf] [rounds]   (QT_QPA_PLATFORM=offscreen when there is no display)
// Default document: pdfsamples-GeoTopo-komprimiert.pdf (117 pages). bench/render/first_page.sh
// runs it on 2,000 pages next to the reference process and the command as it was before.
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
    bool openInViewer(QWidget*, const QString&) override { return false; }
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

double bareFirstPage(const QString& path, int ppi) {
    QElapsedTimer t;
    t.start();
    QPdfDocument doc;
    if (doc.load(path) != QPdfDocument::Error::None || doc.pageCount() < 1) return -1;
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations |
                           QPdfDocumentRenderOptions::RenderFlag::OptimizedForLcd);
    const QSizeF pt = doc.pagePointSize(0);
    const PagePixelSize px = PageBitmapSize(pt.width(), pt.height(), ppi);
    const QImage image = doc.render(0, QSize(px.width, px.height), options);
    if (image.isNull()) std::fprintf(stderr, "page 1 not rendered\n");
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

struct OpenTimes {
    double firstPage = 0;   // ms until the open command returned with page 1 shown
    double whole = 0;       // ms until the strip had every picture
};

OpenTimes openCommand(TForm1& window, const QString& path, int& pages) {
    QElapsedTimer t;
    t.start();
    OpenTimes times;
    window.openDocument(path);
    times.firstPage = static_cast<double>(t.nsecsElapsed()) / 1e6;
    while (window.thumbnailsFilling()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    times.whole = static_cast<double>(t.nsecsElapsed()) / 1e6;
    pages = window.ImageEnMView1->imageCount();
    return times;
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
    std::vector<double> bare, first, whole, barePage1;
    for (int r = 0; r < rounds; ++r) {
        int p1 = 0, p2 = 0;
        barePage1.push_back(bareFirstPage(path, ppi));
        const OpenTimes ours = openCommand(window, path, p2);
        first.push_back(ours.firstPage);
        whole.push_back(ours.whole);
        bare.push_back(bareLoop(path, ppi, p1));
        pages = p2;
    }
    const auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("document: %s\n", path.toUtf8().constData());
    std::printf("pages: %d at %d PPI, best of %d rounds\n", pages, ppi, rounds);
    std::printf("first page shown:          %10.1f ms\n", best(first));
    std::printf("bare open + page 1:        %10.1f ms\n", best(barePage1));
    std::printf("ratio first/bare page 1:   %10.2f\n", best(first) / best(barePage1));
    std::printf("open command, strip full:  %10.1f ms (%.2f ms/page)\n", best(whole), best(whole) / pages);
    std::printf("bare QtPdf render loop:    %10.1f ms (%.2f ms/page)\n", best(bare), best(bare) / pages);
    std::printf("ratio strip full/bare:     %10.2f\n", best(whole) / best(bare));
    vmutil::SetDialogs(nullptr);
    return 0;
}
