#pragma once

// The links of the add-sources sheet's text box: split at white space,
// line breaks and commas, trimmed of brackets and quotes, completed with
// "https://" when a piece has a dot but no scheme, http(s) only, each
// address once at its first place. Pure; any thread.

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk {

inline constexpr int kMaxSheetLinks = 50;

[[nodiscard]] std::optional<QUrl> normalizeLink(const QString &token, QSet<QString> &seen);
[[nodiscard]] QList<QUrl> parseLinks(const QString &text);
// The first kMaxSheetLinks links of the text.
[[nodiscard]] QList<QUrl> parsedLinks(const QString &text);
// "<n>/50".
[[nodiscard]] QString linkCounterText(qsizetype count);

} // namespace vesk
