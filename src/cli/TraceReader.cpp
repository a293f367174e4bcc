/*
 * Opens a PDF, picks the image streams that can hold a trace code and reads the codes back from
 * them. Each object is loaded in turn, and carrierPicture keeps 8-bit RGB images of enough pixels
 * whose decoded samples cover the full size. The samples are copied into a Bitmap, and codeOf
 * tries the picture in all four quarter turns. FindTraceCodes collects every code found, with its
 * object number and size, and leaves duplicates for the caller to merge.
 */
#include "TraceReader.h"

#include <optional>
#include <stdexcept>

#include "Bitmap.h"
#include "Filters.h"
#include "PdfDocument.h"
#include "PdfObjects.h"
#include "TraceCode.h"

namespace cli {

namespace {

using namespace pdfedit;

TPDFObject* resolved(TPDFObject* o) {
    // A chain longer than 16 references, or a cycle, gives nullptr.
    for (int hops = 0; o && hops < 16; ++hops) {
        TPDFIndRef* ref = o->AsReference();
        if (!ref) return o;
        o = ref->Resolve();
    }
    return nullptr;
}

// DeviceRGB, or an ICC profile of three components.
bool isRgb(TPDFObject* colorSpace) {
    colorSpace = resolved(colorSpace);
    if (!colorSpace) return false;
    if (TPDFName* n = colorSpace->AsName()) return n->value == "DeviceRGB";
    if (TPDFArray* a = colorSpace->AsArray()) {
        TPDFObject* family = a->ItemResolved(0);
        TPDFObject* profile = a->ItemResolved(1);
        return family && family->AsName() && family->AsName()->value == "ICCBased" && profile && profile->AsStream() &&
               profile->AsStream()->Dict()->GetInteger("N", 0) == 3;
    }
    return false;
}

// A quarter turn clockwise.
imaging::Bitmap turned(const imaging::Bitmap& b) {
    // Width and height swap; for a 3 x 2 picture the top-left pixel (0,0) moves to (1,0), the
    // top-right corner of the 2 x 3 result.
    imaging::Bitmap out(b.height(), b.width());
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const std::uint8_t* from = b.pixel(x, y);
            std::uint8_t* to = out.pixel(b.height() - 1 - y, x);
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
        }
    return out;
}

// The image's samples as a picture, or nothing for one that cannot carry a code.
std::optional<imaging::Bitmap> carrierPicture(const TPDFStream& image) {
    const TPDFDictionary& d = *image.Dict();
    if (d.GetNameValue("Subtype") != "Image") return std::nullopt;
    const long long w = d.GetInteger("Width", 0), h = d.GetInteger("Height", 0);
    // The product is taken in long long, and each bound is checked before any allocation.
    if (w <= 0 || h <= 0 || w > imaging::Bitmap::kMaxSide || h > imaging::Bitmap::kMaxSide ||
        w * h > imaging::Bitmap::kMaxPixels || w * h < imaging::kTraceMinPixels)
        return std::nullopt;
    if (d.GetInteger("BitsPerComponent", 0) != 8 || !isRgb(d.Get("ColorSpace", false))) return std::nullopt;
    // Decoded through its filters; lossy ones (DCT, JPX) and damaged data give other sizes.
    const std::string samples = filters::DecodeStream(image);
    // Fewer bytes than width x height x 3 are refused; extra bytes are ignored.
    if (static_cast<long long>(samples.size()) < w * h * 3) return std::nullopt;
    imaging::Bitmap picture(static_cast<int>(w), static_cast<int>(h));
    for (int y = 0; y < picture.height(); ++y) {
        const char* from = samples.data() + static_cast<std::size_t>(y) * w * 3;
        std::uint8_t* to = picture.row(y);
        for (long long x = 0; x < w; ++x, from += 3, to += 3) {
            // Each pixel's three bytes are stored in reverse order, last sample first.
            to[0] = static_cast<std::uint8_t>(from[2]);
            to[1] = static_cast<std::uint8_t>(from[1]);
            to[2] = static_cast<std::uint8_t>(from[0]);
        }
    }
    return picture;
}

// The code in the picture as stored or turned by quarters.
std::optional<std::uint64_t> codeOf(imaging::Bitmap picture) {
    for (int turn = 0; turn < 4; ++turn) {
        if (const auto code = imaging::ReadTraceCode(picture)) return code;
        // At most three turns, so the fourth attempt reads the picture at three quarters and no
        // turn is wasted after it.
        if (turn < 3) picture = turned(picture);
    }
    return std::nullopt;
}

} // namespace

void ForEachCarrierImage(std::string pdfBytes, const std::string& password,
                         const std::function<void(int object, const imaging::Bitmap& picture)>& visit) {
    TPDFDocument doc;
    const std::uint8_t opened = doc.LoadFromData(std::move(pdfBytes), password);
    // An encrypted file that the password does not open is reported separately from a file that
    // cannot be parsed.
    if (opened == lrNeedsPassword) throw std::runtime_error("the PDF is encrypted and needs a password");
    if (opened != lrOpened) throw std::runtime_error("not a PDF that can be read");
    const std::vector<TPDFIndObj*> entries = doc.Objects();
    for (TPDFIndObj* entry : entries) {
        // LoadEntry may give nothing for an entry, which is then skipped like any non-stream
        // object.
        TPDFObject* object = doc.LoadEntry(*entry);
        const TPDFStream* stream = object ? object->AsStream() : nullptr;
        if (!stream) continue;
        if (const auto picture = carrierPicture(*stream)) visit(static_cast<int>(entry->number), *picture);
    }
}

std::vector<FoundTraceCode> FindTraceCodes(std::string pdfBytes, const std::string& password) {
    std::vector<FoundTraceCode> found;
    ForEachCarrierImage(std::move(pdfBytes), password, [&](int object, const imaging::Bitmap& picture) {
        // Every image with a code is added, so a code carried by several images appears several
        // times.
        if (const auto code = codeOf(picture)) found.push_back({*code, object, picture.width(), picture.height()});
    });
    return found;
}

} // namespace cli
