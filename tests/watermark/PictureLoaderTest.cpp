// Reading watermark pictures: transparency kept on every road (PNG, GIF, general formats),
// the error texts, the default picture, and which picture composition uses.
#include <gtest/gtest.h>

#include <filesystem>

#include <QImage>

#include "GuiApp.h"
#include "PictureLoader.h"
#include "TestSupport.h"

using namespace watermark;
namespace fs = std::filesystem;

namespace {

// 4 × 3 GIF: red, with pixel (0, 0) transparent (palette index 2) and pixel (3, 2) green.
const unsigned char kTransparentGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x00, 0x03, 0x00, 0xf1, 0x00, 0x00, 0xff, 0x00, 0x00,
    0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x02,
    0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x02, 0x04, 0x14, 0x8e, 0x19,
    0x05, 0x00, 0x3b};
// Two-frame 4 × 3 animation: the first frame red, the second blue.
const unsigned char kAnimatedGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x00, 0x03, 0x00, 0xf0, 0x00, 0x00, 0xff, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x21, 0xff, 0x0b, 0x4e, 0x45,
    0x54, 0x53, 0x43, 0x41, 0x50, 0x45, 0x32, 0x2e, 0x30, 0x03, 0x01, 0x00, 0x00, 0x00, 0x2c, 0x00,
    0x00, 0x00, 0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x02, 0x03, 0x84, 0x8f, 0x56, 0x00, 0x21, 0xf9,
    0x04, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x03, 0x00, 0x80,
    0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x02, 0x03, 0x84, 0x8f, 0x56, 0x00, 0x3b};

// Plain colour triple with a defaulted ==, so EXPECT_EQ can compare pixels directly; the
// operator<< below makes a failed comparison print the three numbers.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
// Without this printer a failed Rgb comparison would show raw object bytes instead of the colour.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}
// The pixel bytes are taken in the order blue, green, red from the lowest address, so p[2] is red
// and p[0] is blue.
Rgb at(const imaging::Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.pixel(x, y);
    return {p[2], p[1], p[0]};
}
// A bitmap without an alpha plane counts as fully opaque (255), so opaque and transparent results
// can be checked the same way; alpha sits in its own row per y, indexed by x.
int alphaAt(const imaging::Bitmap& b, int x, int y) { return b.hasAlpha() ? b.alphaRow(y)[x] : 255; }

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

// 3 × 2 picture: (0,0) fully transparent red, (1,0) opaque blue, (2,0) half-transparent black,
// row 1 opaque green.
QImage transparentPicture() {
    // ARGB32 is not premultiplied, so each setPixel keeps its colour as given, even under zero or
    // partial alpha.
    QImage img(3, 2, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(255, 0, 0, 0));
    img.setPixel(1, 0, qRgba(0, 0, 255, 255));
    img.setPixel(2, 0, qRgba(0, 0, 0, 128));
    for (int x = 0; x < 3; ++x)
        img.setPixel(x, 1, qRgba(0, 255, 0, 255));
    return img;
}

// gtest builds a new fixture object for every test, so each test writes into a fresh temporary
// directory through the initializer of dir.
class PictureLoaderTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test; Qt's image readers and font rendering need the
    // application object.
    static void SetUpTestSuite() { ensureGuiApp(); }
    fs::path dir = testsupport::makeTempDir("pic");
    // A format Qt cannot write records a non-fatal failure, but the path is still returned so the
    // test goes on and fails on the load.
    fs::path save(const QImage& img, const std::string& name, const char* format) {
        const fs::path p = dir / name;
        EXPECT_TRUE(img.save(qpath(p), format));
        return p;
    }
    // Writes the bytes exactly as given; used for the hand-made GIFs that Qt is not asked to
    // encode.
    fs::path bytes(const std::string& name, const unsigned char* data, size_t size) {
        const fs::path p = dir / name;
        testsupport::writeFile(p, std::string(reinterpret_cast<const char*>(data), size));
        return p;
    }
};

} // namespace

