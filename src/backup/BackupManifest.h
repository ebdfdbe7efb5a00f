#pragma once

// The manifest of a backup archive, "manifest.json". Written in one exact
// form (QJsonDocument cannot produce it): one member per line, two spaces
// of indentation, " : " between key and value, keys sorted by code point,
// "/" escaped as "\/", no line feed after the closing brace. Read from any
// JSON object: order and white space are free, extra members are ignored,
// the five below are required with their JSON types. Any thread.

#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vesk {

struct BackupManifest
{
    QString format;
    QString appVersion;
    QString exportDate;
    QString schemaVersion;
    qint64 itemCount = 0;
    bool operator==(const BackupManifest &) const = default;

    [[nodiscard]] QByteArray encode() const;
    // The record, or the reason the bytes are not a manifest.
    [[nodiscard]] static Result<BackupManifest, QString> decode(const QByteArray &bytes);

    // The number in a schema text: from its first Unicode-numeric character
    // to its end, when that is a whole decimal integer fitting 64 bits.
    [[nodiscard]] static std::optional<qint64> schemaNumber(const QString &schemaVersion);
};

} // namespace vesk
