#include "TextBitmap.h"

#include <algorithm>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "FontAliases.h"
#include "PictureLoader.h"
#include "QtBitmap.h"
#include "TextLines.h"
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

namespace {

// Metrics on the same kind of surface the text is drawn on, so size and drawing agree.
struct Measure {
    QImage probe{1, 1, QImage::Format_RGB32};
    QFont font;
    QFontMetrics metrics;
    explicit Measure(const vmutil::WatermarkFont& f) : font(TextWatermarkQFont(f)), metrics(font, &probe) {}
};

TextLayout layOut(const TextWatermarkSettings& settings, const QFontMetrics& metrics) {
    TextLayout layout;
    layout.lines = TextLines(settings.text);
    layout.ascent = metrics.ascent();
    std::vector<qint64> advances;
    qint64 widest = 0;
    for (const QString& line : layout.lines) {
        advances.push_back(metrics.horizontalAdvance(line));
        widest = std::max(widest, advances.back());
    }
    const qint64 spacing = metrics.lineSpacing();
    const qint64 height = metrics.height() + (static_cast<qint64>(layout.lines.size()) - 1) * spacing;
    if (widest < 0 || height < 0 || widest + 4 > kMaxTextBitmapSide || height + 4 > kMaxTextBitmapSide)
        throw PictureError(kTextTooLargeText);
    layout.textWidth = static_cast<int>(widest);
    layout.textHeight = static_cast<int>(height);
    for (size_t i = 0; i < advances.size(); ++i) {
        const int free = static_cast<int>(widest - advances[i]);
        const int x = settings.align == TextAlign::Left ? 0 : settings.align == TextAlign::Right ? free : free / 2;
        layout.origins.emplace_back(x, static_cast<int>(i * spacing));
    }
    return layout;
}

} // namespace

TextLayout LayOutWatermarkText(const TextWatermarkSettings& settings) {
    const Measure m(settings.font);
    return layOut(settings, m.metrics);
}

imaging::Bitmap TextWatermarkBitmap(const TextWatermarkSettings& settings, int factor) {
    factor = std::max(factor, 1);
    const Measure m(settings.font);
    const TextLayout layout = layOut(settings, m.metrics);
    const qint64 w = layout.textWidth, h = layout.textHeight;
    if ((w + 4) * factor > kMaxTextBitmapSide || (h + 4) * factor > kMaxTextBitmapSide)
        throw PictureError(kTextTooLargeText);

    QImage image(static_cast<int>((w + 4) * factor), static_cast<int>((h + 4) * factor), QImage::Format_RGB32);
    if (image.isNull())
        throw PictureError(kTextTooLargeText);
    image.setDotsPerMeterX(m.probe.dotsPerMeterX());
    image.setDotsPerMeterY(m.probe.dotsPerMeterY());
    image.fill(Qt::white);

    QPainter painter(&image);
    if (factor > 1)
        painter.scale(factor, factor);   // the 1× layout, drawn with factor × the pixels
    painter.setFont(m.font);
    auto drawLines = [&](int dx, int dy) {
        for (int i = 0; i < layout.lines.size(); ++i)
            painter.drawText(layout.origins[i].x() + dx, layout.origins[i].y() + dy + layout.ascent, layout.lines[i]);
    };
    // The text on an opaque white background (the bitmap is white already: lines that overlap,
    // with a font whose line spacing is below its height, are drawn without one, so no line's
    // background cuts into the line above).
    painter.setBackgroundMode(layout.lines.size() == 1 ? Qt::OpaqueMode : Qt::TransparentMode);
    painter.setBackground(Qt::white);
    painter.setPen(vmutil::ToQColor(settings.font.color));
    drawLines(0, 0);
    if (settings.shadow) {
        // The shadow copy goes on top, one pixel right and down, with a transparent background.
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.setPen(vmutil::ToQColor(settings.shadowColor));
        drawLines(1, 1);
    }
    painter.end();
    return QImageToBitmap(image);
}

} // namespace watermark
