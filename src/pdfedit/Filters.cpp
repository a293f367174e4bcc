// Stream decoding: Flate, LZW, ASCII85, ASCIIHex, RunLength and the PNG/TIFF predictors.
#include "Filters.h"

#include "PdfObjects.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace pdfedit::filters {

namespace {
// A decoded stream never grows past this; beyond it the output is cut (compression bombs).
constexpr size_t kMaxDecoded = size_t(512) << 20;

int ParamInt(const TPDFDictionary* d, std::string_view key, int def) {
    return d ? d->GetInteger(key, def) : def;
}
} // namespace

DecodeParams ReadParams(const TPDFDictionary* parms) {
    DecodeParams p;
    p.predictor = ParamInt(parms, "Predictor", 1);
    p.colors = ParamInt(parms, "Colors", 1);
    p.bitsPerComponent = ParamInt(parms, "BitsPerComponent", 8);
    p.columns = ParamInt(parms, "Columns", 1);
    p.earlyChange = ParamInt(parms, "EarlyChange", 1);
    return p;
}

std::string FlateDecode(std::string_view in) {
    std::string out;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) return {};
    size_t cap = std::min(std::max<size_t>(in.size() * 4, 1024), kMaxDecoded);
    out.resize(cap);
    size_t inPos = 0;
    size_t have = 0;
    int rc = Z_OK;
    for (;;) {
        if (have == out.size()) {
            if (out.size() >= kMaxDecoded) break;
            out.resize(std::min(out.size() * 2, kMaxDecoded));
        }
        // zlib counts in uInt: feed at most 1 GiB at a time.
        size_t inChunk = std::min<size_t>(in.size() - inPos, 1u << 30);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + inPos));
        zs.avail_in = static_cast<uInt>(inChunk);
        size_t outChunk = std::min<size_t>(out.size() - have, 1u << 30);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + have);
        zs.avail_out = static_cast<uInt>(outChunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        inPos += inChunk - zs.avail_in;
        have += outChunk - zs.avail_out;
        if (rc == Z_STREAM_END || rc == Z_NEED_DICT || rc == Z_DATA_ERROR) break;
        if (rc == Z_BUF_ERROR) {
            // No progress possible: the input ran out before the stream end (keep the output),
            // unless only the output buffer was full.
            if (zs.avail_out != 0 || inPos >= in.size()) break;
            continue;
        }
        if (rc != Z_OK) {
            have = 0;   // memory or stream state error: no usable output
            break;
        }
        if (inPos >= in.size() && zs.avail_out != 0) break;   // input done, stream unfinished
    }
    inflateEnd(&zs);
    out.resize(have);
    return out;
}

