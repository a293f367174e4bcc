#include "QuillaPage.h"

#include "Quilla.h"

#include <cmath>
#include <cstdio>

namespace quilla {

std::string ContentNumber(double v)
{
    double r = std::trunc(v * 100 + 0.5) / 100;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", r);
    std::string s(text);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    if (s == "-0")
        s = "0";
    return s;
}

std::string ContentColour(unsigned rgb)
{
    return ContentNumber((rgb & 0xFF) / 255.0) + " " + ContentNumber(((rgb >> 8) & 0xFF) / 255.0) + " "
        + ContentNumber(((rgb >> 16) & 0xFF) / 255.0);
}

void TQuillaPage::SetStrokeColour(unsigned rgb) { AddLine(ContentColour(rgb) + " RG"); }
void TQuillaPage::SetFillColour(unsigned rgb) { AddLine(ContentColour(rgb) + " rg"); }

void TQuillaPage::OpenPage()
{
    TQuillaObject* contents = document_.Resolve(page_->FindStandard("Contents"));
    if (auto* list = AsArray(contents))
        contents = list->Count() ? document_.Resolve(list->ItemAt(list->Count() - 1)) : nullptr;
    contentStream_ = AsStream(contents);

    contentLines_.assign(1, "\r\n");

    auto* box = AsArray(document_.Resolve(page_->FindStandard("MediaBox")));
    bool boxRead = box && box->Count() >= 4;
    for (int k = 0; boxRead && k < 4; ++k) {
        auto* n = AsNumber(document_.Resolve(box->ItemAt(static_cast<std::size_t>(k))));
        if (!n) {
            boxRead = false;
            break;
        }
        mediaBox_[k] = n->AsDouble();
    }
    if (!boxRead && !page_->FindStandard("MediaBox")) {
        auto a = std::make_unique<TQuillaArrayObject>();
        for (int k = 0; k < 4; ++k) {
            double v = document_.rootMediaBox_[k];
            if (v == std::trunc(v))
                a->AddNumber(static_cast<std::int64_t>(v));
            else
                a->AddReal(v);
            mediaBox_[k] = v;
        }
        page_->SetItem("MediaBox", std::move(a));
    }

    TQuillaObject* given = page_->FindStandard("Resources");
    auto* resources = document_.ResolveDictionary(given);
    if (!resources) {
        // Resources that are something else than a dictionary or null cannot be repaired.
        TQuillaObject* target = document_.Resolve(given);
        if (target && target->Kind() != TQuillaKind::qkNull)
            throw EQuillaError("Invalid page resources.");
        if (given)
            page_->RemoveItem(page_->KeyAt(static_cast<std::size_t>(page_->IndexOfStandard("Resources"))));
        // No resources anywhere in the page's tree: an empty dictionary says so.
        page_->SetItem("Resources", std::make_unique<TQuillaDictionaryObject>());
        resources = AsDictionary(page_->Find("Resources"));
    }
    if (!resources->FindStandard("Font"))
        resources->SetItem("Font", std::make_unique<TQuillaDictionaryObject>());
}

void TQuillaPage::AddInitialStateLines()
{
    SetStrokeColour(0x000000);
    SetFillColour(0x000000);
    AddLine("0 Tr");
}

void TQuillaPage::ClosePage()
{
    // The drawing surface's content: nothing is drawn in a merge.
    AddLine("q");
    ++stateDepth_;
    if (stateDepth_ > 0) {
        AddLine("Q");
        --stateDepth_;
    }
    SetStrokeColour(0x0000FF);
    SetFillColour(0x0000FF);
    AddLine("1 Tr");
    AddLine(ContentNumber(2.0 + mediaBox_[0]) + " w");
    SetStrokeColour(0x000000);
    SetFillColour(0x000000);
    AddLine("\r\n");

    // A page without a content stream gets nothing.
    if (!contentStream_) {
        contentLines_.clear();
        return;
    }
    std::string block;
    for (auto& line : contentLines_) {
        block += line;
        block += "\r\n";
    }
    contentLines_.clear();

    // The block goes into a stream of its own at the end of /Contents. The page's streams stay
    // byte for byte as they were: a stream that several pages share must not carry one page's
    // state into another page, and nothing needs decoding or compressing again.
    TQuillaStreamObject* blockStream = document_.StateBlockStream(block);
    const int at = page_->IndexOfStandard("Contents");
    TQuillaObject* given = page_->ValueAt(static_cast<std::size_t>(at));
    auto list = std::make_unique<TQuillaArrayObject>();
    if (auto* items = AsArray(document_.Resolve(given))) {
        // A page's own array is extended; one held as a separate object (perhaps shared) is
        // copied, so the other pages that use it stay as they are.
        for (auto& item : items->Items)
            list->Add(CloneDirect(*item));
    } else {
        list->Add(CloneDirect(*given));
    }
    // A page closed again keeps one block: the one it had is replaced, not added to.
    if (list->Count() > 0)
        if (auto* last = AsLink(list->ItemAt(list->Count() - 1)); last && document_.IsStateBlock(last->Target()))
            list->Items.pop_back();
    list->Add(blockStream);
    page_->SetItem(page_->KeyAt(static_cast<std::size_t>(at)), std::move(list));
}

} // namespace quilla
