/*
 * Converts the plain watermark font and colour values to Qt's QFont and QColor and back, and hooks
 * Qt's event processing into the file routines' message pump. FromQFont starts from a base value
 * to keep what a QFont cannot hold.
 */
#include "WatermarkFontQt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cmath>

#include "UtilUnit.h"

namespace vmutil {

QFont ToQFont(const WatermarkFont& font) {
    QFont q(QString::fromUtf8(font.face.c_str(), int(font.face.size())));
    // A negative height is the character height, which is what a pixel size means in Qt; a
    // positive (cell) height is taken as the pixel size too: close enough, and never tiny.
    const int px = font.height < 0 ? -font.height : font.height;
    // A zero height leaves the size at Qt's default.
    if (px > 0) q.setPixelSize(px);
    q.setBold((font.style & fsBold) != 0);
    q.setItalic((font.style & fsItalic) != 0);
    q.setUnderline((font.style & fsUnderline) != 0);
    q.setStrikeOut((font.style & fsStrikeOut) != 0);
    if (font.pitch == 2) {
        q.setFixedPitch(true);
        q.setStyleHint(QFont::TypeWriter);
    }
    return q;
}

WatermarkFont FromQFont(const QFont& qfont, const WatermarkFont& base) {
    WatermarkFont f = base;
    f.face = qfont.family().toStdString();
    if (qfont.pixelSize() > 0) {
        f.height = -qfont.pixelSize();
    } else {
        const int ppi = base.pixelsPerInch > 0 ? base.pixelsPerInch : 96;
        // A point-sized font has no pixel size; 12 pt at 96 ppi gives round(16.0), so height -16.
        f.height = -int(std::lround(qfont.pointSizeF() * ppi / 72.0));
    }
    f.style = (qfont.bold() ? fsBold : 0) | (qfont.italic() ? fsItalic : 0) | (qfont.underline() ? fsUnderline : 0) |
              (qfont.strikeOut() ? fsStrikeOut : 0);
    if (qfont.fixedPitch()) f.pitch = 2;
    else if (f.pitch == 2) f.pitch = 0;
    return f;
}

QColor ToQColor(TColor color) {
    const auto c = std::uint32_t(ColorToRGB(color));
    // Red is taken from the low byte, green from the next, blue from the third.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TColor FromQColor(const QColor& color) {
    return MakeTColor(color.red(), color.green(), color.blue());
}

void InstallQtMessagePump() {
    SetMessagePump([] {
        // Without an application object this does nothing; user input waits until the event loop
        // runs again.
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

} // namespace vmutil
