#pragma once
// Small PDF files written inline for the cross-reference and loading tests: each test shows
// its damage in the bytes it builds.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace corefixture {

// Writes objects one after another and remembers where each starts.
class PdfText {
public:
    explicit PdfText(std::string header = "%PDF-1.4\n") : text(std::move(header)) {}

    // Appends "n g obj\n<body>\nendobj\n" and returns the offset of its header.
    size_t Obj(int num, const std::string& body, int gen = 0) {
        size_t at = text.size();
        offsets[num] = at;
        text += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
        return at;
    }
    void Raw(const std::string& s) { text += s; }

    static std::string Entry(size_t offset, int gen, char type) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%010zu %05d %c \n", offset, gen, type);
        return buf;
    }
    // A classic table "0 size" over the remembered offsets (numbers without one are free).
    std::string Table(int size) const {
        std::string t = "xref\n0 " + std::to_string(size) + "\n" + Entry(0, 65535, 'f');
        for (int n = 1; n < size; ++n) {
            auto it = offsets.find(n);
            t += it == offsets.end() ? Entry(0, 0, 'f') : Entry(it->second, 0, 'n');
        }
        return t;
    }
    // Appends table, trailer and startxref; returns the table's offset.
    size_t Finish(const std::string& trailerKeys, int size = -1) {
        if (size < 0) size = offsets.empty() ? 1 : offsets.rbegin()->first + 1;
        size_t at = text.size();
        text += Table(size);
        text += "trailer\n<</Size " + std::to_string(size) + " " + trailerKeys + ">>\nstartxref\n" +
                std::to_string(at) + "\n%%EOF\n";
        return at;
    }

    std::string text;
    std::map<int, size_t> offsets;
};

// The four objects of a one-page document: catalog 1, pages 2, page 3, content stream 4.
inline void OnePage(PdfText& p, const std::string& content = "BT /F1 12 Tf (Hi) Tj ET") {
    p.Obj(1, "<</Type/Catalog/Pages 2 0 R>>");
    p.Obj(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
    p.Obj(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>>");
    p.Obj(4, "<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream");
}

} // namespace corefixture
