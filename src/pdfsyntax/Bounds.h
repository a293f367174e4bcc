// Bounds on work that hostile input could otherwise make unbounded.
#pragma once

namespace pdfsyntax {

// How deep arrays and dictionaries may nest inside one object. A builder meets a deeper
// container as broken input (the editing engine ends the enclosing containers there, the merge
// engine raises its error), so no input can exhaust the stack.
constexpr int kMaxNestingDepth = 500;

} // namespace pdfsyntax
