#pragma once
// How many watermark patches each page of a saved PDF draws, read back with our engine: the
// "/BrevaneIm... Do" operators in the page's own content streams (resource dictionaries may
// be shared between pages, so they do not tell which page draws an image).
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brevane.h"
#include "PageTree.h"
#include "PdfDocument.h"
#include "PdfObjects.h"

inline std::vector<int> patchImagesPerPage(const std::filesystem::path& path, const std::string& password = "") {
    pdfedit::TBrevane engine;
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(engine.OpenFromStream(in, password), 1) << path;
    std::vector<int> counts;
    for (int p = 1; p <= engine.DocumentPageCount(); ++p) {
        engine.SelectPage(p);
        std::string content;
        for (pdfedit::TPDFStream* s : engine.Document().PageTree().ContentStreams()) content += s->DecodedData() + "\n";
        int n = 0;
        for (size_t at = content.find("/BrevaneIm"); at != std::string::npos; at = content.find("/BrevaneIm", at + 1)) {
            const size_t end = content.find_first_of(" \n", at);
            if (end != std::string::npos && content.compare(end, 3, " Do") == 0) ++n;
        }
        counts.push_back(n);
    }
    return counts;
}
