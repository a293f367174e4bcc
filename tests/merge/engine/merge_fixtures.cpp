/*
 * Test helpers that build classic PDF byte strings by hand and run the engine on them. PdfBuilder
 * appends numbered objects to one growing string and keeps each object's offset and generation
 * pending until Section turns them into a cross-reference table and trailer; a later Section links
 * back to the previous table through /Prev. SimpleFile lays out a catalog, a page tree and pages
 * through that builder. Load, LoadError, NewDestination and Merge feed such bytes to TQuilla, and
 * Decoded and LastContent read rewritten streams back for checks.
 */
#include "merge_fixtures.h"

#include "QuillaFilters.h"

#include <zlib.h>

#include <cstdio>
#include <sstream>

namespace mergetest {

using namespace quilla;

std::size_t PdfBuilder::Object(int number, const std::string& body, int generation)
{
    // The offset is taken before appending, so it points at the "N G obj" line itself, which is
    // what the cross-reference entry records.
    std::size_t at = data_.size();
    data_ += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
    // Queued for the next Section. A number may be queued again in a later update, and each
    // Section writes only what was queued since the previous call.
    pending_.push_back({number, {at, generation}});
    // /Size is one more than the highest number written (objects 1..4 give 5), and it never
    // shrinks when a lower number comes later.
    if (number + 1 > size_)
        size_ = number + 1;
    return at;
}

std::size_t PdfBuilder::Stream(int number, const std::string& entries, const std::string& data)
{
    // /Length counts the data alone; the newline before "endstream" lies outside it, so data "BT
    // ET" gives /Length 5.
    return Object(number, "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data
                              + "\nendstream");
}

std::string PdfBuilder::Section(const std::string& trailerEntries)
{
    std::size_t xref = data_.size();
    data_ += "xref\n";
    // Only the first table carries the free head entry for object 0; update sections list just
    // their new objects.
    if (!haveSection_)
        data_ += "0 1\n0000000000 65535 f \n";
    char line[32];
    for (auto& [number, where] : pending_) {
        // Each object gets a one-entry subsection of its own, so object numbers need not be
        // contiguous or sorted.
        data_ += std::to_string(number) + " 1\n";
        // Each entry is 20 bytes: a ten-digit offset, a five-digit generation, "n", and a space
        // plus newline.
        std::snprintf(line, sizeof line, "%010zu %05d n \n", where.first, where.second);
        data_ += line;
    }
    pending_.clear();
    data_ += "trailer\n<< /Size " + std::to_string(size_) + " " + trailerEntries;
    if (haveSection_)
        data_ += " /Prev " + std::to_string(lastXref_);
    data_ += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    lastXref_ = xref;
    haveSection_ = true;
    // Returns the whole file so far, not just the new section, so the result can be loaded as it
    // is.
    return data_;
}

std::string SimpleFile(const std::vector<std::string>& pageEntries, const std::map<int, std::string>& extraObjects,
                       const std::string& rootEntries)
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + rootEntries + " >>");
    std::string kids;
    for (std::size_t k = 0; k < pageEntries.size(); ++k)
        kids += std::to_string(3 + k) + " 0 R ";
    b.Object(2, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pageEntries.size()) + " >>");
    for (std::size_t k = 0; k < pageEntries.size(); ++k)
        b.Object(static_cast<int>(3 + k), "<< /Type /Page /Parent 2 0 R " + pageEntries[k] + " >>");
    for (auto& [n, body] : extraObjects) {
        // A body starting with "STREAM " is split at its first '|': "STREAM /Filter /X|abc" gives
        // entries "/Filter /X" and data "abc". Any other body is written verbatim.
        if (body.rfind("STREAM ", 0) == 0) {  // "STREAM <entries>|<data>"
            std::size_t bar = body.find('|');
            b.Stream(n, body.substr(7, bar - 7), body.substr(bar + 1));
        } else {
            b.Object(n, body);
        }
    }
    // One section with the default trailer "/Root 1 0 R".
    return b.Section();
}

std::unique_ptr<TQuilla> Load(const std::string& bytes)
{
    auto doc = std::make_unique<TQuilla>();
    doc->LoadFromBytes(bytes);
    return doc;
}

std::string LoadError(const std::string& bytes)
{
    try {
        // The loaded document is dropped at once; only whether loading throws matters here.
        Load(bytes);
    } catch (const EQuillaError& e) {
        return e.what();
    }
    return "";
}

std::unique_ptr<TQuilla> NewDestination(TQuillaCompressionMethod compression)
{
    auto d = std::make_unique<TQuilla>();
    // A constant clock makes every call to Clock return the same time, so results do not depend on
    // when the test runs.
    d->Clock = [] { return TQuillaLocalTime{2024, 3, 5, 7, 8, 9}; };
    d->Compression = compression;
    d->BeginDoc();
    return d;
}

std::string Merge(const std::vector<std::string>& files, TQuillaCompressionMethod compression)
{
    auto d = NewDestination(compression);
    // Each call returns the position where the next source's pages go, so pages of later files
    // follow those of earlier ones.
    int at = 0;
    for (auto& f : files) {
        TQuilla source;
        source.LoadFromBytes(f);
        at = ImportAllPages(*d, source, at);
    }
    // The last page is the destination's own blank page, which comes after every imported page.
    d->DeletePage(d->PagesCount() - 1);
    d->FinishDocument();
    std::ostringstream out;
    d->SaveToStream(out);
    return out.str();
}

std::string Decoded(const TQuilla& doc, TQuillaStreamObject& stream)
{
    // /Filter may be a single name or an array of names. Any other value leaves the list empty,
    // and the raw data is returned unchanged.
    TQuillaObject* filter = doc.Resolve(stream.Dictionary->FindStandard("Filter"));
    std::vector<std::string> names;
    if (auto* n = AsName(filter))
        names.push_back(n->Value);
    if (auto* a = AsArray(filter))
        for (auto& item : a->Items)
            names.push_back(AsName(item.get())->Value);
    std::string data(stream.Data.View());
    // Each filter's output feeds the next: [ /ASCII85Decode /FlateDecode ] undoes the ASCII85
    // first and then inflates.
    for (auto& n : names) {
        std::string out;
        DecodeStreamData(data, out, n);
        data = out;
    }
    return data;
}

TQuillaStreamObject* LastContent(const TQuilla& doc, int pageIndex)
{
    // Indexes the page table directly, so pageIndex must be below PagesCount.
    TQuillaDictionaryObject* page = doc.PageTable()[static_cast<std::size_t>(pageIndex)].Page;
    TQuillaObject* c = doc.Resolve(page->FindStandard("Contents"));
    // For an array, only its last element is resolved; a single reference is used as it is.
    if (auto* a = AsArray(c))
        c = doc.Resolve(a->ItemAt(a->Count() - 1));
    return AsStream(c);
}

std::string Deflate(const std::string& data) { return DeflateBest(data); }

} // namespace mergetest
