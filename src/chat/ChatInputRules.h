#pragma once

// The input bar's rules apart from its widgets: when a message may be sent,
// the composer's placeholder, and what an image file chosen with "Upload
// File" becomes before it joins the pending attachments.
//
// An uploaded file is decoded before it is attached, so a file a provider
// would refuse never reaches the next message: PNG, JPEG, GIF and WebP go
// as they are, other decodable images as PNG, anything else not at all
// (with the text the banner shows). Files are read on a worker.

#include "chat/ChatCompletionItem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// True when the text, trimmed of white space and line breaks, is not
// empty, or a chip is present. Attachments alone never send.
[[nodiscard]] bool canSend(const QString &inputText, const QList<ChatCompletionItem> &activeTokens);

// "Ask about this Document..." in a document's chat, else "Ask a question...".
[[nodiscard]] QString chatInputPlaceholder(bool documentChat);

// The image panel's filter and title.
[[nodiscard]] QStringList uploadImageNameFilters();
[[nodiscard]] QString uploadImageDialogTitle(); // "Select an image to attach"

struct UploadedImage
{
    enum class Outcome {
        attached,   // data and label set
        unreadable, // the file could not be read: nothing attached, nothing said
        refused,    // not attached; error holds the banner's text
    };
    Outcome outcome = Outcome::unreadable;
    QByteArray data; // as stored, or re-encoded as PNG
    QString label;   // the file name with its extension
    bool converted = false;
    QString error;
};

// Largest file read for an upload; bigger ones are refused unread.
inline constexpr qint64 kMaximumUploadBytes = 50LL * 1024 * 1024;

// What the bytes of a file named `fileName` become. Pure; may take a while
// for a large image (run it on a worker).
[[nodiscard]] UploadedImage prepareUploadedImage(const QByteArray &bytes, const QString &fileName);
// Reads the file (refusing one over kMaximumUploadBytes) and prepares it.
// Blocks on the disk: workers only.
[[nodiscard]] UploadedImage readUploadedImage(const QString &path);

} // namespace vesk
