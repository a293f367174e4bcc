#include "MergePdf.h"

#include <filesystem>
#include <memory>
#include <sstream>

#include "Brevane.h"
#include "CharClass.h"
#include "DocumentWriter.h"
#include "FileOps.h"
#include "OutputFile.h"
#include "PdfDocument.h"
#include "Quilla.h"
#include "SignatureFields.h"
#include "Tokenizer.h"
#include "Unicode.h"

namespace merge {

namespace {

using quilla::TQuilla;

// One input as read: every input is read once, and the signature scan and the load both use
// those bytes.
struct Input {
    std::string path;
    std::string bytes;
};

// Reads every input before anything else is done. A folder, a FIFO or a device is refused
// before it is opened for reading, with the words the other commands use.
std::vector<Input> readInputs(const std::vector<std::string>& paths) {
    std::vector<Input> inputs;
    inputs.reserve(paths.size());
    for (const std::string& path : paths) {
        Input input{path, {}};
        const vmutil::ReadInputResult read = vmutil::ReadInputFile(path, input.bytes);
        if (read == vmutil::ReadInputResult::riFolder || read == vmutil::ReadInputResult::riNotRegular ||
            read == vmutil::ReadInputResult::riNotPdf || read == vmutil::ReadInputResult::riChanging)
            throw MergeError(MergeFailure::Unreadable, vmutil::ReadInputProblem(read), path);
        if (read != vmutil::ReadInputResult::riOk) throw MergeError(MergeFailure::Unreadable, kCannotReadText, path);
        inputs.push_back(std::move(input));
    }
    return inputs;
}

std::vector<SignedInput> signedInputsOf(const std::vector<Input>& inputs) {
    std::vector<SignedInput> signedInputs;
    for (const Input& input : inputs) {
        std::vector<std::string> fields = pdfedit::SignedSignatureFieldsOfFile(input.bytes);
        if (!fields.empty()) signedInputs.push_back({input.path, std::move(fields)});
    }
    return signedInputs;
}

// A text as a PDF hex string in UTF-16BE with a byte-order mark, which every viewer shows.
std::string utf16HexString(const std::string& utf8) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex = "FEFF";
    for (const char byte : pdfsyntax::Utf16BeOf(utf8)) {
        const auto b = static_cast<unsigned char>(byte);
        hex += digits[b >> 4];
        hex += digits[b & 0xF];
    }
    return hex;
}

// The value of a text entry of a document's information dictionary, references followed;
// nil when it has none that is a string.
std::unique_ptr<quilla::TQuillaStringObject> infoText(const TQuilla& doc, const char* key) {
    quilla::TQuillaDictionaryObject* info = doc.Info();
    if (!info) return nullptr;
    auto* s = quilla::AsString(doc.Resolve(info->FindStandard(key)));
    if (!s) return nullptr;
    return std::make_unique<quilla::TQuillaStringObject>(s->Value, s->IsHex);
}

// Whether "number generation obj" starts an object anywhere in the file.
bool hasObjectHeader(const std::string& bytes, std::string_view number, std::string_view generation) {
    for (std::size_t at = bytes.find(number); at != std::string::npos; at = bytes.find(number, at + 1)) {
        if (at > 0 && pdfsyntax::IsRegular(static_cast<unsigned char>(bytes[at - 1]))) continue;
        pdfsyntax::Tokenizer tokens(bytes, at);
        const pdfsyntax::Token n = tokens.Next();
        const pdfsyntax::Token g = tokens.Next();
        if (n.text == number && g.IsUnsignedInteger() && g.text == generation && tokens.Next().IsKeyword("obj"))
            return true;
    }
    return false;
}

enum class EncryptEntries { None, Dangling, Real };

// What the /Encrypt entries of a file are: none at all; only references to objects that are
// not there (such a file is not encrypted); or at least one real one.
EncryptEntries classifyEncryptEntries(const std::string& bytes, std::vector<std::size_t>* positions = nullptr) {
    static const std::string key = "/Encrypt";
    bool any = false;
    for (std::size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
        pdfsyntax::Tokenizer tokens(bytes, at);
        if (const pdfsyntax::Token name = tokens.Next(); name.text != "Encrypt") continue;  // another name
        any = true;
        const pdfsyntax::Token number = tokens.Next();
        const pdfsyntax::Token generation = tokens.Next();
        // Anything but a reference (a direct dictionary) is a real entry.
        if (!number.IsUnsignedInteger() || !generation.IsUnsignedInteger() || !tokens.Next().IsKeyword("R"))
            return EncryptEntries::Real;
        if (hasObjectHeader(bytes, number.text, generation.text)) return EncryptEntries::Real;
        if (positions) positions->push_back(at);
    }
    return any ? EncryptEntries::Dangling : EncryptEntries::None;
}

// Renames dangling /Encrypt keys in place (same length, so every offset stays valid), so that
// both engines read the file as the plain file it is.
void dropDanglingEncryption(std::string& bytes) {
    std::vector<std::size_t> positions;
    if (classifyEncryptEntries(bytes, &positions) != EncryptEntries::Dangling) return;
    for (std::size_t at : positions) bytes.replace(at, 8, "/NoCrypt");
}

[[noreturn]] void fail(MergeFailure failure, const std::string& message, const std::string& path) {
    throw MergeError(failure, message, path);
}

// Loads one input. A file with a real /Encrypt entry is refused; dangling ones are dropped.
// The merge engine reads classic files itself; whatever it cannot read goes to the editing
// engine, which repairs it and writes a plain copy with a classic table in memory, which the
// merge engine then reads.
std::unique_ptr<TQuilla> loadInput(std::string bytes, const std::string& path,
                                   std::vector<MergeRepair>* repairs = nullptr) {
    // A real /Encrypt entry ends the merge even when the file opens without a password.
    const EncryptEntries encryption = classifyEncryptEntries(bytes);
    if (encryption == EncryptEntries::Real) fail(MergeFailure::Encrypted, kEncryptedText, path);
    if (encryption == EncryptEntries::Dangling) dropDanglingEncryption(bytes);

    auto doc = std::make_unique<TQuilla>();
    bool loaded = false;
    try {
        doc->LoadFromBytes(bytes);
        loaded = !doc->IsEncrypted();
    } catch (const quilla::EQuillaError&) {
    }
    if (loaded) return doc;

    std::string copy;
    {
        pdfedit::TBrevane engine;
        if (engine.OpenFromData(bytes, "") == 0) {
            if (engine.LastErrorCode() == pdfedit::TBrevane::kErrorPassword) fail(MergeFailure::Encrypted, kEncryptedText, path);
            fail(MergeFailure::Unreadable, kDamagedText, path);
        }
        pdfedit::TPDFDocument& edited = engine.Document();
        if (edited.IsEncrypted()) fail(MergeFailure::Encrypted, kEncryptedText, path);
        // A dangling /Encrypt reference would be written again and make the copy look encrypted.
        if (pdfedit::TPDFDictionary* trailer = edited.Trailer()) trailer->RemoveAndRelease("Encrypt");
        std::ostringstream out;
        if (!pdfedit::SaveToStream(edited, out).ok) fail(MergeFailure::Unreadable, kDamagedText, path);
        copy = std::move(out).str();
        // What the editing engine repaired, found at open and while the copy was written.
        if (repairs)
            for (const std::string& what : edited.Warnings()) repairs->push_back({path, what});
    }
    doc = std::make_unique<TQuilla>();
    try {
        doc->LoadFromBytes(std::move(copy));
    } catch (const quilla::EQuillaError&) {
        fail(MergeFailure::Unreadable, kDamagedText, path);
    }
    if (doc->IsEncrypted()) fail(MergeFailure::Encrypted, kEncryptedText, path);
    return doc;
}

void refuseTarget(const std::string& outputPath) {
    fail(MergeFailure::TargetRefused, vmutil::kOutputExistsText, outputPath);
}

void report(const MergeProgress& progress, const MergeStep& step) {
    if (progress && !progress(step)) fail(MergeFailure::Cancelled, "merge cancelled", step.path);
}

} // namespace

