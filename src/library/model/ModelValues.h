#pragma once

// Small shared steps of the conversions from catalogue rows: every one
// gives a value, never an error (the model's rows-never-fail rule).

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vesk::model {

// A UUID in its 36-character text form (either case, no braces); nothing
// for any other text.
[[nodiscard]] std::optional<QUuid> parseUuid(const QString &text);
// The parsed id, or a fresh random one (so a bad row differs at every read).
[[nodiscard]] QUuid uuidOrRandom(const QString &text);
// A URL made from stored text; nothing when the text is empty or invalid.
[[nodiscard]] std::optional<QUrl> parseUrl(const QString &text);

} // namespace vesk::model