std::string FlateEncode(std::string_view in) {
    uLongf bound = compressBound(static_cast<uLong>(in.size()));
    std::string out(bound, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &bound, reinterpret_cast<const Bytef*>(in.data()),
                  static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    // A copy at the real size: the worst-case buffer would otherwise stay with every
    // stored stream (compressed data is usually far smaller).
    return std::string(out.data(), bound);
}

std::string LZWDecode(std::string_view in, int earlyChange) {
    std::string out;
    // Table: entry i = prefix code + last byte; strings rebuilt by walking prefixes.
    struct Entry {
        int prefix;
        unsigned char byte;
        int length;
    };
    std::vector<Entry> table(4096);
    for (int i = 0; i < 256; ++i) table[i] = {-1, static_cast<unsigned char>(i), 1};
    int next = 258;
    int width = 9;
    int prev = -1;
    uint32_t bitBuf = 0;
    int bitCount = 0;
    size_t pos = 0;
    std::string tmp;
    auto emit = [&](int code) {
        int len = table[code].length;
        size_t start = out.size();
        out.resize(start + static_cast<size_t>(len));
        for (int c = code, k = len - 1; c >= 0 && k >= 0; c = table[c].prefix, --k) out[start + k] = static_cast<char>(table[c].byte);
    };
    auto firstByte = [&](int code) {
        while (table[code].prefix >= 0) code = table[code].prefix;
        return table[code].byte;
    };
    for (;;) {
        while (bitCount < width && pos < in.size()) {
            bitBuf = (bitBuf << 8) | static_cast<unsigned char>(in[pos++]);
            bitCount += 8;
        }
        if (bitCount < width) break;
        int code = static_cast<int>((bitBuf >> (bitCount - width)) & ((1u << width) - 1));
        bitCount -= width;
        if (code == 256) {   // clear table
            next = 258;
            width = 9;
            prev = -1;
            continue;
        }
        if (code == 257) break;   // end of data
        if (out.size() > kMaxDecoded) break;
        if (prev < 0) {
            if (code > 255) break;
            emit(code);
            prev = code;
            continue;
        }
        if (code < next) {
            emit(code);
            if (next < 4096) {
                table[next] = {prev, firstByte(code), table[prev].length + 1};
                ++next;
            }
        } else if (code == next && next < 4096) {
            table[next] = {prev, firstByte(prev), table[prev].length + 1};
            ++next;
            emit(code);
        } else {
            break;   // invalid code
        }
        prev = code;
        int limit = next + (earlyChange ? 1 : 0);
        if (limit >= 512 && width < 10 && limit >= (1 << 9)) width = 10;
        if (limit >= 1024 && width < 11) width = 11;
        if (limit >= 2048 && width < 12) width = 12;
    }
    return out;
}

std::string ASCII85Decode(std::string_view in) {
    std::string out;
    out.reserve(in.size() * 4 / 5 + 4);
    uint32_t group[5];
    int n = 0;
    for (unsigned char c : in) {
        if (c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32) continue;
        if (c == 'z' && n == 0) {
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u') break;
        group[n++] = c - '!';
        if (n == 5) {
            uint64_t v = 0;
            for (int k = 0; k < 5; ++k) v = v * 85 + group[k];
            uint32_t w = static_cast<uint32_t>(v);
            out += static_cast<char>(w >> 24);
            out += static_cast<char>(w >> 16);
            out += static_cast<char>(w >> 8);
            out += static_cast<char>(w);
            n = 0;
        }
    }
    if (n > 1) {
        for (int k = n; k < 5; ++k) group[k] = 84;
        uint64_t v = 0;
        for (int k = 0; k < 5; ++k) v = v * 85 + group[k];
        uint32_t w = static_cast<uint32_t>(v);
        for (int k = 0; k < n - 1; ++k) out += static_cast<char>(w >> (24 - 8 * k));
    }
    return out;
}

std::string ASCIIHexDecode(std::string_view in) {
    std::string digits;
    digits.reserve(in.size());
    for (unsigned char c : in) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) digits += static_cast<char>(c);
        else if (c >= 'a' && c <= 'z') digits += static_cast<char>(c - 32);
    }
    if (digits.size() % 2) digits += '0';
    auto hv = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        int h = hv(digits[i]), l = hv(digits[i + 1]);
        out += (h < 0 || l < 0) ? '\0' : static_cast<char>(h * 16 + l);
    }
    return out;
}

std::string RunLengthDecode(std::string_view in) {
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        unsigned char len = static_cast<unsigned char>(in[i++]);
        if (len == 128) break;
        if (len < 128) {
            size_t n = std::min<size_t>(len + 1u, in.size() - i);
            out.append(in.data() + i, n);
            i += n;
        } else {
            if (i >= in.size()) break;
            out.append(257u - len, in[i++]);
        }
        if (out.size() > kMaxDecoded) break;
    }
    return out;
}

