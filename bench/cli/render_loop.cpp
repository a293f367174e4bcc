// The reference of the stamping benchmark: a bare QtPdf loop that renders every page of a PDF
// once, whole, at the given PPI (page points / 72 x PPI, rounded) with the flags the program
// uses, and keeps nothing. The time and memory of this process are what rendering alone costs.
// With PAGES, only the first PAGES pages are rendered (1: what showing page 1 alone costs).
// Usage: bench_render_loop FILE.pdf [PPI] [PAGES]   (QT_QPA_PLATFORM=offscreen without a display)
#include <QGuiApplication>
#include <QImage>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_render_loop FILE.pdf [PPI] [PAGES]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const int ppi = argc > 2 ? std::atoi(argv[2]) : 96;
    QPdfDocument doc;
    if (doc.load(QString::fromLocal8Bit(argv[1])) != QPdfDocument::Error::None) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations |
                           QPdfDocumentRenderOptions::RenderFlag::OptimizedForLcd);
    long long pixels = 0;
    const int pages = argc > 3 ? std::min(std::atoi(argv[3]), doc.pageCount()) : doc.pageCount();
    for (int i = 0; i < pages; ++i) {
        const QSizeF pt = doc.pagePointSize(i);
        const QSize px(static_cast<int>(std::nearbyint(pt.width() / 72.0 * ppi)),
                       static_cast<int>(std::nearbyint(pt.height() / 72.0 * ppi)));
        const QImage image = doc.render(i, px, options);
        if (image.isNull()) std::fprintf(stderr, "page %d not rendered\n", i + 1);
        pixels += static_cast<long long>(image.width()) * image.height();
    }
    std::printf("%d of %d pages, %lld pixels\n", pages, doc.pageCount(), pixels);
    return 0;
}
