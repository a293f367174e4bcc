#include "QuillaPage.h"

#include "Quilla.h"
#include "QuillaFilters.h"

#include <cmath>
#include <cstdio>

namespace quilla {

namespace {
// A content stream that decodes to more than this is left as it is.
constexpr std::size_t kMaxDecodedContent = std::size_t(256) << 20;
} // namespace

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
        mediaBox_[k] = static_cast<float>(n->AsDouble());
    }
    if (!boxRead && !page_->FindStandard("MediaBox")) {
        auto a = std::make_unique<TQuillaArrayObject>();
        for (int k = 0; k < 4; ++k) {
            float v = document_.rootMediaBox_[k];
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

bool TQuillaPage::DecodeContent(std::string& out) const
{
    const TQuillaDictionaryObject& dict = *contentStream_->Dictionary;
    TQuillaObject* filter = document_.Resolve(dict.FindStandard("Filter"));
    TQuillaObject* parms = document_.Resolve(dict.FindStandard("DecodeParms"));
    std::vector<std::string> names;
    std::vector<const TQuillaDictionaryObject*> parmList;
    if (auto* n = AsName(filter)) {
        names.push_back(n->Value);
        parmList.push_back(AsDictionary(parms));
    } else if (auto* a = AsArray(filter)) {
        auto* pa = AsArray(parms);
        for (std::size_t k = 0; k < a->Count(); ++k) {
            auto* n = AsName(document_.Resolve(a->ItemAt(k)));
            if (!n)
                return false;
            names.push_back(n->Value);
            TQuillaObject* p = pa ? (k < pa->Count() ? document_.Resolve(pa->ItemAt(k)) : nullptr)
                                  : (a->Count() == 1 ? parms : nullptr);
            parmList.push_back(AsDictionary(p));
        }
    } else if (filter) {
        return false;
    }
    std::string_view data = contentStream_->Data.View();
    if (names.empty()) {
        out.assign(data);
        return true;
    }
    std::string stage(data), next;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (!DecodeStage(stage, names[k], parmList[k], next, kMaxDecodedContent))
            return false;
        stage.swap(next);
    }
    out.swap(stage);
    return true;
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

    // Page content is never lost: without a stream that decodes completely, nothing changes.
    std::string work;
    if (!contentStream_ || !DecodeContent(work)) {
        contentLines_.clear();
        return;
    }
    TQuillaDictionaryObject& dict = *contentStream_->Dictionary;
    int fi = dict.IndexOfStandard("Filter");
    if (fi >= 0)
        dict.RemoveItem(std::string(dict.KeyAt(static_cast<std::size_t>(fi))));
    if (document_.Compression != cmNone) {
        auto list = std::make_unique<TQuillaArrayObject>();
        list->AddName("FlateDecode");
        dict.ReplaceItem("Filter", std::move(list));
    }
    // The data is decoded now: parameters of the old filters would make it unreadable.
    int pi = dict.IndexOfStandard("DecodeParms");
    if (pi >= 0)
        dict.RemoveItem(std::string(dict.KeyAt(static_cast<std::size_t>(pi))));

    AddLine("\r\n");
    for (auto& line : contentLines_) {
        work += line;
        work += "\r\n";
    }
    std::string data = document_.Compression == cmFlateDecode ? DeflateBest(work) : std::move(work);
    std::int64_t size = static_cast<std::int64_t>(data.size());
    contentStream_->Data = TQuillaData(std::move(data));
    contentStream_->SetStreamLength(size);
    contentLines_.clear();
}

} // namespace quilla
