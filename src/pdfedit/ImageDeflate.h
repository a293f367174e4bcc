#pragma once
// Deflating the samples of an image the engine adds: the rows go through PNG row filters
// (predictor 15, a filter chosen per row) when that deflates smaller than the samples as they
// are. Rendered page pictures (watermark patches) have smooth runs that the filters turn into
// near-zero bytes, often halving the deflated size; flat pictures gain nothing and stay plain.
#include <string>
#include <string_view>

namespace pdfedit {

class TPDFStream;

struct DeflatedSamples {
    std::string data;        // zlib data
    bool predicted = false;  // the rows went through the PNG filters (/Predictor 15)
};

// `samples` holds `height` rows of `width` pixels of `colors` components of `bitsPerComponent`
// bits, each row padded to whole bytes. Data whose size does not match that shape is deflated
// as it is.
DeflatedSamples DeflateSamples(std::string_view samples, int width, int height, int colors, int bitsPerComponent);

// Stores the samples deflated as the stream's data: /Length, /Filter /FlateDecode and, when
// the rows were filtered, /DecodeParms << /Predictor 15 /Colors /BitsPerComponent /Columns >>.
// False when deflating gave nothing.
bool SetDeflatedImageData(TPDFStream& stream, std::string_view samples, int width, int height, int colors,
                          int bitsPerComponent);

// Components per pixel of the colour spaces the engine writes (DeviceRGB, DeviceGray,
// DeviceCMYK); 1 for any other.
int ComponentsOf(std::string_view colorSpace);

// The PNG-filtered rows (a filter-type byte before each row) that DeflateSamples deflates;
// exposed for tests. Empty when the shape does not match the data.
std::string PngFilterRows(std::string_view samples, int width, int height, int colors, int bitsPerComponent);

} // namespace pdfedit