// Every road keeps a picture's transparency as the bitmap's alpha, colours as stored (not
// premultiplied, not composited over anything); a fully opaque picture has no alpha plane.
TEST_F(PictureLoaderTest, TransparencyIsKeptOnEveryRoad) {
    // The PNG is encoded once; its bytes are copied under the other names, so every road below
    // reads the same content.
    const fs::path png = save(transparentPicture(), "t.png", "PNG");
    const std::string data = testsupport::readFile(png);
    // Same PNG content under an upper-case extension, no extension, a foreign extension and inside
    // a folder whose name ends in .png, plus a real TIFF: every one must come back as the same 3 ×
    // 2 picture with its alpha.
    for (const std::string name : {"t.png", "UPPER.PNG", "noext", "x.dat", "folder.png/inside", "t.tif"}) {
        const fs::path p = dir / name;
        // The TIFF is re-encoded by Qt rather than copied, so that file holds TIFF data and not
        // PNG bytes.
        if (name == "t.tif") {
            save(transparentPicture(), name, "TIFF");
        } else if (name != "t.png") {
            fs::create_directories(p.parent_path());
            testsupport::writeFile(p, data);
        }
        const imaging::Bitmap b = LoadWatermarkPicture(qpath(p));
        // ASSERT stops this test on a wrong size, since the pixel reads below would go out of
        // range.
        ASSERT_EQ(b.width(), 3) << name;
        ASSERT_EQ(b.height(), 2) << name;
        ASSERT_TRUE(b.hasAlpha()) << name;
        // Only the alpha of (0, 0) is checked: its colour does not matter once alpha is zero.
        EXPECT_EQ(alphaAt(b, 0, 0), 0) << name;
        EXPECT_EQ(at(b, 1, 0), (Rgb{0, 0, 255})) << name;
        EXPECT_EQ(alphaAt(b, 1, 0), 255) << name;
        // Half-transparent black must stay black with alpha 128; composited over white it would
        // turn grey.
        EXPECT_EQ(at(b, 2, 0), (Rgb{0, 0, 0})) << name;
        EXPECT_EQ(alphaAt(b, 2, 0), 128) << name;
        EXPECT_EQ(at(b, 0, 1), (Rgb{0, 255, 0})) << name;
    }
    // An opaque picture with an alpha channel: no alpha plane, so it draws exactly as before.
    QImage opaque = transparentPicture();
    // fill keeps the ARGB32 format, so the saved file still carries an alpha channel, all of it
    // 255.
    opaque.fill(qRgba(9, 8, 7, 255));
    EXPECT_FALSE(LoadWatermarkPicture(qpath(save(opaque, "opaque.png", "PNG"))).hasAlpha());
    // The extension comes lower-cased with its dot, from the last path component only; a dot in a
    // folder name gives an empty result, with either kind of separator.
    EXPECT_EQ(PictureExtension(QStringLiteral("/a/b.c/Pic.PnG")), QStringLiteral(".png"));
    EXPECT_EQ(PictureExtension(QStringLiteral("/a/b.c/pic")), QString());
    EXPECT_EQ(PictureExtension(QStringLiteral("C:\\x.y\\pic")), QString());
}

