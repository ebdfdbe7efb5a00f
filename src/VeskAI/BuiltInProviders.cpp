/*
 * Holds the fixed catalogue of providers and their models, and turns each entry into a
 * ProviderInfo using settings that can replace origins and sign-in values. A table row in kEntries
 * names the wire format, path, default model, key variable and model table, and buildEntry joins
 * these with the origin and the sign-in method. The functions all and build make fresh results on
 * every call. The named accessors at the end go through a cache that keeps the settings in force
 * at first use, so setSettings has to run before them to have an effect there. Mutexes guard the
 * shared settings and both caches.
 */
#include "VeskAI/BuiltInProviders.h"

#include "VeskAI/ProviderRegistry.h"
#include "platform/core/Files.h"

#include <QByteArray>

#include <mutex>

namespace vesk::ai {

namespace {

// Literal data for one model, which rows() turns into a ModelInfo. The tables fill it by position,
// and the two numbers and the two flags sit side by side with equal types, so swapping members
// would compile and quietly exchange their meaning.
struct Row
{
    const char *id;
    const char *name;
    // In tokens, as is maxTokens. Both describe the model as this provider serves it, so the same
    // model can have other numbers in another table.
    int contextWindow;
    int maxTokens;
    bool reasoning;
    bool vision;
};

// Marks for the last two columns: R for reasoning, V for vision, _ for no in either. "R, _" is a
// model that reasons but has no vision.
constexpr bool R = true, V = true, _ = false;

// Model rows per provider, in picker order.
const Row kAnthropic[] = {
    {"claude-opus-4-7", "Claude Opus 4.7", 1000000, 128000, R, V},
    {"claude-sonnet-4-6", "Claude Sonnet 4.6", 1000000, 64000, R, V},
    {"claude-opus-4-6", "Claude Opus 4.6", 1000000, 128000, R, V},
    {"claude-sonnet-4-5", "Claude Sonnet 4.5", 200000, 64000, R, V},
    {"claude-sonnet-4-5-20250929", "Claude Sonnet 4.5 (20250929)", 200000, 64000, R, V},
    {"claude-opus-4-5", "Claude Opus 4.5", 200000, 64000, R, V},
    {"claude-opus-4-5-20251101", "Claude Opus 4.5 (20251101)", 200000, 64000, R, V},
    {"claude-sonnet-4-0", "Claude Sonnet 4", 200000, 64000, R, V},
    {"claude-sonnet-4-20250514", "Claude Sonnet 4 (20250514)", 200000, 64000, R, V},
    {"claude-opus-4-1", "Claude Opus 4.1", 200000, 32000, R, V},
    {"claude-opus-4-1-20250805", "Claude Opus 4.1 (20250805)", 200000, 32000, R, V},
    {"claude-opus-4-0", "Claude Opus 4", 200000, 32000, R, V},
    {"claude-opus-4-20250514", "Claude Opus 4 (20250514)", 200000, 32000, R, V},
    {"claude-haiku-4-5", "Claude Haiku 4.5", 200000, 64000, R, V},
    {"claude-haiku-4-5-20251001", "Claude Haiku 4.5 (20251001)", 200000, 64000, R, V},
};
// These limits hold for the API-key provider only; kCodex lists some of the same ids with smaller
// windows for the ChatGPT sign-in.
const Row kOpenAI[] = {
    {"gpt-5.5", "GPT-5.5", 400000, 128000, R, V},
    {"gpt-5.5-pro", "GPT-5.5 Pro", 400000, 272000, R, V},
    {"gpt-5.4", "GPT-5.4", 272000, 128000, R, V},
    {"gpt-5.4-mini", "GPT-5.4 mini", 400000, 128000, R, V},
    {"gpt-5.4-nano", "GPT-5.4 nano", 400000, 128000, R, V},
    {"gpt-5.4-pro", "GPT-5.4 Pro", 400000, 272000, R, V},
    {"gpt-5.3-codex", "GPT-5.3 Codex", 400000, 128000, R, V},
    {"gpt-5.2", "GPT-5.2", 400000, 128000, R, V},
    {"gpt-5.2-codex", "GPT-5.2 Codex", 400000, 128000, R, V},
    {"gpt-5.2-pro", "GPT-5.2 Pro", 400000, 272000, R, V},
    {"gpt-5.1", "GPT-5.1", 400000, 128000, R, V},
    {"gpt-5.1-codex", "GPT-5.1 Codex", 400000, 128000, R, V},
    {"gpt-5.1-codex-mini", "GPT-5.1 Codex mini", 400000, 128000, R, V},
    {"gpt-5", "GPT-5", 400000, 128000, R, V},
    {"gpt-5-mini", "GPT-5 mini", 400000, 128000, R, V},
    {"gpt-5-nano", "GPT-5 nano", 400000, 128000, R, V},
    {"gpt-5-pro", "GPT-5 Pro", 400000, 272000, R, V},
    {"gpt-4.1", "GPT-4.1", 1047576, 32768, _, V},
    {"gpt-4.1-mini", "GPT-4.1 mini", 1047576, 32768, _, V},
    {"gpt-4.1-nano", "GPT-4.1 nano", 1047576, 32768, _, V},
    {"o4-mini", "o4-mini", 200000, 100000, R, V},
    {"o3", "o3", 200000, 100000, R, V},
    {"o3-mini", "o3-mini", 200000, 100000, R, _},
    {"o3-pro", "o3-pro", 200000, 100000, R, V},
};
const Row kGoogle[] = {
    {"gemini-2.5-pro", "Gemini 2.5 Pro", 1048576, 65536, R, V},
    {"gemini-2.5-flash", "Gemini 2.5 Flash", 1048576, 65536, R, V},
    {"gemini-2.5-flash-lite", "Gemini 2.5 Flash-Lite", 1048576, 65536, R, V},
    {"gemini-2.0-flash", "Gemini 2.0 Flash", 1048576, 8192, _, V},
    {"gemini-2.0-flash-lite", "Gemini 2.0 Flash-Lite", 1048576, 8192, _, V},
};
const Row kDeepSeek[] = {
    {"deepseek-v4-pro", "DeepSeek V4 Pro", 1000000, 384000, R, _},
    {"deepseek-v4-flash", "DeepSeek V4 Flash", 1000000, 384000, R, _},
};
// Some ids carry a vendor prefix with a slash. It is part of the id and must be kept.
const Row kGroq[] = {
    {"llama-3.3-70b-versatile", "Llama 3.3 70B", 131072, 32768, _, _},
    {"llama-3.1-8b-instant", "Llama 3.1 8B", 131072, 131072, _, _},
    {"meta-llama/llama-4-maverick-17b-128e-instruct", "Llama 4 Maverick", 131072, 8192, _, V},
    {"deepseek-r1-distill-llama-70b", "DeepSeek R1 Distill Llama 70B", 131072, 131072, R, _},
    {"groq/compound", "Compound", 131072, 8192, R, _},
    {"groq/compound-mini", "Compound Mini", 131072, 8192, R, _},
};
const Row kXAI[] = {
    {"grok-2", "Grok 2", 131072, 8192, _, _},
    {"grok-2-latest", "Grok 2 Latest", 131072, 8192, _, _},
    {"grok-2-1212", "Grok 2 (1212)", 131072, 8192, _, _},
    {"grok-2-vision", "Grok 2 Vision", 8192, 4096, _, V},
    {"grok-2-vision-latest", "Grok 2 Vision Latest", 8192, 4096, _, V},
    {"grok-2-vision-1212", "Grok 2 Vision (1212)", 8192, 4096, _, V},
};
// Ids here are vendor and model joined by a slash, and limits and flags are set apart from the
// direct provider's: Claude Sonnet 4 has 16000 output tokens here and 64000 in kAnthropic.
const Row kOpenRouter[] = {
    {"anthropic/claude-sonnet-4", "Claude Sonnet 4", 200000, 16000, _, V},
    {"anthropic/claude-opus-4", "Claude Opus 4", 200000, 32000, _, V},
    {"openai/gpt-4.1", "GPT-4.1", 1047576, 32768, _, V},
    {"openai/gpt-5", "GPT-5", 400000, 128000, R, V},
    {"google/gemini-2.5-flash", "Gemini 2.5 Flash", 1048576, 65536, R, V},
    {"deepseek/deepseek-v4-pro", "DeepSeek V4 Pro", 1000000, 384000, R, _},
};
const Row kMistral[] = {
    {"mistral-large-latest", "Mistral Large", 262144, 262144, _, V},
    {"mistral-large-2512", "Mistral Large (2512)", 262144, 262144, _, V},
    {"magistral-medium-latest", "Magistral Medium", 128000, 40000, R, V},
    {"magistral-small", "Magistral Small", 128000, 40000, R, V},
    {"devstral-medium-latest", "Devstral Medium", 262144, 262144, _, _},
    {"devstral-small-2507", "Devstral Small (2507)", 128000, 128000, _, _},
    {"codestral-latest", "Codestral", 256000, 4096, _, _},
    {"ministral-8b-latest", "Ministral 8B", 128000, 128000, _, _},
    {"ministral-3b-latest", "Ministral 3B", 128000, 128000, _, _},
};
const Row kKimi[] = {
    {"kimi-k2.5", "Kimi K2.5", 262144, 262144, R, V},
    {"kimi-k2-thinking", "Kimi K2 Thinking", 262144, 262144, R, _},
    {"kimi-k2-thinking-turbo", "Kimi K2 Thinking Turbo", 262144, 262144, R, _},
    {"kimi-k2-turbo-preview", "Kimi K2 Turbo Preview", 262144, 262144, _, _},
    {"kimi-k2-0905-preview", "Kimi K2 (0905)", 262144, 262144, _, _},
    {"kimi-k2-0711-preview", "Kimi K2 (0711)", 131072, 131072, _, _},
};
// Ids are full resource paths, with "p" where the display name has a dot: "deepseek-v3p2" is shown
// as DeepSeek V3.2.
const Row kFireworks[] = {
    {"accounts/fireworks/models/deepseek-v4-pro", "DeepSeek V4 Pro", 1000000, 384000, R, _},
    {"accounts/fireworks/models/deepseek-v3p2", "DeepSeek V3.2", 163840, 163840, R, _},
    {"accounts/fireworks/models/deepseek-v3p1", "DeepSeek V3.1", 163840, 163840, R, _},
    {"accounts/fireworks/models/glm-4p7", "GLM 4.7", 202752, 131072, R, _},
    {"accounts/fireworks/models/glm-4p5", "GLM 4.5", 131072, 131072, R, _},
    {"accounts/fireworks/models/glm-4p5-air", "GLM 4.5 Air", 131072, 131072, R, _},
};
const Row kCerebras[] = {
    {"gpt-oss-120b", "GPT OSS 120B", 131072, 32768, R, _},
    {"qwen-3-235b-a22b-instruct-2507", "Qwen3 235B Instruct", 131072, 32768, _, _},
    {"zai-glm-4.7", "GLM-4.7", 131072, 40000, R, _},
};
// Ids keep the upper and lower case of the repository names. Some of them also stand in kTogether;
// the provider id that rows() adds tells the two apart.
const Row kHuggingFace[] = {
    {"MiniMaxAI/MiniMax-M2.7", "MiniMax-M2.7", 204800, 131072, R, _},
    {"MiniMaxAI/MiniMax-M2.5", "MiniMax-M2.5", 204800, 131072, R, _},
    {"MiniMaxAI/MiniMax-M2.1", "MiniMax-M2.1", 204800, 131072, R, _},
    {"Qwen/Qwen3-235B-A22B-Thinking-2507", "Qwen3 235B Thinking", 262144, 131072, R, _},
    {"Qwen/Qwen3-Coder-480B-A35B-Instruct", "Qwen3 Coder 480B", 262144, 66536, _, _},
};
const Row kTogether[] = {
    {"Qwen/Qwen3-235B-A22B-Instruct-2507-tput", "Qwen3 235B Instruct", 262144, 262144, R, _},
    {"Qwen/Qwen3-Coder-480B-A35B-Instruct-FP8", "Qwen3 Coder 480B", 262144, 65536, _, _},
    {"MiniMaxAI/MiniMax-M2.7", "MiniMax-M2.7", 204800, 131072, R, _},
    {"MiniMaxAI/MiniMax-M2.5", "MiniMax-M2.5", 204800, 131072, R, _},
    {"deepseek-ai/DeepSeek-V3", "DeepSeek V3", 131072, 131072, _, _},
};
const Row kMiniMax[] = {
    {"MiniMax-M2.7", "MiniMax-M2.7", 204800, 131072, R, _},
    {"MiniMax-M2.7-highspeed", "MiniMax-M2.7 Highspeed", 204800, 131072, R, _},
};
const Row kZAI[] = {
    {"glm-5.1", "GLM-5.1", 204800, 131072, R, _},
    {"glm-5v-turbo", "GLM-5V Turbo", 131072, 32768, R, V},
    {"glm-5-turbo", "GLM-5 Turbo", 204800, 131072, R, _},
    {"glm-4.7", "GLM-4.7", 204800, 131072, R, _},
    {"glm-4.5-air", "GLM-4.5 Air", 131072, 98304, R, _},
};
const Row kXiaomi[] = {
    {"mimo-v2.5-pro", "MiMo-V2.5-Pro", 262144, 131072, R, _},
    {"mimo-v2.5", "MiMo-V2.5", 262144, 131072, R, V},
    {"mimo-v2-pro", "MiMo-V2-Pro", 262144, 131072, R, _},
    {"mimo-v2-omni", "MiMo-V2-Omni", 262144, 131072, R, V},
    {"mimo-v2-flash", "MiMo-V2-Flash", 262144, 65536, R, _},
};
// Same ids as in kOpenAI, other limits: gpt-5.2 has a window of 272000 here and 400000 there. A
// change in one table does not carry over to the other.
const Row kCodex[] = {
    {"gpt-5.4", "GPT-5.4", 272000, 128000, R, V},
    {"gpt-5.3-codex", "GPT-5.3 Codex", 272000, 128000, R, V},
    {"gpt-5.2-codex", "GPT-5.2 Codex", 272000, 128000, R, V},
    {"gpt-5.2", "GPT-5.2", 272000, 128000, R, V},
    {"gpt-5.1", "GPT-5.1", 272000, 128000, R, V},
    {"gpt-5.1-codex-max", "GPT-5.1 Codex Max", 272000, 128000, R, V},
    {"gpt-5.1-codex-mini", "GPT-5.1 Codex mini", 272000, 128000, R, V},
    {"o4-mini", "o4-mini", 200000, 100000, R, V},
    {"o3", "o3", 200000, 100000, R, V},
};
// Version numbers are written with a dot here and with a dash in kAnthropic, so ids cannot be
// copied between the two. The limits differ as well: Claude Opus 4.5 has a window of 128000 here
// and 200000 there.
const Row kCopilot[] = {
    {"claude-opus-4.7", "Claude Opus 4.7", 1000000, 64000, R, V},
    {"claude-opus-4.6", "Claude Opus 4.6", 1000000, 64000, R, V},
    {"claude-sonnet-4.6", "Claude Sonnet 4.6", 1000000, 64000, R, V},
    {"claude-sonnet-4.5", "Claude Sonnet 4.5", 128000, 16000, R, V},
    {"claude-opus-4.5", "Claude Opus 4.5", 128000, 16000, R, V},
    {"claude-sonnet-4", "Claude Sonnet 4", 128000, 16000, R, V},
    {"claude-haiku-4.5", "Claude Haiku 4.5", 128000, 16000, R, V},
    {"gemini-2.5-pro", "Gemini 2.5 Pro", 128000, 64000, _, V},
    {"gpt-5", "GPT-5", 128000, 64000, R, V},
};

// Taking the table by reference to an array lets the compiler deduce N, so the count always fits
// the rows. Each model is stamped with the provider id, because a Row does not know which provider
// it belongs to.
template <std::size_t N>
QList<ModelInfo> rows(const QString &providerId, const Row (&table)[N])
{
    QList<ModelInfo> out;
    // N is unsigned and Qt's sizes are signed, hence the cast.
    out.reserve(qsizetype(N));
    for (const Row &r : table)
        out.append(ModelInfo{QString::fromUtf8(r.id), QString::fromUtf8(r.name), providerId, r.contextWindow,
                             r.maxTokens, r.reasoning, r.vision});
    return out;
}

// Constant description of one provider. It holds only what never depends on settings; the origin
// and the sign-in details are added when buildEntry runs.
struct Entry
{
    const char *id;
    const char *displayName;
    APIFormat format;
    // Appended to the origin by endpoint(), so it must start with a slash.
    const char *path;
    // Where the entry has a model table, this is the id of one of its rows. Nothing checks that,
    // so removing or renaming a row means looking here too.
    const char *defaultModel;
    const char *envVar; // null: no API key
    // Not unique: most entries share 100, and "openai" and "openai-codex" share 0. The number
    // alone therefore does not give a full order.
    int displayOrder;
    bool isLocal;
    // A function instead of a list, so that the table stays plain data and the models are only
    // built along with their entry.
    QList<ModelInfo> (*models)(const QString &);
};

// Each table is an array of its own length and so of its own type. The lambda hides that behind
// one common signature, and since it captures nothing it converts to the plain function pointer in
// Entry.
#define VESK_ROWS(table) [](const QString &id) { return rows(id, table); }
// For the local servers, whose models depend on what the user has installed.
const auto kNoModels = [](const QString &) { return QList<ModelInfo>(); };

// Registration order.
const Entry kEntries[] = {
    {"anthropic", "Anthropic", APIFormat::AnthropicMessages, "/v1/messages", "claude-sonnet-4-6", "ANTHROPIC_API_KEY", 1, false, VESK_ROWS(kAnthropic)},
    {"openai", "OpenAI", APIFormat::OpenAICompletions, "/v1/chat/completions", "gpt-4.1", "OPENAI_API_KEY", 0, false, VESK_ROWS(kOpenAI)},
    {"google", "Google Gemini", APIFormat::GoogleGenerativeAI, "/v1beta/models/", "gemini-2.5-flash", "GEMINI_API_KEY", 100, false, VESK_ROWS(kGoogle)},
    {"deepseek", "DeepSeek", APIFormat::OpenAICompletions, "/v1/chat/completions", "deepseek-v4-pro", "DEEPSEEK_API_KEY", 100, false, VESK_ROWS(kDeepSeek)},
    {"groq", "Groq", APIFormat::OpenAICompletions, "/openai/v1/chat/completions", "llama-3.3-70b-versatile", "GROQ_API_KEY", 100, false, VESK_ROWS(kGroq)},
    {"xai", "xAI", APIFormat::OpenAICompletions, "/v1/chat/completions", "grok-2", "XAI_API_KEY", 100, false, VESK_ROWS(kXAI)},
    {"openrouter", "OpenRouter", APIFormat::OpenAICompletions, "/api/v1/chat/completions", "anthropic/claude-sonnet-4", "OPENROUTER_API_KEY", 100, false, VESK_ROWS(kOpenRouter)},
    {"mistral", "Mistral", APIFormat::OpenAICompletions, "/v1/chat/completions", "mistral-large-latest", "MISTRAL_API_KEY", 100, false, VESK_ROWS(kMistral)},
    {"kimi", "Moonshot AI", APIFormat::OpenAICompletions, "/v1/chat/completions", "kimi-k2-thinking", "MOONSHOT_API_KEY", 100, false, VESK_ROWS(kKimi)},
    {"fireworks", "Fireworks", APIFormat::AnthropicMessages, "/inference/v1/messages", "accounts/fireworks/models/glm-4p5", "FIREWORKS_API_KEY", 100, false, VESK_ROWS(kFireworks)},
    {"cerebras", "Cerebras", APIFormat::OpenAICompletions, "/v1/chat/completions", "gpt-oss-120b", "CEREBRAS_API_KEY", 100, false, VESK_ROWS(kCerebras)},
    {"huggingface", "Hugging Face", APIFormat::OpenAICompletions, "/v1/chat/completions", "MiniMaxAI/MiniMax-M2.1", "HF_TOKEN", 100, false, VESK_ROWS(kHuggingFace)},
    {"together", "Together AI", APIFormat::OpenAICompletions, "/v1/chat/completions", "Qwen/Qwen3-235B-A22B-Instruct-2507-tput", "TOGETHER_API_KEY", 100, false, VESK_ROWS(kTogether)},
    {"minimax", "MiniMax", APIFormat::AnthropicMessages, "/anthropic/v1/messages", "MiniMax-M2.7", "MINIMAX_API_KEY", 100, false, VESK_ROWS(kMiniMax)},
    {"zai", "ZAI", APIFormat::OpenAICompletions, "/api/coding/paas/v4/chat/completions", "glm-4.7", "ZAI_API_KEY", 100, false, VESK_ROWS(kZAI)},
    {"xiaomi", "Xiaomi MiMo", APIFormat::AnthropicMessages, "/anthropic/v1/messages", "mimo-v2-omni", "XIAOMI_API_KEY", 100, false, VESK_ROWS(kXiaomi)},
    {"ollama", "Ollama", APIFormat::OpenAICompletions, "/v1/chat/completions", "", nullptr, 50, true, kNoModels},
    {"lmstudio", "LM Studio", APIFormat::OpenAICompletions, "/v1/chat/completions", "", nullptr, 51, true, kNoModels},
    {"openai-codex", "OpenAI (ChatGPT Login)", APIFormat::OpenAIResponses, "/backend-api", "gpt-5.4", nullptr, 0, false, VESK_ROWS(kCodex)},
    {"github-copilot", "GitHub Copilot", APIFormat::OpenAICompletions, "/chat/completions", "claude-opus-4.6", nullptr, 100, false, VESK_ROWS(kCopilot)},
};
#undef VESK_ROWS

// Needs a key for each id in kEntries: an id missing here would get an empty origin and with it a
// URL made of the path alone. The map is built on first call, which the language makes
// thread-safe, so it does not depend on the order in which globals are set up.
const QMap<QString, QString> &defaultOrigins()
{
    static const QMap<QString, QString> origins{
        {QStringLiteral("anthropic"), QStringLiteral("https://api.anthropic.com")},
        {QStringLiteral("openai"), QStringLiteral("https://api.openai.com")},
        {QStringLiteral("google"), QStringLiteral("https://generativelanguage.googleapis.com")},
        {QStringLiteral("deepseek"), QStringLiteral("https://api.deepseek.com")},
        {QStringLiteral("groq"), QStringLiteral("https://api.groq.com")},
        {QStringLiteral("xai"), QStringLiteral("https://api.x.ai")},
        {QStringLiteral("openrouter"), QStringLiteral("https://openrouter.ai")},
        {QStringLiteral("mistral"), QStringLiteral("https://api.mistral.ai")},
        {QStringLiteral("kimi"), QStringLiteral("https://api.moonshot.ai")},
        {QStringLiteral("fireworks"), QStringLiteral("https://api.fireworks.ai")},
        {QStringLiteral("cerebras"), QStringLiteral("https://api.cerebras.ai")},
        {QStringLiteral("huggingface"), QStringLiteral("https://router.huggingface.co")},
        {QStringLiteral("together"), QStringLiteral("https://api.together.xyz")},
        {QStringLiteral("minimax"), QStringLiteral("https://api.minimax.io")},
        {QStringLiteral("zai"), QStringLiteral("https://api.z.ai")},
        {QStringLiteral("xiaomi"), QStringLiteral("https://api.xiaomimimo.com")},
        {QStringLiteral("ollama"), QStringLiteral("http://127.0.0.1:11434")},
        {QStringLiteral("lmstudio"), QStringLiteral("http://127.0.0.1:1234")},
        {QStringLiteral("openai-codex"), QStringLiteral("https://chatgpt.com")},
        {QStringLiteral("github-copilot"), QStringLiteral("https://api.githubcopilot.com")},
    };
    return origins;
}

// Joins text rather than resolving a relative URL, so an origin that has its own path prefix, such
// as a proxy's, keeps it; resolving a path that starts with a slash would drop the prefix.
QUrl endpoint(const QString &origin, const char *path)
{
    // Any number of trailing slashes is cut, so the path's leading slash is the only one at the
    // joint. Slashes at the end of the path are left alone, which the Google entry relies on.
    QString base = origin;
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + QString::fromUtf8(path));
}

// Decoded once per distinct text for the life of the process.
QString decodeClientIdCached(const QString &base64)
{
    // Guards the map below, as several threads may build entries at once. The key is the encoded
    // text itself, so a changed setting is simply a new key and nothing has to be cleared.
    static std::mutex lock;
    static QHash<QString, QString> decoded;
    std::lock_guard guard(lock);
    auto it = decoded.constFind(base64);
    // A text that cannot be decoded is stored as well, as an empty string, and is not tried again.
    if (it == decoded.cend())
        it = decoded.insert(base64, BuiltInProviders::decodeClientId(base64));
    // The copy is made while the lock is still held. Handing out a reference would not do, since a
    // later insert may move the entries.
    return *it;
}

// Picks the sign-in method. A key variable decides first, so the id checks below matter only for
// the four entries without one: two sign-in services and two local servers.
AuthStrategy authFor(const Entry &e, const ProviderSettings &s)
{
    const QString id = QString::fromUtf8(e.id);
    if (e.envVar)
        return AuthStrategy::apiKey(QString::fromUtf8(e.envVar));
    if (id == QLatin1String("openai-codex")) {
        OAuthPKCEConfig c;
        // The id, the originator and the origin come from the settings, the rest of this flow is
        // fixed.
        c.clientId = s.chatGPTClientId;
        c.authorizationURL = endpoint(s.openAIAuthOrigin, "/oauth/authorize");
        c.tokenURL = endpoint(s.openAIAuthOrigin, "/oauth/token");
        // "offline_access" is the standard OpenID scope for a refresh token; without it the user
        // would have to sign in again once the access token runs out.
        c.scopes = {QStringLiteral("openid"), QStringLiteral("profile"), QStringLiteral("email"),
                    QStringLiteral("offline_access")};
        // Port and path make up the local address to which the browser returns after sign-in.
        // Authorization servers compare it with the addresses registered for the client id, so
        // changing either can make them refuse the request.
        c.callbackPort = 1455;
        c.callbackPath = QStringLiteral("/auth/callback");
        c.additionalAuthParams = {{QStringLiteral("codex_cli_simplified_flow"), QStringLiteral("true")},
                                  {QStringLiteral("id_token_add_organizations"), QStringLiteral("true")},
                                  {QStringLiteral("originator"), s.chatGPTOriginator}};
        return AuthStrategy::oauthPKCE(c);
    }
    if (id == QLatin1String("github-copilot")) {
        // The device flow needs no callback: the user enters a code in a browser while the client
        // polls the token URL.
        DeviceCodeConfig c;
        // The cache matters because all() and build() make this entry anew on each call.
        c.clientId = decodeClientIdCached(s.copilotClientIdBase64);
        c.deviceAuthURL = endpoint(s.gitHubOrigin, "/login/device/code");
        c.tokenURL = endpoint(s.gitHubOrigin, "/login/oauth/access_token");
        c.scopes = {QStringLiteral("read:user")};
        return AuthStrategy::oauthDeviceCode(c);
    }
    // Reached by "ollama" and "lmstudio", which have neither a key variable nor a sign-in. A new
    // entry with a null variable and no branch above would end up here too.
    return AuthStrategy::none();
}

// Joins the fixed entry with the settings given. It touches no stored settings, so the same
// arguments give the same result and callers can try out settings before storing them.
ProviderInfo buildEntry(const Entry &e, const ProviderSettings &s)
{
    const QString id = QString::fromUtf8(e.id);
    // Filled by position, so the order must follow the members of ProviderInfo.
    ProviderInfo info{id,
                      QString::fromUtf8(e.displayName),
                      e.format,
                      endpoint(s.origin(id), e.path),
                      QString::fromUtf8(e.defaultModel),
                      e.models(id),
                      authFor(e, s),
                      {},
                      e.displayOrder,
                      e.isLocal};
    // The output limit goes under this key for "openai" alone, as its reasoning models reject the
    // older "max_tokens". Other providers that use the same wire format keep the default key,
    // because compatible services may not know the newer one.
    if (id == QLatin1String("openai"))
        info.outputLimitKey = QStringLiteral("max_completion_tokens");
    return info;
}

// Must be held for every use of settingsStore(), which returns a bare reference. Only
// setSettings() and settings() below use it, and both take the lock.
std::mutex g_settingsLock;
ProviderSettings &settingsStore()
{
    // Created on first use, so settings can be read before any were set and then hold the built-in
    // origins.
    static ProviderSettings s = ProviderSettings::defaults();
    return s;
}

// Returns the stored copy of one entry. Settings stored after its first use no longer reach it,
// whereas all() reads them on each call.
ProviderInfo cached(const char *id)
{
    // One once-guarded copy per entry, built from the settings of the
    // moment of first access.
    static std::mutex lock;
    // Entries are cached one by one, so two of them can stem from different settings if
    // setSettings ran between their first uses.
    static QHash<QString, ProviderInfo> built;
    const QString key = QString::fromUtf8(id);
    // Stays held while settings() takes its own lock and, for "github-copilot", while the client
    // id is decoded. The order is always this lock first; setSettings() never takes this one, so
    // the two cannot block each other.
    std::lock_guard guard(lock);
    auto it = built.constFind(key);
    // The optional is dereferenced unchecked, so the id must exist in kEntries. That holds for the
    // literals passed at the end of the file; a new accessor needs its entry first.
    if (it == built.cend())
        it = built.insert(key, *BuiltInProviders::build(key, BuiltInProviders::settings()));
    return *it;
}

} // namespace

