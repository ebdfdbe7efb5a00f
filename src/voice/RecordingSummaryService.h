#pragma once

// A short summary (highlights, action items) of a recording's transcript,
// asked of the chat model the AI settings name. Never fails: an answer that
// is not the asked-for JSON is read as free text, and when the model cannot
// be reached the summary comes from the transcript by keyword extraction
// (logged in the "audio" category).
//
// Serialised: every call runs on the service's own worker thread (its event
// loop carries the request), one after another in call order; results come
// back as futures. The settings are read at the start of each call.

#include "VeskAI/ProviderRouter.h"

#include <QFuture>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QThread;
class QObject;

namespace vesk {
class Preferences;
}
namespace vesk::ai {
class ProviderRegistry;
}

namespace vesk::voice {

// What a summary reads; the defaults are the application's.
struct RecordingSummaryEnvironment
{
    Preferences *preferences = nullptr;        // null: Preferences::shared()
    ai::ProviderRegistry *registry = nullptr;  // null: ProviderRegistry::shared()
    ai::ClientOptions clientOptions;           // the router's transport
    ai::ProviderRouter::CredentialSource resolveCredential; // empty: CredentialResolver::resolve
};

class RecordingSummaryService final
{
public:
    struct MeetingSummary
    {
        QStringList highlights;
        QStringList actionItems;

        friend bool operator==(const MeetingSummary &, const MeetingSummary &) = default;
        [[nodiscard]] QJsonObject toJson() const;
        // Both keys required, each a list of strings; other keys ignored.
        [[nodiscard]] static std::optional<MeetingSummary> fromJson(const QByteArray &json);
    };

    using Environment = RecordingSummaryEnvironment;

    static const QString systemPrompt; // 342 characters, five lines

    explicit RecordingSummaryService(Environment environment = {});
    ~RecordingSummaryService();
    RecordingSummaryService(const RecordingSummaryService &) = delete;
    RecordingSummaryService &operator=(const RecordingSummaryService &) = delete;

    // Any thread; returns at once.
    [[nodiscard]] QFuture<MeetingSummary> summarize(QString transcript);

    [[nodiscard]] static MeetingSummary parsePlainTextSummary(const QString &answer);
    [[nodiscard]] static MeetingSummary keywordSummary(const QString &transcript);
    // The answer without its code fences, trimmed.
    [[nodiscard]] static QString strippedAnswer(const QString &answer);

private:
    struct Queue;
    Environment m_env;
    std::unique_ptr<QThread> m_thread;
    QObject *m_context = nullptr; // lives on m_thread
    std::shared_ptr<Queue> m_queue;
};

} // namespace vesk::voice