TEST_F(PictureLoaderTest, GifTransparentColourIsTransparent) {
    const fs::path gif = bytes("t.gif", kTransparentGif, sizeof kTransparentGif);
    const imaging::Bitmap b = LoadGifPicture(qpath(gif));
    ASSERT_EQ(b.width(), 4);
    ASSERT_EQ(b.height(), 3);
    // The GIF's transparent palette entry has to come back as alpha 0, with the other pixels
    // opaque.
    EXPECT_EQ(alphaAt(b, 0, 0), 0);
    EXPECT_EQ(at(b, 1, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(alphaAt(b, 1, 0), 255);
    EXPECT_EQ(at(b, 3, 2), (Rgb{0, 255, 0}));
    // Through the extension dispatch too (.GIF in capitals).
    const fs::path upper = bytes("T.GIF", kTransparentGif, sizeof kTransparentGif);
    // The dispatch must give a bitmap equal to the direct GIF road's, so a capital .GIF is routed
    // to the GIF loader.
    EXPECT_EQ(LoadWatermarkPicture(qpath(upper)), b);
}

TEST_F(PictureLoaderTest, AnimatedGifGivesItsFirstFrame) {
    const fs::path gif = bytes("anim.gif", kAnimatedGif, sizeof kAnimatedGif);
    // Every pixel must be red, the first frame's colour; any blue would mean the second frame was
    // used.
    const imaging::Bitmap b = LoadGifPicture(qpath(gif));
    ASSERT_EQ(b.width(), 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(at(b, x, y), (Rgb{255, 0, 0})) << x << "," << y;
}

TEST_F(PictureLoaderTest, GeneralRoadReadsOtherFormats) {
    QImage img(5, 4, QImage::Format_RGB32);
    img.fill(QColor(10, 20, 30));
    img.setPixel(4, 3, qRgb(200, 100, 50));
    // Opaque RGB32 content through the dispatch in each format.
    for (const char* fmt : {"BMP", "JPG", "TIFF"}) {
        const fs::path p = save(img, std::string("p.") + fmt, fmt);
        const imaging::Bitmap b = LoadWatermarkPicture(qpath(p));
        ASSERT_EQ(b.width(), 5) << fmt;
        ASSERT_EQ(b.height(), 4) << fmt;
        // JPEG is lossy, so only its size is checked; the other formats must keep both marked
        // colours exactly.
        if (std::string(fmt) != "JPG") {
            EXPECT_EQ(at(b, 0, 0), (Rgb{10, 20, 30})) << fmt;
            EXPECT_EQ(at(b, 4, 3), (Rgb{200, 100, 50})) << fmt;
        }
    }
}

// Each case must throw PictureError with exactly the expected text; the general road names the
// file after its message, the PNG road gives a fixed error name.
TEST_F(PictureLoaderTest, ErrorTexts) {
    const std::string missing = (dir / "missing").string();
    const fs::path garbage = dir / "garbage";
    testsupport::writeFile(garbage, "this is not a picture at all");
    // A PNG cut off in the middle of its data.
    QImage big(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            big.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) & 255));
    const fs::path full = save(big, "full.png", "PNG");
    const std::string fullBytes = testsupport::readFile(full);
    const fs::path cut = dir / "cut.png";
    testsupport::writeFile(cut, fullBytes.substr(0, fullBytes.size() / 2));

    // A BMP header claiming 60000 × 60000 pixels (3.6 G pixels) with no pixel data behind it.
    std::string huge(54, '\0');
    // Stores v little-endian at byte offset at, as BMP header fields are laid out.
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            huge[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    huge[0] = 'B';
    huge[1] = 'M';
    // File size and pixel-data offset are both 54 (14-byte file header plus 40-byte info header),
    // so no pixel bytes follow; 60000 wide and high, 1 plane, 24 bits per pixel.
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 60000);
    put32(22, 60000);
    huge[26] = 1;
    huge[28] = 24;
    const fs::path hugeBmp = dir / "huge.bmp";
    testsupport::writeFile(hugeBmp, huge);
    const fs::path hugePng = dir / "huge.png";
    // The same header under a .png name for the PNG road, which is expected to report it as a
    // memory failure rather than an unknown format.
    testsupport::writeFile(hugePng, huge);

    // Label for the failure message, a call that must throw, and the exact text its error must
    // carry.
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {"general absurd size", [&] { LoadGeneralPicture(qpath(hugeBmp)); }, "图像加载失败!" + hugeBmp.string()},
        {"png road absurd size", [&] { LoadPngPicture(qpath(hugePng)); }, "Gdiplus Error: OutOfMemory"},
        {"png missing", [&] { LoadPngPicture(QString::fromStdString(missing + ".png")); },
         "Gdiplus Error: FileNotFound"},
        {"png not a picture",
         [&] {
             // The garbage is copied under a .png name inside the call, so the PNG road is chosen;
             // overwrite keeps a repeated run from failing on the existing file.
             fs::copy_file(garbage, dir / "g.png", fs::copy_options::overwrite_existing);
             LoadPngPicture(qpath(dir / "g.png"));
         },
         "Gdiplus Error: UnknownImageFormat"},
        {"png truncated", [&] { LoadPngPicture(qpath(cut)); }, "Gdiplus Error: OutOfMemory"},
        {"png is a folder", [&] { LoadPngPicture(qpath(dir)); }, "Gdiplus Error: FileNotFound"},
        {"gif missing", [&] { LoadGifPicture(QString::fromStdString(missing + ".gif")); },
         "图像信息获取失败!" + missing + ".gif"},
        {"general missing", [&] { LoadGeneralPicture(QString::fromStdString(missing + ".jpg")); },
         "图像加载失败!" + missing + ".jpg"},
        {"general garbage", [&] { LoadGeneralPicture(qpath(garbage)); }, "图像加载失败!" + garbage.string()},
        {"size of garbage", [&] { ReadPictureSize(qpath(garbage)); }, "图像信息获取失败!" + garbage.string()},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // Non-fatal, so the remaining cases still run; an exception other than PictureError
            // escapes the loop and fails the test.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const PictureError& e) {
            EXPECT_EQ(std::string(e.what()), c.text) << c.what;
        }
    }
}

