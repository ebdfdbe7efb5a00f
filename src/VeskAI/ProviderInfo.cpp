/*
 * Holds the plain data side of the provider descriptions: names for the wire formats, builders for
 * the sign-in strategies, JSON and hashing for models and providers, and the URL rules of
 * OpenAI-compatible servers. The functions keep no state between calls, and the readers answer
 * unfit input with an empty optional or the unchanged URL, not with an exception.
 */
#include "VeskAI/ProviderInfo.h"

#include <QHash>

namespace vesk::ai {

QString toRawValue(APIFormat format)
{
    switch (format) {
    case APIFormat::AnthropicMessages:
        return QStringLiteral("anthropicMessages");
    case APIFormat::OpenAICompletions:
        return QStringLiteral("openaiCompletions");
    case APIFormat::OpenAIResponses:
        return QStringLiteral("openaiResponses");
    case APIFormat::GoogleGenerativeAI:
        return QStringLiteral("googleGenerativeAI");
    }
    // Reached only by a value outside the enum. With no default case above, a compiler can warn
    // when a new format has no name.
    return {};
}

// Searches through toRawValue, so each name is written in one place. The match is exact, including
// case. A new format must also join this list, or its name can be written but not read back.
std::optional<APIFormat> apiFormatFromRawValue(const QString &raw)
{
    for (APIFormat f : {APIFormat::AnthropicMessages, APIFormat::OpenAICompletions, APIFormat::OpenAIResponses,
                        APIFormat::GoogleGenerativeAI})
        if (toRawValue(f) == raw)
            return f;
    return std::nullopt;
}

// Each builder fills only the member that belongs to its kind and leaves the others at their
// defaults, so kind must be read first.
AuthStrategy AuthStrategy::apiKey(std::optional<QString> envVar)
{
    AuthStrategy s;
    s.kind = Kind::ApiKey;
    s.envVar = std::move(envVar);
    return s;
}

AuthStrategy AuthStrategy::oauthPKCE(OAuthPKCEConfig config)
{
    AuthStrategy s;
    s.kind = Kind::OAuthPKCE;
    s.pkce = std::move(config);
    return s;
}

AuthStrategy AuthStrategy::oauthDeviceCode(DeviceCodeConfig config)
{
    AuthStrategy s;
    s.kind = Kind::OAuthDeviceCode;
    s.deviceCode = std::move(config);
    return s;
}

// A default-constructed strategy already has Kind::None.
AuthStrategy AuthStrategy::none()
{
    return {};
}

QJsonObject ModelInfo::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("providerId"), providerId},
                       {QStringLiteral("contextWindow"), contextWindow},
                       {QStringLiteral("maxTokens"), maxTokens},
                       {QStringLiteral("reasoning"), reasoning},
                       {QStringLiteral("supportsVision"), supportsVision}};
}

// All types are checked before anything is read, so one missing or mistyped key gives nothing and
// never a half-filled model.
std::optional<ModelInfo> ModelInfo::fromJson(const QJsonObject &o)
{
    const auto id = o.value(QLatin1String("id"));
    const auto name = o.value(QLatin1String("name"));
    const auto providerId = o.value(QLatin1String("providerId"));
    const auto contextWindow = o.value(QLatin1String("contextWindow"));
    const auto maxTokens = o.value(QLatin1String("maxTokens"));
    const auto reasoning = o.value(QLatin1String("reasoning"));
    const auto vision = o.value(QLatin1String("supportsVision"));
    if (!id.isString() || !name.isString() || !providerId.isString() || !contextWindow.isDouble()
        || !maxTokens.isDouble() || !reasoning.isBool() || !vision.isBool())
        return std::nullopt;
    return ModelInfo{id.toString(), name.toString(), providerId.toString(), contextWindow.toInt(),
                     maxTokens.toInt(), reasoning.toBool(), vision.toBool()};
}

// Covers the same fields that equality compares. A field that equality ignored must not be added,
// as equal models would then hash differently.
size_t qHash(const ModelInfo &m, size_t seed)
{
    return qHashMulti(seed, m.id, m.name, m.providerId, m.contextWindow, m.maxTokens, m.reasoning, m.supportsVision);
}

// Must stay on the id alone to agree with operator==: two records with the same id but different
// model lists are equal and need the same hash.
size_t qHash(const ProviderInfo &p, size_t seed)
{
    return ::qHash(p.id, seed);
}

namespace LocalProviderURL {

namespace {
// Joins as encoded text, so escapes in the base are kept as they are. The bases "/v1" and "/v1/"
// both give "/v1/models". Should the result not parse strictly, the base comes back unchanged.
QUrl appendPath(const QUrl &base, QLatin1String path)
{
    QString text = base.toString(QUrl::FullyEncoded);
    if (text.endsWith(u'/'))
        text.chop(1);
    const QUrl out(text + u'/' + path, QUrl::StrictMode);
    return out.isValid() ? out : base;
}
} // namespace

QUrl modelsURL(const QUrl &apiBase)
{
    return appendPath(apiBase, QLatin1String("models"));
}

QUrl chatURL(const QUrl &apiBase)
{
    return appendPath(apiBase, QLatin1String("chat/completions"));
}

// Undoes chatURL, except that a trailing slash of the base is not restored: "/v1/" becomes
// "/v1/chat/completions" and comes back as "/v1".
QUrl apiBase(const QUrl &chatURL)
{
    static const QLatin1String suffix("/chat/completions");
    QString text = chatURL.toString(QUrl::FullyEncoded);
    if (!text.endsWith(suffix))
        return chatURL;
    text.chop(suffix.size());
    const QUrl out(text, QUrl::StrictMode);
    return out.isValid() ? out : chatURL;
}

} // namespace LocalProviderURL

} // namespace vesk::ai
