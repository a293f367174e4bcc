#pragma once
// What a merge carries besides pages, gathered source by source and written into the catalog
// when the document is finished: the outline, named destinations, page labels, the form and the
// document metadata.
#include "QuillaObjects.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace quilla {

struct TQuillaLabelRange {
    std::int64_t Start = 0;     // first page index of the range in its source
    std::string Style;          // /S without "/", empty for none
    TQuillaObjectPtr Prefix;    // /P, or nil
    std::int64_t First = 1;     // /St
};

struct TQuillaCarried {
    bool Built = false;

    // One entry per source, each holding that source's outline below it.
    bool AnyOutline = false;
    std::vector<TQuillaDictionaryObject*> OutlineEntries;

    // Named destinations: key bytes -> destination, sorted bytewise.
    std::map<std::string, TQuillaObjectPtr> Dests;

    // Page labels of the sources that have them, by source.
    bool AnyLabels = false;
    std::unordered_map<const void*, std::vector<TQuillaLabelRange>> Labels;

    // The merged form.
    bool AnyForm = false;
    bool NeedAppearances = false;
    std::unique_ptr<TQuillaArrayObject> Fields = std::make_unique<TQuillaArrayObject>();
    std::unique_ptr<TQuillaArrayObject> CalculationOrder = std::make_unique<TQuillaArrayObject>();
    std::unique_ptr<TQuillaDictionaryObject> Resources = std::make_unique<TQuillaDictionaryObject>();
    bool HaveDA = false, HaveQ = false;
    std::string DA;
    std::int64_t Q = 0;
    std::set<std::string> FieldNames;  // top-level field names taken, as bytes

    // Catalog entries taken from the first source that has them.
    bool HaveLang = false, HaveViewerPreferences = false;
    bool HaveXmp = false;
    std::string Xmp;  // the first source's XMP packet, decoded
};

} // namespace quilla
