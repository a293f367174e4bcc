/*
 * Decides what a /Kids item is and carries out the entering and dropping steps of the
 * explicit-stack page tree walk. Next lives in the header and reads the frames that Enter and
 * Descend push.
 */
#include "PageTreeWalk.h"

namespace pdfedit {

PageTreeNodeKind ClassifyPageTreeNode(const TPDFDictionary* d) {
    const std::string_view type = d->TypeName();
    if (type == "Pages") return PageTreeNodeKind::Node;
    if (type == "Page") return PageTreeNodeKind::Page;
    // With no /Type, having /Kids is the only thing that tells a node from a page.
    if (type.empty()) return d->Has("Kids") ? PageTreeNodeKind::Node : PageTreeNodeKind::Page;
    return PageTreeNodeKind::Other;
}

PageTreeWalk::Entry PageTreeWalk::Enter(TPDFDictionary* node) {
    TPDFArray* kids = node->GetArray("Kids");
    if (!kids) return Entry::NoKids;
    // The depth check runs before the /Kids array is recorded, so a node refused as too deep is
    // not marked as entered.
    if (stack_.size() >= static_cast<std::size_t>(kMaxPageTreeDepth)) return Entry::TooDeep;
    if (!enteredKids_.insert(kids).second) return Entry::Repeated;
    stack_.push_back({node, kids, 0});
    return Entry::Entered;
}

bool PageTreeWalk::Descend(TPDFDictionary* node) {
    TPDFArray* kids = node->GetArray("Kids");
    // The /Kids array is not recorded here, so a later Enter of the same node still succeeds.
    if (!kids) return false;
    stack_.push_back({node, kids, 0});
    return true;
}

void PageTreeWalk::DropItem() {
    // Deleting shifts the later items left, so the next item now sits at index_. For example,
    // dropping index 2 of five items resets next from 3 to 2.
    kids_->Delete(index_);
    // The frame of the current item is the top one as long as no node was entered since.
    stack_.back().next = index_;
}

} // namespace pdfedit
