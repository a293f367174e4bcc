// Times the watermark work on page 1 of a real PDF at 96 PPI — building both watermark layers
// (image watermark turned 45°, text watermark) and flattening — next to the time QtPdf takes
// to render that page. Prints the median of repeated runs in milliseconds and the ratio.
// Usage: watermark_bench [file.pdf] [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPdfDocument>

#include "PageSource.h"
#include "PdfRenderer.h"
#include "PictureLoader.h"
#include "TextBitmap.h"
#include "WatermarkLayers.h"

namespace {

double medianMs(int runs, const std::function<void()>& body, const std::function<void()>& before = {}) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (before)
            before();
        const auto t0 = std::chrono::steady_clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const std::string file = argc > 1 ? argv[1] : std::string(VM_CORPUS_DIR) + "/pdfsamples-GeoTopo-komprimiert.pdf";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    const int ppi = 96;

    PdfRenderer::FPDF_InitLibrary();
    const auto doc = PdfRenderer::FPDF_LoadDocument(file, "");
    if (!doc) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        return 1;
    }
    imaging::Bitmap page;
    RenderPageBitmap(doc, 0, ppi, PdfRenderer::kWindowRenderFlags, page);
    std::printf("file: %s\npage 1: %d x %d pixels at %d PPI, %d runs (median)\n", file.c_str(), page.width(),
                page.height(), ppi, runs);

    // QtPdf alone, at the same size, and our render path (QtPdf + composite over white to 24 bits).
    QPdfDocument qdoc;
    qdoc.load(QString::fromStdString(file));
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations |
                           QPdfDocumentRenderOptions::RenderFlag::OptimizedForLcd);
    const double bareRender = medianMs(runs, [&] {
        const QImage img = qdoc.render(0, QSize(page.width(), page.height()), options);
        if (img.isNull())
            std::abort();
    });
    const double ourRender = medianMs(runs, [&] {
        imaging::Bitmap b;
        RenderPageBitmap(doc, 0, ppi, PdfRenderer::kWindowRenderFlags, b);
    });

    watermark::WatermarkSettings s;   // window defaults: transparency 254, 宋体 13 px text
    s.image.x = 120;
    s.image.y = 150;
    s.image.angle = 45;
    s.text.x = 200;
    s.text.y = 400;
    s.text.text = QStringLiteral("版权所有:Talven 2026");
    s.text.font.height = -36;

    imaging::PageView view;
    const double build = medianMs(runs, [&] {
        imaging::PageView v;
        watermark::PreparePageView(v, page, s);
    });
    watermark::PreparePageView(view, page, s);
    const double rebuild = medianMs(runs, [&] { watermark::BuildWatermarkLayers(view, 1, 2, s); });
    const double flatten = medianMs(runs, [&] { (void)imaging::FlattenPageView(view); });
    // The outputs hand the freshly rendered page over (moved, not copied); the copy that stands
    // in for the render is made outside the timing.
    imaging::Bitmap rendered;
    const auto freshPage = [&] { rendered = page; };
    const double both = medianMs(runs, [&] {
        imaging::PageView v;
        watermark::PreparePageView(v, std::move(rendered), s);
        (void)imaging::FlattenPageView(v);
    }, freshPage);
    const double rebuildFlatten = medianMs(runs, [&] {
        watermark::BuildWatermarkLayers(view, 1, 2, s);
        (void)imaging::FlattenPageView(view);
    });
    watermark::WatermarkSettings flat = s;
    flat.image.angle = 0;
    const double unrotated = medianMs(runs, [&] {
        imaging::PageView v;
        watermark::PreparePageView(v, std::move(rendered), flat);
        (void)imaging::FlattenPageView(v);
    }, freshPage);
    const double textOnly = medianMs(runs, [&] { (void)watermark::TextWatermarkBitmap(s.text); });

    std::printf("QtPdf render (bare QPdfDocument::render)     %8.2f ms\n", bareRender);
    std::printf("our render (QtPdf + over white, 24-bit)      %8.2f ms\n", ourRender);
    std::printf("prepare view + build both layers             %8.2f ms\n", build);
    std::printf("  rebuild both layers (live preview)         %8.2f ms\n", rebuild);
    std::printf("  text bitmap alone                          %8.2f ms\n", textOnly);
    std::printf("flatten                                      %8.2f ms\n", flatten);
    std::printf("rebuild + flatten (same view)                %8.2f ms\n", rebuildFlatten);
    std::printf("build + flatten, image not rotated           %8.2f ms\n", unrotated);
    std::printf("build layers + flatten                       %8.2f ms\n", both);
    std::printf("ratio (build + flatten) / bare QtPdf render  %8.3f  (aim <= 0.5)\n", both / bareRender);
    PdfRenderer::FPDF_CloseDocument(doc);
    PdfRenderer::FPDF_DestroyLibrary();
    return 0;
}
