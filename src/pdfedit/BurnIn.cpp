#include "BurnIn.h"

#include "Brevane.h"
#include "ContentRewriter.h"
#include "Filters.h"
#include "ObjectStore.h"
#include "PageTree.h"
#include "Painter.h"
#include "PdfDocument.h"

namespace pdfedit {

TPDFStream* TBurnIn::clipStream(const std::string& text)
{
    TPDFStream*& s = clips_[text];
    if (!s) {
        TPDFStream* made = doc_->Pool().NewStream(text, true);
        if (!doc_->AddIndirectObject(made, true))
            return nullptr;
        s = made;
    }
    return s;
}

bool TBurnIn::BurnCurrentPage(const std::vector<TUserRect>& patches)
{
    TPDFPageTree& tree = doc_->PageTree();
    TPDFDictionary* page = tree.CurrentPage();
    if (!page)
        return false;
    TPDFPainter painter(*doc_);
    if (!painter.IsolatePageContent())
        return false;
    TPDFArray* contents = page->GetArray("Contents");
    if (!contents || contents->Count() < 2)
        return false;
    // /Contents is [isolation "q", the page's own streams..., the engine stream]: the clip goes
    // right after the "q", so the engine's leading "Q" ends it before the patches are drawn.
    const std::vector<TPDFStream*>& streams = tree.ContentStreams();
    const TPDFObject* last = contents->ItemResolved(contents->Count() - 1);
    if (streams.empty() || last != streams.back())
        return false;
    const TPageGeometry g = PageGeometryOf(page);
    const TUserRect media{g.mediaBox[0], g.mediaBox[1], g.mediaBox[2], g.mediaBox[3]};
    const std::string clipText = ClipOperators(SubtractRects(media, patches));

    // The page's own content, joined, with the glyphs under the patches taken out. Content that
    // cannot be decoded is only clipped.
    const std::size_t ownFirst = 1, ownEnd = contents->Count() - 1;
    std::string own;
    bool readable = true;
    for (std::size_t i = ownFirst; i < ownEnd && readable; ++i) {
        TPDFObject* item = contents->ItemResolved(i);
        TPDFStream* s = item ? item->AsStream() : nullptr;
        // A stream damaged part way decodes only up to the damage: rewriting it would drop its
        // tail, so such a page is only clipped.
        std::optional<std::string> text;
        if (s && DecodableContent(*s))
            text = filters::DecodeStreamWhole(*s);
        readable = text.has_value();
        if (readable) {
            own += *text;
            own += '\n';
        }
    }
    std::optional<std::string> edited;
    if (readable && ownEnd > ownFirst) {
        TBurnContext context;
        context.doc = doc_;
        context.patches = patches;
        edited = RewriteContent(context, own, tree.PageResources());
        unmeasured_.insert(context.unmeasured.begin(), context.unmeasured.end());
        removed_ += context.removed;
    }

    std::vector<TPDFObject*> items;
    items.reserve(contents->Count() + 1);
    items.push_back(contents->Item(0));
    if (edited) {
        // One new stream, the clip and the edited content, stands for the page's own streams;
        // they stay as they were for any other page that shows them.
        TPDFStream* burnt = doc_->Pool().NewStream(clipText + *edited, true);
        if (!doc_->AddIndirectObject(burnt, true))
            return false;
        items.push_back(doc_->Pool().NewReference(burnt->objNumber, burnt->objGeneration));
        items.push_back(contents->Item(ownEnd));
    } else {
        TPDFStream* clip = clipStream(clipText);
        if (!clip)
            return false;
        items.push_back(doc_->Pool().NewReference(clip->objNumber, clip->objGeneration));
        items.insert(items.end(), contents->Items().begin() + 1, contents->Items().end());
    }
    page->Set("Contents", doc_->Pool().NewArray(items));
    return true;
}

} // namespace pdfedit
