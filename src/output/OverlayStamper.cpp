#include "OverlayStamper.h"

#include <algorithm>
#include <vector>

#include "Brevane.h"
#include "ExtGState.h"
#include "FormXObject.h"
#include "PageResourceName.h"
#include "PageSource.h"
#include "PageTree.h"
#include "PdfDocument.h"
#include "PlacementMatrix.h"

namespace output {

namespace {

[[noreturn]] void failed(const std::string& outputPath) {
    throw OutputError(std::string("水印图像写入pdf失败!") + "\r\n" + outputPath);
}

// Grows `box` (llx lly urx ury; `empty`: nothing in it yet) by the unit square under `m`: where
// an image drawn with it can paint.
void growBox(double (&box)[4], bool& empty, const double (&m)[6]) {
    const double xs[4] = {m[4], m[4] + m[0], m[4] + m[2], m[4] + m[0] + m[2]};
    const double ys[4] = {m[5], m[5] + m[1], m[5] + m[3], m[5] + m[1] + m[3]};
    for (int i = 0; i < 4; ++i) {
        box[0] = empty ? xs[i] : std::min(box[0], xs[i]);
        box[1] = empty ? ys[i] : std::min(box[1], ys[i]);
        box[2] = empty ? xs[i] : std::max(box[2], xs[i]);
        box[3] = empty ? ys[i] : std::max(box[3], ys[i]);
        empty = false;
    }
}

} // namespace

void OverlayStamper::stampSelectedPage(const StampOptions& o, int index) {
    pdfedit::TPageGeometry g;
    if (engine_.SelectedPageGeometry(g) == 0) return;
    const PagePixelSize size = PageBitmapSize(g.DisplayWidth(), g.DisplayHeight(), o.ppi);
    const OverlayPage page = o.overlay(index, size.width, size.height);
    // The form's content names each image and state by its object number, so equal content
    // means equal drawing: the text is the form's identity.
    std::string content;
    std::vector<pdfedit::TFormResource> resources;
    double box[4] = {0, 0, 0, 0};
    bool boxEmpty = true;
    for (const OverlayMark& mark : page.marks) {
        if (!mark.picture) continue;
        const pdfedit::TPDFImage* image = imageFor(mark.picture, o.outputPath);
        const std::string imageName = "Im" + std::to_string(image->ObjectNumber());
        content += "q\n";
        if (mark.darken) {
            const pdfedit::TPDFDictionary* state = darkenState(mark.opacity, o.outputPath);
            const std::string stateName = "Gs" + std::to_string(state->objNumber);
            resources.push_back({"ExtGState", stateName, state});
            content += '/' + stateName + " gs\n";
        }
        const double pointsPerPixel = 72.0 / (static_cast<double>(o.ppi) * mark.scale);
        const pdfedit::TPlacementMatrix m =
            pdfedit::PlacementMatrix(g, mark.at.left * pointsPerPixel, mark.at.top * pointsPerPixel,
                                     mark.at.width() * pointsPerPixel, mark.at.height() * pointsPerPixel);
        for (double v : m.m) content += pdfedit::FormatNumber(v) + ' ';
        content += "cm\n/" + imageName + " Do\nQ\n";
        resources.push_back({"XObject", imageName, image->XObject()});
        growBox(box, boxEmpty, m.m);
    }
    if (content.empty()) return;
    // A point of margin: the matrices are written rounded, the box must not clip the images' edges.
    box[0] -= 1, box[1] -= 1, box[2] += 1, box[3] += 1;
    pdfedit::TPDFDocument& doc = engine_.Document();
    pdfedit::TPDFStream*& form = forms_[content];
    if (!form) form = pdfedit::NewFormXObject(doc, content, box, resources);
    if (!form) failed(o.outputPath);
    const std::string name = formName(*form);
    if (name.empty()) failed(o.outputPath);
    if (!painter_) painter_.emplace(doc);
    if (!painter_->DrawXObject(name)) failed(o.outputPath);
}

std::string OverlayStamper::formName(pdfedit::TPDFStream& form) {
    static const std::string kName = "BrevaneMarks";
    pdfedit::TPDFDocument& doc = engine_.Document();
    pdfedit::TPDFDictionary* resources = doc.PageTree().PageResources();
    if (!resources) return {};
    if (resources->Get("XObject", false)) return pdfedit::AddResourceToPage(doc, "XObject", form, kName);
    // No XObjects of its own: the page names the dictionary shared by every such page with this
    // form (a reference costs a page less than a dictionary). A later addition to it only gives
    // those pages a name they do not use.
    pdfedit::TPDFDictionary*& shared = sharedNames_[&form];
    if (!shared) {
        pdfedit::TPDFDictionary* names = doc.Pool().NewDictionary();
        names->Set(kName, doc.Pool().NewReference(form.objNumber, form.objGeneration));
        if (!doc.AddIndirectObject(names, true)) return {};
        shared = names;
    }
    resources->Set("XObject", doc.Pool().NewReference(shared->objNumber, shared->objGeneration));
    return kName;
}

pdfedit::TPDFImage* OverlayStamper::imageFor(const std::shared_ptr<const imaging::Bitmap>& picture,
                                             const std::string& outputPath) {
    // The same picture object (pages sharing their settings): no need to compare its pixels again.
    if (auto it = byPicture_.find(picture); it != byPicture_.end()) return it->second;
    pdfedit::TPDFImage* image = pdfedit::AddSoftMaskedImage(engine_.Document(), images_, *picture, &cache_);
    if (!image || !image->XObject()) failed(outputPath);
    byPicture_[picture] = image;
    return image;
}

// One graphics state per opacity for the whole document.
pdfedit::TPDFDictionary* OverlayStamper::darkenState(int opacity, const std::string& outputPath) {
    pdfedit::TPDFDictionary*& state = darken_[opacity];
    if (!state) state = pdfedit::NewDarkenGraphicsState(engine_.Document(), opacity / 255.0);
    if (!state) failed(outputPath);
    return state;
}

} // namespace output
