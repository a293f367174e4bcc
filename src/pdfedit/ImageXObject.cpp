/*
 * Turns image files into image XObjects of a document and makes them drawable on the current page.
 * AddImage decodes the data into ImageSamples and asks an optional TPDFImageCache for an earlier
 * image with identical samples. It then either reuses that image (through ReuseImage, possibly as
 * a new alias) or builds a new stream with BuildXObject and records it in the list and the cache.
 * AddImageToPage puts a reference under the image's name into the page's /XObject dictionary.
 * NewImageResourceName picks names that are free both there and in the list.
 */
#include "ImageXObject.h"

#include "Clock.h"
#include "Crypto.h"
#include "Filters.h"
#include "ImageDeflate.h"
#include "ImageFormat.h"
#include "ObjectStore.h"
#include "PageTree.h"
#include "PdfDocument.h"

#include <exception>
#include <functional>

namespace pdfedit {
namespace {

// The /XObject dictionary of the current page's resources: created when absent, resolved when
// a reference, replaced by an empty dictionary when it is something else.
TPDFDictionary* PageXObjects(TPDFDocument& doc, bool create)
{
    // Without resources for the current page, there is nothing to look in or create.
    TPDFDictionary* resources = doc.PageTree().PageResources();
    if (!resources)
        return nullptr;
    TPDFStructure& pool = doc.Pool();
    TPDFObject* raw = resources->Get("XObject", false);
    if (!raw) {
        if (!create)
            return nullptr;
        TPDFDictionary* d = pool.NewDictionary();
        resources->Set("XObject", d);
        return d;
    }
    // A reference is followed one step, so the resolved dictionary is edited in place.
    TPDFObject* resolved = raw->AsReference() ? raw->AsReference()->Resolve() : raw;
    if (resolved && resolved->AsDictionary())
        return resolved->AsDictionary();
    if (!create)
        return nullptr;
    // A value that is not a dictionary is overwritten by a new empty dictionary when create is
    // set.
    TPDFDictionary* d = pool.NewDictionary();
    resources->Set("XObject", d);
    return d;
}

} // namespace

TPDFImage::TPDFImage(TPDFDocument& doc, std::string resourceName) : doc_(&doc), name_(std::move(resourceName)) {}

bool TPDFImage::BitmapToXObject(const ImageSamples& s)
{
    // A JPEG file is embedded whole, without /Name.
    return BuildXObject(s, s.filter != "DCTDecode");
}

bool TPDFImage::BuildXObject(const ImageSamples& s, bool bitmap)
{
    if (s.width <= 0 || s.height <= 0 || s.data.empty())
        return false;
    kind = ikBitmap;
    width = s.width;
    height = s.height;
    has16BitSamples = s.has16BitSamples;
    TPDFStructure& pool = doc_->Pool();
    TPDFDictionary* dict = pool.NewDictionary();
    // /Length is set first so it keeps the first place; SetDeflatedImageData later updates the
    // same number.
    dict->Set("Length", pool.NewNumber(static_cast<double>(s.data.size())));
    dict->Set("Type", pool.SharedName("XObject"));
    dict->Set("Subtype", pool.SharedName("Image"));
    dict->Set("Width", pool.NewNumber(s.width));
    dict->Set("Height", pool.NewNumber(s.height));
    // A bitmap's dictionary names its resource; a JPEG file embedded whole has no /Name, and
    // its /Decode (CMYK) goes with its colour space.
    if (bitmap)
        dict->Set("Name", pool.NewName(name_));
    dict->Set("ColorSpace", pool.NewName(s.colorSpace));
    // Converted to the int32 type that NewIntArray takes.
    const std::vector<std::int32_t> decode(s.decode.begin(), s.decode.end());
    // For a JPEG, /Decode goes next to /ColorSpace; for a bitmap, it is added after /Filter
    // further down.
    if (!bitmap && !decode.empty())
        dict->Set("Decode", pool.NewIntArray(decode));
    dict->Set("BitsPerComponent", pool.NewNumber(s.bitsPerComponent));
    TPDFStream* stream = pool.NewStreamWithDict(dict);
    // /Length keeps its place. With the compression setting 1, raw samples are deflated (through
    // the PNG row filters where that is smaller) and marked /FlateDecode; otherwise they are
    // stored as they are and any /Filter of their own (DCTDecode) is added afterwards.
    if (compression == 1 && s.filter.empty()) {
        // On a deflate failure, false is returned before the stream is added as an indirect
        // object.
        if (!SetDeflatedImageData(*stream, s.data, s.width, s.height, ComponentsOf(s.colorSpace), s.bitsPerComponent))
            return false;
    } else {
        stream->SetData(s.data, false);
    }
    if (!s.filter.empty())
        dict->Set("Filter", pool.NewName(s.filter));
    if (bitmap && !decode.empty())
        dict->Set("Decode", pool.NewIntArray(decode));
    // Only after this succeeds does the image record its stream and object number, which
    // ReuseImage and AddImageToPage rely on.
    TPDFIndObj* entry = doc_->AddIndirectObject(stream, true);
    if (!entry)
        return false;
    stream_ = stream;
    objNumber_ = entry->number;
    objGeneration_ = entry->generation;
    return true;
}

bool DecodeImage(std::string_view data, ImageSamples& samples)
{
    try {
        // Any exception from the readers becomes a plain false.
        switch (detectImageFormat(data)) {
        case ImageFormat::Bmp:
            // Option -1 (drawing through a graphics library) has no such library here; the
            // bitmap is read as with option 0.
            return bmpToImageSamples(data, samples);
        case ImageFormat::Jpeg:
            return jpegToImageSamples(data, samples);
        default:
            // Metafiles, TIFF, PNG and GIF are recognised but not decoded by this engine.
            return false;
        }
    } catch (...) {
        return false;
    }
}

namespace {

// Builds an image's XObject from decoded samples. Never throws.
bool BuildFromSamples(TPDFImage& image, const ImageSamples& samples)
{
    try {
        image.dpiX = samples.dpiX;
        image.dpiY = samples.dpiY;
        // The density is copied even when building the XObject fails.
        return image.BitmapToXObject(samples);
    } catch (...) {
        return false;
    }
}

} // namespace

bool TPDFImage::LoadImage(std::string_view data, int option)
{
    (void)option;
    ImageSamples samples;
    return DecodeImage(data, samples) && BuildFromSamples(*this, samples);
}

void TPDFImage::ShareXObject(const TPDFImage& other)
{
    // Everything but the document and the name is copied, so both images draw the same stream
    // under different resource names.
    kind = other.kind;
    width = other.width;
    height = other.height;
    has16BitSamples = other.has16BitSamples;
    dpiX = other.dpiX;
    dpiY = other.dpiY;
    compression = other.compression;
    stream_ = other.stream_;
    objNumber_ = other.objNumber_;
    objGeneration_ = other.objGeneration_;
}

bool TPDFImage::IsImageMask() const
{
    if (!stream_)
        return false;
    const TPDFDictionary* d = stream_->Dict();
    const TPDFObject* im = d->Get("ImageMask");
    const TPDFBoolean* b = im ? const_cast<TPDFObject*>(im)->AsBoolean() : nullptr;
    if (!b || !b->value)
        return false;
    if (d->Has("Mask") || d->Has("SMask"))
        return false;
    // A missing /BitsPerComponent counts as 1.
    const int bpc = d->GetInteger("BitsPerComponent", 1);
    if (bpc != 1)
        return false;
    if (d->GetName("ColorSpace"))
        return false;
    if (const TPDFArray* dec = d->GetArray("Decode")) {
        if (dec->Count() != 2)
            return false;
        // Missing entries read as -1 and so fail the test; only [0 1] and [1 0] pass.
        const double a = dec->NumberAt(0, -1), c = dec->NumberAt(1, -1);
        if (!((a == 0 && c == 1) || (a == 1 && c == 0)))
            return false;
    }
    return true;
}

std::string NewImageResourceName(TPDFDocument& doc, const TPDFImageList& images)
{
    // The page's /XObject dictionary is checked only when there is a current page, and it is never
    // created here.
    TPDFDictionary* xobjects = doc.PageTree().CurrentPage() ? PageXObjects(doc, false) : nullptr;
    for (int attempt = 0;; ++attempt) {
        // Each attempt hashes 16 random bytes plus a time stamp and appends the first 8 hex digits
        // of the MD5 to the prefix.
        std::uint8_t guid[16];
        engine_clock::randomBytes(guid, sizeof guid);
        std::string seed(reinterpret_cast<const char*>(guid), sizeof guid);
        seed += engine_clock::timeStampText();
        std::string name = "BrevaneIm" + crypto::toHex(crypto::md5(seed)).substr(0, 8);
        const bool taken = (xobjects && xobjects->Has(name)) || images.HasName(name);
        // After 1000 taken names, the last candidate is returned even if it is taken.
        if (!taken || attempt >= 1000)
            return name;
    }
}

TPDFImageCache::TPDFImageCache(HashFunction hash) : hash_(std::move(hash)) {}

ContentDigest TPDFImageCache::KeyOf(const ImageSamples& samples) const
{
    // The key is the data's digest, with its high half XORed with a digest of the colour space and
    // the size. For example, width 2 and height 3 give 0x0000000200000003.
    ContentDigest key = hash_ ? hash_(samples.data) : DigestOf(samples.data);
    const std::uint64_t size = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(samples.width)) << 32) |
                               static_cast<std::uint32_t>(samples.height);
    key.high ^= DigestOf(samples.colorSpace, size).high;
    return key;
}

