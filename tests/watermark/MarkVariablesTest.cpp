// Variables in the text watermark: what each stands for on a page, formats, braces, names that
// are none, and a document without information.
#include <gtest/gtest.h>

#include "MarkVariables.h"
#include "PageMarks.h"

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
