#pragma once

#include <QString>

namespace vesk {

// Masks credentials in a text before it is logged: values of Authorization
// and API-key headers, bearer tokens, "key"/"token"/"password"-style
// assignments (JSON, query strings, headers), passwords in URLs, and the
// well-known key shapes of the AI and search providers. The rest of the text
// is left as it was. Idempotent; safe from any thread.
[[nodiscard]] QString redactSecrets(const QString &text);

inline const QString RedactedMarker = QStringLiteral("<redacted>");

} // namespace vesk
