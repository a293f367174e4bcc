// Writes a document whose every page gives a different watermark patch, for the scaling rows of
// the benchmarks: N A4 pages covered by a grid of 60-point cells, each cell filled with a grey
// level drawn from the page number and the cell's place. Wherever a mark lies, the page under it
// differs from every other page's, so no patch is shared. Flate-compressed content streams, a
// classic cross-reference table.
// Usage: bench_distinct_pdf PAGES OUT.pdf
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string deflate(const std::string& in) {
    uLongf size = compressBound(in.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()), in.size(), 6);
    out.resize(size);
    return out;
}

// A well-mixed 64-bit value of (page, cell): neighbouring pages share no grey pattern.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_distinct_pdf PAGES OUT.pdf\n");
        return 2;
    }
    const int pages = std::atoi(argv[1]);
    if (pages < 1) return 2;
    std::ofstream file(argv[2], std::ios::binary);
    // Objects: 1 catalog, 2 pages, then per page: page dictionary, content stream. Written as
    // they are made, so a 20,000-page document is never held whole.
    std::vector<std::size_t> offsets;
    std::size_t at = 0;
    auto put = [&](const std::string& text) {
        file << text;
        at += text.size();
    };
    auto object = [&](int number, const std::string& body) {
        if (offsets.size() < static_cast<std::size_t>(number)) offsets.resize(number);
        offsets[number - 1] = at;
        put(std::to_string(number) + " 0 obj\n" + body + "\nendobj\n");
    };
    put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(3 + 2 * p) + " 0 R ";
    object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    char cell[64];
    for (int p = 0; p < pages; ++p) {
        const int pageObj = 3 + 2 * p, contentObj = pageObj + 1;
        std::string content;
        for (int row = 0; row < 15; ++row)
            for (int col = 0; col < 10; ++col) {
                const unsigned grey = mix((static_cast<std::uint64_t>(p) << 16) | (row << 8) | col) % 256;
                std::snprintf(cell, sizeof cell, "%.3f g %d %d 60 60 re f\n", grey / 255.0, col * 60, row * 60);
                content += cell;
            }
        const std::string data = deflate(content);
        object(pageObj, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                            std::to_string(contentObj) + " 0 R >>");
        object(contentObj, "<< /Length " + std::to_string(data.size()) + " /Filter /FlateDecode >>\nstream\n" + data +
                               "\nendstream");
    }
    const std::size_t xref = at;
    put("xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n");
    char line[32];
    for (std::size_t off : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        put(line);
    }
    put("trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n");
    return file ? 0 : 1;
}
