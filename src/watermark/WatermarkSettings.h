#pragma once
// Every value of the watermark controls that composition and the outputs need, as one plain
// struct. The window gathers it from its controls (GatherWatermarkSettings, below);
// the command-line tool fills it from its options. Defaults are the window's declared defaults.
#include <memory>
#include <QString>
#include "Bitmap.h"
#include "Blend.h"
#include "MarkMode.h"
#include "TColor.h"
#include "TextLines.h"
#include "WatermarkFont.h"

namespace watermark {

class ChosenPicture;
struct MarkDocument;

struct ImageWatermarkSettings {
    bool enabled = true;             // chk_image "图片水印"
    // The picture file last accepted in the picture dialog; empty = no file chosen.
    // ".png" and ".gif" files (extension compared in lower case) are read again from disk at
    // every rebuild; any other file is not: `preview` is used instead (see below).
    QString picturePath;
    // The picture shown in the preview box (the window's img1): DefaultWatermarkPicture until
    // the user chooses a file. Null = the default picture; for a general-format path with no
    // preview (command line), the file is loaded through the general path once per rebuild.
    std::shared_ptr<const imaging::Bitmap> preview;
    // The window's record of the chosen file (PictureLoader.h): while a PNG or GIF cannot be read
    // again, the last picture that loaded from it stands in. Null: the file is read as it is.
    std::shared_ptr<ChosenPicture> chosen;
    int x = 0;                       // e_image_x, page pixels, 0..3000
    int y = 0;                       // e_image_y
    int scale = 100;                 // e_image_sfbl, per cent, 1..9999
    int transparency = 254;          // e_image, 0..255 (255 = opaque)
    int angle = 0;                   // e_xzjd_image, degrees counter-clockwise, -360..360
    // "按页宽": above 0, the picture's width in per cent of the page's width, which decides the
    // scale on each page (ResolveForPage); 0: the scale above.
    double widthPercent = 0;
};

struct TextWatermarkSettings {
    bool enabled = true;             // chk_word "文字水印"
    QString text = QStringLiteral("版权所有:Talven");   // edt_word; may hold line breaks
    TextAlign align = TextAlign::Centre;              // cb_text_align: how the lines line up
    vmutil::WatermarkFont font;      // edt_word's font, colour included (default 宋体, 13 px)
    int x = 0;                       // e_word_x
    int y = 0;                       // e_word_y
    int transparency = 254;          // e_word
    int angle = 0;                   // e_word_xz
    bool shadow = false;             // chk_ty "投影"
    vmutil::TColor shadowColor = vmutil::clGrayText;   // btn4's Tag ("ty_color")
    // "按页宽": above 0, the text's width in per cent of the page's width, which decides the
    // font's pixel height on each page (ResolveForPage); 0: the font's own height.
    double widthPercent = 0;
};

// "平铺": each switched-on watermark repeated over the whole page in a grid at its own angle,
// through the place the user put it (TilePlan.h).
struct TileSettings {
    bool enabled = false;            // chk_tile
    int gapPoints = -1;              // e_tile_gap: between neighbouring copies; -1 = one mark height
    bool stagger = false;            // chk_tile_stagger: every other row shifted by half a step
    int ppi = 96;                    // pixels per inch of the page pixels (converts the gap)
};

struct WatermarkSettings {
    ImageWatermarkSettings image;
    TextWatermarkSettings text;
    TileSettings tile;
    // rb1 "每页都添加水印" checked: every page gets the watermarks; otherwise (rb2) only the
    // current page does.
    bool allPages = false;
    // How the PDF outputs put the watermarks on the pages. In overlay mode a watermark below
    // transparency 255 combines with the page as the darker of the two (what the saved PDF
    // shows), in the other modes by AND.
    MarkMode mode = MarkMode::Patch;
    // What the text's variables stand for (MarkVariables.h); null: the text is drawn as it
    // stands. ResolveForPage puts in the values of one page.
    std::shared_ptr<const MarkDocument> document;
};

// The operation a keyed watermark layer (transparency below 255) combines with the page.
inline imaging::LayerOperation KeyedOperation(const WatermarkSettings& s) {
    return s.mode == MarkMode::Overlay ? imaging::LayerOperation::Darken : imaging::LayerOperation::And;
}

} // namespace watermark

class TForm1;
// The main window's watermark control values (defined with the window's watermark handlers,
// src/app/TForm1Watermark.cpp). Declared here so every window handler file that uses the
// settings can gather them.
watermark::WatermarkSettings GatherWatermarkSettings(const TForm1& form);
