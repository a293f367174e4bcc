// The text-watermark bitmap: its size rule, colours, shadow order, and the CJK font aliases.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QRawFont>

#include "FontAliases.h"
#include "GuiApp.h"
#include "PictureLoader.h"
#include "TextBitmap.h"
#include "TextLines.h"
#include "WatermarkFont.h"

using namespace watermark;

namespace {

class TextBitmapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApp(); }
};

// Only the three colour bytes are compared; any alpha plays no part.
bool isWhite(const imaging::Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.pixel(x, y);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}
// Same byte order as in the picture tests: p[2] is red, p[0] is blue.
bool isColour(const imaging::Bitmap& b, int x, int y, int r, int g, int bl) {
    const std::uint8_t* p = b.pixel(x, y);
    return p[2] == r && p[1] == g && p[0] == bl;
}

// Metrics bound to an image measure at that image's resolution rather than the screen's; the
// result is the text's advance width by the font's height.
QSize measured(const TextWatermarkSettings& s) {
    QImage probe(1, 1, QImage::Format_RGB32);
    QFontMetrics m(TextWatermarkQFont(s.font), &probe);
    return {m.horizontalAdvance(s.text), m.height()};
}

} // namespace

TEST_F(TextBitmapTest, SizeIsTheTextExtentPlusFour) {
    struct Case {
        QString text;
        int height;
        int style;
    } cases[] = {{QStringLiteral("版权所有:Talven"), -13, 0},
                 {QStringLiteral("Watermark"), -40, vmutil::fsBold | vmutil::fsItalic},
                 {QStringLiteral(""), -13, 0},
                 {QStringLiteral(""), -72, 0},
                 {QStringLiteral(" "), -20, 0}};
    for (const Case& c : cases) {
        TextWatermarkSettings s;
        s.text = c.text;
        s.font.height = c.height;
        s.font.style = c.style;
        const QSize m = measured(s);
        const imaging::Bitmap b = TextWatermarkBitmap(s);
        // The bitmap grows by 4 pixels in each direction over the measured text, for every case.
        EXPECT_EQ(b.width(), m.width() + 4) << c.text.toStdString();
        EXPECT_EQ(b.height(), m.height() + 4) << c.text.toStdString();
        EXPECT_FALSE(b.hasAlpha());
        // Empty text has zero advance, so the width is exactly 4, and the height is at least the
        // pixel size plus 4, for example 17 or more at -13; every pixel stays white.
        if (c.text.isEmpty()) {
            EXPECT_EQ(b.width(), 4);
            EXPECT_GE(b.height(), -c.height + 4);
            for (int y = 0; y < b.height(); ++y)
                for (int x = 0; x < b.width(); ++x)
                    ASSERT_TRUE(isWhite(b, x, y));
        }
        // The 4-pixel growth stays white (right column and bottom row); an italic glyph may
        // lean past its advance, so only upright text is checked on the right.
        for (int y = 0; y < b.height() && !(c.style & vmutil::fsItalic); ++y)
            EXPECT_TRUE(isWhite(b, b.width() - 1, y));
        // The bottom row is checked for every case, italic included.
        for (int x = 0; x < b.width(); ++x)
            EXPECT_TRUE(isWhite(b, x, b.height() - 1));
    }
}

TEST_F(TextBitmapTest, TextIsDrawnInTheFontColour) {
    TextWatermarkSettings s;
    s.text = QStringLiteral("HHHH");
    s.font.face = "DejaVu Sans";
    s.font.height = -40;
    s.font.style = vmutil::fsBold;
    s.font.color = vmutil::MakeTColor(200, 30, 40);
    const imaging::Bitmap b = TextWatermarkBitmap(s);
    int exact = 0, other = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            // Solid pixels match the font colour exactly and are counted.
            if (isColour(b, x, y, 200, 30, 40))
                ++exact;
            else if (!isWhite(b, x, y)) {
                // Anti-aliased edges lie between white and the colour.
                const std::uint8_t* p = b.pixel(x, y);
                // Edge pixels blend the colour with white, so their red lies between 200 and 255;
                // green and blue are not checked.
                EXPECT_GE(p[2], 200);
                ++other;
            }
        }
    // More than 200 solid pixels show the text is drawn in the colour itself, not only in blended
    // edges.
    EXPECT_GT(exact, 200);
}

