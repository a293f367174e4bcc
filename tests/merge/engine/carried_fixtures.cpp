/*
 * Builds small in-memory PDF files for the merge engine tests. File lays them out with fixed
 * object numbers: catalog 1, page tree 2, pages from 3, content streams from 60 and the
 * information dictionary at 90. The caller's extra objects must use other numbers. Alpha, Beta and
 * Form are built on File and add links, outlines, named destinations, page labels and form fields
 * by referring to those fixed numbers.
 */
#include "carried_fixtures.h"

#include "merge_fixtures.h"

namespace mergetest {

// With pages = 3, /Kids becomes "3 0 R 4 0 R 5 0 R", and the content streams become objects 60 to
// 62. pageExtra is keyed by zero-based page index, and its text is appended inside that page's
// dictionary. Title and the other texts are inserted without escaping.
std::string File(int pages, const std::map<int, std::string>& pageExtra, const std::map<int, std::string>& objects,
                 const std::string& rootEntries, const std::string& title)
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + rootEntries + " >>");
    std::string kids;
    for (int k = 0; k < pages; ++k)
        kids += std::to_string(3 + k) + " 0 R ";
    b.Object(2, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int k = 0; k < pages; ++k) {
        auto extra = pageExtra.find(k);
        b.Object(3 + k, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents "
                            + std::to_string(60 + k) + " 0 R " + (extra == pageExtra.end() ? "" : extra->second) + " >>");
        b.Stream(60 + k, "", "0 0 m 10 10 l S");
    }
    for (auto& [n, body] : objects)
        b.Object(n, body);
    if (!title.empty())
        b.Object(90, "<< /Title (" + title + ") >>");
    return b.Section(title.empty() ? "/Root 1 0 R" : "/Root 1 0 R /Info 90 0 R");
}

// Page k is object 3+k, so references to 3, 4 and 5 mean the first, second and third pages. The
// outline item One has /Count -1 with one child. The labels run lower-case roman from page 1, then
// decimal with prefix "A-" starting at 7 from page 3.
std::string Alpha()
{
    return File(3,
                {{0, "/Annots [ 10 0 R 11 0 R ]"}, {1, "/AA << /C << /S /GoTo /D [ 3 0 R /Fit ] >> >>"}},
                {{10, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P 3 0 R /Dest /intro >>"},
                 {11, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo /D [ 5 0 R /Fit ] >> >>"},
                 {20, "<< /Type /Outlines /First 21 0 R /Last 22 0 R /Count 2 >>"},
                 {21, "<< /Title (One) /Parent 20 0 R /Next 22 0 R /Dest [ 3 0 R /Fit ] /First 23 0 R /Last 23 0 R "
                      "/Count -1 /C [ 1 0 0 ] /F 2 >>"},
                 {22, "<< /Title (Two) /Parent 20 0 R /Prev 21 0 R /Dest /end >>"},
                 {23, "<< /Title (One.a) /Parent 21 0 R /A << /S /GoTo /D [ 4 0 R /Fit ] >> >>"}},
                "/Outlines 20 0 R /Dests << /intro [ 4 0 R /XYZ 0 0 0 ] /end [ 5 0 R /Fit ] >> "
                "/PageLabels << /Nums [ 0 << /S /r >> 2 << /S /D /P (A-) /St 7 >> ] >> /Lang (de)",
                "Alpha");
}

// The link's string destination resolves through a name tree with one intermediate node. That tree
// defines the same two names, intro and end, that Alpha puts in its /Dests dictionary.
std::string Beta()
{
    return File(2, {{0, "/Annots [ 10 0 R ]"}},
                {{10, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest (intro) >>"},
                 {30, "<< /Kids [ 31 0 R ] >>"},
                 {31, "<< /Names [ (end) 32 0 R (intro) [ 3 0 R /Fit ] ] /Limits [ (end) (intro) ] >>"},
                 {32, "<< /D [ 4 0 R /Fit ] >>"}},
                "/Names << /Dests 30 0 R >> /Lang (en)");
}

// Builds one page holding a text field and a zero-sized signature field. The parameters set the
// field value, the font's base name, whether /NeedAppearances is written and the /Q quadding
// number.
std::string Form(const std::string& value, const std::string& font, bool needAppearances, int quadding)
{
    return File(1, {{0, "/Annots [ 40 0 R 42 0 R ]"}},
                {{40, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (" + value
                          + ") /Rect [10 10 100 30] /P 3 0 R >>"},
                 {41, "<< /Type /Font /Subtype /Type1 /BaseFont /" + font + " >>"},
                 {42, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /V 43 0 R /Rect [0 0 0 0] /P 3 0 R >>"},
                 {43, "<< /Type /Sig /ByteRange [ 0 10 20 30 ] /Contents <00> >>"}},
                "/AcroForm << /Fields [ 40 0 R 42 0 R ] /DR << /Font << /F1 41 0 R >> >> /DA (/F1 10 Tf 0 g) /Q "
                    + std::to_string(quadding) + " " + std::string(needAppearances ? "/NeedAppearances true " : "") + "/SigFlags 3 >>");
}

} // namespace mergetest
