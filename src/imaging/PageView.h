#pragma once
// The layered page view: the rendered page as layer 0 and watermark layers above it, composited
// by fixed integer rules, then flattened to exactly the page area.
//
// Compositing draws the layers in index order onto a canvas that starts with the background colour:
//  - angle 0: a layer whose display size differs from its bitmap is resampled with the triangle
//    filter (Resample.h) and placed with its top-left at (x, y);
//  - angle != 0: the bitmap is resized to the display size by nearest pixel, turned counter-
//    clockwise (Rotate.h), alpha 255 where the layer had none and 0 in the uncovered corners, and
//    placed at (x + offsetX, y + offsetY);
//  - each pixel blends with w = min(transparency, alpha) by blendChannel (Blend.h), except that a
//    layer with transparency 255, no alpha, normal operation and no rotation is copied exactly.
// Only the pixels of the requested area are ever computed (inverse mapping into the scaled or
// rotated source), with results identical to materialising the whole scaled/rotated layer and
// cropping. Memory for compositing an area of A pixels: the A × 3-byte result, plus per scaled
// layer a filter window of at most 8 bytes × (visible columns) × (source rows feeding the visible
// rows) and tap tables linear in the visible width and height. Never proportional to the
// display size: a 9999 % picture turned 45° on a page costs page-sized memory.
#include "Bitmap.h"
#include "Blend.h"
#include "Resample.h"

#include <cstdint>
#include <vector>

namespace imaging {

struct Layer {
    Bitmap bitmap;                 // the layer's own copy; its alpha plane is the layer's alpha
    int x = 0;                     // top-left corner in page pixels (may be negative)
    int y = 0;
    int displayWidth = 0;          // 0 = the bitmap's own width
    int displayHeight = 0;         // 0 = the bitmap's own height
    int transparency = 255;        // 0..255, 255 = opaque
    LayerOperation operation = LayerOperation::Normal;
    double rotation = 0.0;         // degrees, counter-clockwise, about the display rectangle's centre
    bool selectable = true;        // picked by the mouse (the view's business; no effect here)
    bool visible = true;           // false: contributes nothing (a watermark that is switched off)
    // The picture brought its own alpha channel: scaling weights colours by it (no halo of the
    // colour under transparent pixels).
    bool alphaWeighted = false;
    // The copies of a mark tiled over the page (TiledLayer.h): its alpha says where the copies
    // lie. With `tileCopiesExactly` (copies of a mark that is copied exactly: opaque, normal,
    // unturned, no alpha of its own) a pixel of full alpha is copied as that mark's are.
    bool tiled = false;
    bool tileCopiesExactly = false;

    int effectiveWidth() const { return displayWidth != 0 ? displayWidth : bitmap.width(); }
    int effectiveHeight() const { return displayHeight != 0 ? displayHeight : bitmap.height(); }
};

struct Rgb {
    std::uint8_t r = 255, g = 255, b = 255;
};

class PageView {
public:
    std::vector<Layer> layers;     // index 0 = page layer, bottom
    int currentLayer = 0;
    Rgb background;                // fills canvas areas no layer covers (outside the page)

    // Makes `page` layer 0 at (0, 0), opaque and normal, and removes every other layer.
    void setPage(Bitmap page);
    // Removes all layers but layer 0 (layer 0 itself is kept, with its bitmap).
    void removeLayersAbovePage();
    // Removes everything.
    void clear();
    // Adds a layer at (0, 0), transparency 255, normal, angle 0, display size 0, with a bitmap of the
    // current layer's size filled with the background colour; it becomes current. Returns its index.
    int addLayer();
};

// Display size for a scale in per cent: round(scale × size / 100), halves to even, computed
// exactly in integers (82.5 → 82, 83.5 → 84). Capped at kMaxDisplaySide.
constexpr int kMaxDisplaySide = 1 << 28;
int DisplaySize(int scale, int size);

// Angle with whole multiples of 360 stored as 0 (other angles kept as given).
double NormalizedAngle(double angle);

// Puts a watermark picture on layer `layerIndex` of the view:
//  1. the layer gets a copy of `bitmap`, its alpha channel included: a picture with transparency
//     keeps it as the layer's alpha (when the bitmap has zero width or height the layer keeps its
//     bitmap and display size);
//  2. display size = DisplaySize(scale, own size) per axis (0 then means the own size);
//  3. transparency 255: normal operation, no key; below 255: every pixel with R, G, B all in
//     254..255 gets alpha 0, the others keep the picture's alpha (255 without one), and the
//     operation becomes `keyedOperation` (AND; Darken where the output draws marks with the
//     PDF's Darken blend mode, so the view shows what is saved);
//  4. position (x, y), transparency, angle (NormalizedAngle); the layer becomes visible.
// Returns true when `bitmap` has a non-zero width and height. Throws std::out_of_range for a bad index.
bool SetWatermarkLayer(PageView& view, int layerIndex, const Bitmap& bitmap, int x, int y,
                       int scale, int transparency, double angle,
                       LayerOperation keyedOperation = LayerOperation::And);

// Where a layer's pixels lie on the view once scaled and turned: its rectangle when unrotated,
// the rotated picture's bounding rectangle otherwise (view coordinates).
Rect LayerBounds(const Layer& layer);

// The layer's own pixels inside `area` (view coordinates), scaled and turned exactly as
// compositing draws them, before any blending: colour, and an alpha plane holding the weight
// each pixel would be drawn with apart from the transparency (the picture's alpha, the white
// key, 0 where the turned picture leaves the area). Memory is proportional to the area only.
// Equal to the same window of MaterialiseLayer.
Bitmap LayerPixels(const Layer& layer, const Rect& area);

// A watermark that is switched off: display size 1 × 1 and drawn nothing.
void HideWatermarkLayer(PageView& view, int layerIndex);

// The unrotated rectangle of a layer: (x, y) to (x + effective width, y + effective height).
Rect WatermarkRect(const Layer& layer);

// Composites all visible layers into the given area of view coordinates (page pixels). Pixels that
// no layer covers have the background colour. The result is area.width() × area.height(), no alpha.
Bitmap Composite(const PageView& view, const Rect& area);

// The flattened page: the composite cropped to layer 0's rectangle, a bitmap of the page's size in
// which pixel (x, y) is page pixel (x, y) with the watermarks on it. An empty view gives an empty
// bitmap.
Bitmap FlattenPageView(const PageView& view);
void FlattenPageView(const PageView& view, Bitmap& target);

// The pixels of `flat` inside `rect`, copied one to one into a new rect.width() × rect.height()
// bitmap; parts of the rectangle outside `flat` are white. Throws BitmapTooLarge past Bitmap's caps.
Bitmap WatermarkPatch(const Bitmap& flat, const Rect& rect);

// The part of `rect` that lies on a page of the given size (empty when none).
Rect ClipToPage(const Rect& rect, int pageWidth, int pageHeight);

// Reference path for tests and checks: each visible layer fully materialised (scaled or rotated
// bitmap with its placement), blended onto a canvas covering `area`. Same result as Composite,
// at the cost of display-sized memory.
struct MaterialisedLayer {
    Bitmap bitmap;      // scaled or rotated pixels, alpha plane when the layer blends with alpha
    int left = 0;       // top-left in view coordinates
    int top = 0;
    bool exactCopy = false;
};
MaterialisedLayer MaterialiseLayer(const Layer& layer);
Bitmap CompositeMaterialised(const PageView& view, const Rect& area);

} // namespace imaging
