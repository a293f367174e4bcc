// Draws the built-in watermark picture once: a red round seal (double ring, star, lettering
// along the rim) on a pure white 166 × 166 canvas, written as a 24-bit BMP.
// Usage: vm_make_default_seal <output.bmp>. The result is committed as
// resources/default_seal.bmp; run this only to change the artwork.
#include <cmath>
#include <cstdio>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output.bmp\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const int side = 166;
    const QPointF c(side / 2.0, side / 2.0);
    const QColor red(204, 24, 30);

    QImage image(side, side, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Outer and inner rings.
    p.setPen(QPen(red, 6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 76, 76);
    p.setPen(QPen(red, 1.5));
    p.drawEllipse(c, 67, 67);

    // Five-pointed star in the middle.
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2 == 0) ? 24.0 : 9.5;
        const double a = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(c.x() + r * std::cos(a), c.y() - 4 + r * std::sin(a));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawPolygon(star);

    // Lettering along the upper rim, one glyph at a time.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(red);
    const QString rim = QStringLiteral("ZELVELLUMARK");
    const double span = 200.0;   // degrees covered by the lettering
    for (int i = 0; i < rim.size(); ++i) {
        const double deg = -90.0 - span / 2 + span * (i + 0.5) / rim.size();
        p.save();
        p.translate(c);
        p.rotate(deg + 90.0);
        p.drawText(QRectF(-8, -62, 16, 16), Qt::AlignCenter, rim.mid(i, 1));
        p.restore();
    }

    // A bar and a word under the star.
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(c.x() - 34, c.y() + 26, 68, 3));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(12);
    small.setBold(true);
    p.setFont(small);
    p.setPen(red);
    p.drawText(QRectF(c.x() - 40, c.y() + 31, 80, 16), Qt::AlignCenter, QStringLiteral("OFFICIAL"));
    p.end();

    return image.save(QString::fromLocal8Bit(argv[1]), "BMP") ? 0 : 1;
}
