// Colours and the font's one-line text form, and their Qt counterparts.
#include <gtest/gtest.h>

#include "GuiTestApp.h"
#include "TColor.h"
#include "WatermarkFont.h"
#include "WatermarkFontQt.h"
#include "UtilUnit.h"

#include <QCoreApplication>

using namespace vmutil;

TEST(Colors, SystemColoursHaveFixedValues) {
    // System colours are negative values; this one is the number the ini tests read from
    // 0xFF000011 and the font text writes as FF000011.
    EXPECT_EQ(clGrayText, -16777199);
    struct Case { TColor color; TColor rgb; };
    const Case cases[] = {
        {clGrayText, 0x6D6D6D}, {clWindowText, 0x000000}, {clWindow, 0xFFFFFF}, {clBtnFace, 0xF0F0F0},
        {clHighlight, MakeTColor(0x00, 0x78, 0xD7)}, {clInfoBk, MakeTColor(0xFF, 0xFF, 0xE1)},
        {clRed, clRed}, {MakeTColor(1, 2, 3), 0x030201}, {SystemColor(200), clBlack},
    };
    // System colours map to fixed RGB values, plain colours pass through unchanged, and a system
    // index with no entry (200 here) gives clBlack; MakeTColor puts red in the low byte.
    for (const auto& c : cases) EXPECT_EQ(ColorToRGB(c.color), c.rgb) << std::hex << c.color;
    EXPECT_EQ(ColorRed(clRed), 255);
    EXPECT_EQ(ColorBlue(clBlue), 255);
    EXPECT_EQ(ColorGreen(MakeTColor(1, 2, 3)), 2);
}

TEST(FontText, TheDocumentedExample) {
    WatermarkFont f;
    f.face = "Arial";
    f.color = clBlack;
    f.height = -16;
    f.pixelsPerInch = 96;
    f.pitch = 0;
    f.charset = 0;
    f.style = fsBold;
    EXPECT_EQ(f.size(), 12);
    // The text holds eight hex digits of colour, eight of height (FFFFFFF0 = -16), four of size
    // (000C), four of pixels per inch (0060), one of pitch, two of charset, one of style, four of
    // the face's byte length, then the face.
    EXPECT_EQ(FontToText(f), "00000000FFFFFFF0000C006000010005Arial");

    WatermarkFont back;   // defaults: 宋体, -13, GB2312 ...
    TextToFont("00000000FFFFFFF0000C006000010005Arial", back);
    EXPECT_EQ(back, f);
}

TEST(FontText, RoundTripsWithAUtf8FaceAndSystemColour) {
    WatermarkFont f;   // 宋体, height -13 at 96 ppi, GB2312, clWindowText
    f.style = fsItalic | fsUnderline | fsStrikeOut;
    f.pitch = 2;
    f.color = clGrayText;
    const std::string text = FontToText(f);
    // Style digit E is italic, underline and strike-out together, 86 is charset 134, and 0006
    // counts the UTF-8 bytes of the two-character face.
    EXPECT_EQ(text, "FF000011FFFFFFF3000A0060286E0006宋体");
    WatermarkFont back;
    back.face = "x";
    back.style = 0;
    TextToFont(text, back);
    EXPECT_EQ(back, f);
}

TEST(FontText, ShortTextChangesNothingAndBadFieldsRaise) {
    WatermarkFont f;
    const WatermarkFont before = f;
    TextToFont("00000000FFFFFFF0000C006000010005", f);    // 32 characters
    EXPECT_EQ(f, before);
    TextToFont("", f);
    EXPECT_EQ(f, before);
    // Any non-hex character, a G or a space, raises FontTextError; f is reset after each throw so
    // the next case starts from the defaults.
    EXPECT_THROW(TextToFont("0000000GFFFFFFF0000C006000010005Arial", f), FontTextError);
    f = before;
    EXPECT_THROW(TextToFont("00000000FFFFFFF0000C0060000100 5Arial", f), FontTextError);
    // A length beyond the text takes what is there.
    f = before;
    TextToFont("00000000FFFFFFF0000C006000010009Arial", f);
    EXPECT_EQ(f.face, "Arial");
}

TEST(FontText, FieldsNeverWidenSoTheTextAlwaysReadsBack) {
    WatermarkFont f;
    f.height = 16;            // a cell height: the size would be negative
    f.pitch = 99;
    const std::string text = FontToText(f);
    EXPECT_EQ(text.size(), 32u + f.face.size());
    // A positive height is written as it is and the negative size clamps to 0000; pitch 99 does
    // not fit its one digit and is written as F, read back as 15.
    EXPECT_EQ(text.substr(8, 12), "000000100000");   // height 16, size clamped to 0
    WatermarkFont back;
    EXPECT_NO_THROW(TextToFont(text, back));
    EXPECT_EQ(back.face, f.face);
    EXPECT_EQ(back.pitch, 15);
}

TEST(FontText, SizeFollowsHeightAndPixelsPerInch) {
    WatermarkFont f;
    EXPECT_EQ(f.size(), 10);          // -13 px at 96 ppi = 9.75 pt
    f.setSize(12);
    // At 96 ppi, 12 pt × 96 / 72 = 16 px, stored negative; at 120 ppi, 9 pt × 120 / 72 gives 15.
    EXPECT_EQ(f.height, -16);
    f.pixelsPerInch = 120;
    f.setSize(9);
    EXPECT_EQ(f.height, -15);
    EXPECT_EQ(f.size(), 9);
}

TEST(FontQt, QFontRoundTrip) {
    testsupport::ensureApplication();
    WatermarkFont f;
    f.face = "WenQuanYi Zen Hei";
    f.height = -24;
    f.style = fsBold | fsItalic;
    f.color = clRed;
    const QFont q = ToQFont(f);
    EXPECT_EQ(q.family(), QString("WenQuanYi Zen Hei"));
    EXPECT_EQ(q.pixelSize(), 24);
    EXPECT_TRUE(q.bold());
    EXPECT_TRUE(q.italic());
    EXPECT_FALSE(q.underline());
    // FromQFont takes the fields a QFont does not carry, such as the colour, from its second
    // argument.
    WatermarkFont back = FromQFont(q, f);
    EXPECT_EQ(back, f);

    QFont points("Arial");
    points.setPointSize(12);
    const WatermarkFont fromPoints = FromQFont(points, WatermarkFont{});
    EXPECT_EQ(fromPoints.height, -16);
    EXPECT_EQ(fromPoints.face, "Arial");
    EXPECT_EQ(fromPoints.charset, 134);   // kept from the base

    EXPECT_EQ(ToQColor(clGrayText), QColor(0x6D, 0x6D, 0x6D));
    EXPECT_EQ(ToQColor(clBlue), QColor(0, 0, 255));
    EXPECT_EQ(FromQColor(QColor(1, 2, 3)), MakeTColor(1, 2, 3));
}

TEST(FontText, ZeroPixelsPerInchDoesNotDivideByZero) {
    WatermarkFont f;
    TextToFont("00000000FFFFFFF0000C000000010005Arial", f);
    EXPECT_EQ(f.pixelsPerInch, 0);
    (void)f.size();
    (void)FontToText(f);
}

TEST(FontQt, TheQtPumpRunsPendingEvents) {
    testsupport::ensureApplication();
    InstallQtMessagePump();
    bool ran = false;
    // A queued call runs only when events are processed, so ran becomes true only through
    // PumpMessages driving the installed Qt pump.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    PumpMessages();
    EXPECT_TRUE(ran);
    SetMessagePump(nullptr);
}