// Only the origins are filled in here; the other members keep the values the struct gives them.
ProviderSettings ProviderSettings::defaults()
{
    ProviderSettings s;
    s.origins = defaultOrigins();
    return s;
}

// An override that is present but empty counts as not set, so clearing the field in the settings
// brings back the built-in origin. Settings that list only a few providers work for the same
// reason.
QString ProviderSettings::origin(const QString &providerId) const
{
    const auto it = origins.constFind(providerId);
    if (it != origins.cend() && !it->isEmpty())
        return *it;
    // An id unknown here too gives an empty string, not an error.
    return defaultOrigins().value(providerId);
}

namespace BuiltInProviders {

// Replaces the settings as a whole; nothing is merged with the earlier ones. Call it before the
// first named accessor, since entries already cached are not rebuilt.
void setSettings(const ProviderSettings &settings)
{
    std::lock_guard guard(g_settingsLock);
    settingsStore() = settings;
}

// Returns a copy taken under the lock, so the caller can go on reading it while another thread
// stores new settings.
ProviderSettings settings()
{
    std::lock_guard guard(g_settingsLock);
    return settingsStore();
}

// Builds every entry from the settings passed in, in table order, and ignores both the stored
// settings and the entry cache.
QList<ProviderInfo> all(const ProviderSettings &settings)
{
    QList<ProviderInfo> out;
    out.reserve(std::size(kEntries));
    for (const Entry &e : kEntries)
        out.append(buildEntry(e, settings));
    return out;
}

QList<ProviderInfo> all()
{
    // The settings are copied once for the whole list, so a change made meanwhile by another
    // thread cannot leave it with a mix of old and new origins.
    return all(settings());
}

// Looks the id up by exact, case-sensitive comparison and builds only the entry that matches.
// Unknown ids give nullopt, so an id from stored user data has to be checked before use.
std::optional<ProviderInfo> build(const QString &providerId, const ProviderSettings &settings)
{
    for (const Entry &e : kEntries)
        if (providerId == QLatin1String(e.id))
            return buildEntry(e, settings);
    return std::nullopt;
}

// Not logged: an unset or unusable identifier is a setting, not a fault; the
// sign-in page says sign-in is not available.
QString decodeClientId(const QString &base64)
{
    // Strict decoding: by default Qt skips characters that are not base64, and a mistyped setting
    // would then give a wrong client id instead of none. With this flag a stray "*" makes the
    // whole text fail.
    const auto result = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return {};
    // The decoded bytes must also be valid UTF-8. Each failure gives the same empty string, so
    // callers have only one case to test for.
    const std::optional<QString> text = files::decodeUtf8(*result);
    if (!text)
        return {};
    return *text;
}

// Has to be an id in kEntries, as build() would otherwise find nothing for it.
QString defaultProviderId() { return QStringLiteral("anthropic"); }

// Maps the enum to catalogue ids; only three of the providers have an enum value.
QString providerIdOf(AIProvider provider)
{
    // No default label, so that compilers which warn about unhandled enum values can point here
    // when one is added.
    switch (provider) {
    case AIProvider::OpenAI:
        return QStringLiteral("openai");
    case AIProvider::Anthropic:
        return QStringLiteral("anthropic");
    case AIProvider::Google:
        return QStringLiteral("google");
    }
    // Reached only by a value outside the listed ones, such as a number cast to the enum. The
    // empty id matches no entry.
    return {};
}

// Each accessor passes the literal id of its entry in kEntries and returns a copy, so a caller may
// change the result without touching the cache.
ProviderInfo anthropic() { return cached("anthropic"); }
ProviderInfo openai() { return cached("openai"); }
ProviderInfo google() { return cached("google"); }
ProviderInfo deepseek() { return cached("deepseek"); }
ProviderInfo groq() { return cached("groq"); }
ProviderInfo xai() { return cached("xai"); }
// The function name and the id differ in case here, as they do for huggingFace. The lookup is
// case-sensitive, so the id must be spelled as in kEntries.
ProviderInfo openRouter() { return cached("openrouter"); }
ProviderInfo mistral() { return cached("mistral"); }
ProviderInfo kimi() { return cached("kimi"); }
ProviderInfo fireworks() { return cached("fireworks"); }
ProviderInfo cerebras() { return cached("cerebras"); }
ProviderInfo huggingFace() { return cached("huggingface"); }
ProviderInfo together() { return cached("together"); }
ProviderInfo minimax() { return cached("minimax"); }
ProviderInfo zai() { return cached("zai"); }
ProviderInfo xiaomi() { return cached("xiaomi"); }
ProviderInfo ollama() { return cached("ollama"); }
ProviderInfo lmstudio() { return cached("lmstudio"); }
// A provider of its own beside openai(): it has another wire format and model table, and a browser
// sign-in in place of an API key.
ProviderInfo openaiCodex() { return cached("openai-codex"); }
ProviderInfo githubCopilot() { return cached("github-copilot"); }

} // namespace BuiltInProviders

} // namespace vesk::ai
