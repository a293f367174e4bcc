/*
 * Owns a document's images in insertion order and keeps three indexes in step with them: names for
 * HasName, addresses for Find, and per-XObject alias lists for Aliases. push_back fills the first
 * two indexes; PushAlias also files the image under the stream it shares.
 */
#include "ImageList.h"

#include "ImageXObject.h"

namespace pdfedit {

TPDFImageList::TPDFImageList() = default;
TPDFImageList::~TPDFImageList() = default;
TPDFImageList::TPDFImageList(TPDFImageList&&) noexcept = default;
TPDFImageList& TPDFImageList::operator=(TPDFImageList&&) noexcept = default;

void TPDFImageList::push_back(std::unique_ptr<TPDFImage> image)
{
    TPDFImage* raw = image.get();
    images_.push_back(std::move(image));
    // The set holds a view of the image's own name, so the name must not change while the image is
    // in the list.
    names_.insert(raw->ResourceName());
    byAddress_.emplace(raw, raw);
}

void TPDFImageList::PushAlias(std::unique_ptr<TPDFImage> alias)
{
    TPDFImage* raw = alias.get();
    push_back(std::move(alias));
    aliases_[raw->XObject()].push_back(raw);
}

const std::vector<TPDFImage*>& TPDFImageList::Aliases(const TPDFStream* stream) const
{
    // A static empty vector lets the method return a reference even for streams that have no
    // aliases.
    static const std::vector<TPDFImage*> none;
    const auto it = aliases_.find(stream);
    return it == aliases_.end() ? none : it->second;
}

} // namespace pdfedit

namespace pdfedit {

TPDFImage* TPDFImageList::Find(const void* object) const
{
    const auto it = byAddress_.find(object);
    return it == byAddress_.end() ? nullptr : it->second;
}

} // namespace pdfedit
