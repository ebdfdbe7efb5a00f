#pragma once

// The rules of the accessibility check over one PDF, in their order:
// the document's title, language and outline; then page by page its text,
// stamps without alternative text, form fields without a name or tooltip,
// links that lead nowhere and light text annotations; last, a long
// document without an outline. Only reads the document. Blocks while it
// reads every page's text and annotations: a worker thread's call.

#include "pdftools/AccessibilityIssue.h"

#include <vector>

namespace vesk {

namespace pdf {
class PDFDocument;
}

// More pages than this without an outline is an error of its own.
inline constexpr int kLargeDocumentPages = 50;

[[nodiscard]] std::vector<AccessibilityIssue> checkAccessibility(const pdf::PDFDocument &document);

} // namespace vesk
