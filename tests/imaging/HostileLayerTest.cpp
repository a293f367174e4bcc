// A 9999 % watermark, straight and turned 45°, on a screen-sized page: the composite is computed
// within page-sized memory. The check runs in a child process whose address space is limited to
// what it already uses plus a budget far below what a materialised layer would need.
#include "PageView.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace imaging;

namespace {

// Current virtual size of this process in bytes (from /proc/self/statm).
std::uint64_t virtualSize() {
    std::ifstream f("/proc/self/statm");
    std::uint64_t pages = 0;
    f >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

Bitmap seal() {
    Bitmap bm(166, 166);
    for (int y = 0; y < 166; ++y)
        for (int x = 0; x < 166; ++x) {
            const int dx = x - 83, dy = y - 83;
            const int r2 = dx * dx + dy * dy;
            if (r2 < 80 * 80 && r2 > 70 * 70) {
                std::uint8_t* p = bm.pixel(x, y);
                p[0] = 30;
                p[1] = 30;
                p[2] = 220;
            }
        }
    return bm;
}

// Page area 794 × 1123 (A4 at 96 PPI): result 2.7 MB. Budget: 64 MB above the current size.
// A materialised 9999 % layer would be 16598² pixels (≈ 1.1 GB with alpha; ≈ 2.2 GB turned 45°).
constexpr std::uint64_t kBudget = 64ull << 20;

void flattenHugeWatermark(double angle, int transparency) {
    PageView view;
    view.setPage(Bitmap(794, 1123, 240, 240, 240));
    const int i = view.addLayer();
    SetWatermarkLayer(view, i, seal(), 0, 0, 9999, transparency, angle);
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = virtualSize() + kBudget;
    if (setrlimit(RLIMIT_AS, &lim) != 0) std::_Exit(3);
    try {
        const Bitmap flat = FlattenPageView(view);
        if (flat.width() != 794 || flat.height() != 1123) std::_Exit(4);
        const Rect r = WatermarkRect(view.layers[i]);
        if (r.width() != 16598 || r.height() != 16598) std::_Exit(5);
    } catch (...) {
        std::_Exit(6);
    }
    std::_Exit(0);
}

} // namespace

TEST(HostileLayerDeathTest, HugeScaleStaysWithinPageSizedMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(flattenHugeWatermark(45, 254), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(flattenHugeWatermark(0, 255), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(flattenHugeWatermark(0, 254), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(flattenHugeWatermark(90, 255), ::testing::ExitedWithCode(0), "");
}

TEST(HostileLayerDeathTest, BudgetIsTightEnoughToCatchMaterialising) {
    // The same limit stops the materialised reference path even at 3000 % (a 4980² layer, within
    // Bitmap's caps), so the test above means something. A sanitizer's allocator aborts instead of
    // throwing when the limit is reached, so there the reference path cannot be caught failing.
    if (testsupport::sanitizerBuild()) GTEST_SKIP() << "allocation failure aborts in sanitizer builds";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PageView view;
            view.setPage(Bitmap(794, 1123));
            const int i = view.addLayer();
            SetWatermarkLayer(view, i, seal(), 0, 0, 3000, 254, 45);
            rlimit lim{};
            lim.rlim_cur = lim.rlim_max = virtualSize() + kBudget;
            setrlimit(RLIMIT_AS, &lim);
            try {
                (void)CompositeMaterialised(view, Rect{0, 0, 794, 1123});
            } catch (...) {
                std::_Exit(7);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(7), "");
}
