/*
 * Turns source text into a streamed translation, and a chosen word into a streamed explanation,
 * through one shared request path. Public calls cancel the previous request of their kind, clear
 * its output, take a snapshot of prompts, provider and model in a Request, and hand that to the
 * coroutine run(). Chunks come back through receive() and fail(), and finish() resets the state at
 * the end. The two streams share the generation counter but keep separate current numbers and
 * tokens, so cancelling one leaves the other running.
 */
#include "translation/TranslationViewModel.h"

#include "VeskAI/LLMProviderError.h"
#include "VeskAI/OneShotCompletion.h"
#include "VeskAI/ProviderConfig.h"
#include "VeskAI/ProviderRegistry.h"
#include "library/model/LibraryItem.h"
#include "library/support/Preferences.h"
#include "platform/net/CancellationToken.h"
#include "translation/TranslationPrompts.h"
#include "viewer/DocumentViewModel.h"

#include <QCoro/QCoroTimer>

namespace vesk {

namespace {

// U+26A0 U+FE0F: the warning sign in its emoji form.
const QString kExplanationFailurePrefix = QStringLiteral("\n\n\u26A0\uFE0F ");

// Applies to both translations and word explanations.
constexpr int kMaxOutputTokens = 4096;

} // namespace

// m_env has to be initialised before the two languages, because preferences() reads it. Members
// are initialised in the order of their declaration, so m_env must stay above them in the class.
TranslationViewModel::TranslationViewModel(DocumentViewModel *parent, TranslationEnvironment environment)
    : QObject(parent),
      m_parent(parent),
      m_env(std::move(environment)),
      m_sourceLang(preferences().translationSourceLang()),
      m_targetLang(preferences().translationTargetLang())
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(m_env.debounceDelay);
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        // A single-shot timer is already inactive when it fires, so listeners now read
        // isDebouncePending() as false. cancelTranslation(), called from translate(), would find
        // the timer stopped and not report the change.
        emit debouncePendingChanged();
        translate();
    });
}

TranslationViewModel::~TranslationViewModel()
{
    // A stream still waiting would otherwise hold its connection until the
    // transport gives up.
    if (m_translationCancel)
        m_translationCancel->cancel();
    // The tokens are QObject children and are deleted only after this body, by the base
    // destructor. A suspended run() then finds its `self` pointer null.
    if (m_explanationCancel)
        m_explanationCancel->cancel();
}

// The cast holds because the constructor, which takes a DocumentViewModel, is the only place that
// sets m_parent. The result is null once that object is gone.
DocumentViewModel *TranslationViewModel::parentModel() const
{
    return static_cast<DocumentViewModel *>(m_parent.data());
}

// A pointer given in the environment is borrowed, so its object must outlive this view model.
Preferences &TranslationViewModel::preferences() const
{
    return m_env.preferences ? *m_env.preferences : Preferences::shared();
}

ai::ProviderRegistry &TranslationViewModel::registry() const
{
    return m_env.registry ? *m_env.registry : ai::ProviderRegistry::shared();
}

// --- Properties ------------------------------------------------------------------

void TranslationViewModel::setSourceText(const QString &text)
{
    // The setter itself starts no translation; that takes scheduleTranslation() or translate().
    if (text == m_sourceText)
        return;
    m_sourceText = text;
    emit sourceTextChanged();
}

void TranslationViewModel::setSourceLang(TranslationLanguage language)
{
    if (language == m_sourceLang)
        return;
    m_sourceLang = language;
    emit sourceLangChanged();
}

void TranslationViewModel::setTargetLang(TranslationLanguage language)
{
    if (language == m_targetLang)
        return;
    m_targetLang = language;
    emit targetLangChanged();
}

void TranslationViewModel::setWordExplanation(const QString &text)
{
    if (text == m_wordExplanation)
        return;
    m_wordExplanation = text;
    emit wordExplanationChanged();
}

void TranslationViewModel::setExplanationWord(const QString &word)
{
    if (word == m_explanationWord)
        return;
    m_explanationWord = word;
    emit explanationWordChanged();
}

