/*
 * Converts between UTF-8 and the byte forms of PDF text strings: PDFDocEncoding, UTF-16BE with a
 * byte order mark, or UTF-8 with its mark. Encoding prefers single bytes. If any one character has
 * no byte, the whole string falls back to UTF-16BE. Decoding picks the form from the leading
 * bytes. The two small tables serve both directions: pdfDocToUnicode indexes them by byte, and
 * pdfDocEncodingByte searches them by code point.
 */
#include "TextEncoding.h"

#include "Unicode.h"

namespace pdfedit {
namespace {

// PDFDocEncoding bytes 0x18..0x1F and 0x80..0xA0 differ from Latin-1; 0x7F, 0x9F and 0xAD
// are undefined. Every other printable byte from 0x20 is the Latin-1 character.
constexpr char32_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// A zero entry marks the undefined byte, and both lookups treat it as having no character.
constexpr char32_t kHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0 /*0x9F*/, 0x20AC};

char32_t pdfDocToUnicode(std::uint8_t b)
{
    if (b >= 0x18 && b <= 0x1F)
        return kLow[b - 0x18];
    if (b >= 0x80 && b <= 0xA0)
        return kHigh[b - 0x80] ? kHigh[b - 0x80] : 0xFFFD;
    if (b == 0x7F || b == 0xAD)
        return 0xFFFD;
    // Bytes 0x00 to 0x17 also come back unchanged, as their control code points.
    return b;
}

void appendUtf8(std::string& out, char32_t cp) { pdfsyntax::AppendUtf8(out, cp); }

} // namespace

std::vector<char32_t> utf8ToCodePoints(const std::string& s)
{
    std::vector<char32_t> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<std::uint8_t>(s[i]);
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, minimum = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= s.size() || (static_cast<std::uint8_t>(s[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<std::uint8_t>(s[j]) & 0x3F);
        }
        // A complete sequence that is overlong, out of range or a surrogate becomes one U+FFFD and
        // is skipped whole. A broken sequence also yields U+FFFD, but only its lead byte is
        // skipped, so the next byte is decoded afresh. Example: C0 80 gives one U+FFFD; E2 28
        // gives U+FFFD then "(".
        if (!ok || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            i = ok ? j : i + 1;
            continue;
        }
        out.push_back(cp);
        i = j;
    }
    return out;
}

std::string codePointsToUtf8(const std::vector<char32_t>& cps)
{
    std::string out;
    for (char32_t cp : cps)
        appendUtf8(out, cp);
    return out;
}

int pdfDocEncodingByte(char32_t cp)
{
    if (cp == 0x09 || cp == 0x0A || cp == 0x0D)
        return static_cast<int>(cp);
    if (cp >= 0x20 && cp <= 0x7E)
        return static_cast<int>(cp);
    // U+00AD is left out because byte 0xAD is undefined in PDFDocEncoding; code points from U+0080
    // to U+00A0 fall through to the table searches.
    if (cp >= 0xA1 && cp <= 0xFF && cp != 0xAD)
        return static_cast<int>(cp);
    for (int i = 0; i < 8; ++i)
        if (kLow[i] == cp)
            return 0x18 + i;
    for (int i = 0; i < 33; ++i)
        if (kHigh[i] != 0 && kHigh[i] == cp)
            return 0x80 + i;
    return -1;
}

std::string encodePdfTextString(const std::string& utf8)
{
    const std::vector<char32_t> cps = utf8ToCodePoints(utf8);
    std::string single;
    single.reserve(cps.size());
    bool fits = true;
    for (char32_t cp : cps) {
        const int b = pdfDocEncodingByte(cp);
        if (b < 0) {
            fits = false;
            break;
        }
        single += static_cast<char>(b);
    }
    if (fits)
        return single;
    std::string out("\xFE\xFF", 2);
    auto put16 = [&out](unsigned v) {
        out += static_cast<char>((v >> 8) & 0xFF);
        out += static_cast<char>(v & 0xFF);
    };
    for (char32_t cp : cps) {
        // Example: U+1F600 gives v = 0xF600, written as the units D83D DE00.
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            put16(0xD800 + (v >> 10));
            put16(0xDC00 + (v & 0x3FF));
        } else {
            put16(cp);
        }
    }
    return out;
}

std::string decodePdfTextString(const std::string& b)
{
    std::string out;
    if (b.size() >= 2 && static_cast<std::uint8_t>(b[0]) == 0xFE && static_cast<std::uint8_t>(b[1]) == 0xFF) {
        // A trailing odd byte is dropped. A high surrogate followed by a low one is joined, and
        // any other unit is passed on by itself.
        for (std::size_t i = 2; i + 1 < b.size(); i += 2) {
            char32_t u = (static_cast<std::uint8_t>(b[i]) << 8) | static_cast<std::uint8_t>(b[i + 1]);
            if (u >= 0xD800 && u <= 0xDBFF && i + 3 < b.size()) {
                const char32_t lo = (static_cast<std::uint8_t>(b[i + 2]) << 8) | static_cast<std::uint8_t>(b[i + 3]);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                    i += 2;
                }
            }
            appendUtf8(out, u);
        }
        return out;
    }
    // The UTF-8 form is decoded again, so malformed bytes come out as U+FFFD.
    if (b.size() >= 3 && b.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return codePointsToUtf8(utf8ToCodePoints(b.substr(3)));
    for (char c : b)
        appendUtf8(out, pdfDocToUnicode(static_cast<std::uint8_t>(c)));
    return out;
}

} // namespace pdfedit
