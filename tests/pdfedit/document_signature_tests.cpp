// Finding the signed signature fields of a document: what counts as a signature, how names
// are qualified, and damaged forms.
#include "document_fixtures.h"
#include "SignatureFields.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pdfedit;
using docfixture::buildPdf;

namespace {

// One page; the catalog's /AcroForm is `form`; `extra` adds objects from number 10 on.
std::string withForm(const std::string& form, const std::map<int, std::string>& extra = {}) {
    // Starts from `extra` so callers can add objects from 10 on; objects 1 to 3 are then written
    // over it, so an entry of `extra` at those numbers would be lost.
    std::map<int, std::string> o = extra;
    // An empty `form` leaves /AcroForm out of the catalog, which is the "no form" case; any other
    // text is pasted in as written.
    o[1] = "<< /Type /Catalog /Pages 2 0 R" + (form.empty() ? std::string() : " /AcroForm " + form) + " >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>";
    o[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 100 ] >>";
    return buildPdf(o);
}

// A /Sig dictionary used as a field's /V, inlined after "/V " or stored as object 11. The cases
// where /V resolves to it count as signed; a /V that is a string, missing or unresolvable does
// not.
const std::string kSigDict = "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> /ByteRange [ 0 0 0 0 ] >>";

} // namespace

TEST(SignatureFields, WhatCountsAsASignedField) {
    struct Case {
        const char* name;
        std::string pdf;
        std::vector<std::string> expected;
    };
    // The expected lists are exact and ordered. In the tree case, Manager takes /FT /Sig from
    // Approvals through /Kids and its name joins the /T values with a dot. Widgets 14 and 15 lack
    // /T and add nothing, Clerk has no /V, and Solo follows in /Fields order. In the cycle case 11
    // points back at 10, yet 12 is still reached, once. /SigFlags alone never makes a field
    // signed.
    const Case cases[] = {
        {"no form", withForm(""), {}},
        {"/SigFlags alone", withForm("<< /Fields [ ] /SigFlags 3 >>"), {}},
        {"signed field with a direct /V",
         withForm("<< /Fields [ 10 0 R ] /SigFlags 3 >>", {{10, "<< /FT /Sig /T (Signature1) /V " + kSigDict + " >>"}}),
         {"Signature1"}},
        {"/V by reference",
         withForm("<< /Fields [ 10 0 R ] >>", {{10, "<< /FT /Sig /T (S) /V 11 0 R >>"}, {11, kSigDict}}), {"S"}},
        {"empty signature field (no /V)", withForm("<< /Fields [ 10 0 R ] /SigFlags 1 >>", {{10, "<< /FT /Sig /T (S) >>"}}),
         {}},
        {"/V that is not a dictionary", withForm("<< /Fields [ 10 0 R ] >>", {{10, "<< /FT /Sig /T (S) /V (x) >>"}}), {}},
        {"/V that does not resolve", withForm("<< /Fields [ 10 0 R ] >>", {{10, "<< /FT /Sig /T (S) /V 99 0 R >>"}}), {}},
        {"a text field with a value", withForm("<< /Fields [ 10 0 R ] >>", {{10, "<< /FT /Tx /T (Name) /V (Ann) >>"}}),
         {}},
        {"type inherited, names qualified, widgets without /T not fields",
         withForm("<< /Fields [ 10 0 R 13 0 R ] >>",
                  {{10, "<< /FT /Sig /T (Approvals) /Kids [ 11 0 R 12 0 R ] >>"},
                   {11, "<< /T (Manager) /V " + kSigDict + " /Kids [ 14 0 R 15 0 R ] >>"},
                   {12, "<< /T (Clerk) >>"},
                   {13, "<< /FT /Sig /T (Solo) /V " + kSigDict + " >>"},
                   {14, "<< /Type /Annot /Subtype /Widget /Parent 11 0 R /Rect [ 0 0 0 0 ] >>"},
                   {15, "<< /Type /Annot /Subtype /Widget /Parent 11 0 R /Rect [ 0 0 0 0 ] >>"}}),
         {"Approvals.Manager", "Solo"}},
        {"UTF-16 field name",
         withForm("<< /Fields [ 10 0 R ] >>", {{10, "<< /FT /Sig /T <FEFF7B7E540D> /V " + kSigDict + " >>"}}),
         {"签名"}},
        {"cycle in the kids ends the walk",
         withForm("<< /Fields [ 10 0 R ] >>",
                  {{10, "<< /FT /Sig /T (A) /Kids [ 11 0 R ] >>"},
                   {11, "<< /T (B) /Kids [ 10 0 R 12 0 R ] >>"},
                   {12, "<< /T (C) /V " + kSigDict + " >>"}}),
         {"A.B.C"}},
        {"fields of the wrong kinds", withForm("<< /Fields [ 1 (x) null 10 0 R ] >>", {{10, "[ /FT /Sig ]"}}), {}},
    };
    // The case name is streamed so that a failed comparison says which document produced it.
    for (const Case& c : cases)
        EXPECT_EQ(SignedSignatureFieldsOfFile(c.pdf), c.expected) << c.name;
}

// Beside the built documents: a signed file from the test data, bytes that are no PDF at all, and
// a corpus file without a form. The last two give an empty list rather than an error.
TEST(SignatureFields, FromAFileAndFromUnreadableBytes) {
    const std::string signedPdf = testsupport::readFile(testsupport::testDataDir() / "signed.pdf");
    EXPECT_EQ(SignedSignatureFieldsOfFile(signedPdf), std::vector<std::string>{"Signature1"});
    EXPECT_TRUE(SignedSignatureFieldsOfFile("not a pdf").empty());
    EXPECT_TRUE(SignedSignatureFieldsOfFile(testsupport::readFile(testsupport::corpusFile("qpdf-minimal.pdf"))).empty());
}
