// Saving the watermarked PDF of a many-page document with both watermarks on every page, next
// to a bare QtPdf render loop over the same pages at the same sizes.
//   output_bench [file.pdf] [ppi]
// Prints milliseconds per page for both, their ratio, and the output size with Flate-compressed
// and with raw patch images.
#include <QGuiApplication>
#include <QImage>
#include <QPdfDocument>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "FontAliases.h"
#include "PageComposer.h"
#include "PageSource.h"
#include "PdfOutput.h"
#include "PdfRenderer.h"

namespace fs = std::filesystem;

static double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

int main(int argc, char** argv) {
    // Set only when the caller has not chosen a platform, and before QGuiApplication is
    // constructed, because that constructor picks the platform.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    watermark::InstallFontAliases();
    PdfRenderer::FPDF_InitLibrary();
    // VM_CORPUS_DIR is a compile-time string; an argument replaces the whole path.
    const std::string file =
        argc > 1 ? argv[1] : std::string(VM_CORPUS_DIR) + "/pdfsamples-GeoTopo-komprimiert.pdf";
    const int ppi = argc > 2 ? std::atoi(argv[2]) : 96;

    // Bare QtPdf: render every page at the page bitmap size.
    QPdfDocument bare;
    if (bare.load(QString::fromStdString(file)) != QPdfDocument::Error::None) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        return 1;
    }
    const int pages = bare.pageCount();
    // The clock starts after load, so bareMs covers only the render loop.
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < pages; ++i) {
        const QSizeF pt = bare.pagePointSize(i);
        // PageBitmapSize gives the same pixel sizes as the watermark path, so both sides render
        // equal areas.
        const PagePixelSize px = PageBitmapSize(pt.width(), pt.height(), ppi);
        QImage img = bare.render(i, QSize(px.width, px.height));
        if (img.isNull()) std::fprintf(stderr, "page %d not rendered\n", i + 1);
    }
    const double bareMs = msSince(t0);

    // Both watermarks go on every page: the image at (60, 80) turned 45°, and the text at (200,
    // 500) with a font height of −36.
    watermark::WatermarkSettings s;
    s.allPages = true;
    s.image.x = 60;
    s.image.y = 80;
    s.image.angle = 45;
    s.text.text = QStringLiteral("ZelVellumark 水印");
    s.text.font.height = -36;
    s.text.x = 200;
    s.text.y = 500;

    const fs::path dir = fs::temp_directory_path() / "vm-output-bench";
    fs::create_directories(dir);
    double saveMs = 0;
    std::uintmax_t sizes[2] = {0, 0};
    // Two passes, Flate first and raw second; sizes is indexed by compression, so sizes[1] holds
    // the Flate output and sizes[0] the raw output.
    for (int compression : {1, 0}) {
        // Each pass loads and closes its own document, so the passes share no loaded state.
        PdfRenderer::FPDF_DOCUMENT doc = PdfRenderer::FPDF_LoadDocument(file, "");
        output::StampOptions o;
        o.sourcePath = file;
        o.sourceBytes = PdfRenderer::DocumentSourceBytes(doc);
        o.outputPath = (dir / ("out" + std::to_string(compression) + ".pdf")).string();
        o.pageCount = PdfRenderer::FPDF_GetPageCount(doc);
        o.allPages = true;
        // keptPages is 1-based and lists every page.
        for (int p = 1; p <= o.pageCount; ++p) o.keptPages.push_back(p);
        o.ppi = ppi;
        o.patchCompression = compression;
        // The composer is bound to this pass's document and is used while SaveWatermarkedPdf
        // writes each page.
        o.compose = output::RendererComposer(doc, ppi, s);
        auto t1 = std::chrono::steady_clock::now();
        output::SaveWatermarkedPdf(o);
        // Only the Flate pass is timed; the time covers composing and writing every page.
        if (compression == 1) saveMs = msSince(t1);
        sizes[compression] = fs::file_size(o.outputPath);
        PdfRenderer::FPDF_CloseDocument(doc);
    }
    std::printf("file: %s (%d pages, %d PPI)\n", file.c_str(), pages, ppi);
    std::printf("bare QtPdf render: %.1f ms/page\n", bareMs / pages);
    std::printf("watermarked save : %.1f ms/page\n", saveMs / pages);
    // Above 1 means saving costs more than rendering, e.g. 30 ms against 20 ms gives 1.50.
    std::printf("ratio            : %.2f x the bare render\n", saveMs / bareMs);
    std::printf("source size      : %ju bytes\n", fs::file_size(file));
    std::printf("output, Flate patches: %ju bytes; raw patches: %ju bytes\n", sizes[1], sizes[0]);
    // Deletes both outputs together with their folder.
    fs::remove_all(dir);
    PdfRenderer::FPDF_DestroyLibrary();
    return 0;
}
