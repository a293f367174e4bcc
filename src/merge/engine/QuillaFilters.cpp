#include "QuillaFilters.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace quilla {

namespace {

[[noreturn]] void IllegalCharacter(unsigned char c)
{
    char text[32];
    std::snprintf(text, sizeof text, "Illegal character <%02x>", c);
    throw EQuillaError(text);
}

bool IsFilterWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

std::string Lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return r;
}

// Inflates the whole input; false when the data is corrupt, ends early or passes the limit.
bool Inflate(std::string_view in, std::string& out, std::size_t maxOutput)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    std::size_t step = (in.size() + 255) / 256 * 256;
    if (step < 4096)
        step = 4096;
    std::size_t base = out.size();
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (out.size() - base >= maxOutput) {
            inflateEnd(&z);
            return false;
        }
        std::size_t have = out.size();
        out.resize(have + step);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + have);
        z.avail_out = static_cast<uInt>(step);
        rc = inflate(&z, Z_NO_FLUSH);
        out.resize(have + step - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;  // the input ended before the end of the compressed data
        if (rc == Z_BUF_ERROR)
            rc = Z_OK;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END && out.size() - base <= maxOutput;
}

bool Lzw(std::string_view in, std::string& out, int earlyChange, std::size_t maxOutput)
{
    std::vector<std::string> table;
    auto reset = [&] {
        table.assign(258, std::string());
        for (int k = 0; k < 256; ++k)
            table[static_cast<std::size_t>(k)] = std::string(1, static_cast<char>(k));
    };
    reset();
    int codeBits = 9;
    std::uint32_t buffer = 0;
    int bits = 0;
    std::size_t pos = 0, base = out.size();
    int previous = -1;
    for (;;) {
        while (bits < codeBits && pos < in.size()) {
            buffer = (buffer << 8) | static_cast<unsigned char>(in[pos++]);
            bits += 8;
        }
        if (bits < codeBits)
            return true;  // every input byte used
        int code = static_cast<int>((buffer >> (bits - codeBits)) & ((1u << codeBits) - 1));
        bits -= codeBits;
        if (code == 256) {
            reset();
            codeBits = 9;
            previous = -1;
            continue;
        }
        if (code == 257)
            return true;
        std::string entry;
        if (code < static_cast<int>(table.size())) {
            entry = table[static_cast<std::size_t>(code)];
            if (previous >= 0)
                table.push_back(table[static_cast<std::size_t>(previous)] + entry[0]);
        } else if (code == static_cast<int>(table.size()) && previous >= 0) {
            const std::string& p = table[static_cast<std::size_t>(previous)];
            entry = p + p[0];
            table.push_back(entry);
        } else {
            return false;
        }
        out += entry;
        if (out.size() - base > maxOutput)
            return false;
        previous = code;
        std::size_t next = table.size() + static_cast<std::size_t>(earlyChange);
        if (next >= 4096)
            codeBits = 12;
        else if (next >= 2048)
            codeBits = 12;
        else if (next >= 1024)
            codeBits = 11;
        else if (next >= 512)
            codeBits = 10;
        if (table.size() >= 4096)
            table.resize(4096);  // a full table stays as it is until the next reset code
    }
}

void AsciiHex(std::string_view in, std::string& out)
{
    int high = -1;
    for (unsigned char c : in) {
        if (IsFilterWhite(c))
            continue;
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c == '>') {
            if (high >= 0)
                out.push_back(static_cast<char>(high << 4));
            return;
        } else
            IllegalCharacter(c);
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>((high << 4) | v));
            high = -1;
        }
    }
    if (high >= 0)
        out.push_back(static_cast<char>(high << 4));
}

void Ascii85(std::string_view in, std::string& out)
{
    std::uint32_t group[5];
    int n = 0;
    auto flush = [&](int count) {
        for (int k = count; k < 5; ++k)
            group[k] = 84;
        std::uint64_t v = 0;
        for (int k = 0; k < 5; ++k)
            v = v * 85 + group[k];
        for (int k = 0; k < count - 1; ++k)
            out.push_back(static_cast<char>((v >> (24 - 8 * k)) & 0xFF));
    };
    for (unsigned char c : in) {
        if (IsFilterWhite(c))
            continue;
        if (c == '~')
            break;
        if (c == 'z' && n == 0) {
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u')
            IllegalCharacter(c);
        group[n++] = c - '!';
        if (n == 5) {
            flush(5);
            n = 0;
        }
    }
    if (n > 0)
        flush(n);
}

void RunLength(std::string_view in, std::string& out)
{
    std::size_t i = 0;
    while (i < in.size()) {
        unsigned len = static_cast<unsigned char>(in[i++]);
        if (len == 128)
            return;
        if (len < 128) {
            std::size_t n = std::min<std::size_t>(len + 1, in.size() - i);
            out.append(in.substr(i, n));
            i += n;
        } else if (i < in.size()) {
            out.append(257 - len, in[i++]);
        }
    }
}

} // namespace

void DecodeStreamData(std::string_view input, std::string& output, std::string_view filterName)
{
    std::string name = Lower(filterName);
    if (name.find("flatedecode") != std::string::npos) {
        if (!Inflate(input, output, static_cast<std::size_t>(-1) / 2))
            throw EQuillaError("error");
    } else if (name.find("lzwdecode") != std::string::npos) {
        if (!Lzw(input, output, 1, static_cast<std::size_t>(-1) / 2))
            throw EQuillaError("error");
    } else if (name.find("asciihexdecode") != std::string::npos) {
        AsciiHex(input, output);
    } else if (name.find("ascii85decode") != std::string::npos) {
        Ascii85(input, output);
    } else if (name.find("runlengthdecode") != std::string::npos) {
        RunLength(input, output);
    }
}

std::string DeflateBest(std::string_view data)
{
    uLongf bound = compressBound(static_cast<uLong>(data.size()));
    std::string out(bound, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &bound, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), 9) != Z_OK)
        throw EQuillaError("error");
    out.resize(bound);
    return out;
}

} // namespace quilla
