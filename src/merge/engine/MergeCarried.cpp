// What a merge carries besides pages, source by source, and its writing into the catalog when
// the document is finished. Each kind lives in its own file (MergeOutlines, MergeDestinations,
// MergePageLabels, MergeForms, MergeMetadata); page targets are settled in MergePageTargets.
#include "Quilla.h"
#include "QuillaCarried.h"

namespace quilla {

TQuillaCarried& TQuilla::Carried()
{
    if (!carried_)
        carried_ = std::make_unique<TQuillaCarried>();
    return *carried_;
}

void TQuilla::ImportCarried(TQuilla& source, const std::string& name)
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

void TQuilla::BuildCarried()
{
    if (carried_ && !carried_->Built) {
        carried_->Built = true;
        BuildOutlines();
        BuildPageLabels();
        BuildForm();
    }
    SettlePageTargets();
    if (carried_)
        BuildNamedDestinations();
}

} // namespace quilla
