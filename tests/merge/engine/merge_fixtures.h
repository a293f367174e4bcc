#pragma once
// Small hand-made PDF files for the merge engine's tests, written inline so each test shows
// the bytes it feeds in.
#include "Quilla.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mergetest {

// Builds a classic PDF file: objects, then a cross-reference section and trailer. Calling
// Section again after more objects appends an incremental update whose trailer has /Prev.
class PdfBuilder {
public:
    explicit PdfBuilder(std::string header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") : data_(std::move(header)) {}
    // "N G obj" + body + "endobj". Returns the object's offset.
    std::size_t Object(int number, const std::string& body, int generation = 0);
    // A stream object with the given dictionary entries (without /Length) and data.
    std::size_t Stream(int number, const std::string& entries, const std::string& data);
    // Writes a table for the objects since the last section and a trailer holding /Size,
    // /Prev (after the first section) and the extra entries; then startxref and %%EOF.
    std::string Section(const std::string& trailerEntries = "/Root 1 0 R");
    std::string& Data() { return data_; }

private:
    std::string data_;
    std::vector<std::pair<int, std::pair<std::size_t, int>>> pending_;
    std::size_t lastXref_ = 0;
    bool haveSection_ = false;
    int size_ = 1;
};

// A one-file document: catalog 1, page tree 2, the given page dictionaries from object 3 on,
// each with "/Type /Page /Parent 2 0 R" added; then the extra objects as given.
std::string SimpleFile(const std::vector<std::string>& pageEntries,
                       const std::map<int, std::string>& extraObjects = {},
                       const std::string& rootEntries = "");

std::unique_ptr<quilla::TQuilla> Load(const std::string& bytes);
// The engine's message for loading these bytes, or "" when they load.
std::string LoadError(const std::string& bytes);

// A destination with a fixed clock, BeginDoc done.
std::unique_ptr<quilla::TQuilla> NewDestination(quilla::TQuillaCompressionMethod compression = quilla::cmFlateDecode);
// Merges the files as the merge command does (every page in order, the blank page deleted)
// and returns the written bytes.
std::string Merge(const std::vector<std::string>& files,
                  quilla::TQuillaCompressionMethod compression = quilla::cmFlateDecode);

// Decoded data of a stream (its /Filter followed), for checks on rewritten content.
std::string Decoded(const quilla::TQuilla& doc, quilla::TQuillaStreamObject& stream);
// A page's last content stream.
quilla::TQuillaStreamObject* LastContent(const quilla::TQuilla& doc, int pageIndex);

std::string Deflate(const std::string& data);

} // namespace mergetest
