#pragma once
// The open page of a TQuilla document. While a page is open, content lines collect; when it
// is closed they are appended to the page's last content stream, which is decoded first and
// deflated again. A stream the engine cannot decode completely stays exactly as it was.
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
    // Appends the state block to the last content stream and re-encodes it.
    void ClosePage();

    TQuillaStreamObject* ContentStream() const { return contentStream_; }
    const std::vector<std::string>& ContentLines() const { return contentLines_; }
    float MediaBox(int i) const { return mediaBox_[i]; }
    float Width() const { return mediaBox_[2] - mediaBox_[0]; }
    float Height() const { return mediaBox_[3] - mediaBox_[1]; }

private:
    void AddLine(std::string line) { contentLines_.push_back(std::move(line)); }
    void SetStrokeColour(unsigned rgb);
    void SetFillColour(unsigned rgb);
    // The last content stream decoded through all its filters; false when that is not possible.
    bool DecodeContent(std::string& out) const;

    TQuilla& document_;
    TQuillaDictionaryObject* page_;
    TQuillaStreamObject* contentStream_ = nullptr;
    std::vector<std::string> contentLines_;
    float mediaBox_[4] = {0, 0, 0, 0};
    int stateDepth_ = 0;
};

// A number of a content line: at most two decimals, shortest form ("2", "0.5", "12.25").
std::string ContentNumber(double v);
// A 24-bit colour (red in the low byte) as three components 0..1.
std::string ContentColour(unsigned rgb);

} // namespace quilla
