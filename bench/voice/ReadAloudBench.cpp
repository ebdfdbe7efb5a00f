// Reading aloud on the private sound server (scripts/test-env): from
// speak() to the first frame the sink pulls, for a cached 60 s utterance
// and for a miss answered at once by a local OpenAI speech server, against
// the bare libraries doing the same (a QAudioSink opened on a QBuffer of
// the same audio; a QNetworkAccessManager request and then that sink). The
// longest gap of a 1 ms main-thread timer during the read-aloud is printed
// as the stall. Without a sound server every case skips.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "VeskVoice/AudioDeviceManager.h"
#include "VeskVoice/AudioThread.h"
#include "VeskVoice/OpenAITTSProvider.h"
#include "library/support/Preferences.h"
#include "voice/TTSAudioCache.h"
#include "voice/VoiceViewModel.h"

#include <QCoro/QCoroTask>

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace read_aloud_bench {

using namespace vesk;
using namespace vesk::voice;

bool haveServer()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return false;
    for (const AudioDevice &device : AudioDeviceManager::enumerateDevices())
        if (device.uniqueID == QStringLiteral("vesk_speaker_b"))
            return true;
    return false;
}

qint64 seconds()
{
    return vesk::bench::size(60, 2);
}

QByteArray pcm16(qint64 secs)
{
    QByteArray bytes(qsizetype(secs * 24000 * 2), Qt::Uninitialized);
    auto *s = reinterpret_cast<qint16 *>(bytes.data());
    for (qint64 i = 0; i < secs * 24000; ++i)
        s[i] = qint16(6000 * std::sin(2 * M_PI * 300 * double(i) / 24000));
    return bytes;
}

// An HTTP server on its own thread answering every request at once with the
// bytes (speech as raw PCM).
class InstantSpeechServer final
{
public:
    explicit InstantSpeechServer(QByteArray body) : m_body(std::move(body))
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_context, [this] {
            m_server = new QTcpServer(&m_context);
            m_server->listen(QHostAddress::LocalHost, 0);
            m_port = m_server->serverPort();
            QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
                while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                        socket->readAll();
                        if (socket->property("answered").toBool())
                            return;
                        socket->setProperty("answered", true);
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/pcm\r\nConnection: close\r\n"
                                      "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n");
                        socket->write(m_body);
                        socket->disconnectFromHost();
                    });
                    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                }
            });
        }, Qt::BlockingQueuedConnection);
    }
    ~InstantSpeechServer()
    {
        QMetaObject::invokeMethod(&m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    [[nodiscard]] QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

private:
    QByteArray m_body;
    QThread m_thread;
    QObject m_context;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
};

struct Measured
{
    double firstFrameMs = -1;
    double maxStallMs = 0;
};

// speak() to the first pulled frame, then until the end (stopped after the
// first 0.5 s of sound), with the main thread's longest timer gap.
Measured readAloud(VoiceViewModel &vm, const QString &text)
{
    Measured measured;
    // Shared with the audio thread's observer, which may outlive this call.
    auto firstPull = std::make_shared<std::atomic<qint64>>(-1);
    auto &firstPullNs = *firstPull;
    auto sharedClock = std::make_shared<QElapsedTimer>();
    QElapsedTimer &clock = *sharedClock;
    QElapsedTimer gap;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, gap.nsecsElapsed());
        gap.restart();
    });
    clock.start();
    gap.start();
    ticker.start(1);
    vm.speak(text);
    if (const std::shared_ptr<SpeakerOutput> &output = vm.speakerOutput())
        output->setPullObserver([firstPull, sharedClock](qint64) {
            qint64 expected = -1;
            firstPull->compare_exchange_strong(expected, sharedClock->nsecsElapsed());
        });
    // Wait on the event loop (a spinning wait would starve the workers).
    QEventLoop loop;
    QObject::connect(&vm, &VoiceViewModel::isSpeakingChanged, &loop, [&] {
        if (!vm.isSpeaking())
            loop.quit();
    });
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, &loop, [&] {
        if (firstPullNs >= 0 && clock.nsecsElapsed() - firstPullNs > 500'000'000LL)
            vm.stop();
    });
    stopper.start(20);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (vm.isSpeaking())
        loop.exec();
    ticker.stop();
    measured.firstFrameMs = double(firstPullNs.load()) / 1e6;
    measured.maxStallMs = double(longestGap) / 1e6;
    return measured;
}

// The bare sink: open on the server's default output with a buffer of the
// audio, time to the first read.
double bareSinkFirstPullMs(const QByteArray &floatBytes, QElapsedTimer *startedAt)
{
    auto first = std::make_shared<std::atomic<qint64>>(-1);
    auto sharedClock = std::make_shared<QElapsedTimer>();
    sharedClock->start();
    if (startedAt)
        *sharedClock = *startedAt;
    class CountingBuffer final : public QBuffer
    {
    public:
        std::function<void()> onRead;
        qint64 readData(char *data, qint64 max) override
        {
            if (onRead)
                onRead();
            return QBuffer::readData(data, max);
        }
    };
    runOnAudioThread([&] {
        auto *buffer = new CountingBuffer;
        buffer->setData(floatBytes);
        buffer->onRead = [first, sharedClock] {
            qint64 expected = -1;
            first->compare_exchange_strong(expected, sharedClock->nsecsElapsed());
        };
        buffer->open(QIODevice::ReadOnly);
        QAudioFormat format;
        format.setSampleRate(24000);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Float);
        auto *sink = new QAudioSink(outputDeviceFor("vesk_speaker_b"), format);
        sink->start(buffer);
        buffer->setParent(sink);
        sink->setObjectName(QStringLiteral("bareSink"));
        QTimer::singleShot(1500, sink, [sink] {
            sink->stop();
            sink->deleteLater();
        });
    });
    QElapsedTimer limit;
    limit.start();
    while (*first < 0 && limit.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QThread::msleep(1600); // the bare sink stops and goes
    return double(first->load()) / 1e6;
}

