#include "library/support/SecretRedactor.h"

#include <QRegularExpression>

#include <array>

namespace vesk {

namespace {

struct Rule
{
    QRegularExpression pattern;
    QString replacement;
};

const std::array<Rule, 6> &rules()
{
    using RE = QRegularExpression;
    // Never destroyed: log lines (from the file log's thread, or at exit)
    // can still be redacted while static objects are being torn down.
    static const auto *r = new std::array<Rule, 6>{{
        // "Authorization: Bearer abc", "x-api-key: abc", "X-Goog-Api-Key=abc" (header-like).
        {RE(QStringLiteral(R"((?i)\b((?:proxy-)?authorization|x-api-key|x-goog-api-key|api-key|xi-api-key)(\s*[:=]\s*)(?!(?:(?:bearer|basic|token)\s+)?<redacted>)((?:bearer|basic|token)\s+)?[^\s"',;&]+)")),
         QStringLiteral("\\1\\2\\3<redacted>")},
        // A bare bearer token anywhere.
        {RE(QStringLiteral(R"((?i)\b(bearer)\s+(?!<redacted>)[A-Za-z0-9\-._~+/]+=*)")), QStringLiteral("\\1 <redacted>")},
        // JSON, query-string and assignment forms of secret-named fields:
        // "api_key": "abc", access_token=abc, password: abc, ?key=abc.
        {RE(QStringLiteral(R"((?i)((?:\b|_)(?:api[_-]?key|apikey|access[_-]?token|refresh[_-]?token|id[_-]?token|auth[_-]?token|session[_-]?token|client[_-]?secret|secret[_-]?key|secret|password|passwd|passphrase|token)\b|[?&]key\b)(["']?\s*[:=]\s*["']?)(?!<redacted>)[^\s"'&,;}\]]+)")),
         QStringLiteral("\\1\\2<redacted>")},
        // user:password@host in URLs.
        {RE(QStringLiteral(R"(((?:[a-z][a-z0-9+.\-]*)://[^\s/:@]+:)(?!<redacted>)[^\s/@]+@)")), QStringLiteral("\\1<redacted>@")},
        // Provider key shapes: sk-..., sk-ant-..., AIza..., GitHub tokens, Slack tokens.
        {RE(QStringLiteral(R"(\b(?:sk-[A-Za-z0-9_\-]{16,}|AIza[0-9A-Za-z_\-]{30,}|gh[pousr]_[A-Za-z0-9]{20,}|xox[abprs]-[A-Za-z0-9\-]{10,})\b)")),
         QStringLiteral("<redacted>")},
        // JSON web tokens (OAuth access and id tokens).
        {RE(QStringLiteral(R"(\beyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}\b)")), QStringLiteral("<redacted>")},
    }};
    return *r;
}

// Each rule needs one of these words in the text, in any case: most log
// lines have none and are let through without running the expressions.
// Beyond ASCII, caseless matching folds letters these words do not show
// (the Kelvin sign is a k), so such text always runs them.
bool mayHoldSecret(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return true;
    }
    static constexpr std::array<QLatin1String, 12> words = {
        QLatin1String("auth"),   QLatin1String("key"), QLatin1String("bearer"), QLatin1String("token"),
        QLatin1String("secret"), QLatin1String("pass"), QLatin1String("://"),   QLatin1String("sk-"),
        QLatin1String("aiza"),   QLatin1String("gh"),   QLatin1String("xox"),   QLatin1String("eyj"),
    };
    for (const QLatin1String word : words) {
        if (text.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

QString redactSecrets(const QString &text)
{
    if (!mayHoldSecret(text))
        return text;
    QString out = text;
    for (const Rule &rule : rules())
        out.replace(rule.pattern, rule.replacement);
    return out;
}

} // namespace vesk
