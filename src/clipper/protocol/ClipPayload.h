#pragma once

// The body of a POST "/clip": one JSON object read into a ClipPayload.
//
// The reader is our own strict RFC 8259 reader driven by the payload's
// schema, not a general JSON tree: unknown members are checked and skipped
// without being kept, and the two large texts (`html`, `pdfData`) stay
// slices of the request buffer unless they hold escapes. So a 100 MiB
// Base64 PDF is held once, as it came, until it is decoded.
//
// Decoding rules beyond the standard: a leading UTF-8 byte-order mark is
// skipped; a known key given twice in one object fails (two readers could
// otherwise disagree on which one counts); unknown keys may repeat;
// nesting deeper than kMaxDepth fails; integers ("duration", "year") are
// numbers without fraction or exponent that fit 64 bits, so 2.0 fails; a
// text with invalid UTF-8 or an unpaired surrogate escape fails.
//
// Pure; any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace vesk {

// A JSON text as UTF-8 bytes: a slice of the buffer it was read from, or
// its own bytes once escapes were resolved.
struct ClipBytes
{
    QByteArray owner;
    qsizetype offset = 0;
    qsizetype size = 0;

    [[nodiscard]] QByteArrayView view() const { return QByteArrayView(owner.constData() + offset, size); }
    [[nodiscard]] bool isEmpty() const { return size == 0; }
    [[nodiscard]] QString toString() const { return QString::fromUtf8(view()); }
    // Unicode code points (the bytes are valid UTF-8).
    [[nodiscard]] qsizetype characterCount() const;
    [[nodiscard]] static ClipBytes fromText(const QString &text);

    friend bool operator==(const ClipBytes &a, const ClipBytes &b) { return a.view() == b.view(); }
};

struct BiblioAuthor
{
    std::optional<QString> given;
    std::optional<QString> family;
    friend bool operator==(const BiblioAuthor &, const BiblioAuthor &) = default;
};

struct BiblioPayload
{
    std::optional<QString> doi;
    std::optional<QString> issn;
    std::optional<QString> isbn;
    std::optional<QString> journal;
    std::optional<QString> volume;
    std::optional<QString> issue;
    std::optional<QString> pages;
    std::optional<QString> publisher;
    std::optional<qint64> year;
    std::optional<QList<BiblioAuthor>> authors;
    std::optional<QString> cslType;
    friend bool operator==(const BiblioPayload &, const BiblioPayload &) = default;
};

struct ClipPayload
{
    QString type;
    QString url;
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<ClipBytes> html;
    std::optional<QString> markdown;
    std::optional<qint64> duration;
    std::optional<QString> thumbnailURL;
    std::optional<QString> description;
    std::optional<QString> cookies;
    std::optional<ClipBytes> pdfData;
    std::optional<QString> collectionId;
    std::optional<QStringList> tagOptionIds;
    std::optional<QStringList> newTags;
    std::optional<QString> embedType;
    std::optional<BiblioPayload> biblio;
    friend bool operator==(const ClipPayload &, const ClipPayload &) = default;
};

struct ClipDecodeError
{
    QString description; // for the log: what failed, and at which byte
};

inline constexpr int kMaxClipJSONDepth = 64;

// Reads buffer[bodyOffset...] as a ClipPayload. The result may share
// `buffer`'s bytes.
[[nodiscard]] std::variant<ClipPayload, ClipDecodeError> decodeClipPayload(const QByteArray &buffer,
                                                                           qsizetype bodyOffset = 0);

// RFC 4648 Base64 with the standard alphabet and "=" padding to a multiple
// of four, nothing else (no line breaks, no spaces, no missing "="); the
// bytes, or none when the text has any other shape.
[[nodiscard]] std::optional<QByteArray> decodeStrictBase64(QByteArrayView text);

} // namespace vesk
