// The editing engine on arbitrary bytes: open, count and select every page (as the output
// commands do), measure the selected page, save the whole document.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Brevane.h"
#include "DocumentWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pdfedit::TBrevane engine;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    if (engine.OpenFromStream(in, "") == 0) return 0;
    const int pages = engine.DocumentPageCount();
    for (int p = 1; p <= pages && p <= 64; ++p) {
        if (engine.SelectPage(p) == 0) continue;
        pdfedit::TPageGeometry g;
        engine.SelectedPageGeometry(g);
    }
    if (pages > 1) engine.DeletePageRange(pages, 1);
    std::ostringstream out;
    (void)pdfedit::SaveToStream(engine.Document(), out);
    return 0;
}
