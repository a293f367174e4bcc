// The six zoom commands, the zoom text, the mouse wheel and the view's pop-up menu.
#include "AppFixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>

#include "PageViewWidget.h"
#include "ThumbnailStrip.h"

using namespace apptest;

namespace {
QString zoomText(double z) { return QStringLiteral("显示比例:") + QString::number(z, 'g', 15) + "%"; }
}

TEST_F(AppTest, ZoomInAndOutStepByTenWithinTheirLimits) {
    auto w = makeWindow();
    openThroughMenu(*w, corpusPath("qpdf-minimal.pdf"));
    // In: 110, 120, ..., 500, 510, then no change (and the status line is left alone).
    for (int expected = 110; expected <= 510; expected += 10) {
        w->N20->trigger();
        ASSERT_DOUBLE_EQ(w->ImageEnView1->zoom(), expected);
        ASSERT_EQ(w->statusText(), QStringLiteral("显示比例:%1%").arg(expected));
    }
    w->setStatusText("marker");
    w->N16->trigger();
    EXPECT_DOUBLE_EQ(w->ImageEnView1->zoom(), 510);
    EXPECT_EQ(w->statusText(), QStringLiteral("marker"));
    // Actual size, then out: 90, 80, ..., 10, then no change.
    w->N19->trigger();
    EXPECT_EQ(w->statusText(), QStringLiteral("显示比例:100%"));
    for (int expected = 90; expected >= 10; expected -= 10) {
        w->N21->trigger();
        ASSERT_DOUBLE_EQ(w->ImageEnView1->zoom(), expected);
    }
    w->N17->trigger();
    EXPECT_DOUBLE_EQ(w->ImageEnView1->zoom(), 10);
    // From a fitted factor: 66.6666666666667, 56.67..., ..., 6.67..., then no change.
    w->ImageEnView1->setZoom(200.0 / 3.0);
    EXPECT_EQ(w->zoomText(), QStringLiteral("显示比例:66.6666666666667%"));
    QStringList texts;
    for (int i = 0; i < 8; ++i) {
        w->N17Click();
        texts << w->statusText();
    }
    EXPECT_EQ(texts.mid(0, 6), (QStringList{"显示比例:56.6666666666667%", "显示比例:46.6666666666667%",
                                            "显示比例:36.6666666666667%", "显示比例:26.6666666666667%",
                                            "显示比例:16.6666666666667%", "显示比例:6.66666666666667%"}));
    EXPECT_EQ(texts[6], texts[5]);
    EXPECT_NEAR(w->ImageEnView1->zoom(), 20.0 / 3.0, 1e-9);
    closeWindow(*w);
}

TEST_F(AppTest, FitCommandsMatchTheVisibleArea) {
    auto w = makeWindow();
    PageViewWidget* view = w->ImageEnView1;
    // A tiny page is enlarged, a letter page reduced, to the largest zoom that shows it whole.
    for (const char* file : {"pdfsamples-imagemagick-images.pdf", "qpdf-minimal.pdf"}) {
        SCOPED_TRACE(file);
        openThroughMenu(*w, corpusPath(file));
        const QSize page = view->pageSize();
        w->N10->trigger();
        const QSize area = view->contentsRect().size();
        const double expected = std::min(100.0 * area.width() / page.width(), 100.0 * area.height() / page.height());
        EXPECT_DOUBLE_EQ(view->zoom(), expected);
        EXPECT_EQ(w->statusText(), zoomText(expected));
        EXPECT_EQ(view->zoom() > 100, page.width() < 100);
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(view->verticalScrollBar()->isVisible());
    }
    // Fit width on a tall page: the page's width equals the visible width next to the vertical bar.
    openThroughMenu(*w, corpusPath("qpdf-minimal.pdf"));
    w->N11->trigger();
    EXPECT_TRUE(view->verticalScrollBar()->isVisible());
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    EXPECT_DOUBLE_EQ(view->zoom(), 100.0 * view->viewport()->width() / 816);
    EXPECT_EQ(w->statusText(), w->zoomText());
    // Fit height on a wide page: the page's height equals the visible height above the bar.
    openThroughMenu(*w, corpusPath("pdfsamples-habibi-rotated.pdf"));
    w->N18->trigger();
    EXPECT_DOUBLE_EQ(view->zoom(), 100.0 * view->viewport()->height() / 794);
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
    // The pop-up menu's items run the same commands.
    w->N15->trigger();
    EXPECT_DOUBLE_EQ(view->zoom(), 100);
    w->N13->trigger();
    EXPECT_DOUBLE_EQ(view->zoom(), 100.0 * view->viewport()->width() / 1123);
    closeWindow(*w);
}

TEST_F(AppTest, MouseWheelZoomsAndAnnouncesTheFactor) {
    auto w = makeWindow();
    openThroughMenu(*w, corpusPath("qpdf-minimal.pdf"));
    QWidget* viewport = w->ImageEnView1->viewport();
    const QPointF at(20, 20);
    QWheelEvent up(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &up);
    EXPECT_NEAR(w->ImageEnView1->zoom(), 110, 1e-9);
    EXPECT_EQ(w->statusText(), w->zoomText());
    QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &down);
    EXPECT_NEAR(w->ImageEnView1->zoom(), 110 / 1.21, 1e-9);
    EXPECT_EQ(w->statusText(), w->zoomText());
    closeWindow(*w);
}

TEST_F(AppTest, PopupMenuOpensOnlyWithPages) {
    auto w = makeWindow();
    emit w->ImageEnView1->customContextMenuRequested(QPoint(10, 10));
    EXPECT_FALSE(w->pm1->isVisible());
    openThroughMenu(*w, corpusPath("qpdf-minimal.pdf"));
    emit w->ImageEnView1->customContextMenuRequested(QPoint(10, 10));
    EXPECT_TRUE(w->pm1->isVisible());
    w->pm1->hide();
    closeWindow(*w);
}
