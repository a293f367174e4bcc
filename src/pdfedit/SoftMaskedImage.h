#pragma once
// Image XObjects with a soft mask (/SMask): a picture whose every pixel carries its own weight,
// drawn over the page without turning what lies beside or under it into pixels.
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "ImageXObject.h"

namespace pdfedit {

// The images a document got from AddSoftMaskedImage, by content: a picture equal to one added
// before (size, colours and alpha) is drawn from the XObject already made.
class TSoftMaskedImageCache {
public:
    TPDFImage* Find(const imaging::Bitmap& picture) const;
    void Remember(TPDFImage* image, const imaging::Bitmap& picture);
    std::size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        std::size_t hash;
        std::shared_ptr<const imaging::Bitmap> picture;
        TPDFImage* image;
    };
    static std::size_t HashOf(const imaging::Bitmap& picture);
    std::vector<Entry> entries_;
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
