#include "TextBitmap.h"

#include <algorithm>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "FontAliases.h"
#include "PictureLoader.h"
#include "QtBitmap.h"
#include "WatermarkFontQt.h"

namespace watermark {

QFont TextWatermarkQFont(const vmutil::WatermarkFont& font) {
    InstallFontAliases();
    QFont qfont = vmutil::ToQFont(font);
    // The aliases as an explicit family list (the face first, then its substitutes): a font
    // resolved before the aliases were installed may sit in Qt's font cache under the bare
    // face name, and a family list never hits that stale entry.
    const QString face = QString::fromStdString(font.face);
    const QStringList substitutes = QFont::substitutes(face);
    if (!substitutes.isEmpty())
        qfont.setFamilies(QStringList{face} + substitutes);
    return qfont;
}

imaging::Bitmap TextWatermarkBitmap(const TextWatermarkSettings& settings, int factor) {
    factor = std::max(factor, 1);
    const QFont font = TextWatermarkQFont(settings.font);

    // Measure on the same kind of surface the text is drawn on, so size and drawing agree.
    QImage probe(1, 1, QImage::Format_RGB32);
    const QFontMetrics metrics(font, &probe);
    const qint64 w = metrics.horizontalAdvance(settings.text);
    const qint64 h = metrics.height();
    if (w < 0 || h < 0 || (w + 4) * factor > kMaxTextBitmapSide || (h + 4) * factor > kMaxTextBitmapSide)
        throw PictureError(kTextTooLargeText);

    QImage image(static_cast<int>((w + 4) * factor), static_cast<int>((h + 4) * factor), QImage::Format_RGB32);
    if (image.isNull())
        throw PictureError(kTextTooLargeText);
    image.setDotsPerMeterX(probe.dotsPerMeterX());
    image.setDotsPerMeterY(probe.dotsPerMeterY());
    image.fill(Qt::white);

    QPainter painter(&image);
    if (factor > 1)
        painter.scale(factor, factor);   // the 1× layout, drawn with factor × the pixels
    painter.setFont(font);
    // The text on an opaque white background, top-left corner at (0, 0).
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    painter.setPen(vmutil::ToQColor(settings.font.color));
    painter.drawText(0, metrics.ascent(), settings.text);
    if (settings.shadow) {
        // The shadow copy goes on top, one pixel right and down, with a transparent background.
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.setPen(vmutil::ToQColor(settings.shadowColor));
        painter.drawText(1, 1 + metrics.ascent(), settings.text);
    }
    painter.end();
    return QImageToBitmap(image);
}

} // namespace watermark