bool TPDFImageCache::SameSamples(const Entry& e, const ImageSamples& s, std::int32_t compression)
{
    // The cheap fields are compared first; the stream bytes are compared only when all of them
    // match.
    if (e.compression != compression || e.width != s.width || e.height != s.height ||
        e.bitsPerComponent != s.bitsPerComponent || e.dataSize != s.data.size() || e.colorSpace != s.colorSpace ||
        e.filter != s.filter || e.decode != s.decode)
        return false;
    const TPDFStream* stream = e.image->XObject();
    if (!stream)
        return false;
    // Samples the engine deflated are compared inflated; anything else is stored as given.
    if (e.compression == 1 && e.filter.empty())
        return filters::DecodeStream(*stream) == s.data;
    return stream->Data() == s.data;
}

TPDFImage* TPDFImageCache::Find(const ImageSamples& samples, std::int32_t compression) const
{
    const auto it = firstByKey_.find(KeyOf(samples));
    if (it == firstByKey_.end())
        return nullptr;
    // Walks the chain of entries sharing the key, from the earliest, so the first image remembered
    // with equal samples is returned.
    for (std::size_t i = it->second; i != kNone; i = entries_[i].nextSameKey)
        if (SameSamples(entries_[i], samples, compression))
            return entries_[i].image;
    return nullptr;
}

