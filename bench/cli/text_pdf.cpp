// Writes a plain text document for the benchmarks: N A4 pages of 45 lines of Helvetica text
// each (different on every page), Flate-compressed content streams, a classic cross-reference
// table. The top 150 points of each page stay empty, where the watermarks go by default.
// Usage: bench_text_pdf PAGES OUT.pdf
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Sizes the buffer to zlib's worst case for this input, lets compress2 at level 6 write the zlib
// stream and store its real length back into size, then trims the string to that length so it can
// go straight into a /FlateDecode stream.
std::string deflate(const std::string& in) {
    uLongf size = compressBound(in.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()), in.size(), 6);
    out.resize(size);
    return out;
}

// Picked by (seed >> 16) % 25 below, so that modulus must change with the length of this list.
const char* const kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit",
                              "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore",
                              "magna", "aliqua", "enim", "ad", "minim", "veniam", "quis", "nostrud"};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_text_pdf PAGES OUT.pdf\n");
        return 2;
    }
    const int pages = std::atoi(argv[1]);
    if (pages < 1) return 2;
    // Objects: 1 catalog, 2 pages, 3 font, then per page: page dictionary, content stream.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    // One generator runs across all pages from a fixed start, so every run writes the same file
    // while each page continues the sequence and gets different text.
    unsigned seed = 1;
    for (int p = 0; p < pages; ++p) {
        // Page p gets objects 4 + 2p and 5 + 2p, e.g. page 0 uses 4 and 5 and page 1 uses 6 and 7;
        // they match their place in objects because both are pushed in that order after the three
        // fixed ones.
        const int pageObj = 4 + 2 * p, contentObj = pageObj + 1;
        kids += std::to_string(pageObj) + " 0 R ";
        // Starts at y 692 = 842 − 150, keeping the top 150 points empty; 45 lines of 12-point
        // leading end at 692 − 540 = 152, where the page number goes.
        std::string text = "BT /F1 10 Tf 12 TL 72 692 Td\n";
        for (int line = 0; line < 45; ++line) {
            std::string words;
            for (int w = 0; w < 12; ++w) {
                // Linear congruential step; unsigned arithmetic wraps modulo 2^32, and the shift
                // drops the weaker low bits.
                seed = seed * 1103515245u + 12345u;
                words += std::string(kWords[(seed >> 16) % 25]) + " ";
            }
            // Words hold only letters and spaces, so nothing inside the parentheses needs
            // escaping.
            text += "(" + words + ") Tj T*\n";
        }
        text += "(page " + std::to_string(p + 1) + ") Tj ET\n";
        const std::string data = deflate(text);
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents " + std::to_string(contentObj) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(data.size()) + " /Filter /FlateDecode >>\nstream\n" + data +
                          "\nendstream");
    }
    // Filled only now, because the kids list is complete only after the loop.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Byte offset of "N 0 obj", read by the cross-reference table.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // The subsection starts at object 0, which is the free-list head with generation 65535, so it
    // counts one more entry than there are objects.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t off : offsets) {
        // Each entry is exactly 20 bytes: a 10-digit offset, a 5-digit generation, "n" and a
        // space-newline ending.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(argv[2], std::ios::binary) << out;
    return 0;
}
