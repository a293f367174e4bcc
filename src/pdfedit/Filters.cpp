#include "Filters.h"
#include "PdfObjects.h"
namespace pdfedit::filters {
std::string FlateEncode(std::string_view in) { return std::string(in); }
std::string DecodeStream(const TPDFStream& s) { return std::string(s.Data()); }
} // namespace pdfedit::filters
