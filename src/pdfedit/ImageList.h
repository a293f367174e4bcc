#pragma once
// TPDFImageList: the images added to one document, in the order they were added (owned), with
// the indexes that let a new image be named and a shared XObject be found without scanning
// every image before it (a long document stamps one or more images on every page).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pdfedit {

class TPDFImage;
class TPDFStream;

class TPDFImageList {
public:
    using Images = std::vector<std::unique_ptr<TPDFImage>>;

    TPDFImageList();
    ~TPDFImageList();
    TPDFImageList(TPDFImageList&&) noexcept;
    TPDFImageList& operator=(TPDFImageList&&) noexcept;

    // Appends an image whose name and XObject are final (neither may change afterwards).
    void push_back(std::unique_ptr<TPDFImage> image);
    // Appends an image that draws the XObject of an image added before under a name of its own.
    void PushAlias(std::unique_ptr<TPDFImage> alias);

    std::size_t size() const { return images_.size(); }
    bool empty() const { return images_.empty(); }
    TPDFImage* front() const { return images_.front().get(); }
    TPDFImage* back() const { return images_.back().get(); }
    TPDFImage* operator[](std::size_t i) const { return images_[i].get(); }
    Images::const_iterator begin() const { return images_.begin(); }
    Images::const_iterator end() const { return images_.end(); }

    // True when an image of the list has this resource name.
    bool HasName(std::string_view name) const { return names_.count(name) != 0; }
    // The image of the list at address `object`, or nullptr when none of the list's is there.
    TPDFImage* Find(const void* object) const;
    // The aliases (PushAlias) drawing the XObject `stream`, in the order they were added.
    const std::vector<TPDFImage*>& Aliases(const TPDFStream* stream) const;

private:
    Images images_;
    std::unordered_set<std::string_view> names_;  // views of the images' own names
    std::unordered_map<const void*, TPDFImage*> byAddress_;
    // Only XObjects that have aliases: most images are drawn under one name only.
    std::unordered_map<const TPDFStream*, std::vector<TPDFImage*>> aliases_;
};

} // namespace pdfedit
