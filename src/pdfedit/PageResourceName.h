#pragma once
// Registering an indirect object in one category of the current page's resources (/XObject,
// /ExtGState, ...) under a name that is free there.
#include <string>

namespace pdfedit {

class TPDFDocument;
class TPDFObject;

// Registers the indirect object `object` in the current page's `category` resources (the
// category's dictionary is created when absent, replaced by an empty one when it is no
// dictionary) and returns the name to use in content: `preferred` when it is free or already
// names this object, else `preferred` followed by the lowest number that is. Empty when there
// is no current page or the object is not indirect.
std::string AddResourceToPage(TPDFDocument& doc, const std::string& category, const TPDFObject& object,
                              const std::string& preferred);

} // namespace pdfedit
