#pragma once

// How PDFDocument::write and data() write a document.
//
// Encryption: `keep` writes the document with the encryption it was opened
// with (none for a new document); `none` removes it; aes128 and aes256 use
// the standard security handler with the given passwords and permissions.
// The document itself is encrypted, so its outline, links, form fields and
// annotations are kept.
//
// Incremental or full: a save appends the changes to the original bytes
// when it can. It writes the whole file when the encryption changes, after a
// redaction (the old revision would still hold what was removed), for a
// repaired or a new document, after a full save over the document's own
// file, or when `incremental` is false.

#include "platform/pdf/PDFTypes.h"

#include <QString>

#include <functional>
#include <optional>

namespace vesk::pdf {

enum class PDFEncryption {
    keep,
    none,
    aes128,
    aes256,
};

struct PDFWriteOptions
{
    PDFEncryption encryption = PDFEncryption::keep;
    // The open password (user password) and the permissions password
    // (owner password). Read only when encrypting. AES-256 takes any text
    // (normalised to NFKC, at most 127 bytes in UTF-8); AES-128 only
    // printable ASCII.
    std::optional<QString> userPassword;
    std::optional<QString> ownerPassword;
    PDFPermissions permissions; // what a reader without the owner password may do
    bool incremental = true;    // false forces a full save

    bool operator==(const PDFWriteOptions &) const = default;
};

// For fault tests: called before each chunk the writer hands to the file or
// buffer, with the bytes written so far and the chunk's length; returning
// true makes that write fail as a full disk would. Pass an empty function
// to remove it. Process-wide; any thread.
void setPDFWriteFaultHook(std::function<bool(qint64 offset, qint64 length)> hook);

} // namespace vesk::pdf
