/*
 * Expands brace variables in watermark text for one page. walk scans the text once, turning
 * doubled braces into single ones and handing each {name} or {name:format} found by readVariable
 * to a callback. ExpandMarkVariables fills in values through valueOf, while HasMarkVariables and
 * NeedsDocumentInformation reuse the same scan only to inspect names. Unknown variables stay in
 * the text as typed and are collected once each.
 */
#include "MarkVariables.h"

#include "UtilPaths.h"

namespace watermark {

namespace {

struct Variable {
    int start = 0;    // index of '{'
    int end = 0;      // index after '}'
    QString name;
    QString format;   // after ':', empty without one
    bool hasFormat = false;
};

// The variable that starts at text[i] == '{', if a '}' closes it on the same line.
bool readVariable(const QString& text, int i, Variable& v) {
    // The first '}' after the brace closes it; e.g. "{date:%H}" gives name "date", format "%H",
    // start at the '{' and end just past the '}'.
    const int close = text.indexOf(QLatin1Char('}'), i + 1);
    if (close < 0) return false;
    const QString inner = text.mid(i + 1, close - i - 1);
    // A nested '{' or a line break inside means this brace opens nothing: in "{a{b}" the first '{'
    // stays text and "{b}" is then read as the variable.
    if (inner.contains(QLatin1Char('{')) || inner.contains(QLatin1Char('\n')) || inner.contains(QLatin1Char('\r')))
        return false;
    const int colon = inner.indexOf(QLatin1Char(':'));
    v.start = i;
    v.end = close + 1;
    v.name = colon < 0 ? inner : inner.left(colon);
    // hasFormat is kept apart from format so "{date:}" means an empty format, not the default one.
    v.hasFormat = colon >= 0;
    v.format = colon < 0 ? QString() : inner.mid(colon + 1);
    return true;
}

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// %Y %m %d %H %M %S and %%; any other code stays as typed.
QString formatTime(const QString& format, const QDateTime& t) {
    QString out;
    const QDate d = t.date();
    const QTime h = t.time();
    for (int i = 0; i < format.size(); ++i) {
        // A lone '%' at the very end is copied as typed.
        if (format[i] != QLatin1Char('%') || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        const QChar c = format[++i];
        switch (c.unicode()) {
        case 'Y': out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')); break;
        case 'm': out += twoDigits(d.month()); break;
        case 'd': out += twoDigits(d.day()); break;
        case 'H': out += twoDigits(h.hour()); break;
        case 'M': out += twoDigits(h.minute()); break;
        case 'S': out += twoDigits(h.second()); break;
        case '%': out += QLatin1Char('%'); break;
        // Unknown codes keep their '%', so "%q" stays "%q"; "%H:%M" at 9:05 gives "09:05".
        default: out += QLatin1Char('%'); out += c; break;
        }
    }
    return out;
}

// The value of a known variable; false for a name the list does not hold.
bool valueOf(const Variable& v, const MarkDocument& doc, int pageIndex, QString& value) {
    const QString& n = v.name;
    // Only the date and the time take a format.
    if (v.hasFormat && n != QLatin1String("date") && n != QLatin1String("time")) return false;
    if (n == QLatin1String("page")) value = QString::number(pageIndex + 1);
    else if (n == QLatin1String("pages")) value = QString::number(doc.pageCount);
    else if (n == QLatin1String("label")) {
        const bool has = pageIndex >= 0 && static_cast<size_t>(pageIndex) < doc.pageLabels.size() &&
                         !doc.pageLabels[static_cast<size_t>(pageIndex)].isEmpty();
        // An index outside the label list or an empty label falls back to the 1-based number, e.g.
        // index 2 shows "3".
        value = has ? doc.pageLabels[static_cast<size_t>(pageIndex)] : QString::number(pageIndex + 1);
    } else if (n == QLatin1String("date")) value = formatTime(v.hasFormat ? v.format : QStringLiteral("%Y-%m-%d"), doc.saved);
    else if (n == QLatin1String("time")) value = formatTime(v.hasFormat ? v.format : QStringLiteral("%H:%M"), doc.saved);
    else if (n == QLatin1String("file")) value = doc.fileName;
    else if (n == QLatin1String("title")) value = doc.title;
    else if (n == QLatin1String("author")) value = doc.author;
    else return false;
    return true;
}

// Walks the text: `onText` gets the literal pieces, `onVariable` each variable.
template <class Text, class Var>
void walk(const QString& text, Text onText, Var onVariable) {
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        // Doubled braces are checked first, so "{{page}}" prints "{page}" rather than expanding a
        // variable.
        if ((c == QLatin1Char('{') || c == QLatin1Char('}')) && i + 1 < text.size() && text[i + 1] == c) {
            onText(QString(c));
            i += 2;
            continue;
        }
        Variable v;
        if (c == QLatin1Char('{') && readVariable(text, i, v)) {
            onVariable(v);
            // Resume after the closing brace; the variable's characters are not scanned again.
            i = v.end;
            continue;
        }
        onText(QString(c));
        ++i;
    }
}

} // namespace

ExpandedText ExpandMarkVariables(const QString& text, const MarkDocument& document, int pageIndex) {
    ExpandedText out;
    walk(
        text, [&](const QString& piece) { out.text += piece; },
        [&](const Variable& v) {
            QString value;
            if (valueOf(v, document, pageIndex, value)) {
                out.text += value;
                return;
            }
            // The unknown variable is copied exactly as typed, format included.
            out.text += text.mid(v.start, v.end - v.start);
            const QString shown = text.mid(v.start, v.end - v.start);
            if (!out.unknownNames.contains(shown)) out.unknownNames << shown;
        });
    return out;
}

bool HasMarkVariables(const QString& text) {
    bool any = false;
    walk(text, [](const QString&) {}, [&](const Variable&) { any = true; });
    return any;
}

bool NeedsDocumentInformation(const QString& text) {
    bool needs = false;
    walk(
        text, [](const QString&) {},
        [&](const Variable& v) {
            // Any of these three names sets the flag, whether or not a format follows it.
            needs = needs || v.name == QLatin1String("label") || v.name == QLatin1String("title") ||
                    v.name == QLatin1String("author");
        });
    return needs;
}

QString MarkFileName(const QString& path) {
    return QString::fromStdString(vmutil::FileBaseName(path.toStdString()));
}

} // namespace watermark
