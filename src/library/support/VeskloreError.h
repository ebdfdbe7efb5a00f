#pragma once

// The application's general error for document, file and PDF-tool work.
// Every case has one fixed English text (userMessage()), shown as is in
// alerts, sheets and status rows.

#include "platform/core/Error.h"

#include <QString>

#include <optional>

namespace vesk {

class VeskloreError final : public VeskError
{
public:
    enum class Code {
        fileNotFound,
        fileReadFailed,
        fileWriteFailed,
        htmlImportFailed,
        mediaImportFailed,
        encryptionFailed,
        pageOutOfRange,
        conversionFailed,
        compressionFailed,
        comparisonFailed,
        redactionFailed,
        signatureFailed,
        formFieldError,
        mergeError,
        splitError,
        batchError,
        exportFailed,
        importFailed,
        watermarkFailed,
        accessibilityError,
        serverError,
        unknown,
        invalidPDF,
        invalidHTML,
        passwordRequired,
        incorrectPassword,
        certificateNotFound,
        cancelled,
    };

    // `file` is a local path or a file URL's text; the texts name only its
    // last component. `underlying` is the description of the error that
    // caused this one ("unknown error" is shown when absent).
    [[nodiscard]] static VeskloreError fileNotFound(const QString &file);
    [[nodiscard]] static VeskloreError fileReadFailed(const QString &file, std::optional<QString> underlying = {});
    [[nodiscard]] static VeskloreError fileWriteFailed(const QString &file, std::optional<QString> underlying = {});
    [[nodiscard]] static VeskloreError pageOutOfRange(qint64 index, qint64 count);
    [[nodiscard]] static VeskloreError conversionFailed(const QString &format, std::optional<QString> underlying = {});
    [[nodiscard]] static VeskloreError compressionFailed(std::optional<QString> underlying = {});
    [[nodiscard]] static VeskloreError batchError(const QString &message, std::optional<QString> file = {});
    // The cases that carry only a message text (htmlImportFailed, ...,
    // unknown); any other code is a programming error (std::logic_error).
    [[nodiscard]] static VeskloreError withMessage(Code code, const QString &message);
    // The cases without payload (invalidPDF, ..., cancelled); any other code
    // is a programming error (std::logic_error).
    [[nodiscard]] static VeskloreError plain(Code code);

    [[nodiscard]] Code code() const { return m_code; }
    // The file of the three file cases, and of batchError when one was given.
    [[nodiscard]] const QString &file() const { return m_file; }
    [[nodiscard]] bool hasFile() const { return m_hasFile; }
    [[nodiscard]] const QString &message() const { return m_text; }
    [[nodiscard]] const std::optional<QString> &underlying() const { return m_underlying; }
    [[nodiscard]] qint64 index() const { return m_index; }
    [[nodiscard]] qint64 count() const { return m_count; }

    [[nodiscard]] static bool carriesMessage(Code code);
    [[nodiscard]] static bool carriesNothing(Code code);

private:
    explicit VeskloreError(Code code);
    void compose();

    Code m_code;
    QString m_file;               // file URL / path of the file cases and batchError
    bool m_hasFile = false;       // batchError: whether a file was given
    QString m_text;               // message text, or the format of conversionFailed
    std::optional<QString> m_underlying;
    qint64 m_index = 0;
    qint64 m_count = 0;
};

} // namespace vesk