TEST_F(PictureLoaderTest, ReadPictureSizeAndFilledBitmap) {
    const fs::path gif = bytes("t.gif", kTransparentGif, sizeof kTransparentGif);
    EXPECT_EQ(ReadPictureSize(qpath(gif)), QSize(4, 3));
    // clGrayText comes out as its fixed value 6D6D6D, checked at the bottom-right pixel.
    const imaging::Bitmap grey = NewFilledBitmap(3, 2, vmutil::clGrayText);
    ASSERT_EQ(grey.width(), 3);
    ASSERT_EQ(grey.height(), 2);
    EXPECT_EQ(at(grey, 2, 1), (Rgb{0x6D, 0x6D, 0x6D}));
    // MakeTColor takes red, green, blue in that order.
    EXPECT_EQ(at(NewFilledBitmap(1, 1, vmutil::MakeTColor(1, 2, 3)), 0, 0), (Rgb{1, 2, 3}));
}

TEST_F(PictureLoaderTest, DefaultPictureIsARedSealOnWhite) {
    const imaging::Bitmap& b = DefaultWatermarkPicture();
    ASSERT_EQ(b.width(), 166);
    ASSERT_EQ(b.height(), 166);
    EXPECT_FALSE(b.hasAlpha());
    // The four corners and a point near the top middle are white: the seal does not reach the
    // edges.
    for (const auto& [x, y] : {std::pair{0, 0}, {165, 0}, {0, 165}, {165, 165}, {83, 1}})
        EXPECT_EQ(at(b, x, y), (Rgb{255, 255, 255})) << x << "," << y;
    int red = 0;
    for (int y = 0; y < 166; ++y)
        for (int x = 0; x < 166; ++x) {
            const Rgb c = at(b, x, y);
            if (c.r > 150 && c.g < 80 && c.b < 80)
                ++red;
        }
    // More than 2000 of the 166 × 166 = 27556 pixels must be strongly red.
    EXPECT_GT(red, 2000);
}

