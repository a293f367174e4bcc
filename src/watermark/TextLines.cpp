/*
 * Cuts watermark text into lines, parses alignment names, and converts between multi-line text and
 * the one-line escaped form kept in settings files. StoreWatermarkText stores the first line, plus
 * the escaped whole text when there is more than one line. StoredWatermarkText reads the two back
 * and prefers the escaped text only while its first line still matches.
 */
#include "TextLines.h"

namespace watermark {

std::optional<TextAlign> ParseTextAlign(const std::string& name) {
    if (name == "left") return TextAlign::Left;
    if (name == "centre" || name == "center") return TextAlign::Centre;
    if (name == "right") return TextAlign::Right;
    return std::nullopt;
}

QStringList TextLines(const QString& text) {
    QString unified = text;
    // "\r\n" must go before a lone "\r", or "a\r\nb" would become "a\n\nb", with an extra empty
    // line.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return unified.split(QLatin1Char('\n'));
}

QString EscapeLineBreaks(const QString& text) {
    QString out;
    const QStringList lines = TextLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) out += QStringLiteral("\\n");
        QString line = lines[i];
        // Doubling backslashes lets a typed "\n" come out as "\\n", which unescaping reads back as
        // a backslash and an n.
        out += line.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    }
    return out;
}

QString UnescapeLineBreaks(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A trailing backslash, or one before any other character, falls through and is kept, so
        // "C:\temp" stays.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (next == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString StoredWatermarkText(const QString& firstLine, const std::optional<QString>& escaped) {
    if (!escaped) return firstLine;
    const QString text = UnescapeLineBreaks(*escaped);
    return TextLines(text).first() == firstLine ? text : firstLine;
}

StoredText StoreWatermarkText(const QString& text) {
    const QStringList lines = TextLines(text);
    StoredText stored;
    stored.firstLine = lines.first();
    if (lines.size() > 1) stored.escaped = EscapeLineBreaks(text);
    return stored;
}

} // namespace watermark