std::vector<SignedInput> SignedInputs(const std::vector<std::string>& inputs) {
    std::vector<Input> readable;
    for (const std::string& path : inputs) {
        Input input{path, {}};
        if (vmutil::ReadInputFile(path, input.bytes) == vmutil::ReadInputResult::riOk) readable.push_back(std::move(input));
    }
    return signedInputsOf(readable);
}

InputDescription DescribeInput(const std::string& path) {
    InputDescription d;
    try {
        std::vector<Input> inputs = readInputs({path});
        d.signedFields = pdfedit::SignedSignatureFieldsOfFile(inputs.front().bytes);
        const std::unique_ptr<TQuilla> source = loadInput(std::move(inputs.front().bytes), path);
        d.pages = source->PagesCount();
        d.state = d.signedFields.empty() ? InputState::Ready : InputState::Signed;
    } catch (const MergeError& e) {
        d.state = e.failure() == MergeFailure::Encrypted ? InputState::Encrypted : InputState::Unreadable;
        d.reason = e.message();
    } catch (const quilla::EQuillaError& e) {
        d.state = InputState::Unreadable;
        d.reason = e.what();
    }
    if (d.state == InputState::Encrypted || d.state == InputState::Unreadable) d.signedFields.clear();
    return d;
}

bool MergePdfFiles(const std::vector<std::string>& inputPaths, const std::string& outputPath,
                   const MergeProgress& progress, const MergeSignatureConsent& signatureConsent,
                   std::vector<MergeRepair>* repairs) {
    if (inputPaths.size() < 2) return false;
    // Refused before any work: the target stays as it is.
    if (!vmutil::CanReplaceFile(outputPath)) refuseTarget(outputPath);
    std::vector<Input> inputs = readInputs(inputPaths);
    if (signatureConsent) {
        const std::vector<SignedInput> signedInputs = signedInputsOf(inputs);
        if (!signedInputs.empty() && !signatureConsent(signedInputs))
            fail(MergeFailure::SignedKept, "signed input kept unmerged", signedInputs.front().path);
    }

    TQuilla dest;
    dest.AutoLaunch = false;
    dest.ShowInfo = true;
    dest.FileName = outputPath;
    dest.BeginDoc();
    std::unique_ptr<quilla::TQuillaStringObject> title, subject;

    const int files = static_cast<int>(inputs.size());
    int d = -1;
    for (int k = 0; k < files; ++k) {
        const std::string path = inputs[static_cast<std::size_t>(k)].path;
        MergeStep step{k + 1, files, 0, 0, path};
        report(progress, step);
        std::unique_ptr<TQuilla> source = loadInput(std::move(inputs[static_cast<std::size_t>(k)].bytes), path, repairs);
        if (k == 0) {
            title = infoText(*source, "Title");
            subject = infoText(*source, "Subject");
        }
        try {
            const int m = source->PagesCount();
            step.pages = m;
            for (int i = 0; i < m; ++i) {
                step.page = i + 1;
                report(progress, step);
                ++d;
                dest.ImportPage(*source, i, d);
            }
            // Its outline, named destinations, page labels and form come along.
            dest.ImportCarried(*source, std::filesystem::path(path).stem().string());
        } catch (const quilla::EQuillaError& e) {
            fail(MergeFailure::Unreadable, e.what(), path);
        }
    }
    // The blank page the document started with has been pushed to the end by every import.
    if (d < 0) fail(MergeFailure::NoPages, kNoPagesText, outputPath);
    try {
        dest.DeletePage(dest.PagesCount() - 1);
        dest.FinishDocument();
    } catch (const quilla::EQuillaError& e) {
        fail(MergeFailure::Unreadable, e.what(), outputPath);
    }

    if (quilla::TQuillaDictionaryObject* info = dest.Info()) {
        info->SetItem("Author", std::make_unique<quilla::TQuillaStringObject>(utf16HexString(kAuthorText), true));
        info->SetItem("Creator", std::make_unique<quilla::TQuillaStringObject>(kCreatorText));
        info->SetItem("Keywords", std::make_unique<quilla::TQuillaStringObject>());
        info->SetItem("Title", title ? std::move(title) : std::make_unique<quilla::TQuillaStringObject>());
        info->SetItem("Subject", subject ? std::move(subject) : std::make_unique<quilla::TQuillaStringObject>());
    }
    dest.SyncMetadataWithInfo();

    try {
        vmutil::WriteOutputFile(outputPath, [&](std::ostream& out) {
            dest.SaveToStream(out);
            if (!out) throw vmutil::OutputFileError(vmutil::kOutputWriteFailedText, false);
        });
    } catch (const vmutil::OutputFileError& e) {
        if (e.refused()) refuseTarget(outputPath);
        fail(MergeFailure::WriteFailed, vmutil::kOutputWriteFailedText, outputPath);
    } catch (const quilla::EQuillaError& e) {
        fail(MergeFailure::WriteFailed, e.what(), outputPath);
    }
    return true;
}

} // namespace merge
