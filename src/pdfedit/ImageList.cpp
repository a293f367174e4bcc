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
    names_.insert(raw->ResourceName());
    byAddress_.emplace(raw, raw);
    if (raw->XObject())
        byXObject_[raw->XObject()].push_back(raw);
}

const std::vector<TPDFImage*>& TPDFImageList::Drawing(const TPDFStream* stream) const
{
    static const std::vector<TPDFImage*> none;
    const auto it = byXObject_.find(stream);
    return it == byXObject_.end() ? none : it->second;
}

} // namespace pdfedit

namespace pdfedit {

TPDFImage* TPDFImageList::Find(const void* object) const
{
    const auto it = byAddress_.find(object);
    return it == byAddress_.end() ? nullptr : it->second;
}

} // namespace pdfedit
