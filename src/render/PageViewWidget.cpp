#include "PageViewWidget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "ImageConvert.h"

PageViewWidget::PageViewWidget(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::StyledPanel);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QSize PageViewWidget::pageSize() const {
    if (view_.layers.empty()) return {0, 0};
    const imaging::Layer& page = view_.layers.front();
    return {page.effectiveWidth(), page.effectiveHeight()};
}

void PageViewWidget::refresh() {
    shown_ = BitmapToImage(imaging::FlattenPageView(view_));
    updateScrollBars();
    viewport()->update();
}

void PageViewWidget::clear() {
    view_.clear();
    shown_ = QImage();
    updateScrollBars();
    viewport()->update();
}

void PageViewWidget::setZoom(double percent) {
    if (!std::isfinite(percent)) return;
    zoom_ = std::clamp(percent, kMinZoom, kMaxZoom);
    updateScrollBars();
    viewport()->update();
}

QSize PageViewWidget::zoomedSize() const {
    const QSize page = pageSize();
    return {static_cast<int>(std::lround(page.width() * zoom_ / 100.0)),
            static_cast<int>(std::lround(page.height() * zoom_ / 100.0))};
}

QSize PageViewWidget::viewportSizeWithoutBars() const {
    return contentsRect().size();
}

void PageViewWidget::fit() {
    const QSize page = pageSize();
    if (page.isEmpty()) return;
    const QSize area = viewportSizeWithoutBars();
    setZoom(std::min(100.0 * area.width() / page.width(), 100.0 * area.height() / page.height()));
}

void PageViewWidget::fitToWidth() {
    const QSize page = pageSize();
    if (page.isEmpty()) return;
    // Twice: the second pass sees the scroll bars the first one made appear or vanish.
    for (int pass = 0; pass < 2; ++pass) setZoom(100.0 * viewport()->width() / page.width());
}

void PageViewWidget::fitToHeight() {
    const QSize page = pageSize();
    if (page.isEmpty()) return;
    for (int pass = 0; pass < 2; ++pass) setZoom(100.0 * viewport()->height() / page.height());
}

void PageViewWidget::updateScrollBars() {
    const QSize content = zoomedSize();
    // Decide the bars from the area without bars, then recheck with the bars that are needed,
    // so viewport() has its final size when this returns.
    const QSize full = viewportSizeWithoutBars();
    const int barW = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    bool needH = content.width() > full.width();
    bool needV = content.height() > full.height();
    if (needH && !needV) needV = content.height() > full.height() - barW;
    if (needV && !needH) needH = content.width() > full.width() - barW;
    setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const QSize area(full.width() - (needV ? barW : 0), full.height() - (needH ? barW : 0));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setPageStep(area.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - area.width()));
    verticalScrollBar()->setRange(0, std::max(0, content.height() - area.height()));
}

QPoint PageViewWidget::imageOrigin() const {
    const QSize content = zoomedSize();
    const QSize area = viewport()->size();
    const int x = content.width() < area.width() ? (area.width() - content.width()) / 2 : -horizontalScrollBar()->value();
    const int y = content.height() < area.height() ? (area.height() - content.height()) / 2 : -verticalScrollBar()->value();
    return {x, y};
}

void PageViewWidget::paintEvent(QPaintEvent* event) {
    if (shown_.isNull()) return;
    QPainter painter(viewport());
    painter.setClipRect(event->rect());
    const QPoint origin = imageOrigin();
    const QSize content = zoomedSize();
    if (std::abs(zoom_ - 100.0) < 1e-9) {
        painter.drawImage(origin, shown_);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);  // bilinear
    // Draw only the visible part: map the exposed rectangle back into page pixels.
    const QRectF target = QRectF(QRect(origin, content)).intersected(QRectF(event->rect()));
    if (target.isEmpty()) return;
    const double s = zoom_ / 100.0;
    const QRectF source((target.left() - origin.x()) / s, (target.top() - origin.y()) / s,
                        target.width() / s, target.height() / s);
    painter.drawImage(target, shown_, source);
}

void PageViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void PageViewWidget::scrollContentsBy(int, int) { viewport()->update(); }

void PageViewWidget::zoomAround(double percent, QPointF p) {
    const double old = zoom_;
    const QPoint origin = imageOrigin();
    const QPointF pagePoint((p.x() - origin.x()) * 100.0 / old, (p.y() - origin.y()) * 100.0 / old);
    setZoom(percent);
    // Keep the page point under the cursor where it was.
    const double s = zoom_ / 100.0;
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(pagePoint.x() * s - p.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(pagePoint.y() * s - p.y())));
}

void PageViewWidget::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0 || shown_.isNull()) {
        event->ignore();
        return;
    }
    const double steps = delta / 120.0;
    zoomAround(zoom_ * std::pow(kWheelStep, steps), event->position());
    event->accept();
    if (delta > 0) emit zoomIn();
    else emit zoomOut();
}
