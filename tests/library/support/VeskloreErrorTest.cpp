// Every case of the application error with its exact text.

#include "library/support/VeskloreError.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace vesk;
using Code = VeskloreError::Code;

namespace {

// Checks the text a VeskloreError carries, whichever factory built it. A table of ErrorCase rows
// feeds one parameterised test, which runs the row's callback and compares both userMessage() and
// what() with the expected text. Two plain tests cover what the table cannot: a factory given a
// code of the wrong kind, and an error caught through its base class.
struct ErrorCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and use only
    // characters GoogleTest accepts there, such as letters and digits.
    const char *name;
    // The error is built when the test body calls this, not when the table is set up, so a factory
    // that throws fails its own row and not the registration of the whole suite.
    std::function<VeskloreError()> make;
    const char *text;
};

class VeskloreErrorText : public ::testing::TestWithParam<ErrorCase>
{};

TEST_P(VeskloreErrorText, UserMessageIsTheFixedText)
{
    const VeskloreError e = GetParam().make();
    EXPECT_EQ(e.userMessage().toStdString(), std::string(GetParam().text));
    // what() returns a C string, so this compares characters; EXPECT_EQ would compare the two
    // pointers.
    EXPECT_STREQ(e.what(), GetParam().text);
}

// At namespace scope the lambdas below can use it without a capture. The expected texts show only
// its last component, b.pdf.
const QString kFile = QStringLiteral("/tmp/a/b.pdf");

