/*
 * Maps a filter name to a codec under a policy, runs that codec's kernel, undoes a predictor after
 * Flate or LZW, and then applies the policy's rule for damaged output. Only the two
 * predictor-using codecs go through the predictor step.
 */
#include "DecodePolicy.h"

#include "Ascii85.h"
#include "AsciiHex.h"
#include "Flate.h"
#include "Lzw.h"
#include "Predictor.h"
#include "RunLength.h"

#include <array>

namespace pdfsyntax {

namespace {

struct Names {
    Codec codec;
    std::string_view longName;
    std::string_view shortName;
};

// The order matters for contained names: the first long name found wins.
constexpr std::array<Names, 5> kNames{{
    {Codec::Flate, "FlateDecode", "Fl"},
    {Codec::Lzw, "LZWDecode", "LZW"},
    {Codec::AsciiHex, "ASCIIHexDecode", "AHx"},
    {Codec::Ascii85, "ASCII85Decode", "A85"},
    {Codec::RunLength, "RunLengthDecode", "RL"},
}};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// A plain search at every start position, comparing letters folded to lower case. For example,
// "flatedecode2" contains "FlateDecode" and matches.
bool ContainsAnyCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < part.size() && Lower(text[at + k]) == Lower(part[k])) ++k;
        if (k == part.size()) return true;
    }
    return false;
}

} // namespace

Codec CodecNamed(std::string_view filterName, const DecodePolicy& policy) {
    for (const Names& n : kNames) {
        // Entries are tried in table order, and the long-name test comes before the short-name
        // test, so the first entry that matches decides the codec.
        if (policy.containedNames ? ContainsAnyCase(filterName, n.longName) : filterName == n.longName) return n.codec;
        if (policy.shortNames && filterName == n.shortName) return n.codec;
    }
    return Codec::Other;
}

DecodeResult DecodeFilter(std::string_view filterName, std::string_view data, const DecodeParams& given,
                          const DecodePolicy& policy) {
    // Without readsParams the defaults apply: predictor 1, so no predictor step runs, and
    // earlyChange 1.
    const DecodeParams params = policy.readsParams ? given : DecodeParams{};
    DecodeResult r;
    const Codec codec = CodecNamed(filterName, policy);
    switch (codec) {
    case Codec::Flate: r = Inflate(data, policy.budget); break;
    case Codec::Lzw: r = LzwDecode(data, params.earlyChange, policy.budget); break;
    case Codec::AsciiHex: r = AsciiHexDecode(data); break;
    case Codec::Ascii85: r = Ascii85Decode(data, policy.budget); break;
    case Codec::RunLength: r = RunLengthDecode(data, policy.budget); break;
    case Codec::Other:
        // Other returns before the damage rule, so its status stays Ok and its bytes are either a
        // copy of the input or empty.
        if (policy.othersPassThrough) r.bytes.assign(data);
        return r;
    }
    // A predictor's status replaces only Ok, so when the kernel already failed, the kernel's
    // status is the one reported.
    if ((codec == Codec::Flate || codec == Codec::Lzw) && params.predictor >= 2) {
        DecodeResult undone = UndoPredictor(std::move(r.bytes), params);
        r.bytes = std::move(undone.bytes);
        if (r.status == DecodeStatus::Ok) r.status = undone.status;
    }
    // This also clears bytes that were damaged only by the predictor.
    if (r.status != DecodeStatus::Ok && !policy.keepsDamagedPrefix) r.bytes.clear();
    return r;
}

} // namespace pdfsyntax
