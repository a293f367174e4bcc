// The codec kernels and both decode policies on arbitrary bytes. The first byte picks what runs;
// the rest is the data. Besides not crashing, a kernel must keep to its budget, give an illegal
// byte only with a corrupt status, and decode what a test-side encoder made from the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Ascii85.h"
#include "AsciiHex.h"
#include "DecodePolicy.h"
#include "Flate.h"
#include "Lzw.h"
#include "Predictor.h"
#include "RunLength.h"

using namespace pdfsyntax;

namespace {

// 1 << 20, or 1,048,576 bytes, caps each decode so a small input cannot expand without bound.
constexpr std::size_t kBudget = std::size_t(1) << 20;

// Aborting turns a broken rule into a crash that the fuzzer records together with its input.
void Check(bool ok) {
    if (!ok) std::abort();
}

// A negative illegalByte means no illegal byte was met; any real one must come with a Corrupt
// status.
void CheckResult(const DecodeResult& r, std::size_t budget) {
    Check(r.bytes.size() <= budget);
    Check(r.illegalByte < 0 || r.status == DecodeStatus::Corrupt);
}

// Writes lowercase digit pairs, adds a newline after each byte divisible by 7 so the data holds
// whitespace, and ends with the > end mark.
std::string Hex(std::string_view data) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned char c : data) {
        s += digits[c >> 4];
        s += digits[c & 15];
        if (c % 7 == 0) s += '\n';
    }
    return s + ">";
}

std::string Base85(std::string_view data) {
    std::string s;
    for (std::size_t at = 0; at < data.size(); at += 4) {
        const std::size_t n = std::min<std::size_t>(4, data.size() - at);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k)
            v = v << 8 | (k < n ? static_cast<unsigned char>(data[at + k]) : 0u);
        // A full group of four zero bytes is written as z.
        if (v == 0 && n == 4) {
            s += 'z';
            continue;
        }
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        // A short last group of n bytes is padded with zeros and written as n + 1 characters, so 2
        // bytes become 3 characters.
        s.append(group, n + 1);
    }
    return s + "~>";
}

// A run of 2 to 128 equal bytes becomes the length byte 257 - run followed by the byte, so three
// a's become 254 then a. Any other byte goes as length 0 and itself, and 128 ends the data.
std::string RunLengthOf(std::string_view data) {
    std::string s;
    for (std::size_t at = 0; at < data.size();) {
        std::size_t run = 1;
        while (at + run < data.size() && run < 128 && data[at + run] == data[at]) ++run;
        if (run > 1) {
            s += static_cast<char>(257 - run);
            s += data[at];
        } else {
            s += '\0';
            s += data[at];
        }
        at += run;
    }
    return s + '\x80';
}

// Reads the first four bytes, each taken as zero when absent. They choose the predictor from eight
// values, 1 to 5 colors, the bits from six choices, 1 to 256 columns, and early change from the
// first byte's top bit. Empty data gives predictor 1, 1 color, 1 bit and 1 column.
DecodeParams ParamsFrom(std::string_view d) {
    DecodeParams p;
    auto at = [&](std::size_t i) { return i < d.size() ? static_cast<unsigned char>(d[i]) : 0; };
    const int predictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
    p.predictor = predictors[at(0) % 8];
    p.colors = at(1) % 5 + 1;
    const int bits[] = {1, 2, 4, 8, 16, 3};
    p.bitsPerComponent = bits[at(2) % 6];
    p.columns = at(3) + 1;
    p.earlyChange = at(0) >> 7;
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // An empty input has no selector byte.
    if (size == 0) return 0;
    const std::string_view data(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    switch (bytes[0] % 9) {
    case 0: {
        // Counting without keeping agrees with inflating.
        const DecodeResult r = Inflate(data, kBudget);
        CheckResult(r, kBudget);
        const std::size_t counted = InflatedSize(data, kBudget);
        // InflatedSize must report exactly what Inflate kept, or more than the budget when Inflate
        // stopped over it.
        Check(r.status == DecodeStatus::OverBudget ? counted > kBudget : counted == r.bytes.size());
        break;
    }
    case 1: CheckResult(LzwDecode(data, bytes[0] >> 7, kBudget), kBudget); break;
    // Two hex digits make one byte, so the output cannot be larger than the input.
    case 2: CheckResult(AsciiHexDecode(data), data.size()); break;
    case 3: CheckResult(Ascii85Decode(data, kBudget), kBudget); break;
    case 4: CheckResult(RunLengthDecode(data, kBudget), kBudget); break;
    case 5: {
        const DecodeParams p = ParamsFrom(data);
        // The first four bytes choose the parameters, and the rest are the rows, whose size bounds
        // the output.
        const std::string_view rows = data.substr(std::min<std::size_t>(4, data.size()));
        const DecodeResult r = UndoPredictor(std::string(rows), p);
        CheckResult(r, rows.size());
        break;
    }
    case 6: {
        // Deflated data inflates back whole; cut short it gives a prefix of the data.
        const std::string z = Deflate(data, bytes[0] >> 4 & 9);
        const DecodeResult whole = Inflate(z);
        Check(whole.status == DecodeStatus::Ok && whole.bytes == data);
        // cut is below z's size because data[0] is at most 255; with data[0] of 128 and 40 bytes
        // of z, cut is 20.
        const std::size_t cut = data.empty() ? 0 : static_cast<unsigned char>(data[0]) * z.size() / 256;
        const DecodeResult part = Inflate(std::string_view(z).substr(0, cut));
        Check(part.status == DecodeStatus::Truncated && data.substr(0, part.bytes.size()) == part.bytes);
        break;
    }
    case 7: {
        // The text codecs decode what their encoders made.
        Check(AsciiHexDecode(Hex(data)).bytes == data);
        const DecodeResult a85 = Ascii85Decode(Base85(data));
        Check(a85.status == DecodeStatus::Ok && a85.bytes == data);
        const DecodeResult rl = RunLengthDecode(RunLengthOf(data));
        Check(rl.status == DecodeStatus::Ok && rl.bytes == data);
        break;
    }
    case 8: {
        // A filter name from the data, then both policies over the rest.
        if (data.empty()) break;
        // split is data[0] % 20, capped at the bytes left, so the name is the next split bytes and
        // rest starts right after it.
        const std::size_t split = std::min<std::size_t>(static_cast<unsigned char>(data[0]) % 20, data.size() - 1);
        const std::string_view name = data.substr(1, split);
        const std::string_view rest = data.substr(std::min(split + 1, data.size()));
        const DecodeParams p = ParamsFrom(rest);
        for (const DecodePolicy* named : {&kEditingDecodePolicy, &kMergeDecodePolicy}) {
            DecodePolicy policy = *named;
            policy.budget = kBudget;   // a smaller budget keeps each run fast
            const DecodeResult r = DecodeFilter(name, rest, p, policy);
            CheckResult(r, policy.budget);
            // A policy that does not keep a damaged prefix must return no bytes on any status
            // other than Ok.
            if (r.status != DecodeStatus::Ok && !policy.keepsDamagedPrefix) Check(r.bytes.empty());
        }
        break;
    }
    }
    return 0;
}
