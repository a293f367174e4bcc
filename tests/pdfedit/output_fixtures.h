#pragma once
// Small PDF files written inline for the output-layer tests, with a correct classic table.
#include <cstdio>
#include <string>
#include <vector>

namespace outfix {

// Objects 1..n in order (each the text between "n 0 obj" and "endobj"); trailer entries added
// after /Size. An empty text gives no object and a free table line for its number.
inline std::string BuildPdf(const std::vector<std::string>& objects, const std::string& trailerExtra,
                            const std::string& version = "1.4")
{
    std::string out = "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(objects[i].empty() ? 0 : out.size());
        if (objects[i].empty())
            continue;
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t off : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 %c \n", off, off ? 'n' : 'f');
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " " + trailerExtra + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A one-page document: catalog 1, pages 2, page 3 with the given extra page entries, content 4.
inline std::string OnePage(const std::string& pageEntries, const std::string& content = "0 0 m 10 10 l S")
{
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R " + pageEntries + " /Contents 4 0 R >>",
                     "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
                    "/Root 1 0 R");
}

// The 2 x 2 24-bit BMP red, green (top row) / blue, white (bottom row) at 2835 pixels per metre.
inline std::string TwoByTwoBmp()
{
    std::string s(54, '\0');
    auto put32 = [&s](std::size_t at, unsigned v) {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    s[0] = 'B';
    s[1] = 'M';
    put32(2, 54 + 16);
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    s[26] = 1;
    s[28] = 24;
    put32(34, 16);
    put32(38, 2835);
    put32(42, 2835);
    s += std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);  // bottom row: blue, white (B G R)
    s += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);  // top row: red, green
    return s;
}

} // namespace outfix