TEST_F(TextBitmapTest, SystemColoursUseTheirFixedValues) {
    TextWatermarkSettings s;
    s.text = QStringLiteral("HH");
    s.font.face = "DejaVu Sans";
    s.font.height = -40;
    s.font.style = vmutil::fsBold;
    s.font.color = vmutil::clGrayText;   // 6D6D6D whatever the desktop theme says
    const imaging::Bitmap b = TextWatermarkBitmap(s);
    // Stops at the first pixel of exactly 6D6D6D; one is enough.
    bool found = false;
    for (int y = 0; y < b.height() && !found; ++y)
        for (int x = 0; x < b.width() && !found; ++x)
            found = isColour(b, x, y, 0x6D, 0x6D, 0x6D);
    EXPECT_TRUE(found);
}

TEST_F(TextBitmapTest, ShadowIsDrawnOverTheTextOnePixelRightAndDown) {
    TextWatermarkSettings s;
    s.text = QStringLiteral("H");
    s.font.face = "DejaVu Sans";
    s.font.height = -60;
    s.font.style = vmutil::fsBold;
    s.font.color = vmutil::clBlack;
    const imaging::Bitmap plain = TextWatermarkBitmap(s);
    s.shadow = true;
    s.shadowColor = vmutil::clRed;
    // The shadow does not enlarge the bitmap: both sizes must match.
    const imaging::Bitmap shadowed = TextWatermarkBitmap(s);
    ASSERT_EQ(plain.width(), shadowed.width());
    ASSERT_EQ(plain.height(), shadowed.height());
    int overShadow = 0, textEdge = 0;
    // Starting at 1 keeps the up-left neighbour (x - 1, y - 1) inside the bitmap.
    for (int y = 1; y < plain.height(); ++y)
        for (int x = 1; x < plain.width(); ++x) {
            // Solid black one pixel up and left in the plain text means this pixel lies under a
            // solid part of the shadow copy.
            const bool shifted = isColour(plain, x - 1, y - 1, 0, 0, 0);
            const bool here = isColour(plain, x, y, 0, 0, 0);
            if (shifted) {
                // The shadow copy covers the text: solid shadow pixels are pure red.
                EXPECT_TRUE(isColour(shadowed, x, y, 255, 0, 0)) << x << "," << y;
                ++overShadow;
            } else if (here) {
                // Along the text's top and left edges the shadow covers the text only partly
                // (or not at all): the black text still shows there.
                const std::uint8_t* p = shadowed.pixel(x, y);
                // Red below 255 shows black still mixed in, and green 0 shows no white shows
                // through.
                EXPECT_LT(p[2], 255) << x << "," << y;
                EXPECT_EQ(p[1], 0) << x << "," << y;
                ++textEdge;
            }
        }
    EXPECT_GT(overShadow, 100);
    EXPECT_GT(textEdge, 0);

    // Shadow colour = text colour: the text thickened by one pixel right and down.
    s.shadowColor = vmutil::clBlack;
    // With the shadow in the text colour, every pixel of the text or its shifted copy must be
    // solid black.
    const imaging::Bitmap thick = TextWatermarkBitmap(s);
    for (int y = 1; y < plain.height(); ++y)
        for (int x = 1; x < plain.width(); ++x)
            if (isColour(plain, x, y, 0, 0, 0) || isColour(plain, x - 1, y - 1, 0, 0, 0))
                ASSERT_TRUE(isColour(thick, x, y, 0, 0, 0)) << x << "," << y;
}

TEST_F(TextBitmapTest, ChineseFaceNamesDrawWithAnInstalledCjkFace) {
    for (const char* face : {"宋体", "SimSun", "隶书"}) {
        vmutil::WatermarkFont f;
        f.face = face;
        f.height = -24;
        const QFont font = TextWatermarkQFont(f);
        // The family is only used in the failure message; the check is that the resolved font has
        // a glyph for that character.
        const QString family = QFontInfo(font).family();
        EXPECT_TRUE(QRawFont::fromFont(font).supportsCharacter(QChar(0x7248)))   // 版
            << face << " -> " << family.toStdString();
    }
    // The default watermark text leaves marks for its Chinese characters.
    TextWatermarkSettings s;
    s.text = QStringLiteral("版权");
    // Default settings apart from the text: the default font must also draw these characters.
    const imaging::Bitmap b = TextWatermarkBitmap(s);
    int dark = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.pixel(x, y)[0] < 128)
                ++dark;
    EXPECT_GT(dark, 20);
}

