#pragma once

#include "VeskAI/ProviderInfo.h"
#include "VeskAI/ProviderSettings.h"

#include <QList>
#include <optional>

namespace vesk::ai {

enum class AIProvider;

// The twenty providers known without configuration: sixteen hosted services
// with an API key, two local servers without one, two hosted services
// through an account sign-in. The shared registry registers them, in the
// order of all(), when it is created.
namespace BuiltInProviders {

// The settings the catalogue is built from. Set them before the shared
// registry is first used; later changes affect only entries built
// afterwards (build() and all() build fresh entries every call). Thread-safe.
void setSettings(const ProviderSettings &settings);
[[nodiscard]] ProviderSettings settings();

// Every entry, in registration order, built from the given settings.
[[nodiscard]] QList<ProviderInfo> all(const ProviderSettings &settings);
[[nodiscard]] QList<ProviderInfo> all();
// One entry by id, built from the given settings, or nothing.
[[nodiscard]] std::optional<ProviderInfo> build(const QString &providerId, const ProviderSettings &settings);

// The code assistant's client identifier decoded from its Base64 text;
// empty when the text is not Base64 of valid UTF-8.
[[nodiscard]] QString decodeClientId(const QString &base64);

// The provider used while the user has chosen none (the registered default
// of the "aiProvider" setting). Pure.
[[nodiscard]] QString defaultProviderId();
// The row id of one of the compatibility providers (ProviderRegistry.h). Pure.
[[nodiscard]] QString providerIdOf(AIProvider provider);

// The entries, each built once from settings() on first access (any
// thread), then returned as copies.
[[nodiscard]] ProviderInfo anthropic();
[[nodiscard]] ProviderInfo openai();
[[nodiscard]] ProviderInfo google();
[[nodiscard]] ProviderInfo deepseek();
[[nodiscard]] ProviderInfo groq();
[[nodiscard]] ProviderInfo xai();
[[nodiscard]] ProviderInfo openRouter();
[[nodiscard]] ProviderInfo mistral();
[[nodiscard]] ProviderInfo kimi();
[[nodiscard]] ProviderInfo fireworks();
[[nodiscard]] ProviderInfo cerebras();
[[nodiscard]] ProviderInfo huggingFace();
[[nodiscard]] ProviderInfo together();
[[nodiscard]] ProviderInfo minimax();
[[nodiscard]] ProviderInfo zai();
[[nodiscard]] ProviderInfo xiaomi();
[[nodiscard]] ProviderInfo ollama();
[[nodiscard]] ProviderInfo lmstudio();
[[nodiscard]] ProviderInfo openaiCodex();
[[nodiscard]] ProviderInfo githubCopilot();

} // namespace BuiltInProviders

} // namespace vesk::ai
