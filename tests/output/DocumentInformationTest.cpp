// What the text watermark's variables read from a PDF: page labels by their styles, the title
// and author from the information dictionary or else the XMP packet, and nothing from a
// document that has none of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentInformation.h"

namespace {

// A PDF of `pages` empty pages whose catalog gets `catalogExtra`, plus `extra` objects from 4 on
// and, when `info` is given, an information dictionary.
std::string pdfWith(int pages, const std::string& catalogExtra, const std::vector<std::string>& extra,
                    const std::string& info = {}) {
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(4 + static_cast<int>(extra.size()) + i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    objects.push_back(info.empty() ? "null" : info);
    for (const std::string& e : extra) objects.push_back(e);
    for (int i = 0; i < pages; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + (info.empty() ? "" : " /Info 3 0 R") +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

QStringList labelsOf(const watermark::MarkDocument& d) {
    QStringList out;
    for (const QString& l : d.pageLabels) out << l;
    return out;
}

} // namespace

TEST(DocumentInformation, PageLabelStyles) {
    using output::LabelRange;
    const std::vector<LabelRange> ranges = {{0, "r", "", 1}, {3, "D", "", 1}, {6, "A", "附录", 1}, {9, "", "封底", 1},
                                            {10, "R", "", 4}, {12, "a", "", 26}};
    const char* expected[] = {"i", "ii", "iii", "1", "2", "3", "附录A", "附录B", "附录C", "封底", "IV", "V", "z", "aa", "bb"};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(output::PageLabel(ranges, i), expected[i]) << "page " << i;
    EXPECT_EQ(output::PageLabel({{2, "D", "p", 1}}, 0), "1");   // before the first range: the number
}

TEST(DocumentInformation, ReadFromTheDocument) {
    const QDateTime saved(QDate(2026, 1, 2), QTime(3, 4, 5));
    // Labels through a tree with kids, the title and author from the information dictionary.
    const std::string labelled = pdfWith(
        4, "/PageLabels 4 0 R", {"<< /Kids [5 0 R 6 0 R] >>", "<< /Nums [0 << /S /r >>] >>", "<< /Nums [2 << /S /D /P (S-) /St 7 >>] >>"},
        "<< /Title (Annual report) /Author <FEFF5F204E09> >>");
    const watermark::MarkDocument a = output::ReadMarkDocument(labelled, "", "/x/y/report.final.pdf", 4, true, saved);
    EXPECT_EQ(labelsOf(a), (QStringList{"i", "ii", "S-7", "S-8"}));
    EXPECT_EQ(a.title, QStringLiteral("Annual report"));
    EXPECT_EQ(a.author, QStringLiteral("张三"));
    EXPECT_EQ(a.fileName, QStringLiteral("report.final"));
    EXPECT_EQ(a.pageCount, 4);
    EXPECT_EQ(a.saved, saved);

    // Without the information asked for, the document is not read.
    const watermark::MarkDocument quick = output::ReadMarkDocument(labelled, "", "r.pdf", 4, false, saved);
    EXPECT_TRUE(quick.title.isEmpty());
    EXPECT_TRUE(quick.pageLabels.empty());

    // No information dictionary, no labels: empty texts and page numbers; a labels entry that
    // loops on itself ends.
    const std::string bare = pdfWith(2, "/PageLabels 4 0 R", {"<< /Kids [4 0 R] >>"});
    const watermark::MarkDocument b = output::ReadMarkDocument(bare, "", "scan.pdf", 2, true, saved);
    EXPECT_TRUE(b.title.isEmpty());
    EXPECT_TRUE(b.author.isEmpty());
    EXPECT_TRUE(b.pageLabels.empty());

    // Bytes that are no PDF: only what the caller knows.
    const watermark::MarkDocument c = output::ReadMarkDocument("not a pdf", "", "n.pdf", 1, true, saved);
    EXPECT_EQ(c.fileName, QStringLiteral("n"));
    EXPECT_TRUE(c.title.isEmpty());
}
