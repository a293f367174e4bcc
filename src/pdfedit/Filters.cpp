// Stream decoding under the editing engine's policy.
#include "Filters.h"

#include "DecodePolicy.h"
#include "Flate.h"
#include "PdfObjects.h"

namespace pdfedit::filters {

namespace {
// A null dictionary (no /DecodeParms) gives the default for every key.
int ParamInt(const TPDFDictionary* d, std::string_view key, int def) {
    return d ? d->GetInteger(key, def) : def;
}

// Keys that are absent take their defaults: Predictor 1, Colors 1, BitsPerComponent 8, Columns 1,
// EarlyChange 1. A stream without parameters therefore decodes as if each key held its default.
pdfsyntax::DecodeParams ReadParams(const TPDFDictionary* parms) {
    pdfsyntax::DecodeParams p;
    p.predictor = ParamInt(parms, "Predictor", 1);
    p.colors = ParamInt(parms, "Colors", 1);
    p.bitsPerComponent = ParamInt(parms, "BitsPerComponent", 8);
    p.columns = ParamInt(parms, "Columns", 1);
    p.earlyChange = ParamInt(parms, "EarlyChange", 1);
    return p;
}
} // namespace

std::string FlateDecode(std::string_view in) {
    return pdfsyntax::Inflate(in).bytes;
}

std::string FlateEncode(std::string_view in) {
    return pdfsyntax::Deflate(in, -1);
}

namespace {
// One filter; *whole turns false when the data did not decode to its end.
std::string ApplyFilterTo(std::string_view name, std::string data, const TPDFDictionary* parms, bool* whole) {
    const pdfsyntax::DecodePolicy& policy = pdfsyntax::kEditingDecodePolicy;
    // A filter the policy does not know leaves both the data and *whole untouched, so in a chain
    // it passes its bytes on to the next filter.
    if (pdfsyntax::CodecNamed(name, policy) == pdfsyntax::Codec::Other) return data;   // no copy
    pdfsyntax::DecodeResult r = pdfsyntax::DecodeFilter(name, data, ReadParams(parms), policy);
    // Any status other than Ok marks the result as partial. The bytes decoded before the stop are
    // still returned and fed to any later filters.
    if (r.status != pdfsyntax::DecodeStatus::Ok) *whole = false;
    return std::move(r.bytes);
}

std::string DecodeAll(const TPDFDictionary& dictRef, std::string_view raw, bool* whole);
} // namespace

// The completeness flag is dropped here: the caller gets whatever was decoded.
std::string ApplyFilter(std::string_view name, std::string data, const TPDFDictionary* parms) {
    bool whole = true;
    return ApplyFilterTo(name, std::move(data), parms, &whole);
}

std::string DecodeStream(const TPDFStream& stream) {
    return DecodeData(*stream.Dict(), stream.Data());
}

std::optional<std::string> DecodeStreamWhole(const TPDFStream& stream) {
    bool whole = true;
    std::string data = DecodeAll(*stream.Dict(), stream.Data(), &whole);
    if (!whole) return std::nullopt;
    return data;
}

std::string DecodeData(const TPDFDictionary& dictRef, std::string_view raw) {
    bool whole = true;
    return DecodeAll(dictRef, raw, &whole);
}

namespace {

// /Filter is read either as one name or as an array applied left to right. An exception from a
// lookup or a codec becomes an empty result with *whole false, so callers never see a throw.
std::string DecodeAll(const TPDFDictionary& dictRef, std::string_view raw, bool* whole) {
    try {
        const TPDFDictionary* dict = &dictRef;
        TPDFObject* filter = dict->Get("Filter", true);
        if (!filter) return std::string(raw);
        // /DecodeParms is used whenever that key exists; the short /DP is read only when it is
        // absent.
        TPDFObject* parms = dict->Has("DecodeParms") ? dict->Get("DecodeParms", true) : dict->Get("DP", true);
        if (TPDFName* n = filter->AsName()) {
            const TPDFDictionary* pd = nullptr;
            if (parms) {
                // With a single filter, the parameters may be a dictionary or an array whose first
                // entry is used; anything else means defaults.
                if (parms->AsDictionary()) pd = parms->AsDictionary();
                else if (TPDFArray* pa = parms->AsArray()) {
                    TPDFObject* f = pa->ItemResolved(0);
                    pd = f ? f->AsDictionary() : nullptr;
                }
            }
            // Straight from the raw bytes: no copy of them first.
            pdfsyntax::DecodeResult r =
                pdfsyntax::DecodeFilter(n->value, raw, ReadParams(pd), pdfsyntax::kEditingDecodePolicy);
            if (r.status != pdfsyntax::DecodeStatus::Ok) *whole = false;
            return std::move(r.bytes);
        }
        // With an array of filters, the raw bytes are copied once and then moved through each
        // filter in turn.
        std::string data(raw);
        TPDFArray* arr = filter->AsArray();
        // A /Filter that is neither a name nor an array leaves the data raw.
        if (!arr) return data;
        for (size_t i = 0; i < arr->Count(); ++i) {
            TPDFObject* f = arr->ItemResolved(i);
            TPDFName* n = f ? f->AsName() : nullptr;
            // Entries that are not names are skipped rather than treated as errors.
            if (!n) continue;
            const TPDFDictionary* pd = nullptr;
            if (parms) {
                // Parameters pair with filters by index. A lone dictionary applies only to the
                // first filter: [/A /B] with << ... >> gives the dictionary to A and defaults to
                // B.
                if (TPDFArray* pa = parms->AsArray()) {
                    TPDFObject* d = pa->ItemResolved(i);
                    pd = d ? d->AsDictionary() : nullptr;
                } else if (i == 0) {
                    pd = parms->AsDictionary();
                }
            }
            data = ApplyFilterTo(n->value, std::move(data), pd, whole);
        }
        return data;
    } catch (...) {
        *whole = false;
        return {};
    }
}
} // namespace

} // namespace pdfedit::filters
