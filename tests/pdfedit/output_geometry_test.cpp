// The facade's page geometry matches what the renderer (QtPdf) shows: the crop box cut to the
// media box, turned by the inherited /Rotate.
#include "Brevane.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPdfDocument>

using namespace pdfedit;

namespace {

// Builds one QGuiApplication on first call and returns the same one after; argc and argv are
// static because the application keeps referring to them for its whole life.
QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "pdfedit_output_tests";
    static char* argv[] = {name, nullptr};
    // The platform must be chosen before the application is built; offscreen lets the test run
    // without a display, and a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    return app;
}

} // namespace

TEST(PageGeometryAgainstRenderer, RotatedAndCroppedCorpusFiles)
{
    App();
    struct Case {
        const char* file;
        bool hasTurnedPages;
    } cases[] = {{"qpdf-boxes.pdf", true},
                 {"pdfsamples-habibi-rotated.pdf", true},
                 {"pypdf-indirect-rotation.pdf", false},  // /Rotate through references, all 0
                 {"qpdf-inherited-rotate.pdf", true}};
    for (const Case& c : cases) {
        const char* file = c.file;
        const auto path = testsupport::corpusFile(file);
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(QString::fromStdString(path.string())), QPdfDocument::Error::None) << file;
        TBrevane b;
        ASSERT_EQ(b.OpenFromData(testsupport::readFile(path), ""), 1) << file;
        ASSERT_EQ(b.DocumentPageCount(), pdf.pageCount()) << file;
        int turned = 0;
        for (int n = 1; n <= b.DocumentPageCount(); ++n) {
            ASSERT_EQ(b.SelectPage(n), 1);
            TPageGeometry g;
            ASSERT_EQ(b.SelectedPageGeometry(g), 1);
            // QtPdf numbers pages from 0, the facade from 1.
            const QSizeF shown = pdf.pagePointSize(n - 1);
            EXPECT_NEAR(g.DisplayWidth(), shown.width(), 0.01) << file << " page " << n;
            EXPECT_NEAR(g.DisplayHeight(), shown.height(), 0.01) << file << " page " << n;
            // Counts the pages with any nonzero quarter turn.
            turned += g.quarterTurns != 0;
        }
        // Requires a turned page exactly when the case expects one, so a file whose rotations all
        // resolve to 0 passes only with none turned.
        EXPECT_EQ(turned > 0, c.hasTurnedPages) << file;
    }
}
