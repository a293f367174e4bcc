#pragma once
// Variables in the text watermark: {page} and {pages} (the page's number and the page count of
// the source, whatever pages an output keeps), {label} (the page's label where the document has
// page labels, else its number), {date} and {time} (of the save, local time; {date:FORMAT} and
// {time:FORMAT} with %Y %m %d %H %M %S, and %% for a per cent sign), {file} (the source's file
// name without folder and extension), {title} and {author} (from the document's information,
// empty when it has none). "{{" and "}}" are braces. A {name} the list does not hold is left as
// typed, and so is a brace that opens nothing.
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace watermark {

// What the variables stand for in one document.
struct MarkDocument {
    int pageCount = 0;
    std::vector<QString> pageLabels;   // by page index; missing or empty: the page's number
    QString fileName;                  // without folder and extension
    QString title;
    QString author;
    QDateTime saved;                   // local time of the save (the preview: now)
};

struct ExpandedText {
    QString text;
    QStringList unknownNames;   // each name once, in the order met
};

// The text for page `pageIndex` (0-based) of `document`.
ExpandedText ExpandMarkVariables(const QString& text, const MarkDocument& document, int pageIndex);

// Whether the text holds a variable (known or not), i.e. may read differently per page or save.
bool HasMarkVariables(const QString& text);

// The names the text uses that need the document's own data (label, title, author).
bool NeedsDocumentInformation(const QString& text);

// The file name as {file} gives it: no folder, no extension.
QString MarkFileName(const QString& path);

} // namespace watermark
