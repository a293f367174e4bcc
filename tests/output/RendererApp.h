#pragma once
// The one GUI application of the PDF output tests, with the font aliases and the renderer set
// up, and a document opened in the renderer for the life of a scope. One function for the whole
// binary: its cases share a process when the binary runs without a filter.
#include <QGuiApplication>
#include <filesystem>

#include "FontAliases.h"
#include "PdfRenderer.h"

inline QGuiApplication* RendererApp() {
    static int argc = 1;
    static char name[] = "pdf_output_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* instance = [] {
        auto* a = new QGuiApplication(argc, argv);
        watermark::InstallFontAliases();
        PdfRenderer::FPDF_InitLibrary();
        return a;
    }();
    return instance;
}

struct OpenedPdf {
    PdfRenderer::FPDF_DOCUMENT doc = 0;
    explicit OpenedPdf(const std::filesystem::path& p) { doc = PdfRenderer::FPDF_LoadDocument(p.string(), ""); }
    ~OpenedPdf() {
        if (doc) PdfRenderer::FPDF_CloseDocument(doc);
    }
    int pages() const { return PdfRenderer::FPDF_GetPageCount(doc); }
    OpenedPdf(const OpenedPdf&) = delete;
    OpenedPdf& operator=(const OpenedPdf&) = delete;
};
