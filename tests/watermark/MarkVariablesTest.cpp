// Variables in the text watermark: what each stands for on a page, formats, braces, names that
// are none, and a document without information.
#include <gtest/gtest.h>

#include "GuiApp.h"
#include "MarkVariables.h"
#include "PageMarks.h"
#include "TextBitmap.h"

using namespace watermark;

namespace {

MarkDocument sample() {
    MarkDocument d;
    d.pageCount = 12;
    d.pageLabels = {QStringLiteral("i"), QStringLiteral("ii"), QString(), QStringLiteral("A-1")};
    d.fileName = QStringLiteral("report.final");
    d.title = QStringLiteral("年度报告");
    d.author = QStringLiteral("Talven");
    d.saved = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4));
    return d;
}

} // namespace

TEST(MarkVariables, ExpandsForThePage) {
    struct Case {
        const char* text;
        int page;
        QString expected;
        QStringList unknown;
    } cases[] = {
        {"第{page}页/共{pages}页", 1, QStringLiteral("第2页/共12页"), {}},
        {"{label}|{label}", 0, QStringLiteral("i|i"), {}},
        {"{label}", 2, QStringLiteral("3"), {}},      // an empty label: the number
        {"{label}", 3, QStringLiteral("A-1"), {}},
        {"{label}", 9, QStringLiteral("10"), {}},     // past the labels: the number
        {"{file}: {title} / {author}", 0, QStringLiteral("report.final: 年度报告 / Talven"), {}},
        {"{date} {time}", 0, QStringLiteral("2026-03-07 09:05"), {}},
        {"{date:%d.%m.%Y %H:%M:%S}", 0, QStringLiteral("07.03.2026 09:05:04"), {}},
        {"{time:%H%M} 100%% {date:%q}", 0, QStringLiteral("0905 100%% %q"), {}},   // %% only inside a format
        {"{{page}} {{{page}}}", 0, QStringLiteral("{page} {1}"), {}},
        {"a } b { c", 0, QStringLiteral("a } b { c"), {}},
        {"{pgae} {page} {pgae} {Page}", 4, QStringLiteral("{pgae} 5 {pgae} {Page}"),
         {QStringLiteral("{pgae}"), QStringLiteral("{Page}")}},
        {"{page:%Y}", 0, QStringLiteral("{page:%Y}"), {QStringLiteral("{page:%Y}")}},   // only dates take a format
        {"{pa\nge}", 0, QStringLiteral("{pa\nge}"), {}},   // a variable stays on its line
        {"{}", 0, QStringLiteral("{}"), {QStringLiteral("{}")}},
    };
    const MarkDocument doc = sample();
    for (const Case& c : cases) {
        const ExpandedText e = ExpandMarkVariables(QString::fromUtf8(c.text), doc, c.page);
        EXPECT_EQ(e.text, c.expected) << c.text;
        EXPECT_EQ(e.unknownNames, c.unknown) << c.text;
    }
}

TEST(MarkVariables, ADocumentWithoutInformation) {
    MarkDocument d;
    d.pageCount = 3;
    d.fileName = QStringLiteral("scan");
    d.saved = QDateTime(QDate(2027, 12, 31), QTime(23, 59, 59));
    const ExpandedText e = ExpandMarkVariables(QStringLiteral("[{title}][{author}]{label}/{pages} {file}"), d, 1);
    EXPECT_EQ(e.text, QStringLiteral("[][]2/3 scan"));
    EXPECT_TRUE(e.unknownNames.isEmpty());
}

TEST(MarkVariables, WhichTextsVaryAndWhatTheyNeed) {
    EXPECT_FALSE(HasMarkVariables(QStringLiteral("版权所有 {{draft}}")));
    EXPECT_TRUE(HasMarkVariables(QStringLiteral("{nope}")));
    EXPECT_TRUE(HasMarkVariables(QStringLiteral("p. {page}")));
    EXPECT_FALSE(NeedsDocumentInformation(QStringLiteral("{page} {date} {file}")));
    EXPECT_TRUE(NeedsDocumentInformation(QStringLiteral("{page} {author}")));
    EXPECT_EQ(MarkFileName(QStringLiteral("/tmp/a/report.final.pdf")), QStringLiteral("report.final"));
    EXPECT_EQ(MarkFileName(QStringLiteral("C:\\docs\\scan.PDF")), QStringLiteral("scan"));
}

// Resolving puts the page's values in once; settings without a document draw the text as typed.
TEST(MarkVariables, ResolvingForAPage) {
    WatermarkSettings s;
    s.text.text = QStringLiteral("{page}/{pages} {x}");
    QStringList unknown;
    EXPECT_EQ(ResolveForPage(s, 4, 600, &unknown).text.text, QStringLiteral("{page}/{pages} {x}"));
    s.document = std::make_shared<const MarkDocument>(sample());
    const WatermarkSettings page5 = ResolveForPage(s, 4, 600, &unknown);
    EXPECT_EQ(page5.text.text, QStringLiteral("5/12 {x}"));
    EXPECT_EQ(unknown, QStringList{QStringLiteral("{x}")});
    EXPECT_FALSE(page5.document);
    EXPECT_EQ(ResolveForPage(page5, 0, 600).text.text, page5.text.text);
}

// "按页宽": on pages of different widths the marks take the same share of the page. The text's
// font gets the largest pixel height at which its widest line stays within the share; the
// picture gets the scale that makes its width the share.
TEST(PageWidth, MarksTakeTheSameShareOfEveryPage) {
    ensureGuiApp();
    struct Case {
        QString text;
        double percent;
        int pageWidth;
    } cases[] = {
        {QStringLiteral("CONFIDENTIAL"), 50, 794},    // A4 at 96 dpi
        {QStringLiteral("CONFIDENTIAL"), 50, 1123},   // A3
        {QStringLiteral("机密\n第二行 longer line"), 30, 816},
        {QStringLiteral("x"), 0.5, 600},                // smaller than any font: the smallest height
        {QStringLiteral("WIDE"), 1000, 3000},           // past the largest height: the largest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.percent) + "% of " + std::to_string(c.pageWidth));
        WatermarkSettings s;
        s.image.enabled = false;
        s.text.text = c.text;
        s.text.font.face = "DejaVu Sans";
        s.text.widthPercent = c.percent;
        const WatermarkSettings r = ResolveForPage(s, 0, c.pageWidth);
        EXPECT_EQ(r.text.widthPercent, 0);
        const int pixels = -r.text.font.height;
        ASSERT_GE(pixels, kMinTextPixels);
        ASSERT_LE(pixels, kMaxTextPixels);
        const double target = c.percent * c.pageWidth / 100.0;
        TextWatermarkSettings t = r.text;
        const int width = LayOutWatermarkText(t).textWidth;
        if (pixels > kMinTextPixels) EXPECT_LE(width, target);
        if (pixels < kMaxTextPixels) {
            t.font.height = -(pixels + 1);
            EXPECT_GT(LayOutWatermarkText(t).textWidth, target);
        }
    }

    // The picture: 166 pixels wide by default.
    WatermarkSettings s;
    s.text.enabled = false;
    s.image.widthPercent = 25;
    EXPECT_EQ(ResolveForPage(s, 0, 794).image.scale, 120);    // 198.5 px: 119.58 %
    EXPECT_EQ(ResolveForPage(s, 0, 1123).image.scale, 169);   // 280.75 px: 169.13 %
    s.image.widthPercent = 0;
    s.image.scale = 77;
    EXPECT_EQ(ResolveForPage(s, 0, 1123).image.scale, 77);
}
