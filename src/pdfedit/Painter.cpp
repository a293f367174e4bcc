/*
 * Isolates a page's own content behind a shared "q" stream and matching "Q" operators, then
 * appends image and XObject drawing to the page tree's content text. Each drawing call checks for
 * a current page, isolates the page, appends to ContentText and ends with StoreContent. The count
 * of saves a page's content leaves open is cached per set of content streams, so pages that share
 * streams are decoded once.
 */
#include "Painter.h"

#include "ImageXObject.h"
#include "ObjectStore.h"
#include "PageTree.h"
#include "PdfDocument.h"
#include "Tokenizer.h"

namespace pdfedit {
namespace {

// The one-line stream that opens an isolated page; marked as the engine's own.
constexpr std::string_view kIsolationText = "q\n";

// Only an engine-marked stream whose stored data is exactly "q\n" counts; a null object is not
// one.
bool IsIsolationStream(const TPDFObject* obj)
{
    const TPDFStream* s = obj ? const_cast<TPDFObject*>(obj)->AsStream() : nullptr;
    return s && TPDFPageTree::IsEngineStream(s) && s->Data() == kIsolationText;
}

} // namespace

int CountUnclosedSaves(std::string_view s)
{
    int depth = 0;
    pdfsyntax::Tokenizer tokens(s, 0, pdfsyntax::TokenizerMode::Content);
    // A "Q" with no open "q" is ignored. For "Q q q Q", depth goes 0, 1, 2, 1 and the result is 1.
    for (pdfsyntax::Token t = tokens.Next(); t.kind != pdfsyntax::TokenKind::End; t = tokens.Next()) {
        if (t.IsKeyword("q"))
            ++depth;
        else if (t.IsKeyword("Q") && depth > 0)
            --depth;
    }
    return depth;
}

std::string FormatNumber(double v)
{
    std::string out;
    WriteNumber(out, v);
    return out;
}

// Example: origin 2, scale 2, width 612, x 100 gives 50 and then 612 - 50 = 562.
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
    // Only the first item is checked. A /Contents that is not an array, or is empty, is never
    // isolated.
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
    // The last stream is the engine's own, so with one stream there is no page content to count
    // and unclosed stays 0.
    if (streams.size() > 1) {
        // The key holds each stream's data pointer and size as well, so a stream whose stored
        // bytes changed gets a fresh count.
        ContentKey key;
        key.reserve(streams.size() - 1);
        for (std::size_t i = 0; i + 1 < streams.size(); ++i)
            key.emplace_back(streams[i], streams[i]->Data().data(), streams[i]->DataSize());
        const auto [known, added] = unclosedByContent_.try_emplace(std::move(key), 0);
        if (added) {
            std::string own;
            for (std::size_t i = 0; i + 1 < streams.size(); ++i) {
                own += streams[i]->DecodedData();
                // The LF between streams keeps a token at the end of one stream from joining the
                // first token of the next.
                own += '\n';
            }
            known->second = CountUnclosedSaves(own);
        }
        unclosed = known->second;
    }
    std::vector<TPDFObject*> items;
    items.reserve(contents->Count() + 1);
    // The new array is direct: the q reference comes first, followed by the same item objects the
    // old array held.
    items.push_back(pool.NewReference(q->objNumber, q->objGeneration));
    items.insert(items.end(), contents->Items().begin(), contents->Items().end());
    page->Set("Contents", pool.NewArray(items));
    std::string restore;
    // The loop runs unclosed + 1 times. The first "Q" closes the q stream's save and each further
    // one closes a state the content left open. For example, unclosed 2 gives "Q\nQ\nQ\n".
    for (int i = 0; i <= unclosed; ++i)
        restore += "Q\n";
    tree.ContentText().insert(0, restore);
    return true;
}

bool TPDFPainter::DrawImage(const TPDFImage& image, double x, double y, double w, double h)
{
    // The PDF image space is the unit square from its bottom-left, so the translation is y - h.
    // For example, y 700 and h 100 place the image's bottom at 600.
    const double m[6] = {w, 0, 0, h, x, y - h};
    return DrawImageLines(image, m, image.IsImageMask() ? std::string_view(imageMaskColor) : std::string_view());
}

bool TPDFPainter::DrawImageMatrix(const TPDFImage& image, const double (&matrix)[6], std::string_view graphicsState)
{
    return DrawImageLines(image, matrix, graphicsState.empty() ? std::string() : "/" + std::string(graphicsState) + " gs");
}

bool TPDFPainter::DrawImageLines(const TPDFImage& image, const double (&matrix)[6], std::string_view setup)
{
    TPDFPageTree& tree = doc_->PageTree();
    if (!tree.CurrentPage())
        return false;
    IsolatePageContent();
    std::string& text = tree.ContentText();
    text += "q\n";
    if (!setup.empty()) {
        text += setup;
        text += '\n';
    }
    // Each of the six numbers is followed by a space, which gives the form "a b c d e f cm".
    for (double v : matrix) {
        WriteNumber(text, v);
        text += ' ';
    }
    text += "cm\n/";
    text += image.ResourceName();
    text += " Do\nQ\n";
    // The stream is rewritten after every operation, so it always holds the full content text.
    tree.StoreContent();
    return true;
}

bool TPDFPainter::DrawXObject(std::string_view resourceName)
{
    TPDFPageTree& tree = doc_->PageTree();
    if (!tree.CurrentPage())
        return false;
    IsolatePageContent();
    std::string& text = tree.ContentText();
    text += '/';
    text += resourceName;
    // There is no q/Q wrapper, so the XObject is drawn in whatever state the engine text has
    // reached.
    text += " Do\n";
    tree.StoreContent();
    return true;
}

} // namespace pdfedit
