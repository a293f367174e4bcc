// Times building the two watermark layers and flattening an A4 page at 96 PPI (794 × 1123),
// in several set-ups, and prints milliseconds per run (median of repeated runs).
#include "BmpFile.h"
#include "PageView.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace imaging;

namespace {

// Sets channel 0 to the low byte of x ^ y on every third row and every second column; all other
// pixels keep what the Bitmap constructor gives them.
Bitmap page() {
    Bitmap bm(794, 1123);
    for (int y = 0; y < bm.height(); y += 3)
        for (int x = 0; x < bm.width(); x += 2) bm.pixel(x, y)[0] = static_cast<std::uint8_t>(x ^ y);
    return bm;
}

// A ring between radius 70 and 80 around the centre (83, 83) plus a 59 × 15 bar across it, in
// channels 30, 30, 220.
Bitmap seal() {
    Bitmap bm(166, 166);
    for (int y = 0; y < 166; ++y)
        for (int x = 0; x < 166; ++x) {
            const int dx = x - 83, dy = y - 83, r2 = dx * dx + dy * dy;
            if ((r2 < 80 * 80 && r2 > 70 * 70) || (std::abs(dx) < 30 && std::abs(dy) < 8)) {
                std::uint8_t* p = bm.pixel(x, y);
                p[0] = 30, p[1] = 30, p[2] = 220;
            }
        }
    return bm;
}

// Diagonal stripes in rows 2–14 and columns 0–119, where (x / 3 + y) % 4 == 0, set to 0 in all
// three channels; the strip is 124 × 17.
Bitmap textLike() {
    Bitmap bm(124, 17);
    for (int y = 2; y < 15; ++y)
        for (int x = 0; x < 120; ++x)
            if ((x / 3 + y) % 4 == 0) bm.pixel(x, y)[0] = bm.pixel(x, y)[1] = bm.pixel(x, y)[2] = 0;
    return bm;
}

// Sorts the times and takes the middle one; with 15 runs that is index 7, and with an even count
// the upper middle.
double medianMs(const std::function<void()>& f, int runs) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto a = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main() {
    const Bitmap pg = page(), pic = seal(), txt = textLike();
    struct Setup {
        const char* name;
        // scale, t1 and a1 set the image layer; t2 and a2 set the text layer, which always stays
        // at 100%.
        int scale, t1;
        double a1;
        int t2;
        double a2;
    };
    const Setup setups[] = {
        {"defaults: image 100% T254, text T254", 100, 254, 0, 254, 0},
        {"image 100% T254 at 45deg, text T254", 100, 254, 45, 254, 0},
        {"image 300% T254 at 45deg, text T254 at 30deg", 300, 254, 45, 254, 30},
        {"image 250% T255, text T255", 250, 255, 0, 255, 0},
        {"image 9999% T254 at 45deg, text T254", 9999, 254, 45, 254, 0},
        {"image 9999% T254, text T254", 9999, 254, 0, 254, 0},
    };
    std::printf("page 794 x 1123; median of runs, milliseconds\n");
    for (const Setup& s : setups) {
        // Each setup uses a new view with two new layers, so no layer carries over from the
        // previous row.
        PageView view;
        view.setPage(pg);
        const int a = view.addLayer(), b = view.addLayer();
        // Both layers are timed as one unit; every run rebuilds them in place on the same layer
        // indices.
        const double build = medianMs([&] {
            SetWatermarkLayer(view, a, pic, 100, 120, s.scale, s.t1, s.a1);
            SetWatermarkLayer(view, b, txt, 300, 500, 100, s.t2, s.a2);
        }, 15);
        Bitmap flat;
        const double flatten = medianMs([&] { FlattenPageView(view, flat); }, 15);
        std::printf("%-48s layers %7.2f  flatten %7.2f  total %7.2f\n", s.name, build, flatten, build + flatten);
    }
    // The BMP rows use a view that holds only the page and no layers.
    Bitmap flat;
    PageView view;
    view.setPage(pg);
    FlattenPageView(view, flat);
    std::vector<std::uint8_t> out;
    const double bmp = medianMs([&] { out = writeBmp(flat); }, 15);
    // Reads back the bytes produced by the last write run.
    const double rd = medianMs([&] { (void)readBmp(out); }, 15);
    std::printf("%-48s write %7.2f  read %7.2f\n", "24-bit BMP of the page", bmp, rd);
    return 0;
}
