// The merge engine on arbitrary bytes: read the file, and when it loads, copy every page into a
// new document (the content rewrite runs on each), finish it and write it. Every failure the
// engine knows ends in EQuillaError; anything else escaping is a fault.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Quilla.h"
#include "QuillaObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        quilla::TQuilla source;
        if (source.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size)) == 0) return 0;
        if (source.IsEncrypted() || source.PagesCount() > 64) return 0;
        quilla::TQuilla dest;
        dest.BeginDoc();
        quilla::ImportAllPages(dest, source, 0);
        dest.FinishDocument();
        std::ostringstream out;
        dest.SaveToStream(out);
    } catch (const quilla::EQuillaError&) {
    }
    return 0;
}
