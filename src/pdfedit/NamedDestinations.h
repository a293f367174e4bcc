#pragma once
// Named destinations after pages were deleted: every destination whose page is gone is removed
// from the catalog's /Names /Dests name tree and from the older /Dests dictionary. A long
// document names a destination for every section, equation and figure; kept, those into the
// deleted pages would fill a one-page extract with thousands of objects that lead nowhere.
// A link that used such a name now names nothing, which readers treat as they treat a
// destination without a page.
#include <cstdint>
#include <unordered_set>

namespace pdfedit {

class TPDFDictionary;

// Removes the destinations into the pages numbered `deletedPages` (object numbers; a reference
// names its object by number alone). Name-tree nodes left empty are unlinked (an empty root
// stays) and the /Limits of changed nodes follow their remaining keys. The object numbers of
// every indirect destination and node unlinked go into `detached`: the writer leaves them out
// unless something else still reaches them. A cycle or a tree deeper than a reader would follow
// ends that branch unchanged.
void RemoveDestinationsIntoPages(TPDFDictionary* catalog, const std::unordered_set<std::int32_t>& deletedPages,
                                 std::unordered_set<std::int32_t>& detached);

} // namespace pdfedit
