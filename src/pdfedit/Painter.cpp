#include "Painter.h"

#include "ImageXObject.h"
#include "ObjectStore.h"
#include "PageTree.h"
#include "PdfDocument.h"

namespace pdfedit {
namespace {

// The one-line stream that opens an isolated page; marked as the engine's own.
constexpr std::string_view kIsolationText = "q\n";

bool IsIsolationStream(const TPDFObject* obj)
{
    const TPDFStream* s = obj ? const_cast<TPDFObject*>(obj)->AsStream() : nullptr;
    return s && TPDFPageTree::IsEngineStream(s) && s->Data() == kIsolationText;
}

bool IsWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

} // namespace

int CountUnclosedSaves(std::string_view s)
{
    int depth = 0;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const char c = s[i];
        if (IsWhite(c)) {
            ++i;
        } else if (c == '%') {
            while (i < n && s[i] != '\n' && s[i] != '\r')
                ++i;
        } else if (c == '(') {
            int nesting = 0;
            for (; i < n; ++i) {
                if (s[i] == '\\') {
                    ++i;
                } else if (s[i] == '(') {
                    ++nesting;
                } else if (s[i] == ')' && --nesting == 0) {
                    ++i;
                    break;
                }
            }
        } else if (c == '<' && i + 1 < n && s[i + 1] != '<') {
            const std::size_t end = s.find('>', i);
            i = end == std::string_view::npos ? n : end + 1;
        } else if (c == '/') {
            ++i;
            while (i < n && !IsWhite(s[i]) && !IsDelimiter(s[i]))
                ++i;
        } else if (IsDelimiter(c)) {
            ++i;
        } else {
            const std::size_t start = i;
            while (i < n && !IsWhite(s[i]) && !IsDelimiter(s[i]))
                ++i;
            const std::string_view token = s.substr(start, i - start);
            if (token == "q") {
                ++depth;
            } else if (token == "Q") {
                if (depth > 0)
                    --depth;
            } else if (token == "ID") {
                // Inline image data runs to an "EI" that stands between white space.
                std::size_t p = i + 1;
                while (p + 1 < n) {
                    p = s.find("EI", p);
                    if (p == std::string_view::npos) {
                        p = n;
                        break;
                    }
                    if (IsWhite(s[p - 1]) && (p + 2 == n || IsWhite(s[p + 2]) || IsDelimiter(s[p + 2])))
                        break;
                    p += 2;
                }
                i = p >= n ? n : p + 2;
            }
        }
    }
    return depth;
}

std::string FormatNumber(double v)
{
    std::string out;
    WriteNumber(out, v);
    return out;
}

double ConvertX(int origin, double scale, double pageWidth, double x)
{
    double v = x / scale;
    if (origin == 2 || origin == 3)
        v = pageWidth - v;
    return v;
}

double ConvertY(int origin, double scale, double pageHeight, double y)
{
    double v = y / scale;
    if (origin == 1 || origin == 2)
        v = pageHeight - v;
    return v;
}

bool TPDFPainter::PageIsIsolated() const
{
    TPDFDictionary* page = doc_->PageTree().CurrentPage();
    if (!page)
        return false;
    TPDFArray* contents = page->GetArray("Contents");
    return contents && contents->Count() > 0 && IsIsolationStream(contents->ItemResolved(0));
}

bool TPDFPainter::IsolatePageContent()
{
    TPDFPageTree& tree = doc_->PageTree();
    TPDFDictionary* page = tree.CurrentPage();
    if (!page)
        return false;
    if (PageIsIsolated())
        return true;
    // The selection has brought /Contents into array form. The page gets a new direct array
    // [q-stream, old items...]: an array behind a reference may be shared with other pages,
    // which must not change.
    TPDFArray* contents = page->GetArray("Contents");
    if (!contents)
        return false;
    // One "q" stream serves every page: a page of its own costs an object per page.
    TPDFStream* q = tree.SharedIsolationStream();
    TPDFStructure& pool = doc_->Pool();
    // States the page's own content leaves saved (the last stream is the engine's own).
    int unclosed = 0;
    const std::vector<TPDFStream*>& streams = tree.ContentStreams();
    if (streams.size() > 1) {
        std::string own;
        for (std::size_t i = 0; i + 1 < streams.size(); ++i) {
            own += streams[i]->DecodedData();
            own += '\n';
        }
        unclosed = CountUnclosedSaves(own);
    }
    std::vector<TPDFObject*> items;
    items.reserve(contents->Count() + 1);
    items.push_back(pool.NewReference(q->objNumber, q->objGeneration));
    items.insert(items.end(), contents->Items().begin(), contents->Items().end());
    page->Set("Contents", pool.NewArray(items));
    std::string restore;
    for (int i = 0; i <= unclosed; ++i)
        restore += "Q\n";
    tree.ContentText().insert(0, restore);
    return true;
}

bool TPDFPainter::DrawImage(const TPDFImage& image, double x, double y, double w, double h)
{
    TPDFPageTree& tree = doc_->PageTree();
    if (!tree.CurrentPage())
        return false;
    IsolatePageContent();
    std::string& text = tree.ContentText();
    text += "q\n";
    if (image.IsImageMask()) {
        text += imageMaskColor;
        text += '\n';
    }
    const double m[6] = {w, 0, 0, h, x, y - h};
    for (double v : m) {
        WriteNumber(text, v);
        text += ' ';
    }
    text += "cm\n/";
    text += image.ResourceName();
    text += " Do\nQ\n";
    tree.StoreContent();
    return true;
}

bool TPDFPainter::DrawImageMatrix(const TPDFImage& image, const double (&matrix)[6], std::string_view graphicsState)
{
    TPDFPageTree& tree = doc_->PageTree();
    if (!tree.CurrentPage())
        return false;
    IsolatePageContent();
    std::string& text = tree.ContentText();
    text += "q\n";
    if (!graphicsState.empty()) {
        text += '/';
        text += graphicsState;
        text += " gs\n";
    }
    for (double v : matrix) {
        WriteNumber(text, v);
        text += ' ';
    }
    text += "cm\n/";
    text += image.ResourceName();
    text += " Do\nQ\n";
    tree.StoreContent();
    return true;
}

} // namespace pdfedit