void TPDFImageCache::Remember(TPDFImage* image, const ImageSamples& s)
{
    const std::size_t position = entries_.size();
    entries_.push_back(
        {image, image->compression, s.colorSpace, s.width, s.height, s.bitsPerComponent, s.filter, s.decode, s.data.size()});
    // Only a new key creates a map entry; its value is the index of the chain's first entry.
    const auto [it, added] = firstByKey_.try_emplace(KeyOf(s), position);
    if (added)
        return;
    // A key met before (a digest collision): appended to its chain.
    std::size_t last = it->second;
    // Appending at the end keeps the chain in insertion order.
    while (entries_[last].nextSameKey != kNone)
        last = entries_[last].nextSameKey;
    entries_[last].nextSameKey = position;
}

namespace {

// True when the image's name is free on the current page or already names its object.
bool NameFitsCurrentPage(TPDFDocument& doc, const TPDFImage& image)
{
    // Without a current page, no name can clash.
    if (!doc.PageTree().CurrentPage())
        return true;
    TPDFDictionary* xobjects = PageXObjects(doc, false);
    TPDFObject* existing = xobjects ? xobjects->Get(image.ResourceName(), false) : nullptr;
    if (!existing)
        return true;
    const TPDFIndRef* ref = existing->AsReference();
    // An existing entry fits only when it is a reference to this image's own object number and
    // generation.
    return ref && ref->number == image.ObjectNumber() && ref->generation == image.ObjectGeneration();
}

} // namespace

TPDFImage* ReuseImage(TPDFDocument& doc, TPDFImageList& images, TPDFImage& found)
{
    // The images drawing found's XObject: found itself (added first), then its aliases.
    if (images.Find(&found) && NameFitsCurrentPage(doc, found))
        return &found;
    for (TPDFImage* img : images.Aliases(found.XObject()))
        if (NameFitsCurrentPage(doc, *img))
            return img;
    // When no existing image fits, a new alias is made under a fresh name; it shares found's
    // stream and object.
    auto alias = std::make_unique<TPDFImage>(doc, NewImageResourceName(doc, images));
    alias->ShareXObject(found);
    images.PushAlias(std::move(alias));
    return images.back();
}

TPDFImage* AddImage(TPDFDocument& doc, TPDFImageList& images, std::string_view data, int option,
                    TPDFImageCache* cache)
{
    // The counter increases for every call, including calls whose data fails to decode.
    ++doc.imageCounter;
    ImageSamples samples;
    if (!DecodeImage(data, samples))
        return nullptr;
    if (cache)
        if (TPDFImage* found = cache->Find(samples, doc.imageCompression))
            return ReuseImage(doc, images, *found);
    auto image = std::make_unique<TPDFImage>(doc, NewImageResourceName(doc, images));
    image->compression = doc.imageCompression;
    image->recompressAsJpeg = option == 2;
    if (!BuildFromSamples(*image, samples))
        return nullptr;
    // Recorded before ownership moves into the list; the pointer stays valid because only the
    // unique_ptr moves.
    if (cache)
        cache->Remember(image.get(), samples);
    images.push_back(std::move(image));
    return images.back();
}

bool AddImageToPage(TPDFDocument& doc, const TPDFImage& image)
{
    if (!doc.PageTree().CurrentPage() || !image.XObject())
        return false;
    TPDFDictionary* xobjects = PageXObjects(doc, true);
    if (!xobjects)
        return false;
    TPDFObject* existing = xobjects->Get(image.ResourceName(), false);
    if (existing) {
        const TPDFIndRef* ref = existing->AsReference();
        // A reference already pointing at this object means nothing needs to change; any other
        // value under the name is overwritten.
        if (ref && ref->number == image.ObjectNumber() && ref->generation == image.ObjectGeneration())
            return true;
    }
    xobjects->Set(image.ResourceName(), doc.Pool().NewReference(image.ObjectNumber(), image.ObjectGeneration()));
    return true;
}

} // namespace pdfedit
