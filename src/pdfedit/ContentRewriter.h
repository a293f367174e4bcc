#pragma once
// Takes the glyphs that lie wholly under the patches out of a content stream. The content is read
// with the content tokenizer while the graphics state (the CTM, saved and restored by q and Q) and
// the text state and matrices are followed; a text-showing operator (Tj, ', ", TJ) with a glyph to
// remove is written again as one TJ in which each removed glyph is the number that moves the
// text position as far as the glyph did, so everything shown after it (also after T*, ' and ")
// stays in place. Glyphs in the clipping render modes (Tr 4 to 7) stay: removing them would empty
// a clip. A form XObject drawn over a patch is read the same way; when it changes, the page (or
// the form that draws it) draws an edited copy under a new name, and the original is left as
// other pages and other places may show it. Every other byte is kept as it was.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ContentClip.h"
#include "FontMetrics.h"
#include "GlyphBoxes.h"

namespace pdfedit {

class TPDFDictionary;
class TPDFDocument;
class TPDFStream;

// What one page's rewriting shares: the patches, the fonts read so far, what was found.
struct TBurnContext {
    TPDFDocument* doc = nullptr;
    std::vector<TUserRect> patches;   // default user space
    std::map<const TPDFDictionary*, std::unique_ptr<TFontMetrics>> fonts;
    std::set<std::string> unmeasured;   // fonts whose shown text could not be measured
    long removed = 0;                   // glyphs taken out
    // Forms being read (a form that draws itself ends there) and how deep.
    std::set<const TPDFStream*> open;
    int depth = 0;
    // Edited form copies already made: by form, resources, matrix and text state.
    std::map<std::string, std::string> formNames;
};

// The graphics state a content stream starts with.
struct TContentStart {
    TMatrix ctm = kIdentityMatrix;
    TTextState text;
    const TFontMetrics* font = nullptr;
};

// The content with the glyphs under the patches taken out, or nothing when none was. `resources`
// names the fonts and XObjects (may be null: then nothing is found by name).
std::optional<std::string> RewriteContent(TBurnContext& context, std::string_view content, TPDFDictionary* resources,
                                          const TContentStart& start = {});

// Whether the stream's filters are all ones the engine decodes (Flate, LZW, ASCII hex and 85,
// run length): only such content can be read and written again.
bool DecodableContent(const TPDFStream& stream);

} // namespace pdfedit
