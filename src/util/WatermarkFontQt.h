#pragma once
// Conversions between WatermarkFont / TColor and Qt's QFont / QColor.
#include <QColor>
#include <QFont>
#include "WatermarkFont.h"

namespace vmutil {

// Face, pixel size (|height|; a positive cell height is used as the pixel size too), bold,
// italic, underline, strike-out, fixed pitch. Colour and charset are not part of a QFont.
QFont ToQFont(const WatermarkFont& font);
// Fills face, height (-pixel size, or -round(points * ppi / 72) for a point-sized font),
// style bits and pitch from the QFont; colour, charset and pixelsPerInch come from `base`.
WatermarkFont FromQFont(const QFont& qfont, const WatermarkFont& base);

// TColor (system colours mapped to their fixed values) to an opaque QColor, and back.
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// Installs QCoreApplication::processEvents(ExcludeUserInputEvents) as the message pump of
// the file routines (see PumpMessages in UtilUnit.h).
void InstallQtMessagePump();

} // namespace vmutil
