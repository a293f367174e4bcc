#pragma once
// TPDFImage: one image added to a document, embedded as an image XObject, and the operations
// that make it (format detection, BMP and JPEG loading, BitmapToXObject) and register it in
// the current page's resources (AddImageToPage).
#include "ContentDigest.h"
#include "ImageList.h"
#include "ImageSamples.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pdfedit {

class TPDFDocument;
class TPDFStream;
class TPDFObject;

// Image kinds.
enum : std::uint8_t {
    ikBitmap = 2,
    ikBitmapAlpha = 3,
    ikVector = 6,
};

class TPDFImage {
public:
    TPDFImage(TPDFDocument& doc, std::string resourceName);

    TPDFDocument& Document() const { return *doc_; }
    std::uint8_t kind = ikBitmap;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::string& ResourceName() const { return name_; }
    // The image XObject stream once built (borrowed from the document's pool) and its number.
    TPDFStream* XObject() const { return stream_; }
    std::int32_t ObjectNumber() const { return objNumber_; }
    std::int32_t ObjectGeneration() const { return objGeneration_; }

    std::int32_t compression = 0;      // copied from the document (0: samples stored raw)
    bool recompressAsJpeg = false;     // option 2 (not used by the program; raw samples are kept)
    bool has16BitSamples = false;
    std::int32_t dpiX = 0;
    std::int32_t dpiY = 0;

    // Detects the format and builds the XObject. True on success. Never throws.
    bool LoadImage(std::string_view data, int option);

    // Builds the image XObject stream from samples (dictionary keys in the order /Length,
    // /Type, /Subtype, /Width, /Height, /Name, /ColorSpace, /BitsPerComponent, /Filter,
    // /Decode) and registers it as a new indirect object.
    bool BitmapToXObject(const ImageSamples& samples);

    // True when the XObject's dictionary describes an image mask (drawn in the mask colour).
    bool IsImageMask() const;

    // Makes this image draw `other`'s XObject under its own resource name (size, kind and
    // resolution follow). Used when the other image's name is taken on the page at hand.
    void ShareXObject(const TPDFImage& other);

private:
    // bitmap: decoded samples (with /Name); else a JPEG file embedded whole (no /Name).
    bool BuildXObject(const ImageSamples& samples, bool bitmap);

    TPDFDocument* doc_;
    std::string name_;
    TPDFStream* stream_ = nullptr;
    std::int32_t objNumber_ = 0;
    std::int32_t objGeneration_ = 0;
};

// Decodes image data (BMP or JPEG; the other detected formats are not decoded) into samples.
// False for data that is not a usable image. Never throws.
bool DecodeImage(std::string_view data, ImageSamples& samples);

// The image XObjects a document added in this session, by content, so that a picture added
// again (the same watermark patch on many pages) is drawn from the object already made
// instead of a new copy. The key is everything the object is built from: the decoded samples,
// their size, colour space, bits, decode array and filter, and the compression setting. A
// 128-bit digest of the samples, with the size and colour space, finds the candidates in one
// look-up; only equal bytes make a match, so a digest collision never merges two different
// pictures. Holds no bytes of its own: a candidate's samples are read back from its stream
// (inflated when they were compressed), which happens only for a candidate of equal digest.
class TPDFImageCache {
public:
    using HashFunction = std::function<ContentDigest(std::string_view)>;
    // The default digest is DigestOf; tests pass their own to force collisions.
    explicit TPDFImageCache(HashFunction hash = {});

    // The image made from samples equal to `samples` with the same compression setting, or
    // nullptr.
    TPDFImage* Find(const ImageSamples& samples, std::int32_t compression) const;
    // Remembers an image just built from `samples`.
    void Remember(TPDFImage* image, const ImageSamples& samples);
    // Forgets every image (the images of a closed document).
    void Clear()
    {
        entries_.clear();
        firstByKey_.clear();
    }
    std::size_t Size() const { return entries_.size(); }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Entry {
        TPDFImage* image;
        std::int32_t compression;
        std::string colorSpace;
        int width, height, bitsPerComponent;
        std::string filter;
        std::vector<int> decode;
        std::size_t dataSize;
        std::size_t nextSameKey = kNone;  // the next entry of equal key, in the order remembered
    };
    // What a look-up is keyed by: the samples' digest folded with their size and colour space.
    ContentDigest KeyOf(const ImageSamples& samples) const;
    static bool SameSamples(const Entry& e, const ImageSamples& samples, std::int32_t compression);

    HashFunction hash_;
    std::vector<Entry> entries_;  // in the order remembered
    std::unordered_map<ContentDigest, std::size_t, ContentDigestHash> firstByKey_;  // position in entries_
};

// "BrevaneIm" + the first 8 lower-case hexadecimal digits of the MD5 of 16 random bytes
// followed by a date-and-time text (engine clock). A name that an image of `images` or the
// current page's /XObject resources already uses is drawn again.
std::string NewImageResourceName(TPDFDocument& doc, const TPDFImageList& images);

// Adds an image (the document operation behind the facade's AddImageStream): counts it,
// names it, loads it and appends it to `images`. Option 2 asks for JPEG recompression of
// large bitmaps (not done: samples stay raw), -1 for drawing through a graphics library
// (not available: treated as 0). Returns the image, or nullptr when the data is not a usable
// image (the document is then unchanged except for its image counter).
// With a cache, a picture equal to one added before returns that image (no new object); when
// its name is taken by another object on the current page, a new image under a fresh name
// draws the same object.
TPDFImage* AddImage(TPDFDocument& doc, TPDFImageList& images, std::string_view data, int option,
                    TPDFImageCache* cache = nullptr);

// An image of `images` that draws `found`'s XObject under a name the current page can take
// (its own name when that is free there or already names the object); a new image under a fresh
// name, sharing the XObject, when every such name is taken on the page.
TPDFImage* ReuseImage(TPDFDocument& doc, TPDFImageList& images, TPDFImage& found);

// Registers the image in the current page's /XObject resources under its name (a name that
// refers to another object is pointed at this image; one already pointing at it is left).
// False when there is no current page.
bool AddImageToPage(TPDFDocument& doc, const TPDFImage& image);

} // namespace pdfedit
