#pragma once

// The translation state of one document tab: the text to translate, the
// language pair, the streamed translation and its error line, and a
// separate in-depth explanation of one word. Owned by the tab's document
// model, which it holds weakly.
//
// States of the translation: idle -> waiting (the typing pause runs after
// scheduleTranslation) -> streaming (isTranslating) -> idle when the stream
// ends, fails or is cancelled. The word explanation runs beside it:
// idle -> explaining (isExplainingWord) -> idle. Neither touches the
// other's properties.
//
// Each request is a task on the main thread with its own generation
// number; cancelling or restarting moves the generation on and cancels the
// request's token, so the stream stops at its next wait. A task whose
// generation is no longer current changes nothing when it resumes: a
// superseded stream never clears the newer request's flags, text or error.
//
// skipNextDebounce lets a selection popup start a translation itself: the
// panel's reaction to the changed text (scheduleTranslation) then only
// clears the flag. translate() clears it too, since with the panel's
// direct connections that reaction has already run by the time the popup
// calls translate(); otherwise a flag left set by a text that did not
// change would swallow the user's next edit.
//
// Every property has its change signal, emitted only on a real change.
// Main thread only.

#include "VeskAI/ClientOptions.h"
#include "VeskAI/ProviderRouter.h"
#include "library/support/TranslationLanguage.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace vesk {

class DocumentViewModel;
class Preferences;
struct LibraryItem;

namespace ai {
class ProviderRegistry;
}
namespace net {
class CancellationToken;
}

// What the model reads besides its parent; the defaults are the
// application's.
struct TranslationEnvironment
{
    Preferences *preferences = nullptr;       // null: Preferences::shared()
    ai::ProviderRegistry *registry = nullptr; // null: ProviderRegistry::shared()
    ai::ClientOptions clientOptions;          // the router's transport
    ai::ProviderRouter::CredentialSource resolveCredential; // empty: CredentialResolver::resolve
    std::chrono::milliseconds debounceDelay{500};
};

class TranslationViewModel final : public QObject
{
    Q_OBJECT
public:
    // Reads the stored language pair; starts nothing. The QObject parent is
    // the document model, which owns the view model.
    explicit TranslationViewModel(DocumentViewModel *parent, TranslationEnvironment environment = {});
    ~TranslationViewModel() override;

    [[nodiscard]] DocumentViewModel *parentModel() const;

    [[nodiscard]] const QString &sourceText() const { return m_sourceText; }
    void setSourceText(const QString &text);
    [[nodiscard]] const QString &translatedText() const { return m_translatedText; }
    [[nodiscard]] TranslationLanguage sourceLang() const { return m_sourceLang; }
    void setSourceLang(TranslationLanguage language);
    [[nodiscard]] TranslationLanguage targetLang() const { return m_targetLang; }
    void setTargetLang(TranslationLanguage language);
    [[nodiscard]] bool isTranslating() const { return m_isTranslating; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    [[nodiscard]] const QString &wordExplanation() const { return m_wordExplanation; }
    void setWordExplanation(const QString &text);
    [[nodiscard]] bool isExplainingWord() const { return m_isExplainingWord; }
    [[nodiscard]] const QString &explanationWord() const { return m_explanationWord; }
    void setExplanationWord(const QString &word);
    [[nodiscard]] bool skipNextDebounce() const { return m_skipNextDebounce; }
    void setSkipNextDebounce(bool skip);
    // Whether the typing pause is running.
    [[nodiscard]] bool isDebouncePending() const { return m_debounce.isActive(); }

    // The provider and model a request uses, read afresh: the stored
    // "translationAIProvider" (also when empty), else "aiProvider", else
    // its registered default; the stored non-empty "translationAIModel", else that
    // provider's default model, else "".
    [[nodiscard]] QString translationProviderId() const;
    [[nodiscard]] QString translationModelId() const;
    // The same rule for given settings.
    [[nodiscard]] static QString translationProviderId(const Preferences &preferences);
    [[nodiscard]] static QString translationModelId(const Preferences &preferences, const ai::ProviderRegistry &registry);
    // The model a request to providerId uses: storedModel when not empty,
    // else the provider's default, else "" (the settings page names it).
    [[nodiscard]] static QString modelIdFor(const QString &providerId, const QString &storedModel,
                                            const ai::ProviderRegistry &registry);
    static inline const QString providerKey = QStringLiteral("translationAIProvider");
    static inline const QString modelKey = QStringLiteral("translationAIModel");

    // The document line of the prompts; empty without a parent or item.
    [[nodiscard]] QString documentContext() const;

    // After an edit: waits out the typing pause, then translates; an empty
    // text cancels and clears the result instead.
    void scheduleTranslation();
    // Translates the trimmed source text now; nothing for a blank text.
    void translate();
    void cancelTranslation();
    void explainWord(const QString &word, const QString &sentence);
    void cancelWordExplanation();
    // Exchanges the pair (not with auto as source) and translates the
    // previous translation back.
    void swapLanguages();
    void languagesChanged();
    // Stores the pair as the default of new view models.
    void saveLanguages();

signals:
    void sourceTextChanged();
    void translatedTextChanged();
    void sourceLangChanged();
    void targetLangChanged();
    void isTranslatingChanged();
    void errorMessageChanged();
    void wordExplanationChanged();
    void isExplainingWordChanged();
    void explanationWordChanged();
    void skipNextDebounceChanged();
    void debouncePendingChanged();

private:
    enum class Stream { translation, explanation };
    struct Request
    {
        Stream kind;
        quint64 generation;
        QString providerId;
        QString modelId;
        QString systemPrompt;
        QString userMessage;
        QPointer<net::CancellationToken> cancel;
    };

    static QCoro::Task<> run(QPointer<TranslationViewModel> self, Request request);
    [[nodiscard]] bool isCurrent(const Request &request) const;
    void receive(const Request &request, const QString &delta);
    void fail(const Request &request, const QString &message);
    void finish(const Request &request);
    [[nodiscard]] Request makeRequest(Stream kind, QString systemPrompt, QString userMessage);
    void stop(Stream kind);

    void setTranslatedText(const QString &text);
    void setTranslating(bool translating);
    void setErrorMessage(const std::optional<QString> &message);
    void setExplainingWord(bool explaining);
    [[nodiscard]] Preferences &preferences() const;
    [[nodiscard]] ai::ProviderRegistry &registry() const;

    QPointer<QObject> m_parent;
    TranslationEnvironment m_env;

    QString m_sourceText;
    QString m_translatedText;
    TranslationLanguage m_sourceLang;
    TranslationLanguage m_targetLang;
    bool m_isTranslating = false;
    std::optional<QString> m_errorMessage;
    QString m_wordExplanation;
    bool m_isExplainingWord = false;
    QString m_explanationWord;
    bool m_skipNextDebounce = false;

    QTimer m_debounce;
    quint64 m_nextGeneration = 0;
    quint64 m_translationGeneration = 0; // 0: none running
    quint64 m_explanationGeneration = 0;
    QPointer<net::CancellationToken> m_translationCancel;
    QPointer<net::CancellationToken> m_explanationCancel;
};

} // namespace vesk
