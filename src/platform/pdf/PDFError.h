#pragma once

#include "platform/core/Error.h"

#include <QString>

namespace vesk::pdf {

enum class PDFErrorCode {
    cannotOpen,       // not a PDF, unreadable, or damaged beyond repair
    locked,           // the document needs its password first
    pageOutOfRange,   // no page at that index
    renderFailed,     // MuPDF failed while drawing
    imageTooLarge,    // the requested bitmap exceeds the size limit
    textFailed,       // MuPDF failed while reading page text
    outOfMemory,
    cancelled,
    writeFailed,        // the file could not be written (folder, permissions, disk full)
    readOnly,           // the document was opened read-only
    invalidPassword,    // a password the chosen encryption cannot hold
    invalidImage,       // an image file that does not decode
    annotationNotFound, // no annotation on the page matches
    invalidArgument,    // a value the operation cannot write (kind, key, page size)
    editFailed,         // MuPDF failed while changing the document
};

// The pdf layer's error. userMessage() is the fixed text of the code;
// detail() carries MuPDF's own message for logs (never shown to users).
class PDFError final : public VeskError
{
public:
    explicit PDFError(PDFErrorCode code, QString detail = {});

    [[nodiscard]] PDFErrorCode code() const { return m_code; }
    [[nodiscard]] QString detail() const { return m_detail; }

    [[nodiscard]] static QString textFor(PDFErrorCode code);

private:
    PDFErrorCode m_code;
    QString m_detail;
};

} // namespace vesk::pdf
