#include "library/support/VeskloreError.h"

#include <QUrl>

#include <stdexcept>

namespace vesk {

namespace {

// Last path component of a path or file URL, as the texts show it.
QString lastComponent(QString file)
{
    if (file.startsWith(QLatin1String("file:")))
        file = QUrl(file).path();
    while (file.size() > 1 && file.endsWith(QLatin1Char('/')))
        file.chop(1);
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || file.size() == 1 ? file : file.mid(slash + 1);
}

QString reason(const std::optional<QString> &underlying)
{
    return underlying ? *underlying : QStringLiteral("unknown error");
}

} // namespace

VeskloreError::VeskloreError(Code code) : m_code(code) {}

bool VeskloreError::carriesMessage(Code code)
{
    switch (code) {
    case Code::htmlImportFailed:
    case Code::mediaImportFailed:
    case Code::encryptionFailed:
    case Code::comparisonFailed:
    case Code::redactionFailed:
    case Code::signatureFailed:
    case Code::formFieldError:
    case Code::mergeError:
    case Code::splitError:
    case Code::exportFailed:
    case Code::importFailed:
    case Code::watermarkFailed:
    case Code::accessibilityError:
    case Code::serverError:
    case Code::unknown:
        return true;
    default:
        return false;
    }
}

bool VeskloreError::carriesNothing(Code code)
{
    switch (code) {
    case Code::invalidPDF:
    case Code::invalidHTML:
    case Code::passwordRequired:
    case Code::incorrectPassword:
    case Code::certificateNotFound:
    case Code::cancelled:
        return true;
    default:
        return false;
    }
}

VeskloreError VeskloreError::fileNotFound(const QString &file)
{
    VeskloreError e(Code::fileNotFound);
    e.m_file = file;
    e.m_hasFile = true;
    e.compose();
    return e;
}

VeskloreError VeskloreError::fileReadFailed(const QString &file, std::optional<QString> underlying)
{
    VeskloreError e(Code::fileReadFailed);
    e.m_file = file;
    e.m_hasFile = true;
    e.m_underlying = std::move(underlying);
    e.compose();
    return e;
}

VeskloreError VeskloreError::fileWriteFailed(const QString &file, std::optional<QString> underlying)
{
    VeskloreError e(Code::fileWriteFailed);
    e.m_file = file;
    e.m_hasFile = true;
    e.m_underlying = std::move(underlying);
    e.compose();
    return e;
}

VeskloreError VeskloreError::pageOutOfRange(qint64 index, qint64 count)
{
    VeskloreError e(Code::pageOutOfRange);
    e.m_index = index;
    e.m_count = count;
    e.compose();
    return e;
}

VeskloreError VeskloreError::conversionFailed(const QString &format, std::optional<QString> underlying)
{
    VeskloreError e(Code::conversionFailed);
    e.m_text = format;
    e.m_underlying = std::move(underlying);
    e.compose();
    return e;
}

VeskloreError VeskloreError::compressionFailed(std::optional<QString> underlying)
{
    VeskloreError e(Code::compressionFailed);
    e.m_underlying = std::move(underlying);
    e.compose();
    return e;
}

VeskloreError VeskloreError::batchError(const QString &message, std::optional<QString> file)
{
    VeskloreError e(Code::batchError);
    e.m_text = message;
    e.m_hasFile = file.has_value();
    if (file)
        e.m_file = *file;
    e.compose();
    return e;
}

VeskloreError VeskloreError::withMessage(Code code, const QString &message)
{
    if (!carriesMessage(code))
        throw std::logic_error("VeskloreError::withMessage: case carries no message text");
    VeskloreError e(code);
    e.m_text = message;
    e.compose();
    return e;
}

VeskloreError VeskloreError::plain(Code code)
{
    if (!carriesNothing(code))
        throw std::logic_error("VeskloreError::plain: case carries a payload");
    VeskloreError e(code);
    e.compose();
    return e;
}

void VeskloreError::compose()
{
    QString t;
    switch (m_code) {
    case Code::fileNotFound: t = QStringLiteral("File not found: ") + lastComponent(m_file); break;
    case Code::fileReadFailed:
        t = QStringLiteral("Failed to read ") + lastComponent(m_file) + QStringLiteral(": ") + reason(m_underlying);
        break;
    case Code::fileWriteFailed:
        t = QStringLiteral("Failed to write ") + lastComponent(m_file) + QStringLiteral(": ") + reason(m_underlying);
        break;
    case Code::htmlImportFailed: t = QStringLiteral("HTML import failed: ") + m_text; break;
    case Code::mediaImportFailed: t = QStringLiteral("Media import failed: ") + m_text; break;
    case Code::encryptionFailed: t = QStringLiteral("Encryption failed: ") + m_text; break;
    case Code::pageOutOfRange:
        t = QStringLiteral("Page %1 is out of range. Document has %2 pages.").arg(m_index + 1).arg(m_count);
        break;
    case Code::conversionFailed:
        t = QStringLiteral("Conversion to ") + m_text + QStringLiteral(" failed: ") + reason(m_underlying);
        break;
    case Code::compressionFailed: t = QStringLiteral("Compression failed: ") + reason(m_underlying); break;
    case Code::comparisonFailed: t = QStringLiteral("Comparison failed: ") + m_text; break;
    case Code::redactionFailed: t = QStringLiteral("Redaction failed: ") + m_text; break;
    case Code::signatureFailed: t = QStringLiteral("Signature failed: ") + m_text; break;
    case Code::formFieldError: t = QStringLiteral("Form field error: ") + m_text; break;
    case Code::mergeError: t = QStringLiteral("Merge failed: ") + m_text; break;
    case Code::splitError: t = QStringLiteral("Split failed: ") + m_text; break;
    case Code::batchError:
        t = QStringLiteral("Batch processing error (") + (m_hasFile ? lastComponent(m_file) : QStringLiteral("unknown"))
            + QStringLiteral("): ") + m_text;
        break;
    case Code::exportFailed: t = QStringLiteral("Export failed: ") + m_text; break;
    case Code::importFailed: t = QStringLiteral("Import failed: ") + m_text; break;
    case Code::watermarkFailed: t = QStringLiteral("Watermark failed: ") + m_text; break;
    case Code::accessibilityError: t = QStringLiteral("Accessibility error: ") + m_text; break;
    case Code::serverError: t = QStringLiteral("Server error: ") + m_text; break;
    case Code::unknown: t = m_text; break;
    case Code::invalidPDF: t = QStringLiteral("The file is not a valid PDF document."); break;
    case Code::invalidHTML: t = QStringLiteral("The file is not a valid HTML document."); break;
    case Code::passwordRequired: t = QStringLiteral("This document requires a password."); break;
    case Code::incorrectPassword: t = QStringLiteral("The password is incorrect."); break;
    case Code::certificateNotFound: t = QStringLiteral("No signing certificate found in Keychain."); break;
    case Code::cancelled: t = QStringLiteral("Operation was cancelled."); break;
    }
    setMessage(t);
}

} // namespace vesk
