// Burn-in's content rewriting on arbitrary bytes: the bytes are read as a CMap (its codes and
// CIDs looked up), then as a page's content with fonts of every kind and a form that draws itself
// in its resources, and the glyphs under two patches taken out. Nothing may crash, loop or read
// outside the data; content comes back rewritten only when a glyph or a form was edited.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "CMapFile.h"
#include "ContentRewriter.h"
#include "ObjectStore.h"
#include "PdfDocument.h"
#include "PdfStructure.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

const char* const kResources =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /Widths [250 300 400 500] "
    "/FontDescriptor << /Ascent 700 /Descent -200 >> >> "
    "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /BaseEncoding /WinAnsiEncoding "
    "/Differences [65 /B /C 200 /Euro] >> >> "
    "/F3 << /Type /Font /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [<< /Subtype /CIDFontType2 "
    "/W [1 [600 700] 10 20 300] /W2 [1 [-900 300 800] 5 9 -1000 250 880] /DW2 [880 -1000] >>] >> "
    "/F4 << /Type /Font /Subtype /Type0 /Encoding /GBK-EUC-H /DescendantFonts [<< /Subtype /CIDFontType0 /DW 500 >>] >> "
    "/F5 << /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.02 0 1] /FontBBox [0 -10 50 80] /FirstChar 0 "
    "/Widths [50 60 70] >> >> >>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto map = pdfedit::ParseCMap(bytes)) {
        for (std::size_t at = 0; at < bytes.size() && at < 64;) {
            const int n = map->CodeLength(bytes.substr(at));
            Check(n >= 1 && n <= 4);
            map->Cid(0x41, n);
            at += static_cast<std::size_t>(n);
        }
    }
    pdfedit::TPDFDocument doc;
    pdfedit::TPDFObject* resources = doc.Pool().ParseObject(kResources);
    Check(resources && resources->AsDictionary());
    // A form that draws itself, with the content as its own.
    pdfedit::TPDFStream* form = doc.Pool().NewStream(std::string(bytes), false);
    form->Dict()->Set("Subtype", doc.Pool().NewName("Form"));
    form->Dict()->Set("Resources", resources);
    Check(doc.AddIndirectObject(form, true) != nullptr);
    pdfedit::TPDFDictionary* xobjects = doc.Pool().NewDictionary();
    xobjects->Set("Fm0", doc.Pool().NewReference(form->objNumber, form->objGeneration));
    resources->AsDictionary()->Set("XObject", xobjects);
    pdfedit::TBurnContext context;
    context.doc = &doc;
    context.patches = {{0, 0, 300, 300}, {100, 100, 500, 200}};
    const std::optional<std::string> edited = pdfedit::RewriteContent(context, bytes, resources->AsDictionary());
    Check(!edited || context.removed > 0 || !context.formNames.empty());
    return 0;
}