TEST_F(TextBitmapTest, AbsurdlyLongTextGivesAClearError) {
    TextWatermarkSettings s;
    s.text = QString(40000, QLatin1Char('W'));
    // 40000 wide glyphs give a bitmap too large to draw; the error text must match exactly.
    try {
        TextWatermarkBitmap(s);
        FAIL() << "no error";
    } catch (const PictureError& e) {
        EXPECT_EQ(std::string(e.what()), kTextTooLargeText);
    }
}

// Several lines: the box is the widest line by the font's line spacing, each line sits at its
// alignment, and its ink is drawn there (and nowhere else).
TEST_F(TextBitmapTest, LinesAreLaidOutAndDrawnByAlignment) {
    struct Case {
        QString text;
        TextAlign align;
        int pixels;
        int style;
    } cases[] = {
        {QStringLiteral("HHHH"), TextAlign::Centre, 20, 0},   // one line: the one-line rule
        {QStringLiteral("HHHH\nH"), TextAlign::Left, 20, 0},
        {QStringLiteral("HHHH\nH"), TextAlign::Centre, 20, 0},
        {QStringLiteral("HHHH\nH"), TextAlign::Right, 20, 0},
        {QStringLiteral("H\r\nHHHHHH\rHH"), TextAlign::Right, 31, vmutil::fsBold},
        {QStringLiteral("HH\n\nHHHHH\n"), TextAlign::Centre, 13, 0},   // empty lines keep their place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " align " + TextAlignName(c.align));
        TextWatermarkSettings s;
        s.text = c.text;
        s.align = c.align;
        s.font.face = "DejaVu Sans";
        s.font.height = -c.pixels;
        s.font.style = c.style;
        s.font.color = vmutil::MakeTColor(0, 0, 0);
        QImage probe(1, 1, QImage::Format_RGB32);
        const QFontMetrics m(TextWatermarkQFont(s.font), &probe);
        // The expected line count and positions come from TextLines itself, so carriage-return,
        // CRLF and trailing-newline cases all follow its split.
        const QStringList lines = TextLines(c.text);
        int widest = 0;
        for (const QString& l : lines) widest = std::max(widest, m.horizontalAdvance(l));

        const TextLayout layout = LayOutWatermarkText(s);
        // One origin per line, empty lines included.
        ASSERT_EQ(layout.origins.size(), static_cast<size_t>(lines.size()));
        EXPECT_EQ(layout.textWidth, widest);
        // One font height plus one line spacing for each further line: three lines give height + 2
        // × spacing.
        EXPECT_EQ(layout.textHeight, m.height() + (lines.size() - 1) * m.lineSpacing());
        const imaging::Bitmap b = TextWatermarkBitmap(s);
        EXPECT_EQ(b.width(), widest + 4);
        EXPECT_EQ(b.height(), layout.textHeight + 4);
        for (int i = 0; i < lines.size(); ++i) {
            const int advance = m.horizontalAdvance(lines[i]);
            // Left starts at 0, right at widest - advance, centre at half the leftover rounded
            // down: widest 80 and advance 20 give 30.
            const int x = c.align == TextAlign::Left ? 0 : c.align == TextAlign::Right ? widest - advance : (widest - advance) / 2;
            EXPECT_EQ(layout.origins[i], QPoint(x, i * m.lineSpacing())) << "line " << i;
            // The ink of the line inside its band: from its origin to its advance.
            int first = b.width(), last = -1;
            // The line's band runs from its origin down one font height; bitmap and layout
            // coordinates are compared directly.
            for (int y = layout.origins[i].y(); y < layout.origins[i].y() + m.height(); ++y)
                for (int px = 0; px < b.width(); ++px)
                    if (!isWhite(b, px, y)) first = std::min(first, px), last = std::max(last, px);
            // An empty line's band must hold no ink at all.
            if (lines[i].isEmpty()) {
                EXPECT_EQ(last, -1) << "line " << i;
                continue;
            }
            // Ink must start within 4 pixels of the origin and end before the advance but no more
            // than 5 pixels short of it, leaving room for the glyphs' side bearings.
            EXPECT_GE(first, x) << "line " << i;
            EXPECT_LE(first, x + 4) << "line " << i;
            EXPECT_LT(last, x + advance) << "line " << i;
            EXPECT_GE(last, x + advance - 5) << "line " << i;
        }
    }
}
