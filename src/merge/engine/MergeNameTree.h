#pragma once
// Reading name trees and number trees of a source document, and the bytes of their keys.
#include "Quilla.h"

#include <functional>
#include <string>

namespace quilla {

// Calls visit(key, value) for every pair of the tree's leaves, in tree order. leafKey is
// "Names" for a name tree, "Nums" for a number tree. The walk is bounded in depth and never
// visits a node twice, so a tree that loops ends.
void ForEachTreeEntry(const TQuilla& doc, TQuillaObject* root, const char* leafKey,
                      const std::function<void(TQuillaObject* key, TQuillaObject* value)>& visit);

// The bytes a key stands for: a name with its #xx escapes decoded, a string with its hex
// digits decoded; empty for anything else.
std::string KeyBytes(const TQuillaObject* key);

// A literal string holding these bytes.
std::unique_ptr<TQuillaStringObject> LiteralString(std::string bytes);

} // namespace quilla
