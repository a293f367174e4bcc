#pragma once
// Image XObjects with a soft mask (/SMask): a picture whose every pixel carries its own weight,
// drawn over the page without turning what lies beside or under it into pixels.
#include <memory>
#include <unordered_map>
#include <vector>

#include "Bitmap.h"
#include "ImageXObject.h"

namespace pdfedit {

// The images a document got from AddSoftMaskedImage, by content: a picture equal to one added
// before (size, colours and alpha) is drawn from the XObject already made. A look-up compares
// only the pictures of equal hash, not every picture added before.
class TSoftMaskedImageCache {
public:
    TPDFImage* Find(const imaging::Bitmap& picture) const;
    void Remember(TPDFImage* image, const imaging::Bitmap& picture);
    std::size_t Size() const { return size_; }

private:
    struct Entry {
        std::shared_ptr<const imaging::Bitmap> picture;
        TPDFImage* image;
    };
    static std::size_t HashOf(const imaging::Bitmap& picture);
    std::unordered_map<std::size_t, std::vector<Entry>> byHash_;  // each list in the order remembered
    std::size_t size_ = 0;
};

// Adds `picture` (B, G, R rows top first, with an optional alpha plane) to the document as an
// 8-bit /DeviceRGB image XObject. With an alpha plane that is not opaque everywhere, the plane
// becomes its /SMask: an 8-bit /DeviceGray image of the same size (0 = the page shows through,
// 255 = the picture covers it). Samples are deflated when the document's image compression is 1.
// With a cache, an equal picture added before gives that image's XObject again, under a name the
// current page can take. Nullptr for an empty picture or when the objects cannot be made.
TPDFImage* AddSoftMaskedImage(TPDFDocument& doc, TPDFImageList& images, const imaging::Bitmap& picture,
                              TSoftMaskedImageCache* cache = nullptr);

} // namespace pdfedit
