// ParseObject (placeholder until the lexer lands).
#include "PdfStructure.h"
namespace pdfedit {
TPDFObject* TPDFStructure::ParseObject(std::string_view, size_t, size_t& consumed) {
    consumed = 0;
    return NewNull();
}
} // namespace pdfedit
