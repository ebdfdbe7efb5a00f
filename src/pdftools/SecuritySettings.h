#pragma once

// The passwords and permissions chosen for a PDF tab, and the write options
// they turn into. Held in memory by the tab's SecurityViewModel only: never
// stored or logged.

#include "platform/pdf/PDFWriteOptions.h"

#include <QList>
#include <QString>

#include <optional>

namespace vesk {

struct SecuritySettings
{
    // AES key length; the raw value is the number of bits.
    enum class EncryptionKeyLength { aes128 = 128, aes256 = 256 };

    std::optional<QString> openPassword;        // the PDF user password
    std::optional<QString> permissionsPassword; // the PDF owner password
    bool allowPrinting = true;
    bool allowCopying = true;
    // Kept and compared; the writer takes only printing and copying.
    bool allowEditing = true;
    bool allowAnnotations = true;
    EncryptionKeyLength encryptionKeyLength = EncryptionKeyLength::aes256;
    bool isEncrypted = false;

    // Exactly 128 and 256.
    [[nodiscard]] static std::optional<EncryptionKeyLength> keyLengthFromRawValue(int bits)
    {
        switch (bits) {
        case 128: return EncryptionKeyLength::aes128;
        case 256: return EncryptionKeyLength::aes256;
        default: return std::nullopt;
        }
    }
    [[nodiscard]] static int rawValue(EncryptionKeyLength length) { return static_cast<int>(length); }
    [[nodiscard]] static QList<EncryptionKeyLength> allKeyLengths()
    {
        return {EncryptionKeyLength::aes128, EncryptionKeyLength::aes256};
    }

    // An open or permissions password that is set and not empty.
    [[nodiscard]] bool hasPassword() const
    {
        return (openPassword && !openPassword->isEmpty()) || (permissionsPassword && !permissionsPassword->isEmpty());
    }

    // Each password when present (also when empty), printing, copying and
    // the key length; always a full write, since a new encryption cannot be
    // appended to the old bytes. Built fresh on each call.
    [[nodiscard]] pdf::PDFWriteOptions documentWriteOptions() const
    {
        pdf::PDFWriteOptions options;
        options.encryption = encryptionKeyLength == EncryptionKeyLength::aes256 ? pdf::PDFEncryption::aes256
                                                                                : pdf::PDFEncryption::aes128;
        options.userPassword = openPassword;
        options.ownerPassword = permissionsPassword;
        options.permissions.printing = allowPrinting;
        options.permissions.copying = allowCopying;
        options.incremental = false;
        return options;
    }

    bool operator==(const SecuritySettings &) const = default;
};

// The security tool's service of the batch processing; no operations.
struct SecurityService
{
};

} // namespace vesk
