#pragma once
// Finds the trace codes a PDF's images carry: every image stream of the file (whatever page, if
// any, draws it) whose samples are 8-bit RGB is decoded and read for a code as stored and in
// each quarter turn (a patch for a turned page is stored turned).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace imaging {
class Bitmap;
}

namespace cli {

struct FoundTraceCode {
    std::uint64_t code = 0;
    int object = 0;        // the image's object number
    int width = 0;
    int height = 0;
};

// Calls `visit` with each image of the file whose samples are 8-bit RGB and large enough to carry
// a code, decoded as stored, in the order of the file's objects. Throws std::runtime_error when
// the bytes cannot be opened as a PDF.
void ForEachCarrierImage(std::string pdfBytes, const std::string& password,
                         const std::function<void(int object, const imaging::Bitmap& picture)>& visit);

// The codes found, each image once, in the order of the file's objects. Throws
// std::runtime_error when the bytes cannot be opened as a PDF.
std::vector<FoundTraceCode> FindTraceCodes(std::string pdfBytes, const std::string& password = {});

} // namespace cli
