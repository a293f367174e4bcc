#pragma once
// The page renderer behind the window: a small set of functions in the shape of the classic
// FPDF interface, implemented over QtPdf (QPdfDocument, pdfium inside).
//
// Handles are plain integers, 0 meaning "none". Documents and pages live in a process-wide
// table owned by this layer; every call on a handle that is 0 or already closed is harmless
// (it returns 0 / does nothing), so a caller can never hand pdfium a dangling document.
//
// QtPdf sizes and renders the visible box (CropBox within MediaBox) in the displayed orientation
// (/Rotate applied). A page that QtPdf lists but cannot size or render stands in as a white
// 612 × 792-point page.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bitmap.h"

namespace PdfRenderer {

using FPDF_DOCUMENT = std::uintptr_t;
using FPDF_PAGE = std::uintptr_t;

// Render flags (the low option bits of the interface).
constexpr int FPDF_ANNOT = 0x01;         // draw annotations
constexpr int FPDF_LCD_TEXT = 0x02;      // text optimised for LCD screens
constexpr int FPDF_NO_NATIVETEXT = 0x04; // accepted, no effect here
constexpr int kWindowRenderFlags = FPDF_ANNOT | FPDF_LCD_TEXT | FPDF_NO_NATIVETEXT; // 7

// Size used for a page QtPdf cannot size: US letter, in points.
constexpr double kStandInWidth = 612.0;
constexpr double kStandInHeight = 792.0;

void FPDF_InitLibrary();
// Closes every open page and document.
void FPDF_DestroyLibrary();

// The bytes of a document as they were read when it was opened. Everything that works on an
// open document shares them (QtPdf, and the outputs that edit a copy of the document), so a
// file changed or deleted on disk afterwards reaches none of them.
using SourceBytes = std::shared_ptr<const std::string>;

// Opens a file (UTF-8 path). The file is read into memory at once (anything but a regular file
// is refused without reading: a FIFO or a device could block forever) and checked by the
// editing engine before QtPdf sees it (see DocumentCheck.h): QtPdf then reads from memory, the
// file's own bytes or the engine's repaired copy, never lazily from the path. 0 when the file
// cannot be read, the check refuses it or QtPdf does (load() not Error::None); FPDF_GetLastError
// and LastLoadProblem tell why. The password is tried as the user password, then as the owner
// password; an encrypted file the password does not open gives FPDF_ERR_PASSWORD.
FPDF_DOCUMENT FPDF_LoadDocument(const std::string& path, const std::string& password);
// Reads a file the way FPDF_LoadDocument does, for loading it from memory (and again with
// another password without reading it again). Null when it cannot be read; FPDF_GetLastError
// and LastLoadProblem then tell why.
SourceBytes ReadDocumentFile(const std::string& path);
// The same for bytes already in memory (standard input, a snapshot). The shared bytes are kept,
// not copied, for the life of the document.
// How much of the engine's check a load waits for (see DocumentCheck.h). With lcWholeDocument
// every stream is measured before the load returns. With lcPageByPage (the window: a long
// document shows page 1 at once) the load measures the structure, what the document reaches
// outside its pages, and page 1; every other page is measured when it is first rendered, and
// refused there (PageRefused) when it fails.
enum class LoadCheck { lcWholeDocument, lcPageByPage };
FPDF_DOCUMENT FPDF_LoadMemDocument(SourceBytes bytes, const std::string& password,
                                   LoadCheck check = LoadCheck::lcWholeDocument);
FPDF_DOCUMENT FPDF_LoadMemDocument(std::string bytes, const std::string& password);
// The bytes an open document was opened from: the file's own as read then, also when QtPdf
// reads the engine's repaired copy. Null for a handle that names no open document.
SourceBytes DocumentSourceBytes(FPDF_DOCUMENT document);
// The password an open document was opened with (empty for none): the outputs open their copy
// of the bytes with it, so they keep the document's encryption. Held in memory for the life of
// the document only, and wiped when it closes.
std::string DocumentPassword(FPDF_DOCUMENT document);

// Why the last load returned 0: the classic error codes, plus one of our own for a document
// past a decoding budget (a decompression bomb or an absurd image).
constexpr unsigned long FPDF_ERR_SUCCESS = 0;
constexpr unsigned long FPDF_ERR_UNKNOWN = 1;
constexpr unsigned long FPDF_ERR_FILE = 2;       // missing, unreadable, or not a regular file
constexpr unsigned long FPDF_ERR_FORMAT = 3;     // not a PDF the engine or QtPdf can read
constexpr unsigned long FPDF_ERR_PASSWORD = 4;
constexpr unsigned long FPDF_ERR_TOO_LARGE = 100;
unsigned long FPDF_GetLastError();
// The cause of the last refusal in words (English), e.g. "object 7 decodes to more than 256 MiB".
std::string LastLoadProblem();
// The same cause as one line of the window's texts (Chinese).
std::string LastLoadProblemText();
// For an open document: the fully qualified names of its signed signature fields, found by the
// engine's check when it was opened (empty: it carries no signature).
std::vector<std::string> DocumentSignedFields(FPDF_DOCUMENT document);
// For an open document: what the check repaired before QtPdf saw it (empty: the file's own
// bytes are shown).
std::string RepairNote(FPDF_DOCUMENT document);
int FPDF_GetPageCount(FPDF_DOCUMENT document);
// A page handle for index 0 .. count-1; 0 for a bad document or index.
FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int index);
double FPDF_GetPageWidth(FPDF_PAGE page);   // points
double FPDF_GetPageHeight(FPDF_PAGE page);  // points
// Raised by the render calls for a page of a document opened with lcPageByPage whose streams
// fail the check: nothing of the page reaches the renderer. what() is the message shown to the
// user (the page, the cause in the window's words, and the detail in English).
class PageRefused : public std::runtime_error {
public:
    PageRefused(int index, unsigned long code, std::string detail);
    int index;            // 0-based
    unsigned long code;   // FPDF_ERR_TOO_LARGE, or FPDF_ERR_FORMAT when the page could not be checked
    std::string detail;
};