void TranslationViewModel::setSkipNextDebounce(bool skip)
{
    if (skip == m_skipNextDebounce)
        return;
    m_skipNextDebounce = skip;
    emit skipNextDebounceChanged();
}

void TranslationViewModel::setTranslatedText(const QString &text)
{
    if (text == m_translatedText)
        return;
    m_translatedText = text;
    emit translatedTextChanged();
}

void TranslationViewModel::setTranslating(bool translating)
{
    if (translating == m_isTranslating)
        return;
    m_isTranslating = translating;
    emit isTranslatingChanged();
}

void TranslationViewModel::setErrorMessage(const std::optional<QString> &message)
{
    // No message and an empty message are different values here; std::nullopt is the state without
    // an error.
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void TranslationViewModel::setExplainingWord(bool explaining)
{
    if (explaining == m_isExplainingWord)
        return;
    m_isExplainingWord = explaining;
    emit isExplainingWordChanged();
}

// --- Provider and context ----------------------------------------------------------

QString TranslationViewModel::translationProviderId(const Preferences &prefs)
{
    if (prefs.hasStoredValue(TranslationViewModel::providerKey))
        return prefs.stringValue(TranslationViewModel::providerKey);
    return prefs.stringValue(prefkeys::aiProvider, Preferences::defaultAIProvider());
}

QString TranslationViewModel::modelIdFor(const QString &providerId, const QString &storedModel,
                                         const ai::ProviderRegistry &registry)
{
    return ai::modelOrDefault(registry, providerId, storedModel);
}

QString TranslationViewModel::translationModelId(const Preferences &prefs, const ai::ProviderRegistry &registry)
{
    return modelIdFor(translationProviderId(prefs), prefs.stringValue(modelKey), registry);
}

QString TranslationViewModel::translationProviderId() const
{
    return translationProviderId(preferences());
}

QString TranslationViewModel::translationModelId() const
{
    return translationModelId(preferences(), registry());
}

QString TranslationViewModel::documentContext() const
{
    const DocumentViewModel *parent = parentModel();
    return translation::documentContext(parent ? parent->libraryItem() : std::nullopt);
}

// --- Translation -------------------------------------------------------------------

void TranslationViewModel::scheduleTranslation()
{
    // The flag covers one call only. Returning before the timer is touched leaves a pause that is
    // already running as it was.
    if (m_skipNextDebounce) {
        setSkipNextDebounce(false);
        return;
    }
    // Remembered before the stop so that a restart is not reported as a change. With the default
    // 500 ms, edits at 0, 200 and 400 ms signal once at 0, and the translation starts at about 900
    // ms.
    const bool wasPending = m_debounce.isActive();
    m_debounce.stop();
    if (!translation::trimmedSource(m_sourceText).isEmpty()) {
        m_debounce.start();
        if (!wasPending)
            emit debouncePendingChanged();
        return;
    }
    // The timer was stopped above, so cancelTranslation() below can no longer notice that a pause
    // was pending; the signal has to come from here.
    if (wasPending)
        emit debouncePendingChanged();
    cancelTranslation();
    setTranslatedText(QString());
    setErrorMessage(std::nullopt);
}

void TranslationViewModel::translate()
{
    // The popup's flag has done its work once translate runs (see above).
    setSkipNextDebounce(false);
    const QString trimmed = translation::trimmedSource(m_sourceText);
    if (trimmed.isEmpty())
        return;
    // Also stops a pending pause, which would otherwise start the same translation a second time.
    cancelTranslation();
    // Must be emptied before the stream starts, since receive() appends to whatever is there.
    setTranslatedText(QString());
    setErrorMessage(std::nullopt);
    setTranslating(true);
    const translation::TranslationPrompt prompt =
        translation::translationPrompt(m_sourceLang, m_targetLang, trimmed, documentContext());
    Request request = makeRequest(Stream::translation, prompt.systemPrompt, prompt.userMessage);
    // Generation and token are stored before run() starts, because run() gives up when its request
    // is not the current one.
    m_translationGeneration = request.generation;
    m_translationCancel = request.cancel;
    // The returned task is not kept. The coroutine goes on by itself and refers to this object
    // only through a QPointer.
    run(this, std::move(request));
}

// Text that has already arrived and any error stay visible; callers that want them gone clear them
// themselves.
void TranslationViewModel::cancelTranslation()
{
    if (m_debounce.isActive()) {
        m_debounce.stop();
        emit debouncePendingChanged();
    }
    stop(Stream::translation);
    setTranslating(false);
}

void TranslationViewModel::explainWord(const QString &word, const QString &sentence)
{
    // Same order as in translate(): invalidate the old request, empty the text that chunks are
    // appended to, then register the new request before running it.
    cancelWordExplanation();
    setExplanationWord(word);
    setWordExplanation(QString());
    setExplainingWord(true);
    Request request = makeRequest(Stream::explanation,
                                  translation::wordExplanationSystemPrompt(m_targetLang, preferences().pronunciationAccent()),
                                  translation::wordExplanationUserPrompt(m_targetLang, word, sentence));
    m_explanationGeneration = request.generation;
    m_explanationCancel = request.cancel;
    run(this, std::move(request));
}

void TranslationViewModel::cancelWordExplanation()
{
    stop(Stream::explanation);
    setExplainingWord(false);
}

void TranslationViewModel::swapLanguages()
{
    if (m_sourceLang == TranslationLanguage::autoDetect)
        return;
    // Kept aside because the next line overwrites the source language.
    const TranslationLanguage oldSource = m_sourceLang;
    setSourceLang(m_targetLang);
    setTargetLang(oldSource);
    saveLanguages();
    if (!m_translatedText.isEmpty()) {
        // Going from English to German with the result "Hallo", the pair becomes German to English
        // and "Hallo" the new source. If this change makes a listener schedule a translation, the
        // direct translate() call cancels that pause, so one request goes out.
        setSourceText(m_translatedText);
        translate();
    }
}

// Meant to be called after the language setters, which do not store the pair. It translates at
// once, without the typing pause.
void TranslationViewModel::languagesChanged()
{
    saveLanguages();
    if (!translation::trimmedSource(m_sourceText).isEmpty())
        translate();
}

void TranslationViewModel::saveLanguages()
{
    preferences().setValue(prefkeys::translationSourceLang, toRawValue(m_sourceLang));
    preferences().setValue(prefkeys::translationTargetLang, toRawValue(m_targetLang));
}

// --- Requests ----------------------------------------------------------------------

TranslationViewModel::Request TranslationViewModel::makeRequest(Stream kind, QString systemPrompt, QString userMessage)
{
    // The view model is the token's parent, so a token that neither stop() nor finish() has
    // released is deleted with it.
    auto *token = new net::CancellationToken(this);
    // Counting up before use makes the first number 1, which keeps 0 free for "none running".
    // Provider and model are read here once, so a settings change during a stream affects only the
    // next request.
    return Request{kind,          ++m_nextGeneration,     translationProviderId(), translationModelId(),
                   std::move(systemPrompt), std::move(userMessage), token};
}

void TranslationViewModel::stop(Stream kind)
{
    quint64 &generation = kind == Stream::translation ? m_translationGeneration : m_explanationGeneration;
    QPointer<net::CancellationToken> &cancel = kind == Stream::translation ? m_translationCancel : m_explanationCancel;
    // Reset before the token is cancelled, so that code resumed by the cancellation already sees
    // its request as outdated.
    generation = 0;
    if (cancel) {
        cancel->cancel();
        // Deferred deletion keeps the token valid for code still reacting to the cancellation. The
        // pointer is cleared below because it would stay non-null until the deletion happens.
        cancel->deleteLater();
    }
    cancel.clear();
}

bool TranslationViewModel::isCurrent(const Request &request) const
{
    // If a second translate() replaces request 1 with request 2, the current number is 2 and
    // everything late from request 1 fails this test. After stop() it is 0, which no request
    // carries.
    const quint64 current = request.kind == Stream::translation ? m_translationGeneration : m_explanationGeneration;
    return current == request.generation;
}

void TranslationViewModel::receive(const Request &request, const QString &delta)
{
    if (request.kind == Stream::translation)
        setTranslatedText(m_translatedText + delta);
    else
        setWordExplanation(m_wordExplanation + delta);
}

void TranslationViewModel::fail(const Request &request, const QString &message)
{
    // A failed translation keeps its partial text and reports through the error property. The
    // explanation has no such property, so its message is appended to the text after a blank line
    // and a warning sign.
    if (request.kind == Stream::translation)
        setErrorMessage(message);
    else
        setWordExplanation(m_wordExplanation + kExplanationFailurePrefix + message);
}

// The token is released without being cancelled, because the stream has already ended.
void TranslationViewModel::finish(const Request &request)
{
    if (request.kind == Stream::translation) {
        m_translationGeneration = 0;
        if (m_translationCancel)
            m_translationCancel->deleteLater();
        m_translationCancel.clear();
        setTranslating(false);
    } else {
        m_explanationGeneration = 0;
        if (m_explanationCancel)
            m_explanationCancel->deleteLater();
        m_explanationCancel.clear();
        setExplainingWord(false);
    }
}

// Static, with both parameters held by value in the coroutine frame, so it can outlast the view
// model. `self` must be tested again after each co_await.
QCoro::Task<> TranslationViewModel::run(QPointer<TranslationViewModel> self, Request request)
{
    // Leave the caller's click first: resolving a credential may wait for
    // a token exchange, and that wait belongs to the task.
    auto yield = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await yield;
    // A request replaced or cancelled during the yield ends here, before anything is sent.
    if (!self || !self->isCurrent(request))
        co_return;

    // Taken while `self` is known to exist, so setting up the services needs no further access to
    // it.
    const TranslationEnvironment env = self->m_env;
    ai::ProviderRegistry *registry = &self->registry();
    try {
        ai::OneShotRequest ask;
        ask.config = ai::ProviderConfig::make(request.providerId, request.modelId);
        ask.systemPrompt = request.systemPrompt;
        ask.userMessage = request.userMessage;
        ask.maxTokens = kMaxOutputTokens;
        // No tools and no thinking options: only the token, so Stop ends
        // a stream that never answers.
        ask.cancellation = request.cancel;
        ask.wanted = [self, request] { return self && self->isCurrent(request); };
        ai::OneShotServices services;
        services.clientOptions = env.clientOptions;
        services.registry = registry;
        services.resolveCredential = env.resolveCredential;
        QCoro::Task<ai::OneShotAnswer> answering =
            ai::completeOnce(std::move(ask), std::move(services), [self, request](const ai::StreamChunk &chunk) {
                // Other chunk kinds are ignored. An error chunk is recorded but does not end the
                // reading.
                if (chunk.kind == ai::StreamChunk::Kind::Delta)
                    self->receive(request, chunk.text);
                else if (chunk.kind == ai::StreamChunk::Kind::Error)
                    self->fail(request, chunk.text);
                return ai::ChunkAnswer::keepReading;
            });
        const ai::OneShotAnswer answer = co_await answering;
        // Leaves without finish(): where a cancel call ended the request, generation, token and
        // flag have been reset already and may belong to a newer request.
        if (answer.stopped)
            co_return;
    } catch (const ai::LLMProviderError &error) {
        // A cancellation is not shown as an error.
        if (error.code() != ai::LLMProviderError::Code::Cancelled && self && self->isCurrent(request))
            self->fail(request, error.userMessage());
    } catch (const VeskError &error) {
        if (self && self->isCurrent(request))
            self->fail(request, error.userMessage());
    } catch (const std::exception &error) {
        if (self && self->isCurrent(request))
            self->fail(request, QString::fromUtf8(error.what()));
    }
    // Reached after a normal end and after a caught failure alike, so the busy flag drops in both
    // cases. An outdated request must not get through, or it would clear the flag of its
    // successor.
    if (self && self->isCurrent(request))
        self->finish(request);
}

} // namespace vesk
