#pragma once
// Small PDF files written inline for the document and page-tree tests, so the reader sees
// the structure (and the damage) in the test itself.
#include "PdfDocument.h"
#include "PageTree.h"

#include <map>
#include <string>

namespace docfixture {

// Writes the objects (number -> body text) with a correct classic table and a trailer
// holding /Size, /Root 1 0 R and `trailerExtra`. Numbers missing from the map are free.
inline std::string buildPdf(const std::map<int, std::string>& objects, const std::string& trailerExtra = "",
                            const std::string& header = "%PDF-1.4\n") {
    std::string out = header;
    const int highest = objects.empty() ? 0 : objects.rbegin()->first;
    std::map<int, std::size_t> offsets;
    for (const auto& [num, body] : objects) {
        offsets[num] = out.size();
        out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(highest + 1) + "\n";
    char line[32];
    for (int i = 0; i <= highest; ++i) {
        auto it = offsets.find(i);
        if (it == offsets.end()) std::snprintf(line, sizeof line, "%010d %05d f \n", 0, i == 0 ? 65535 : 0);
        else std::snprintf(line, sizeof line, "%010zu %05d n \n", it->second, 0);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(highest + 1) + " /Root 1 0 R " + trailerExtra + " >>\n";
    out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

inline std::string stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Five pages in a flat tree (objects 3..7, content 8..12). Page 2 draws image 13 that only it
// uses; pages 3 and 4 share image 14; page 5 uses image 15 through a form XObject 16 and page
// 3 uses image 15 directly. Outline items: 21 -> page 2 (/Dest), 22 -> page 1 (/Dest),
// 23 -> page 3 (GoTo action).
inline std::map<int, std::string> fivePages() {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R 4 0 R 5 0 R 6 0 R 7 0 R ] /Count 5 /MediaBox [ 0 0 612 792 ] >>";
    const char* res[5] = {
        "<< >>",
        "<< /XObject << /Own 13 0 R >> >>",
        "<< /XObject << /Shared 14 0 R /Deep 15 0 R >> >>",
        "<< /XObject << /Shared 14 0 R >> >>",
        "<< /XObject << /Form 16 0 R >> >>",
    };
    for (int i = 0; i < 5; ++i) {
        o[3 + i] = "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(8 + i) + " 0 R /Resources " + res[i] + " >>";
        o[8 + i] = stream("", "BT (page " + std::to_string(i + 1) + ") Tj ET");
    }
    const std::string img = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8";
    o[13] = stream(img, "A");
    o[14] = stream(img, "B");
    o[15] = stream(img, "C");
    o[16] = stream("/Type /XObject /Subtype /Form /BBox [ 0 0 1 1 ] /Resources << /XObject << /Im 15 0 R >> >>", "/Im Do");
    o[20] = "<< /Type /Outlines /First 21 0 R /Last 23 0 R /Count 3 >>";
    o[21] = "<< /Title (to 2) /Parent 20 0 R /Next 22 0 R /Dest [ 4 0 R /Fit ] >>";
    o[22] = "<< /Title (to 1) /Parent 20 0 R /Prev 21 0 R /Next 23 0 R /Dest [ 3 0 R /Fit ] >>";
    o[23] = "<< /Title (to 3) /Parent 20 0 R /Prev 22 0 R /A << /S /GoTo /D [ 5 0 R /XYZ 0 0 0 ] >> >>";
    return o;
}

// The object of number n (loaded), or nullptr.
inline pdfedit::TPDFObject* object(pdfedit::TPDFDocument& doc, int n) { return doc.LookupIndirect(n); }

inline pdfedit::TPDFStream* streamObject(pdfedit::TPDFDocument& doc, int n) {
    pdfedit::TPDFObject* o = doc.LookupIndirect(n);
    return o ? o->AsStream() : nullptr;
}

} // namespace docfixture
