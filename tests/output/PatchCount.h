#pragma once
// How many watermark patches each page of a saved PDF draws, read back with our engine: the
// "/BrevaneIm... Do" operators in the page's own content streams (resource dictionaries may
// be shared between pages, so they do not tell which page draws an image), and the images
// each "/BrevaneMarks... Do" there draws through the form XObject that name stands for.
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brevane.h"
#include "PageTree.h"
#include "PdfDocument.h"
#include "PdfObjects.h"

// The "/Name Do" operators of `content` whose name starts with `prefix`: their names.
inline std::vector<std::string> drawnNames(const std::string& content, const std::string& prefix) {
    std::vector<std::string> names;
    for (size_t at = content.find("/" + prefix); at != std::string::npos; at = content.find("/" + prefix, at + 1)) {
        const size_t end = content.find_first_of(" \n", at);
        if (end != std::string::npos && content.compare(end, 3, " Do") == 0) names.push_back(content.substr(at + 1, end - at - 1));
    }
    return names;
}

inline std::vector<int> patchImagesPerPage(const std::filesystem::path& path, const std::string& password = "") {
    pdfedit::TBrevane engine;
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(engine.OpenFromStream(in, password), 1) << path;
    std::vector<int> counts;
    for (int p = 1; p <= engine.DocumentPageCount(); ++p) {
        engine.SelectPage(p);
        pdfedit::TPDFPageTree& tree = engine.Document().PageTree();
        std::string content;
        for (pdfedit::TPDFStream* s : tree.ContentStreams()) content += s->DecodedData() + "\n";
        int n = static_cast<int>(drawnNames(content, "BrevaneIm").size());
        const pdfedit::TPDFDictionary* xobjects = tree.PageResources() ? tree.PageResources()->GetDictionary("XObject") : nullptr;
        for (const std::string& name : drawnNames(content, "BrevaneMarks")) {
            const pdfedit::TPDFStream* form = xobjects ? xobjects->GetStream(name) : nullptr;
            EXPECT_TRUE(form && form->Dict()->GetNameValue("Subtype") == "Form") << "page " << p << ": /" << name;
            if (!form) continue;
            const pdfedit::TPDFDictionary* res = form->Dict()->GetDictionary("Resources");
            const pdfedit::TPDFDictionary* images = res ? res->GetDictionary("XObject") : nullptr;
            for (const std::string& image : drawnNames(form->DecodedData(), "")) {
                const pdfedit::TPDFStream* s = images ? images->GetStream(image) : nullptr;
                EXPECT_TRUE(s && s->Dict()->GetNameValue("Subtype") == "Image") << "page " << p << ": /" << image;
                ++n;
            }
        }
        counts.push_back(n);
    }
    return counts;
}
