#pragma once
// A page's picture for the thumbnail strip, rendered at the thumbnail's own size: a long
// document is listed without rasterising any page at full size.
#include <QImage>
#include <QSize>
#include <QSizeF>

#include "PdfRenderer.h"

// Page `index` (0-based) of `document` drawn with the window's flags at the largest size that
// fits `box` (device pixels) keeping the page's proportions, over white, as an RGB32 image
// carrying `pixelRatio` as its device pixel ratio. A page the renderer cannot size stands in as
// a white US-letter page. Null for a document or index that is not usable. `pagePoints`, when
// given, receives the page's size in points (as the page view sizes it).
QImage RenderPageThumbnail(PdfRenderer::FPDF_DOCUMENT document, int index, QSize box, double pixelRatio = 1.0,
                           QSizeF* pagePoints = nullptr);