QByteArray floatBytesOf(const QByteArray &pcm)
{
    QByteArray out(pcm.size() * 2, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const qint16 *>(pcm.constData());
    auto *f = reinterpret_cast<float *>(out.data());
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        f[i] = float(in[i]) / 32768.0f;
    return out;
}

struct Setup
{
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<TTSAudioCache> cache;
    std::unique_ptr<InstantSpeechServer> speech;
    QByteArray pcm;
    Setup()
    {
        prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/prefs.conf"));
        prefs->setValue(QStringLiteral("voiceOutputDeviceUID"), QStringLiteral("vesk_speaker_b"));
        cache = std::make_unique<TTSAudioCache>(dir.path() + QStringLiteral("/tts"));
        pcm = pcm16(seconds());
        speech = std::make_unique<InstantSpeechServer>(pcm);
    }
    VoiceViewModel::ProviderMaker maker() const
    {
        SpeechServiceHosts hosts;
        hosts.openAI = speech->origin();
        return [hosts]() -> std::optional<TTSClient> {
            return TTSClient{std::make_shared<OpenAITTSProvider>(QStringLiteral("sk-bench"), QStringLiteral("tts-1"),
                                                                 QStringLiteral("alloy"), hosts),
                             QStringLiteral("openai:alloy")};
        };
    }
};

void BM_ReadAloudCachedFirstFrame(benchmark::State &state)
{
    if (!haveServer()) {
        state.SkipWithError("needs the private sound server (scripts/test-env)");
        return;
    }
    Setup setup;
    VoiceViewModel vm(setup.maker(), setup.cache.get(), setup.prefs.get());
    const QString text = QStringLiteral("cached utterance");
    // Fill the cache once through a whole read-aloud of the miss path.
    {
        std::optional<PCMBuffer> buffer = PCMBuffer::make(PCMFormat::float32, 24000, 1, setup.pcm.size() / 2);
        std::memcpy(buffer->mutableFloatChannelData(0), floatBytesOf(setup.pcm).constData(),
                    size_t(setup.pcm.size() / 2) * sizeof(float));
        auto store = setup.cache->store({*buffer}, text, QStringLiteral("openai:alloy"));
        QCoro::waitFor(std::move(store));
    }
    // Warm: the first stream on a new server, and Qt Multimedia's first use,
    // take far longer than any later one.
    (void)bareSinkFirstPullMs(floatBytesOf(setup.pcm.left(48000)), nullptr);
    (void)readAloud(vm, text);
    Measured last;
    double bare = 0;
    for (auto _ : state) {
        last = readAloud(vm, text);
        state.PauseTiming();
        bare = bareSinkFirstPullMs(floatBytesOf(setup.pcm), nullptr);
        state.ResumeTiming();
    }
    QElapsedTimer loadClock;
    loadClock.start();
    auto load = setup.cache->load(text, QStringLiteral("openai:alloy"));
    (void)QCoro::waitFor(std::move(load));
    state.counters["cache_load_ms"] = double(loadClock.nsecsElapsed()) / 1e6;
    state.counters["first_frame_ms"] = last.firstFrameMs;
    state.counters["bare_sink_first_frame_ms"] = bare;
    state.counters["max_main_thread_stall_ms"] = last.maxStallMs;
    state.counters["utterance_s"] = double(seconds());
}
BENCHMARK(BM_ReadAloudCachedFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadAloudMissFirstFrame(benchmark::State &state)
{
    if (!haveServer()) {
        state.SkipWithError("needs the private sound server (scripts/test-env)");
        return;
    }
    Setup setup;
    VoiceViewModel vm(setup.maker(), setup.cache.get(), setup.prefs.get());
    (void)bareSinkFirstPullMs(floatBytesOf(setup.pcm.left(48000)), nullptr);
    (void)readAloud(vm, QStringLiteral("warm-up"));
    Measured last;
    double bareMs = 0;
    int round = 0;
    for (auto _ : state) {
        last = readAloud(vm, QStringLiteral("miss %1").arg(round++)); // never cached
        state.PauseTiming();
        // The bare path: the request with a plain manager, then the sink.
        QNetworkAccessManager manager;
        QElapsedTimer clock;
        clock.start();
        QNetworkReply *reply = manager.post(QNetworkRequest(setup.speech->origin().resolved(QUrl("/v1/audio/speech"))),
                                            QByteArray("{}"));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        bareMs = bareSinkFirstPullMs(floatBytesOf(body), &clock);
        state.ResumeTiming();
    }
    state.counters["first_frame_ms"] = last.firstFrameMs;
    state.counters["bare_request_and_sink_first_frame_ms"] = bareMs;
    state.counters["max_main_thread_stall_ms"] = last.maxStallMs;
}
BENCHMARK(BM_ReadAloudMissFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace read_aloud_bench

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_ReadAloudCachedFirstFrame", "vs_bare", 1.5, "first_frame_ms", "bare_sink_first_frame_ms"));
VESK_BENCH_GOAL(ratio("BM_ReadAloudMissFirstFrame", "vs_bare", 1.5, "first_frame_ms", "bare_request_and_sink_first_frame_ms"));
VESK_BENCH_GOAL(limit("BM_ReadAloudCachedFirstFrame", "max_main_thread_stall_ms", 16, "ms", "a frame at 60 Hz"));