TEST_F(PictureLoaderTest, CompositionPictureIsFetchedAfreshEachTime) {
    ImageWatermarkSettings s;
    // With no picture path the default picture is used.
    EXPECT_EQ(PictureForComposition(s), DefaultWatermarkPicture());

    // PNG: read from disk at every call, so a changed file shows and a deleted one fails.
    QImage a(2, 2, QImage::Format_RGB32);
    a.fill(Qt::black);
    s.picturePath = qpath(save(a, "w.png", "PNG"));
    // A preview unlike the file, so the PNG results below show that the PNG road ignores it.
    s.preview = std::make_shared<imaging::Bitmap>(9, 9, 1, 2, 3);   // what the preview box shows
    EXPECT_EQ(at(PictureForComposition(s), 0, 0), (Rgb{0, 0, 0}));
    a.fill(Qt::blue);
    save(a, "w.png", "PNG");
    EXPECT_EQ(at(PictureForComposition(s), 0, 0), (Rgb{0, 0, 255}));
    fs::remove(dir / "w.png");
    // A plain PNG path has no fallback: a deleted file throws, even though a preview exists.
    EXPECT_THROW(PictureForComposition(s), PictureError);

    // Chosen in the window: while the file cannot be read the last picture that loaded stands
    // in, and the failure is noticed once, naming the file, until the file reads again.
    a.fill(Qt::red);
    const fs::path chosenPath = save(a, "c.png", "PNG");
    s.picturePath = qpath(chosenPath);
    // Holds the path together with the last bitmap that loaded from it.
    s.chosen = std::make_shared<ChosenPicture>(s.picturePath, LoadPngPicture(s.picturePath));
    // Preset so the check below shows that a successful call clears the notice.
    std::string notice = "stale";
    EXPECT_EQ(at(PictureForComposition(s, &notice), 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(notice, "");
    a.fill(Qt::green);
    save(a, "c.png", "PNG");
    EXPECT_EQ(at(PictureForComposition(s, &notice), 0, 0), (Rgb{0, 255, 0}));
    fs::remove(chosenPath);
    // The file is gone: the chosen picture's last bitmap (green) stands in, not the preview.
    EXPECT_EQ(at(PictureForComposition(s, &notice), 0, 0), (Rgb{0, 255, 0}));   // the last one loaded
    // The notice is the load error, CRLF, then the full path.
    EXPECT_EQ(notice, "Gdiplus Error: FileNotFound\r\n" + chosenPath.string());
    EXPECT_EQ(at(PictureForComposition(s, &notice), 0, 0), (Rgb{0, 255, 0}));
    // Still unreadable: the same bitmap, but an empty notice.
    EXPECT_EQ(notice, "") << "noticed once";
    a.fill(Qt::blue);
    save(a, "c.png", "PNG");
    // A successful read stores the new bitmap and re-arms the notice for the next failure.
    EXPECT_EQ(at(PictureForComposition(s, &notice), 0, 0), (Rgb{0, 0, 255}));
    fs::remove(chosenPath);
    PictureForComposition(s, &notice);
    EXPECT_FALSE(notice.empty()) << "noticed again after the file had come back";
    // Dropped so the cases below go through the plain path rules.
    s.chosen.reset();

    // Any other format: the preview picture, not the file.
    s.picturePath = qpath(save(a, "w.bmp", "BMP"));
    // For a non-PNG file the preview is returned, and it still is once the file is deleted.
    EXPECT_EQ(PictureForComposition(s), *s.preview);
    fs::remove(dir / "w.bmp");
    EXPECT_EQ(PictureForComposition(s), *s.preview);
    // Without a preview (command line): the file through the general road.
    s.preview.reset();
    s.picturePath = qpath(save(a, "w.bmp", "BMP"));
    // Width 2 proves the file was read: neither the 9-wide preview nor the 166-wide default.
    EXPECT_EQ(PictureForComposition(s).width(), 2);
}

TEST_F(PictureLoaderTest, DialogFilterStartsWithTheFixedEntries) {
    // Qt file-dialog filters are separated by ";;"; the first entry gathers the picture
    // extensions, the second matches every file.
    const QStringList entries = PictureDialogFilter().split(QStringLiteral(";;"));
    ASSERT_GE(entries.size(), 4);
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("一般图像文件 (")));
    for (const char* p : {"*.png", "*.gif", "*.jpg", "*.bmp", "*.tif"})
        EXPECT_TRUE(entries[0].contains(QLatin1String(p))) << p;
    EXPECT_EQ(entries[1], QStringLiteral("所有文件 (*.*)"));
    EXPECT_TRUE(entries.contains(QStringLiteral("PNG (*.png)")));
}
