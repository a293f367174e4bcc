#pragma once
// The open page of a TQuilla document. While a page is open, content lines collect; when it
// is closed they become a small content stream of their own at the end of the page's
// /Contents. The page's own content streams are never decoded or changed.
#include "QuillaObjects.h"

#include <string>
#include <vector>

namespace quilla {

class TQuilla;

class TQuillaPage {
public:
    TQuillaPage(TQuilla& document, TQuillaDictionaryObject* page) : document_(document), page_(page) {}

    // Finds the content stream, reads the media box, makes sure resources and /Font exist.
    void OpenPage();
    // Black stroke and fill colours and text rendering mode 0.
    void AddInitialStateLines();
    // Appends the state block, as a stream of its own, to the page's /Contents.
    void ClosePage();

    TQuillaStreamObject* ContentStream() const { return contentStream_; }
    const std::vector<std::string>& ContentLines() const { return contentLines_; }
    double MediaBox(int i) const { return mediaBox_[i]; }
    double Width() const { return mediaBox_[2] - mediaBox_[0]; }
    double Height() const { return mediaBox_[3] - mediaBox_[1]; }

private:
    void AddLine(std::string line) { contentLines_.push_back(std::move(line)); }
    void SetStrokeColour(unsigned rgb);
    void SetFillColour(unsigned rgb);

    TQuilla& document_;
    TQuillaDictionaryObject* page_;
    TQuillaStreamObject* contentStream_ = nullptr;
    std::vector<std::string> contentLines_;
    double mediaBox_[4] = {0, 0, 0, 0};
    int stateDepth_ = 0;
};

// A number of a content line: at most two decimals, shortest form ("2", "0.5", "12.25").
std::string ContentNumber(double v);
// A 24-bit colour (red in the low byte) as three components 0..1.
std::string ContentColour(unsigned rgb);

} // namespace quilla