// Paths are cut to the file name, and a file URL is decoded first, so Paper%20One.pdf reads "Paper
// One.pdf". A missing reason becomes "unknown error" and a missing batch file "unknown". Page
// numbers go in counted from zero and come out counted from one, without digit grouping: index
// 12344 gives "Page 12345". Code::unknown adds no prefix, so its message stands alone and may be
// empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, VeskloreErrorText,
    ::testing::Values(
        ErrorCase{"FileNotFound", [] { return VeskloreError::fileNotFound(kFile); }, "File not found: b.pdf"},
        ErrorCase{"FileNotFoundFromUrl", [] { return VeskloreError::fileNotFound("file:///tmp/a/Paper%20One.pdf"); },
                  "File not found: Paper One.pdf"},
        ErrorCase{"FileReadFailedWithoutReason", [] { return VeskloreError::fileReadFailed(kFile); },
                  "Failed to read b.pdf: unknown error"},
        ErrorCase{"FileReadFailed", [] { return VeskloreError::fileReadFailed(kFile, "Permission denied"); },
                  "Failed to read b.pdf: Permission denied"},
        ErrorCase{"FileWriteFailed", [] { return VeskloreError::fileWriteFailed("/x/y/out.md", "Disk full"); },
                  "Failed to write out.md: Disk full"},
        ErrorCase{"HtmlImportFailed", [] { return VeskloreError::withMessage(Code::htmlImportFailed, "bad tag"); },
                  "HTML import failed: bad tag"},
        ErrorCase{"MediaImportFailed", [] { return VeskloreError::withMessage(Code::mediaImportFailed, "m"); },
                  "Media import failed: m"},
        ErrorCase{"EncryptionFailed", [] { return VeskloreError::withMessage(Code::encryptionFailed, "m"); },
                  "Encryption failed: m"},
        ErrorCase{"PageOutOfRange", [] { return VeskloreError::pageOutOfRange(4, 3); },
                  "Page 5 is out of range. Document has 3 pages."},
        ErrorCase{"PageOutOfRangeLarge", [] { return VeskloreError::pageOutOfRange(12344, 100000); },
                  "Page 12345 is out of range. Document has 100000 pages."},
        ErrorCase{"ConversionFailed", [] { return VeskloreError::conversionFailed("PNG", "no encoder"); },
                  "Conversion to PNG failed: no encoder"},
        ErrorCase{"ConversionFailedWithoutReason", [] { return VeskloreError::conversionFailed("PNG"); },
                  "Conversion to PNG failed: unknown error"},
        ErrorCase{"CompressionFailed", [] { return VeskloreError::compressionFailed(); },
                  "Compression failed: unknown error"},
        ErrorCase{"ComparisonFailed", [] { return VeskloreError::withMessage(Code::comparisonFailed, "m"); },
                  "Comparison failed: m"},
        ErrorCase{"RedactionFailed", [] { return VeskloreError::withMessage(Code::redactionFailed, "m"); },
                  "Redaction failed: m"},
        ErrorCase{"SignatureFailed", [] { return VeskloreError::withMessage(Code::signatureFailed, "m"); },
                  "Signature failed: m"},
        ErrorCase{"FormFieldError", [] { return VeskloreError::withMessage(Code::formFieldError, "m"); },
                  "Form field error: m"},
        ErrorCase{"MergeError", [] { return VeskloreError::withMessage(Code::mergeError, "m"); }, "Merge failed: m"},
        ErrorCase{"SplitError", [] { return VeskloreError::withMessage(Code::splitError, "m"); }, "Split failed: m"},
        ErrorCase{"BatchErrorWithFile", [] { return VeskloreError::batchError("bad page", QString("/d/c.pdf")); },
                  "Batch processing error (c.pdf): bad page"},
        ErrorCase{"BatchErrorWithoutFile", [] { return VeskloreError::batchError("bad page"); },
                  "Batch processing error (unknown): bad page"},
        ErrorCase{"ExportFailed", [] { return VeskloreError::withMessage(Code::exportFailed, "m"); }, "Export failed: m"},
        ErrorCase{"ImportFailed", [] { return VeskloreError::withMessage(Code::importFailed, "m"); }, "Import failed: m"},
        ErrorCase{"WatermarkFailed", [] { return VeskloreError::withMessage(Code::watermarkFailed, "m"); },
                  "Watermark failed: m"},
        ErrorCase{"AccessibilityError", [] { return VeskloreError::withMessage(Code::accessibilityError, "m"); },
                  "Accessibility error: m"},
        ErrorCase{"ServerError", [] { return VeskloreError::withMessage(Code::serverError, "m"); }, "Server error: m"},
        ErrorCase{"Unknown", [] { return VeskloreError::withMessage(Code::unknown, "Something odd"); }, "Something odd"},
        ErrorCase{"UnknownEmpty", [] { return VeskloreError::withMessage(Code::unknown, ""); }, ""},
        ErrorCase{"InvalidPDF", [] { return VeskloreError::plain(Code::invalidPDF); }, "The file is not a valid PDF document."},
        ErrorCase{"InvalidHTML", [] { return VeskloreError::plain(Code::invalidHTML); },
                  "The file is not a valid HTML document."},
        ErrorCase{"PasswordRequired", [] { return VeskloreError::plain(Code::passwordRequired); },
                  "This document requires a password."},
        ErrorCase{"IncorrectPassword", [] { return VeskloreError::plain(Code::incorrectPassword); },
                  "The password is incorrect."},
        ErrorCase{"CertificateNotFound", [] { return VeskloreError::plain(Code::certificateNotFound); },
                  "No signing certificate found in Keychain."},
        ErrorCase{"Cancelled", [] { return VeskloreError::plain(Code::cancelled); }, "Operation was cancelled."}),
    [](const auto &info) { return std::string(info.param.name); });

// Codes fall into two kinds: those that carry a message go through withMessage, those with a fixed
// sentence through plain. Code::cancelled has no place for the "x", and Code::serverError would
// lack its message, so both calls throw std::logic_error instead of building an error with a wrong
// text.
TEST(VeskloreError, PayloadConstructorsRefuseTheWrongCase)
{
    EXPECT_THROW((void)VeskloreError::withMessage(Code::cancelled, "x"), std::logic_error);
    EXPECT_THROW((void)VeskloreError::plain(Code::serverError), std::logic_error);
}

TEST(VeskloreError, CaughtAsTheBaseErrorKeepsItsText)
{
    try {
        // The index and the page count are both zero, so the text names page 1 of a document with
        // 0 pages; neither number is clamped.
        throw VeskloreError::pageOutOfRange(0, 0);
    } catch (const VeskError &e) {
        // Catching by reference keeps the thrown object whole, so the text written by the derived
        // class is still there when only VeskError is known to the handler.
        EXPECT_EQ(e.userMessage(), "Page 1 is out of range. Document has 0 pages.");
    }
}

} // namespace
