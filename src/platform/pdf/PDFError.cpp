/*
 * Builds an error whose user-facing sentence follows from its code alone. The constructor passes
 * textFor's result to the VeskError base and keeps the code and the detail as members, so the
 * detail never becomes part of that sentence.
 */
#include "platform/pdf/PDFError.h"

namespace vesk::pdf {

// textFor is static and takes the code parameter, so it can run here, before m_code and m_detail
// exist.
PDFError::PDFError(PDFErrorCode code, QString detail)
    : VeskError(textFor(code)), m_code(code), m_detail(std::move(detail))
{
}

QString PDFError::textFor(PDFErrorCode code)
{
    // There is no default case, which lets a compiler warn when a new code has no text yet.
    switch (code) {
    case PDFErrorCode::cannotOpen:
        return QStringLiteral("The file could not be opened as a PDF.");
    case PDFErrorCode::locked:
        return QStringLiteral("The PDF is locked with a password.");
    case PDFErrorCode::pageOutOfRange:
        return QStringLiteral("The page does not exist in the PDF.");
    case PDFErrorCode::renderFailed:
        return QStringLiteral("The page could not be drawn.");
    case PDFErrorCode::imageTooLarge:
        return QStringLiteral("The requested image is too large.");
    case PDFErrorCode::textFailed:
        return QStringLiteral("The text of the page could not be read.");
    case PDFErrorCode::outOfMemory:
        return QStringLiteral("There is not enough memory to process the PDF.");
    case PDFErrorCode::cancelled:
        return QStringLiteral("The operation was cancelled.");
    case PDFErrorCode::writeFailed:
        return QStringLiteral("The PDF could not be saved.");
    case PDFErrorCode::readOnly:
        return QStringLiteral("The PDF is open read-only.");
    case PDFErrorCode::invalidPassword:
        return QStringLiteral("The password cannot be used with this encryption.");
    case PDFErrorCode::invalidImage:
        return QStringLiteral("The image could not be read.");
    case PDFErrorCode::annotationNotFound:
        return QStringLiteral("The annotation is no longer on the page.");
    case PDFErrorCode::invalidArgument:
        return QStringLiteral("The PDF cannot hold this value.");
    case PDFErrorCode::editFailed:
        return QStringLiteral("The PDF could not be changed.");
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return QStringLiteral("The PDF could not be processed.");
}

} // namespace vesk::pdf
