#pragma once

// The passwords and permissions chosen for a PDF document, and the write
// options they turn into.
//
// Stand-in: the PDF tools' security settings replace this; they keep these
// names.

#include "platform/pdf/PDFWriteOptions.h"

#include <QString>

#include <optional>

namespace vesk {

enum class EncryptionKeyLength { aes128, aes256 };

struct SecuritySettings
{
    std::optional<QString> openPassword;
    std::optional<QString> permissionsPassword;
    bool allowPrinting = true;
    bool allowCopying = true;
    bool allowEditing = true;
    bool allowAnnotations = true;
    EncryptionKeyLength encryptionKeyLength = EncryptionKeyLength::aes256;
    bool isEncrypted = false;

    // An open or permissions password that is set and not empty.
    [[nodiscard]] bool hasPassword() const
    {
        return (openPassword && !openPassword->isEmpty()) || (permissionsPassword && !permissionsPassword->isEmpty());
    }

    // User password from the open password, owner password from the
    // permissions password (each only when set and not empty), the
    // permissions, and AES with a 256-bit key unless 128 was chosen. Always
    // a full write: a new encryption cannot be appended.
    [[nodiscard]] pdf::PDFWriteOptions documentWriteOptions() const
    {
        pdf::PDFWriteOptions options;
        options.encryption = encryptionKeyLength == EncryptionKeyLength::aes256 ? pdf::PDFEncryption::aes256
                                                                                : pdf::PDFEncryption::aes128;
        if (openPassword && !openPassword->isEmpty())
            options.userPassword = openPassword;
        if (permissionsPassword && !permissionsPassword->isEmpty())
            options.ownerPassword = permissionsPassword;
        options.permissions.printing = allowPrinting;
        options.permissions.copying = allowCopying;
        options.permissions.editing = allowEditing;
        options.permissions.annotating = allowAnnotations;
        options.incremental = false;
        return options;
    }

    bool operator==(const SecuritySettings &) const = default;
};

} // namespace vesk
