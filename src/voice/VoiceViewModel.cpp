/*
 * Turns a text into audible speech without blocking the caller. speak() ends the previous reading,
 * copies the settings and the output into a Request and starts a detached coroutine that works on
 * those copies. The coroutine obtains a client, plays either cached audio or a live stream that is
 * collected on its way to the speaker, and reports back through finishPlayback(). After a wait it
 * reaches the model only through a QPointer, and the generation in m_playback decides whether the
 * reading still owns the visible state.
 */
#include "voice/VoiceViewModel.h"

#include "VeskVoice/ElevenLabsTTSProvider.h"
#include "library/support/LogCategory.h"
#include "library/support/Preferences.h"
#include "voice/TTSAudioCache.h"

#include <QCoro/QCoroTimer>
#include <QLoggingCategory>

#include <chrono>

namespace vesk {

namespace {

// What the read-aloud task caught, as text; nothing for a cancellation.
template <class Body>
std::optional<QString> describeFailure(Body body)
{
    // Handlers are tried from the top, so the general std::exception one stays last; placed
    // higher, it would catch whatever derives from it and lose the more exact answer.
    try {
        body();
    } catch (const voice::CancellationError &) {
        return std::nullopt;
    } catch (const VeskError &error) {
        return error.userMessage();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

// Takes its arguments by value because it outlives the makeRelay() call that starts it; the
// coroutine frame then owns them. The two speech error types are passed on as they were thrown,
// other standard exceptions become a ttsFailed error with their text.
QCoro::Task<> pumpRelay(std::shared_ptr<voice::PCMStream> source, std::shared_ptr<voice::TTSBufferCollector> collector,
                        voice::PCMStreamWriter writer)
{
    try {
        for (;;) {
            auto next = source->next();
            std::optional<voice::PCMBuffer> buffer = co_await next;
            if (!buffer)
                break;
            // Must come before the write, which moves the buffer away.
            collector->append(*buffer);
            // Playback ended early: what the client still sends is never
            // played or stored.
            if (!writer.write(std::move(*buffer)))
                break;
        }
        writer.finish();
    } catch (const voice::VoiceAgentError &error) {
        writer.finish(error);
    } catch (const voice::SpeechRequestError &error) {
        writer.finish(error);
    } catch (const std::exception &error) {
        writer.finish(voice::VoiceAgentError::ttsFailed(QString::fromUtf8(error.what())));
    }
}

} // namespace

VoiceViewModel::VoiceViewModel(QObject *parent)
    : VoiceViewModel([] { return voice::makeTTSProvider(); }, nullptr, nullptr, parent)
{
}

VoiceViewModel::VoiceViewModel(ProviderMaker maker, voice::TTSAudioCache *cache, Preferences *preferences,
                               QObject *parent)
    : QObject(parent), m_maker(std::move(maker)), m_cache(cache), m_preferences(preferences)
{
}

VoiceViewModel::~VoiceViewModel()
{
    // The coroutine may outlive the model. With its token cancelled it neither stores the audio
    // nor logs a failure when it wakes.
    if (m_playback)
        m_playback->cancel.cancel();
    if (m_speakerOutput)
        m_speakerOutput->stop();
    disconnectStreaming(m_standaloneTTSProvider);
}

Preferences &VoiceViewModel::preferences() const
{
    return m_preferences ? *m_preferences : Preferences::shared();
}

voice::TTSAudioCache &VoiceViewModel::cache() const
{
    return m_cache ? *m_cache : voice::TTSAudioCache::shared();
}

void VoiceViewModel::setSpeaking(bool speaking)
{
    if (m_isSpeaking == speaking)
        return;
    m_isSpeaking = speaking;
    emit isSpeakingChanged();
}

void VoiceViewModel::setSpeakerOutput(std::shared_ptr<voice::SpeakerOutput> output)
{
    m_speakerOutput = std::move(output);
    emit speakerOutputChanged();
}

void VoiceViewModel::setPlayback(std::optional<Playback> playback)
{
    // Compared before the move, while both values are intact. Going from generation 4 to 5 or from
    // a playback to none signals; none to none stays silent.
    const bool changed = m_playback.has_value() != playback.has_value()
                         || (playback && m_playback->generation != playback->generation);
    m_playback = std::move(playback);
    if (changed)
        emit playbackTaskChanged();
}

void VoiceViewModel::disconnectStreaming(const std::shared_ptr<voice::TTSService> &client)
{
    // The cast gives null for other client types and for an empty pointer, so callers may pass the
    // kept client even before there is one.
    if (auto *streaming = dynamic_cast<voice::ElevenLabsTTSProvider *>(client.get()))
        streaming->disconnect();
}

std::shared_ptr<voice::TTSService> VoiceViewModel::keepClient(voice::TTSClient made)
{
    // An equal ttsKey keeps the old client and lets the newly made one go, so repeated readings
    // share one provider.
    if (m_standaloneTTSProvider && m_standaloneTTSKey && *m_standaloneTTSKey == made.ttsKey)
        return m_standaloneTTSProvider;
    // The replaced client's socket closes now, not when its last user lets go.
    disconnectStreaming(m_standaloneTTSProvider);
    m_standaloneTTSProvider = std::move(made.client);
    emit standaloneTTSProviderChanged();
    if (m_standaloneTTSKey != made.ttsKey) {
        m_standaloneTTSKey = made.ttsKey;
        emit standaloneTTSKeyChanged();
    }
    return m_standaloneTTSProvider;
}

void VoiceViewModel::speak(const QString &text)
{
    // Runs first because it needs the old m_playback and m_speakerOutput; once they are replaced
    // below, the old reading could no longer be cancelled or silenced from here.
    stop();
    m_spokenText = text;
    setSpeaking(true);

    Request request;
    const Preferences &prefs = preferences();
    // Read now, so a later change of these settings does not reach a reading already under way.
    // Empty strings stay nullopt.
    if (const std::optional<QString> path = prefs.voiceReferenceAudioPath())
        request.referenceAudio = QUrl::fromLocalFile(*path);
    if (const QString reference = prefs.stringValue(QStringLiteral("voiceReferenceText")); !reference.isEmpty())
        request.referenceText = reference;
    std::optional<QString> deviceUID;
    if (const QString uid = prefs.stringValue(QStringLiteral("voiceOutputDeviceUID")); !uid.isEmpty())
        deviceUID = uid;

    setSpeakerOutput(std::make_shared<voice::SpeakerOutput>(deviceUID));
    Playback playback;
    // The same number goes into m_playback and the request, and finishPlayback() compares the two.
    // If reading 2 replaces reading 1, the late end of 1 finds 2 and changes no state.
    playback.generation = ++m_generation;
    request.generation = playback.generation;
    request.cancel = playback.cancel.token();
    request.text = text;
    request.output = m_speakerOutput;
    setPlayback(std::move(playback));
    (void)runReadAloud(QPointer<VoiceViewModel>(this), std::move(request));
}

void VoiceViewModel::stop()
{
    if (m_playback) {
        m_playback->cancel.cancel();
        // With m_playback empty no generation matches, so the cancelled reading's end step can
        // only emit playbackFinished().
        setPlayback(std::nullopt);
    }
    if (m_speakerOutput) {
        m_speakerOutput->stop();
        setSpeakerOutput(nullptr);
    }
    setSpeaking(false);
}

void VoiceViewModel::finishPlayback(quint64 generation)
{
    // Only the current read-aloud ends the speaking state.
    if (m_playback && m_playback->generation == generation) {
        setSpeaking(false);
        setSpeakerOutput(nullptr);
    }
    emit playbackFinished();
}

voice::PCMStream VoiceViewModel::makeRelay(voice::PCMStream source, std::shared_ptr<voice::TTSBufferCollector> collector)
{
    // A second stream between client and output lets pumpRelay() collect buffers as they pass. The
    // source is shared because both the pump and the termination callback use it.
    voice::StreamPair<voice::PCMBuffer> relay = voice::makeStream<voice::PCMBuffer>();
    auto shared = std::make_shared<voice::PCMStream>(std::move(source));
    // Playback dropped the relay: stop reading the client's stream.
    relay.writer.onTermination([shared] { shared->cancel(); });
    (void)pumpRelay(shared, std::move(collector), relay.writer);
    return std::move(relay.stream);
}

QCoro::Task<> VoiceViewModel::runReadAloud(QPointer<VoiceViewModel> self, Request request)
{
    const voice::CancellationToken cancel = request.cancel;
    // speak() returns before the client (and the keyring behind it) is asked.
    auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await turn;
    // A cancelled token means stop() or the destructor has already ended this reading, so no state
    // is left to reset.
    if (!self || cancel.isCancelled())
        co_return;
    std::optional<voice::TTSClient> made = self->m_maker ? self->m_maker() : std::nullopt;
    if (!self || cancel.isCancelled())
        co_return;
    if (!made || !made->client) {
        self->finishPlayback(request.generation);
        co_return;
    }
    const std::shared_ptr<voice::TTSService> client = self->keepClient(std::move(*made));
    const QString ttsKey = self->m_standaloneTTSKey.value_or(QString());
    // Held as a plain pointer so the steps after the waits do not need the model; the cache must
    // therefore outlive a reading in progress.
    voice::TTSAudioCache *cache = &self->cache();
    (void)cache->purge();

    std::exception_ptr failure;
    try {
        auto load = cache->load(request.text, ttsKey);
        std::optional<voice::PCMStream> hit = co_await load;
        if (hit) {
            qCDebug(loggingCategory(LogCategory::voice)).noquote()
                << QStringLiteral("TTS cache hit: ") + request.text.left(50);
            auto play = request.output->play(std::move(*hit), cancel);
            co_await play;
        } else {
            voice::PCMStream source = client->synthesizeStream(request.text, std::nullopt, request.referenceAudio,
                                                               request.referenceText);
            auto collector = std::make_shared<voice::TTSBufferCollector>();
            auto play = request.output->play(makeRelay(std::move(source), collector), cancel);
            co_await play;
            // A stop (or a replacement) may end play normally: never cache a
            // cut-off utterance.
            if (!cancel.isCancelled()) {
                const QList<voice::PCMBuffer> buffers = collector->buffers();
                // A stream that ended without a buffer leaves nothing worth storing.
                if (!buffers.isEmpty()) {
                    auto store = cache->store(buffers, request.text, ttsKey);
                    co_await store;
                }
            }
        }
    } catch (...) {
        // Kept for later, so success and failure both run on to the same end step.
        failure = std::current_exception();
    }
    if (failure && !cancel.isCancelled()) {
        if (const std::optional<QString> text = describeFailure([&] { std::rethrow_exception(failure); }))
            logError(LogCategory::voice, QStringLiteral("TTS playback failed: ") + *text);
    }
    if (self)
        self->finishPlayback(request.generation);
}

} // namespace vesk
