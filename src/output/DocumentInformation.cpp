/*
 * Builds the watermark variables for a document: its file name, save time, page count and, on
 * request, the title, author and page labels read from the PDF. Title and author come from the
 * Info dictionary and fall back to the XMP properties. collectLabels walks the catalog's
 * PageLabels number tree into LabelRange values, and PageLabel formats one page from them.
 */
#include "DocumentInformation.h"

#include <algorithm>
#include <set>

#include "InfoDict.h"
#include "PdfDocument.h"
#include "PdfObjects.h"
#include "TextEncoding.h"
#include "XmpPacket.h"

namespace output {

namespace {

std::string roman(int n, bool upper) {
    // Values outside 1..100000 are written in decimal. Thousands repeat "m": 1994 gives "mcmxciv"
    // and 4000 gives "mmmm".
    if (n <= 0 || n > 100000) return std::to_string(n);
    static const struct {
        int value;
        const char* text;
    } digits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                  {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},   {4, "iv"},  {1, "i"}};
    std::string out;
    for (const auto& d : digits)
        while (n >= d.value) out += d.text, n -= d.value;
    if (upper) std::transform(out.begin(), out.end(), out.begin(), [](char c) { return char(c - 'a' + 'A'); });
    return out;
}

// 1 → A, 26 → Z, 27 → AA, 52 → ZZ, 53 → AAA: the letter repeated.
std::string letters(int n, bool upper) {
    if (n <= 0 || n > 26 * 1000) return std::to_string(n);
    // 28 gives (28-1)/26+1 = 2 copies of the letter at (28-1)%26 = 1, which is "bb".
    return std::string(static_cast<size_t>((n - 1) / 26 + 1), static_cast<char>((upper ? 'A' : 'a') + (n - 1) % 26));
}

std::string textOf(const pdfedit::TPDFDictionary* d, std::string_view key) {
    // A null dictionary, or a missing or non-string entry, gives an empty string.
    const pdfedit::TPDFString* s = d ? d->GetString(key) : nullptr;
    return s ? pdfedit::decodePdfTextString(s->value) : std::string();
}

// Collects the (index, dictionary) pairs of a number tree, depth-bounded and cycle-safe.
void collectLabels(const pdfedit::TPDFDictionary* node, std::vector<LabelRange>& out,
                   std::set<const pdfedit::TPDFDictionary*>& seen, int depth) {
    // seen is shared across the whole walk, so a node reached twice contributes its ranges once.
    if (!node || depth > 32 || !seen.insert(node).second) return;
    if (const pdfedit::TPDFArray* nums = node->GetArray("Nums")) {
        // Nums is read as key/value pairs, and an odd trailing item is ignored.
        for (size_t i = 0; i + 1 < nums->Count(); i += 2) {
            const auto* key = dynamic_cast<const pdfedit::TPDFNumeric*>(nums->ItemResolved(i));
            const auto* dict = dynamic_cast<const pdfedit::TPDFDictionary*>(nums->ItemResolved(i + 1));
            // A pair is skipped unless its key is a number in 0..1e9 and its value is a
            // dictionary.
            if (!key || !dict || key->value < 0 || key->value > 1e9) continue;
            LabelRange r;
            r.firstPage = static_cast<int>(key->value);
            r.style = std::string(dict->GetNameValue("S"));
            r.prefix = textOf(dict, "P");
            // St defaults to 1, and values below 1 are raised to 1.
            r.start = std::max(1, dict->GetInteger("St", 1));
            out.push_back(r);
        }
    }
    if (const pdfedit::TPDFArray* kids = node->GetArray("Kids"))
        for (size_t i = 0; i < kids->Count(); ++i)
            collectLabels(dynamic_cast<const pdfedit::TPDFDictionary*>(kids->ItemResolved(i)), out, seen, depth + 1);
}

} // namespace

std::string PageLabel(const std::vector<LabelRange>& ranges, int pageIndex) {
    const LabelRange* at = nullptr;
    // The range with the greatest firstPage not above pageIndex wins, and on a tie the later one
    // wins. With ranges {0,"r"} and {4,"D",St 1}, page 6 gives 1+2 = "3" and page 2 gives "iii".
    for (const LabelRange& r : ranges)
        if (r.firstPage <= pageIndex && (!at || r.firstPage >= at->firstPage)) at = &r;
    if (!at) return std::to_string(pageIndex + 1);
    const int n = at->start + (pageIndex - at->firstPage);
    std::string number;
    // Any other style, including an empty one, leaves only the prefix.
    if (at->style == "D") number = std::to_string(n);
    else if (at->style == "R" || at->style == "r") number = roman(n, at->style == "R");
    else if (at->style == "A" || at->style == "a") number = letters(n, at->style == "A");
    return at->prefix + number;
}

watermark::MarkDocument ReadMarkDocument(const std::string& bytes, const std::string& password, const std::string& path,
                                         int pageCount, bool withInformation, const QDateTime& saved) {
    watermark::MarkDocument m;
    m.pageCount = pageCount;
    m.fileName = watermark::MarkFileName(QString::fromStdString(path));
    m.saved = saved;
    // Without information the result holds only the page count, file name and save time.
    if (!withInformation) return m;
    pdfedit::TPDFDocument doc;
    // A file that fails to load gives no title, author or labels.
    if (doc.LoadFromData(bytes, password) != pdfedit::lrOpened) return m;
    try {
        const pdfedit::TPDFDictionary* info = pdfedit::InfoDictionary(doc, false);
        std::string title = textOf(info, "Title");
        std::string author = textOf(info, "Author");
        if (title.empty()) title = doc.Xmp().Properties().title;
        if (author.empty()) author = doc.Xmp().Properties().creator;
        m.title = QString::fromStdString(title);
        m.author = QString::fromStdString(author);
        std::vector<LabelRange> ranges;
        std::set<const pdfedit::TPDFDictionary*> seen;
        if (doc.Catalog()) collectLabels(doc.Catalog()->GetDictionary("PageLabels"), ranges, seen, 0);
        // With no ranges, pageLabels stays empty rather than holding plain numbers.
        if (!ranges.empty())
            for (int i = 0; i < pageCount; ++i) m.pageLabels.push_back(QString::fromStdString(PageLabel(ranges, i)));
    } catch (const std::exception&) {
        // Damaged information reads as none: the variables give empty texts and page numbers.
    }
    return m;
}

} // namespace output
