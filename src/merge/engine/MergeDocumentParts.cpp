// What a merge carries besides pages, source by source, and its writing into the catalog when
// the document is finished. Each part lives in its own file (MergeOutlines, MergeDestinations,
// MergePageLabels, MergeForms, MergeMetadata); page targets are settled in MergePageTargets.
#include "Quilla.h"
#include "QuillaParts.h"

namespace quilla {

TQuillaParts& TQuilla::Parts()
{
    if (!parts_)
        parts_ = std::make_unique<TQuillaParts>();
    return *parts_;
}

void TQuilla::ImportDocumentParts(TQuilla& source, const std::string& name)
{
    if (&source == this || !begun_ || isLoadedDocument_ || !catalog_)
        return;
    SourceState& state = StateFor(source);
    ImportCatalogEntries(source, state);
    ImportOutline(source, state, name);
    ImportForm(source, state);
    ImportPageLabels(source, state);
    // Last: it rewrites the uses of destination names in everything copied for the source.
    ImportNamedDestinations(source, state);
    FinishDeferred(source, state);
}

void TQuilla::BuildDocumentParts()
{
    if (parts_ && !parts_->Built) {
        parts_->Built = true;
        BuildOutlines();
        BuildPageLabels();
        BuildForm();
    }
    SettlePageTargets();
    if (parts_)
        BuildNamedDestinations();
}

} // namespace quilla