std::string UndoPredictor(std::string data, const DecodeParams& p) {
    if (p.predictor < 2) return data;
    int colors = std::clamp(p.colors, 1, 64);
    int bpc = p.bitsPerComponent;
    if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) bpc = 8;
    int64_t columns = std::max(p.columns, 1);
    int64_t bitsPerPixel = static_cast<int64_t>(colors) * bpc;
    int64_t rowBytes64 = (bitsPerPixel * columns + 7) / 8;
    if (rowBytes64 > static_cast<int64_t>(data.size()) + 1) rowBytes64 = static_cast<int64_t>(data.size()) + 1;
    size_t rowBytes = static_cast<size_t>(std::max<int64_t>(rowBytes64, 1));
    size_t bpp = static_cast<size_t>(std::max<int64_t>((bitsPerPixel + 7) / 8, 1));

    if (p.predictor == 2) {
        // TIFF horizontal differencing, row by row.
        for (size_t r = 0; r < data.size(); r += rowBytes) {
            size_t len = std::min(rowBytes, data.size() - r);
            unsigned char* row = reinterpret_cast<unsigned char*>(data.data() + r);
            if (bpc == 8) {
                for (size_t i = static_cast<size_t>(colors); i < len; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - colors]);
            } else if (bpc == 16) {
                size_t step = static_cast<size_t>(colors) * 2;
                for (size_t i = step; i + 1 < len; i += 2) {
                    unsigned v = (row[i] << 8 | row[i + 1]) + (row[i - step] << 8 | row[i - step + 1]);
                    row[i] = static_cast<unsigned char>(v >> 8);
                    row[i + 1] = static_cast<unsigned char>(v);
                }
            } else {
                // 1, 2 or 4 bits: walk the samples of the row.
                int64_t samples = std::min<int64_t>(columns * colors, static_cast<int64_t>(len) * 8 / bpc);
                unsigned mask = (1u << bpc) - 1;
                auto get = [&](int64_t s) {
                    int64_t bit = s * bpc;
                    return (row[bit / 8] >> (8 - bpc - bit % 8)) & mask;
                };
                auto put = [&](int64_t s, unsigned v) {
                    int64_t bit = s * bpc;
                    int shift = static_cast<int>(8 - bpc - bit % 8);
                    row[bit / 8] = static_cast<unsigned char>((row[bit / 8] & ~(mask << shift)) | ((v & mask) << shift));
                };
                for (int64_t s = colors; s < samples; ++s) put(s, get(s) + get(s - colors));
            }
        }
        return data;
    }
    if (p.predictor < 10) return data;
    // PNG predictors: one filter-type byte before each row.
    std::string out;
    out.reserve(data.size());
    std::vector<unsigned char> prior(rowBytes, 0), cur(rowBytes, 0);
    size_t pos = 0;
    while (pos < data.size()) {
        int type = static_cast<unsigned char>(data[pos++]);
        size_t len = std::min(rowBytes, data.size() - pos);
        std::memcpy(cur.data(), data.data() + pos, len);
        pos += len;
        for (size_t i = 0; i < len; ++i) {
            unsigned a = i >= bpp ? cur[i - bpp] : 0;
            unsigned b = prior[i];
            unsigned c = i >= bpp ? prior[i - bpp] : 0;
            unsigned x = cur[i];
            switch (type) {
            case 1: x += a; break;
            case 2: x += b; break;
            case 3: x += (a + b) / 2; break;
            case 4: {
                int pa = std::abs(static_cast<int>(b) - static_cast<int>(c));
                int pb = std::abs(static_cast<int>(a) - static_cast<int>(c));
                int pc = std::abs(static_cast<int>(a) + static_cast<int>(b) - 2 * static_cast<int>(c));
                x += (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            default: break;
            }
            cur[i] = static_cast<unsigned char>(x);
        }
        out.append(reinterpret_cast<const char*>(cur.data()), len);
        std::swap(prior, cur);
    }
    return out;
}

std::string ApplyFilter(std::string_view name, std::string data, const TPDFDictionary* parms) {
    if (name == "FlateDecode" || name == "Fl") {
        std::string out = FlateDecode(data);
        DecodeParams p = ReadParams(parms);
        if (p.predictor >= 2) out = UndoPredictor(std::move(out), p);
        return out;
    }
    if (name == "LZWDecode") {
        DecodeParams p = ReadParams(parms);
        std::string out = LZWDecode(data, p.earlyChange);
        if (p.predictor == 2) out = UndoPredictor(std::move(out), p);
        return out;
    }
    if (name == "ASCII85Decode" || name == "A85") return ASCII85Decode(data);
    if (name == "ASCIIHexDecode") return ASCIIHexDecode(data);
    if (name == "RunLengthDecode" || name == "RL") return RunLengthDecode(data);
    return data;   // other filters (image codecs, unknown names) pass the data through
}

std::string DecodeStream(const TPDFStream& stream) {
    return DecodeData(*stream.Dict(), stream.Data());
}

std::string DecodeData(const TPDFDictionary& dictRef, std::string_view raw) {
    try {
        const TPDFDictionary* dict = &dictRef;
        TPDFObject* filter = dict->Get("Filter", true);
        if (!filter) return std::string(raw);
        TPDFObject* parms = dict->Has("DecodeParms") ? dict->Get("DecodeParms", true) : dict->Get("DP", true);
        std::string data(raw);
        if (TPDFName* n = filter->AsName()) {
            const TPDFDictionary* pd = nullptr;
            if (parms) {
                if (parms->AsDictionary()) pd = parms->AsDictionary();
                else if (TPDFArray* pa = parms->AsArray()) {
                    TPDFObject* f = pa->ItemResolved(0);
                    pd = f ? f->AsDictionary() : nullptr;
                }
            }
            return ApplyFilter(n->value, std::move(data), pd);
        }
        TPDFArray* arr = filter->AsArray();
        if (!arr) return data;
        for (size_t i = 0; i < arr->Count(); ++i) {
            TPDFObject* f = arr->ItemResolved(i);
            TPDFName* n = f ? f->AsName() : nullptr;
            if (!n) continue;
            const TPDFDictionary* pd = nullptr;
            if (parms) {
                if (TPDFArray* pa = parms->AsArray()) {
                    TPDFObject* d = pa->ItemResolved(i);
                    pd = d ? d->AsDictionary() : nullptr;
                } else if (i == 0) {
                    pd = parms->AsDictionary();
                }
            }
            data = ApplyFilter(n->value, std::move(data), pd);
        }
        return data;
    } catch (...) {
        return {};
    }
}

} // namespace pdfedit::filters