// Draws the whole page scaled to sizeX × sizeY with its top-left corner at (startX, startY) of
// `target`, composited over what is there, clipped to the target. Only rotation 0 is supported
// (the page's own /Rotate is always applied). Throws PageTooLarge when sizeX × sizeY is past the
// page cap (see PageSource.h), and PageRefused for a page that fails its check.
void FPDF_RenderPage(imaging::Bitmap& target, FPDF_PAGE page, int startX, int startY,
                     int sizeX, int sizeY, int rotate, int flags);
// Draws the rectangle of the page scaled to sizeX × sizeY that starts at (clipLeft, clipTop) and
// has the target's size, over what the target holds: the pixels a whole-page render at that size
// has inside the rectangle, at the same positions, while only the rectangle is rasterised (pdfium
// resamples images and snaps hairlines per render, so single edge pixels may differ). Parts of
// the rectangle outside the page stay as they were. The scaled size may pass the page cap (only
// the target is allocated) up to kMaxClipScaledSide a side, where pdfium's float offsets are
// still exact; past it nothing is drawn. Throws PageTooLarge when the target is past the page cap,
// and PageRefused for a page that fails its check.
constexpr int kMaxClipScaledSide = 1 << 24;
void FPDF_RenderPageClip(imaging::Bitmap& target, FPDF_PAGE page, int sizeX, int sizeY, int clipLeft, int clipTop,
                         int flags);
void FPDF_ClosePage(FPDF_PAGE page);
void FPDF_CloseDocument(FPDF_DOCUMENT document);

// Number of documents / pages currently open (for tests and leak checks).
int OpenDocumentCount();
int OpenPageCount();

} // namespace PdfRenderer
