#pragma once
// PageTreeWalk: the one walk over a page tree's /Kids that the page tree, its repairs and the
// document check share. It visits /Kids items in tree order (the order viewers number pages)
// with an explicit stack, so no tree can exhaust the call stack, and it enters a node only
// while the tree is at most kMaxPageTreeDepth levels deep and only if its /Kids array was not
// entered before: a loop or a shared node is broken input, never a hang or a page counted
// twice. What an item is (page, node or neither) is ClassifyPageTreeNode's answer.
#include "InheritedPageKeys.h"
#include "PdfObjects.h"

#include <cstddef>
#include <unordered_set>
#include <vector>

namespace pdfedit {

// Deeper page trees than this are treated as broken (real trees are a handful of levels).
inline constexpr int kMaxPageTreeDepth = 256;

using pdfsyntax::kInheritedPageKeys;

enum class PageTreeNodeKind { Node, Page, Other };

// A Pages node (or a dictionary without /Type that has /Kids), a page (/Type /Page, or no
// /Type and no /Kids: some writers leave the type out), or something else that walks skip.
PageTreeNodeKind ClassifyPageTreeNode(const TPDFDictionary* d);

class PageTreeWalk {
public:
    struct Frame {
        TPDFDictionary* node;
        TPDFArray* kids;
        std::size_t next; // index of the next item to visit
    };
    enum class Entry {
        Entered,  // the node's items come next
        NoKids,   // the node has no /Kids array
        TooDeep,  // entering it would make the tree deeper than kMaxPageTreeDepth
        Repeated, // its /Kids array was entered before (a loop or a shared node)
    };

    // Enters node (the root, or a node met as an item) with the checks above, in that order.
    Entry Enter(TPDFDictionary* node);
    // Enters node without the depth and repeat checks (for a walk that keeps its own record of
    // the nodes it entered); false when it has no /Kids array.
    bool Descend(TPDFDictionary* node);

    // Moves to the next item in tree order; false when the walk is done. Before a node is left
    // (all its items visited), leave(frame) is called with it.
    template <class Leave> bool Next(Leave&& leave);
    bool Next() {
        return Next([](const Frame&) {});
    }

    // The item Next moved to (nullptr for a hole), the node whose /Kids holds it and its index.
    TPDFObject* Item() const { return item_; }
    TPDFDictionary* Node() const { return node_; }
    TPDFArray* Kids() const { return kids_; }
    std::size_t Index() const { return index_; }
    // Removes the current item from its /Kids; the walk goes on with the item after it. Only
    // before the item's own node is entered.
    void DropItem();

    // The nodes from the root down to the one holding the current item (or the one just
    // entered), outermost first.
    const std::vector<Frame>& Path() const { return stack_; }

private:
    std::vector<Frame> stack_;
    std::unordered_set<const TPDFObject*> enteredKids_;
    TPDFObject* item_ = nullptr;
    TPDFDictionary* node_ = nullptr;
    TPDFArray* kids_ = nullptr;
    std::size_t index_ = 0;
};

template <class Leave> bool PageTreeWalk::Next(Leave&& leave) {
    while (!stack_.empty()) {
        Frame& f = stack_.back();
        if (f.next >= f.kids->Count()) {
            leave(static_cast<const Frame&>(f));
            stack_.pop_back();
            continue;
        }
        index_ = f.next++;
        node_ = f.node;
        kids_ = f.kids;
        item_ = f.kids->Item(index_);
        return true;
    }
    return false;
}

} // namespace pdfedit
