// Image samples deflated through the PNG row filters where that is smaller: every shape comes
// back unchanged through our decoder and through qpdf's, and only filtered data names a
// predictor.
#include "Brevane.h"
#include "Filters.h"
#include "ImageDeflate.h"
#include "ObjectStore.h"
#include "PdfDocument.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace pdfedit;
namespace fs = std::filesystem;

namespace {

// A smooth picture: each component a slow ramp across and down, as a rendered page mostly is.
std::string Ramp(int width, int height, int colors)
{
    std::string s;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < colors; ++c)
                s += static_cast<char>((x * 3 + y * 2 + c * 40) & 0xFF);
    return s;
}

std::string Noise(std::size_t size)
{
    std::mt19937 random(7);
    std::string s(size, '\0');
    for (char& c : s)
        c = static_cast<char>(random() & 0xFF);
    return s;
}

} // namespace

TEST(ImageDeflate, EveryShapeDecodesToItsSamples)
{
    struct Case {
        const char* what;
        int width, height, colors, bits;
        std::string samples;
    } cases[] = {
        {"RGB ramp", 61, 40, 3, 8, Ramp(61, 40, 3)},
        {"grey ramp", 50, 30, 1, 8, Ramp(50, 30, 1)},
        {"CMYK ramp", 20, 9, 4, 8, Ramp(20, 9, 4)},
        {"one row", 300, 1, 3, 8, Ramp(300, 1, 3)},
        {"1-bit, rows padded to bytes", 13, 40, 1, 1, Ramp(2, 40, 1)},
        {"noise", 64, 64, 3, 8, Noise(64 * 64 * 3)},
        // Large enough to be judged on blocks of rows before the one deflate.
        {"large RGB ramp", 200, 200, 3, 8, Ramp(200, 200, 3)},
        {"large noise", 200, 200, 3, 8, Noise(200 * 200 * 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBrevane b;
        TPDFStructure& pool = b.Document().Pool();
        TPDFStream* stream = pool.NewStreamWithDict(pool.NewDictionary());
        ASSERT_TRUE(SetDeflatedImageData(*stream, c.samples, c.width, c.height, c.colors, c.bits));
        EXPECT_EQ(filters::DecodeStream(*stream), c.samples);
        EXPECT_EQ(stream->Dict()->GetInteger("Length", -1), static_cast<std::int64_t>(stream->DataSize()));
        EXPECT_EQ(stream->Dict()->GetNameValue("Filter"), "FlateDecode");
        // Never larger than the plain deflate.
        EXPECT_LE(stream->DataSize(), filters::FlateEncode(c.samples).size());
        const TPDFDictionary* parms = stream->Dict()->GetDictionary("DecodeParms");
        if (parms) {
            EXPECT_EQ(parms->GetInteger("Predictor", 0), 15);
            EXPECT_EQ(parms->GetInteger("Colors", 0), c.colors);
            EXPECT_EQ(parms->GetInteger("BitsPerComponent", 0), c.bits);
            EXPECT_EQ(parms->GetInteger("Columns", 0), c.width);
        }
    }
}

TEST(ImageDeflate, SmoothPicturesAreFilteredAndMismatchedShapesAreNot)
{
    const std::string ramp = Ramp(120, 80, 3);
    const DeflatedSamples smooth = DeflateSamples(ramp, 120, 80, 3, 8);
    EXPECT_TRUE(smooth.predicted);
    EXPECT_LT(smooth.data.size() * 2, filters::FlateEncode(ramp).size()) << "filtering should pay off on a ramp";
    // A large image is judged on blocks of its rows: a ramp is still filtered, noise is not.
    const std::string largeRamp = Ramp(300, 200, 3), largeNoise = Noise(300 * 200 * 3);
    EXPECT_TRUE(DeflateSamples(largeRamp, 300, 200, 3, 8).predicted);
    EXPECT_FALSE(DeflateSamples(largeNoise, 300, 200, 3, 8).predicted);
    // Each row starts with its filter type, 0 to 4.
    const std::string rows = PngFilterRows(ramp, 120, 80, 3, 8);
    ASSERT_EQ(rows.size(), 80u * (120 * 3 + 1));
    for (std::size_t r = 0; r < 80; ++r)
        EXPECT_LE(static_cast<unsigned char>(rows[r * (120 * 3 + 1)]), 4u) << r;

    struct Case {
        const char* what;
        int width, height, colors, bits;
    } wrong[] = {{"one byte short", 120, 80, 3, 8}, {"no width", 0, 80, 3, 8}, {"too many rows", 120, 81, 3, 8}};
    for (const Case& c : wrong) {
        SCOPED_TRACE(c.what);
        const std::string data = c.width ? ramp.substr(0, ramp.size() - (c.height == 80 ? 1 : 0)) : ramp;
        EXPECT_TRUE(PngFilterRows(data, c.width, c.height, c.colors, c.bits).empty());
        const DeflatedSamples d = DeflateSamples(data, c.width, c.height, c.colors, c.bits);
        EXPECT_FALSE(d.predicted);
        EXPECT_EQ(filters::FlateDecode(d.data), data);
    }
}

// Another reader undoes the filters to the same samples.
TEST(ImageDeflate, QpdfDecodesTheFilteredSamples)
{
    ASSERT_TRUE(testsupport::toolAvailable("qpdf"));
    const std::string ramp = Ramp(97, 33, 3);
    TBrevane b;
    TPDFDocument& doc = b.Document();
    TPDFDictionary* dict = doc.Pool().NewDictionary();
    TPDFStream* stream = doc.Pool().NewStreamWithDict(dict);
    ASSERT_TRUE(SetDeflatedImageData(*stream, ramp, 97, 33, 3, 8));
    ASSERT_TRUE(dict->Has("DecodeParms"));
    const TPDFIndObj* entry = doc.AddIndirectObject(stream, true);
    ASSERT_TRUE(entry);
    const fs::path dir = testsupport::makeTempDir("deflate");
    ASSERT_EQ(b.SaveDocumentToFile((dir / "a.pdf").string()), 1);
    const auto shown = testsupport::runTool("qpdf --show-object=" + std::to_string(entry->number) +
                                            " --filtered-stream-data " + testsupport::shellQuote((dir / "a.pdf").string()) +
                                            " > " + testsupport::shellQuote((dir / "samples").string()));
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_TRUE(testsupport::readFile(dir / "samples") == ramp);
}
