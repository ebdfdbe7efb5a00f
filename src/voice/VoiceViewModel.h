#pragma once

// Reads a text aloud with the configured speech service; one per document
// tab, shared by the chat, the translation panel and the selection popups,
// so a tab reads one text at a time.
//
// States: idle (isSpeaking false) -> speaking (speak()) -> idle (the
// read-aloud's end step, stop(), or no client). Each read-aloud has a
// generation, its own SpeakerOutput and a cancellation; stop() cancels it
// and stops its output. Its end step changes the model only while it is
// still the current read-aloud, so a replaced read-aloud never clears its
// successor. A read-aloud is cached only when it played to its end without
// being stopped.
//
// The read-aloud task: after speak() has returned, the client is made (the
// keyring is read then, not inside the caller's click) and kept while its
// ttsKey is unchanged; the text is looked up in the speech audio cache; a
// miss streams the client's buffers through a collector (the relay) into
// the output while they arrive. A failure is logged ("TTS playback
// failed: ...") and ends the read-aloud quietly; a stop logs nothing.
//
// Main thread: the model, its task and the relay run there.

#include "VeskVoice/SpeakerOutput.h"
#include "VeskVoice/TTSService.h"
#include "VeskVoice/TaskCancellation.h"
#include "voice/VoiceProviderSelection.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class Preferences;

namespace voice {
class TTSAudioCache;
class TTSBufferCollector;
}

class VoiceViewModel final : public QObject
{
    Q_OBJECT

public:
    // Makes the client of the user's settings (voice::makeTTSProvider by
    // default); nothing when there is no key.
    using ProviderMaker = std::function<std::optional<voice::TTSClient>()>;

    explicit VoiceViewModel(QObject *parent = nullptr);
    // Tests and benchmarks: their own client maker, cache and settings
    // (null: the shared ones).
    VoiceViewModel(ProviderMaker maker, voice::TTSAudioCache *cache, Preferences *preferences,
                   QObject *parent = nullptr);
    // Stops a read-aloud and disconnects the kept streaming client.
    ~VoiceViewModel() override;

    [[nodiscard]] bool isSpeaking() const { return m_isSpeaking; }
    [[nodiscard]] const std::shared_ptr<voice::TTSService> &standaloneTTSProvider() const
    {
        return m_standaloneTTSProvider;
    }
    [[nodiscard]] const std::optional<QString> &standaloneTTSKey() const { return m_standaloneTTSKey; }
    [[nodiscard]] const std::shared_ptr<voice::SpeakerOutput> &speakerOutput() const { return m_speakerOutput; }
    [[nodiscard]] bool hasPlaybackTask() const { return m_playback.has_value(); }
    // The text of the latest speak().
    [[nodiscard]] const QString &spokenText() const { return m_spokenText; }

    // Stops what is playing, marks the model speaking and starts reading
    // text; returns at once.
    void speak(const QString &text);
    // Ends the current read-aloud; harmless when idle.
    void stop();
    // Reading ended by itself (kept for the views that call it).
    void finishSpeaking() { stop(); }

signals:
    void isSpeakingChanged();
    void standaloneTTSProviderChanged();
    void standaloneTTSKeyChanged();
    void speakerOutputChanged();
    void playbackTaskChanged();
    // The end step of a read-aloud ran (it may have changed nothing).
    void playbackFinished();

private:
    struct Playback
    {
        quint64 generation = 0;
        voice::CancellationSource cancel;
    };
    struct Request
    {
        quint64 generation = 0;
        QString text;
        voice::CancellationToken cancel;
        std::shared_ptr<voice::SpeakerOutput> output;
        std::optional<QUrl> referenceAudio;
        std::optional<QString> referenceText;
    };

    static QCoro::Task<> runReadAloud(QPointer<VoiceViewModel> self, Request request);
    [[nodiscard]] static voice::PCMStream makeRelay(voice::PCMStream source,
                                                    std::shared_ptr<voice::TTSBufferCollector> collector);

    void setSpeaking(bool speaking);
    void setSpeakerOutput(std::shared_ptr<voice::SpeakerOutput> output);
    void setPlayback(std::optional<Playback> playback);
    // Keeps made unless the kept client has the same ttsKey; returns the
    // client to use.
    std::shared_ptr<voice::TTSService> keepClient(voice::TTSClient made);
    void finishPlayback(quint64 generation);
    static void disconnectStreaming(const std::shared_ptr<voice::TTSService> &client);
    [[nodiscard]] Preferences &preferences() const;
    [[nodiscard]] voice::TTSAudioCache &cache() const;

    ProviderMaker m_maker;
    voice::TTSAudioCache *m_cache = nullptr;
    Preferences *m_preferences = nullptr;

    bool m_isSpeaking = false;
    std::shared_ptr<voice::TTSService> m_standaloneTTSProvider;
    std::optional<QString> m_standaloneTTSKey;
    std::shared_ptr<voice::SpeakerOutput> m_speakerOutput;
    std::optional<Playback> m_playback;
    quint64 m_generation = 0;
    QString m_spokenText;
};

} // namespace vesk
