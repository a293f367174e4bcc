/*
 * Turns a bitmap into an RGB image XObject, adding a grey /SMask stream when the alpha plane is
 * not fully opaque. A cache keyed by content lets equal bitmaps reuse one XObject.
 * AddSoftMaskedImage asks the cache first and builds the image and mask only on a miss. It
 * remembers the result only after both were built.
 */
#include "SoftMaskedImage.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "ImageDeflate.h"
#include "ObjectStore.h"
#include "PdfDocument.h"

namespace pdfedit {

namespace {

// An empty alpha plane counts as opaque, so such bitmaps get no /SMask.
bool Opaque(const imaging::Bitmap& picture)
{
    const auto& a = picture.alphaData();
    return a.empty() || std::all_of(a.begin(), a.end(), [](std::uint8_t v) { return v == 255; });
}

// The soft mask: the alpha plane as an 8-bit grey image, as a new indirect object.
TPDFStream* NewSoftMask(TPDFDocument& doc, const imaging::Bitmap& picture, std::int32_t compression)
{
    TPDFStructure& pool = doc.Pool();
    const auto& alpha = picture.alphaData();
    const std::string data(alpha.begin(), alpha.end());
    TPDFDictionary* dict = pool.NewDictionary();
    dict->Set("Length", pool.NewNumber(static_cast<double>(data.size())));
    dict->Set("Type", pool.SharedName("XObject"));
    dict->Set("Subtype", pool.SharedName("Image"));
    dict->Set("Width", pool.NewNumber(picture.width()));
    dict->Set("Height", pool.NewNumber(picture.height()));
    dict->Set("ColorSpace", pool.SharedName("DeviceGray"));
    dict->Set("BitsPerComponent", pool.NewNumber(8));
    TPDFStream* stream = pool.NewStreamWithDict(dict);
    // Compression 1 deflates the samples as one 8-bit channel; any other value stores them raw.
    if (compression == 1) {
        if (!SetDeflatedImageData(*stream, data, picture.width(), picture.height(), 1, 8))
            return nullptr;
    } else {
        stream->SetData(data, false);
    }
    // Empty data or a failed registration gives nullptr, and AddSoftMaskedImage then drops the
    // whole image.
    if (stream->DataSize() == 0 || !doc.AddIndirectObject(stream, true))
        return nullptr;
    return stream;
}

} // namespace

std::size_t TSoftMaskedImageCache::HashOf(const imaging::Bitmap& p)
{
    const auto& c = p.bgrData();
    const auto& a = p.alphaData();
    const std::size_t h1 = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(c.data()), c.size()));
    const std::size_t h2 = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(a.data()), a.size()));
    // Mixes the hashes of the colour bytes and the alpha bytes with the width, so equal bytes at
    // different widths, say 2x3 and 3x2, usually hash apart. Collisions are settled by the full
    // comparison in Find.
    return h1 ^ (h2 + 0x9e3779b97f4a7c15ULL + (h1 << 6) + (h1 >> 2)) ^ static_cast<std::size_t>(p.width());
}

TPDFImage* TSoftMaskedImageCache::Find(const imaging::Bitmap& picture) const
{
    const auto it = byHash_.find(HashOf(picture));
    if (it == byHash_.end())
        return nullptr;
    for (const Entry& e : it->second)
        if (*e.picture == picture)
            return e.image;
    return nullptr;
}

void TSoftMaskedImageCache::Remember(TPDFImage* image, const imaging::Bitmap& picture)
{
    // Stores a copy of the picture, so later changes to the caller's bitmap cannot alter what Find
    // compares against.
    byHash_[HashOf(picture)].push_back({std::make_shared<const imaging::Bitmap>(picture), image});
    ++size_;
}

TPDFImage* AddSoftMaskedImage(TPDFDocument& doc, TPDFImageList& images, const imaging::Bitmap& picture,
                              TSoftMaskedImageCache* cache)
{
    if (picture.empty())
        return nullptr;
    if (cache)
        if (TPDFImage* found = cache->Find(picture))
            return ReuseImage(doc, images, *found);
    ++doc.imageCounter;
    ImageSamples samples;
    bitmapToRgbSamples(picture, false, samples);
    auto image = std::make_unique<TPDFImage>(doc, NewImageResourceName(doc, images));
    image->compression = doc.imageCompression;
    // Any exception while building the XObject or its mask yields nullptr, and the unfinished
    // image is destroyed with its unique_ptr.
    try {
        if (!image->BitmapToXObject(samples))
            return nullptr;
        if (!Opaque(picture)) {
            TPDFStream* mask = NewSoftMask(doc, picture, doc.imageCompression);
            if (!mask)
                return nullptr;
            image->XObject()->Dict()->Set("SMask", doc.Pool().NewReference(mask->objNumber, mask->objGeneration));
        }
    } catch (...) {
        return nullptr;
    }
    // Only a fully built image is remembered, so a failed attempt never becomes a reuse target.
    if (cache)
        cache->Remember(image.get(), picture);
    images.push_back(std::move(image));
    return images.back();
}

} // namespace pdfedit
