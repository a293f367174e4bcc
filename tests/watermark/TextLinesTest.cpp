// The text watermark's lines: the escape form of a text that must fit on one line, and what a
// settings file's two keys (first line, escaped text) give back.
#include <gtest/gtest.h>

#include "TextLines.h"

using namespace watermark;

TEST(TextLines, EscapesAsTyped) {
    struct Case {
        QString typed;
        QString text;
    } cases[] = {
        {QStringLiteral("a\\nb"), QStringLiteral("a\nb")},
        {QStringLiteral("a\\\\nb"), QStringLiteral("a\\nb")},          // an escaped backslash, then n
        {QStringLiteral("C:\\temp\\x"), QStringLiteral("C:\\temp\\x")},  // other backslashes stay
        {QStringLiteral("end\\"), QStringLiteral("end\\")},
        {QStringLiteral("real\nbreak"), QStringLiteral("real\nbreak")},
        {QStringLiteral("\\n\\n"), QStringLiteral("\n\n")},
    };
    for (const Case& c : cases) EXPECT_EQ(UnescapeLineBreaks(c.typed), c.text) << c.typed.toStdString();
}

TEST(TextLines, LinesAndTheirEscapedFormRoundTrip) {
    struct Case {
        QString text;
        QStringList lines;
    } cases[] = {
        {QString(), {QString()}},
        {QStringLiteral("C:\\new"), {QStringLiteral("C:\\new")}},
        {QStringLiteral("a\r\nb\rc\n"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QString()}},
        {QStringLiteral("\\\\n\n\\"), {QStringLiteral("\\\\n"), QStringLiteral("\\")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextLines(c.text), c.lines) << c.text.toStdString();
        EXPECT_EQ(TextLines(UnescapeLineBreaks(EscapeLineBreaks(c.text))), c.lines) << c.text.toStdString();
        EXPECT_FALSE(EscapeLineBreaks(c.text).contains(QLatin1Char('\n')));
    }
}

TEST(TextLines, SettingsFileKeys) {
    // One line stays as it is under the first key, backslashes and all; no second key.
    StoredText one = StoreWatermarkText(QStringLiteral("C:\\new"));
    EXPECT_EQ(one.firstLine, QStringLiteral("C:\\new"));
    EXPECT_FALSE(one.escaped);
    EXPECT_EQ(StoredWatermarkText(one.firstLine, one.escaped), QStringLiteral("C:\\new"));

    const QString text = QStringLiteral("C:\\new\n第二行");
    StoredText two = StoreWatermarkText(text);
    EXPECT_EQ(two.firstLine, QStringLiteral("C:\\new"));
    ASSERT_TRUE(two.escaped);
    EXPECT_EQ(*two.escaped, QStringLiteral("C:\\\\new\\n第二行"));
    EXPECT_EQ(StoredWatermarkText(two.firstLine, two.escaped), text);

    // A first line edited by a program that knows only that key wins over the stale text.
    EXPECT_EQ(StoredWatermarkText(QStringLiteral("机密"), two.escaped), QStringLiteral("机密"));
}
