#pragma once
// The text watermark's lines: how a text is cut into lines, how its lines are aligned, and the
// one escape form line breaks take where a text must fit on one line (a command-line value, a
// settings-file value): "\n" is a line break, "\\" a backslash, and any other backslash stays as
// typed, so "C:\temp" means what it says.
#include <optional>
#include <string>

#include <QString>
#include <QStringList>

namespace watermark {

enum class TextAlign { Left = 0, Centre = 1, Right = 2 };

// The names the command line and the help use: left, centre (also center), right.
inline const char* TextAlignName(TextAlign a) {
    return a == TextAlign::Left ? "left" : a == TextAlign::Right ? "right" : "centre";
}
std::optional<TextAlign> ParseTextAlign(const std::string& name);
// The window's combo stores the item index (left, centre, right); anything else is centred.
inline TextAlign TextAlignFromIndex(int index) {
    return index == 0 ? TextAlign::Left : index == 2 ? TextAlign::Right : TextAlign::Centre;
}

// The lines of a text: cut at "\r\n", "\r" and "\n". An empty text is one empty line.
QStringList TextLines(const QString& text);

// Line breaks as "\n" and backslashes as "\\"; UnescapeLineBreaks undoes it exactly.
QString EscapeLineBreaks(const QString& text);
// "\n" becomes a line break and "\\" a backslash; other backslashes are kept as they stand.
QString UnescapeLineBreaks(const QString& text);

// Settings files keep the text under the window's own key as its first line, so a program that
// knows one line only reads it unchanged, and a text of several lines escaped under a key of
// its own. The text they hold: the escaped one when it is there and still begins with the
// stored first line (else the first line was edited without it, and that edit wins).
QString StoredWatermarkText(const QString& firstLine, const std::optional<QString>& escaped);
// What to store: the first line, and the escaped text when there is more than one line.
struct StoredText {
    QString firstLine;
    std::optional<QString> escaped;
};
StoredText StoreWatermarkText(const QString& text);

// The keys: the first line under [Form1] edt_word (the window's), the whole text under
// [vellumark] text.
inline constexpr const char* kStoredTextSection = "vellumark";
inline constexpr const char* kStoredTextKey = "text";

} // namespace watermark
