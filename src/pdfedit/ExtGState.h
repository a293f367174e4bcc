#pragma once
// Graphics-state parameter dictionaries (/ExtGState) the engine draws with, and their
// registration in the current page's resources.
#include <string>

namespace pdfedit {

class TPDFDocument;
class TPDFDictionary;

// << /Type /ExtGState /BM /Darken /ca opacity >> as a new indirect object: an image drawn in it
// darkens what lies below (per colour channel, the darker of the two wins), weighted by
// `opacity` (0..1) times its soft mask, when it has one.
TPDFDictionary* NewDarkenGraphicsState(TPDFDocument& doc, double opacity);

// Registers the indirect graphics state `state` in the current page's /ExtGState resources and
// returns the name to use with "gs": `preferred` when it is free or already names this object,
// else `preferred` followed by the lowest number that is. Empty when there is no current page.
std::string AddGraphicsStateToPage(TPDFDocument& doc, const TPDFDictionary& state, const std::string& preferred);

} // namespace pdfedit
