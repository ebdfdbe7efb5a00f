// Transcribing a long 48 kHz stereo WAV (written here) through the whole
// path, the decoder on its worker, the pieces, the OpenAI client against a
// local server that answers each piece at once (read and dropped), against a bare QAudioDecoder
// pass over the same file to the same 16 kHz mono float format. Prints the
// two times, their ratio and the peak memory growth of the whole path.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "VeskVoice/OpenAISTTProvider.h"
#include "voice/RecordingTranscriptionService.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <QCoro/QCoroTask>

#include <QAudioDecoder>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cmath>

namespace transcription_bench {

// The file is built from a 44-byte header and then one second of sound at a time, so memory stays
// at one block of 192,000 bytes however long the recording is.
void writeWAV(const QString &path, qint64 seconds)
{
    constexpr int rate = 48000;
    constexpr int channels = 2;
    const qint64 frames = seconds * rate;
    // One second takes 48,000 * 2 * 2 = 192,000 bytes, so 3,600 s give 691,200,000. WAV sizes are
    // 32-bit fields, which holds the length to 22,369 s.
    const quint32 dataBytes = quint32(frames * channels * 2);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the benchmark's WAV");
    QByteArray head;
    // WAV numbers are little-endian whatever the host is. The order of the calls below is the
    // header's layout, so none can be moved.
    const auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); head.append(b, 4); };
    const auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); head.append(b, 2); };
    head.append("RIFF");
    // This size counts everything after itself: 4 bytes of "WAVE", 24 of the format chunk, 8 of
    // the data chunk's own head, which make 36, and then the samples.
    u32(36 + dataBytes);
    head.append("WAVEfmt ");
    // The format chunk is 16 bytes long and holds: 1 for plain PCM, the channels, the rate, the
    // bytes per second (192,000), the bytes per frame (4) and the bits per sample.
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    head.append("data");
    u32(dataBytes);
    file.write(head);
    QByteArray block(rate * channels * 2, Qt::Uninitialized); // one second
    for (qint64 s = 0; s < seconds; ++s) {
        auto *out = reinterpret_cast<qint16 *>(block.data());
        for (int f = 0; f < rate; ++f) {
            // The pitch steps from 220 to 419 Hz and starts over after 200 s. Whole hertz complete
            // their cycles within each second, so the blocks join without a jump, and a peak of
            // 6000 stays well inside 16 bits.
            const auto v = qint16(6000 * std::sin(2 * M_PI * (220 + s % 200) * f / double(rate)));
            out[2 * f] = qToLittleEndian(v);
            out[2 * f + 1] = qToLittleEndian(v);
        }
        file.write(block);
    }
}

// The bare library: every buffer read and dropped.
double bareDecode(const QString &path)
{
    // Started before the decoder exists, so its construction and setup count in the bare time.
    QElapsedTimer timer;
    timer.start();
    QAudioDecoder decoder;
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    decoder.setAudioFormat(format);
    decoder.setSource(QUrl::fromLocalFile(path));
    QEventLoop loop;
    qint64 samples = 0;
    // One signal may find several buffers waiting, so the loop drains them all. The frames are
    // only counted.
    QObject::connect(&decoder, &QAudioDecoder::bufferReady, &loop, [&] {
        while (decoder.bufferAvailable())
            samples += decoder.read().frameCount();
    });
    QObject::connect(&decoder, &QAudioDecoder::finished, &loop, &QEventLoop::quit);
    // An error has to end the loop as well, or exec() would wait for a finished signal that does
    // not come.
    QObject::connect(&decoder, QOverload<QAudioDecoder::Error>::of(&QAudioDecoder::error), &loop, &QEventLoop::quit);
    decoder.start();
    loop.exec();
    benchmark::DoNotOptimize(samples);
    return double(timer.nsecsElapsed()) / 1e9;
}

// A local speech endpoint on its own thread that reads each request, keeps
// nothing of it, and answers at once (a recording server would hold every
// 9.6 MB upload and count against the path's memory).
class AnsweringServer final
{
public:
    AnsweringServer()
    {
        m_thread.start();
        m_server = new QTcpServer;
        m_server->moveToThread(&m_thread);
        // The server must listen on the thread that owns it. The blocking call also means m_port
        // is set before the constructor returns, so origin() can read it from the main thread
        // without a lock.
        QMetaObject::invokeMethod(
            m_server,
            [this] {
                // Port 0 lets the system pick a free port, which is read back at once.
                m_server->listen(QHostAddress::LocalHost, 0);
                m_port = m_server->serverPort();
                QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
                    while (QTcpSocket *socket = m_server->nextPendingConnection())
                        serve(socket);
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~AnsweringServer()
    {
        // The server and its sockets are deleted on their own thread, and before quit(), because a
        // blocking call needs that thread's event loop still running. wait() then lets the QThread
        // be destroyed stopped.
        QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    [[nodiscard]] QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

private:
    static void serve(QTcpSocket *socket)
    {
        auto head = std::make_shared<QByteArray>();
        // -1 means the request's head is still being read; from 0 up it is the number of body
        // bytes still to come. Shared pointers keep both alive between calls of the handler.
        auto remaining = std::make_shared<qint64>(-1);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, head, remaining] {
            for (;;) {
                if (*remaining < 0) {
                    head->append(socket->readAll());
                    // The first read may hold part of the body too, which is taken off the length
                    // below. With the head ending at 200, 1,204 bytes read and a length of 5,000,
                    // 1,000 body bytes are here and 4,000 remain.
                    const qsizetype end = head->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray headers = head->left(end).toLower();
                    const qsizetype at = headers.indexOf("content-length:");
                    // 15 is the length of "content-length:". A request without that header counts
                    // as having no body and is answered right away.
                    const qint64 length = at < 0 ? 0 : headers.mid(at + 15).split('\r').value(0).trimmed().toLongLong();
                    *remaining = length - (head->size() - end - 4);
                    head->clear();
                } else {
                    *remaining -= socket->read(*remaining).size();
                }
                if (*remaining > 0 && socket->bytesAvailable() > 0)
                    continue;
                if (*remaining > 0)
                    return;
                static const QByteArray body = R"({"text":"piece"})";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
                *remaining = -1;
                // Bytes still waiting belong to the next request on the same connection. They are
                // handled now, as readyRead may not be emitted again for data that has already
                // arrived.
                if (socket->bytesAvailable() == 0)
                    return;
            }
        });
    }

    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
};

// The field must include its colon: for "VmRSS:", a line such as "VmRSS:   51200 kB" gives 51200.
// A file that cannot be opened or a field not found gives 0.
qint64 kibFromStatus(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void BM_TranscribeAgainstBareDecoder(benchmark::State &state)
{
    // The variable replaces the hour only when it is a positive number; unset or unreadable text
    // reads as 0.
    const qint64 seconds = vesk::bench::size(qEnvironmentVariableIntValue("VESK_BENCH_VOICE_SECONDS") > 0 ? qEnvironmentVariableIntValue("VESK_BENCH_VOICE_SECONDS") : 3600, 20);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/meeting.wav");
    writeWAV(path, seconds);
    // Rounds up to pieces of 4,800,000 samples, 300 s at 16 kHz: 3,600 s give 12 and 20 s give 1.
    // It is worked out here for the report, not counted during the run.
    const int pieces = int((seconds * 16000 + 4'799'999) / 4'800'000);

    double bare = 0;
    double whole = 0;
    double growthMiB = 0;
    (void)bareDecode(path); // warms GStreamer's registry and the file cache
    for (auto _ : state) {
        bare = bareDecode(path);

        AnsweringServer server;
        vesk::voice::SpeechServiceHosts hosts;
        hosts.openAI = server.origin();
        auto client = std::make_shared<vesk::voice::OpenAISTTProvider>(
            QStringLiteral("sk-bench"), QStringLiteral("gpt-4o-transcribe"), std::nullopt, hosts);
        vesk::voice::RecordingTranscriptionService service([client] { return client; });

        {
            // Without the reset, the peak would still include the earlier bare passes. The braces
            // close the file, which flushes the write before the baseline is read.
            QFile clear(QStringLiteral("/proc/self/clear_refs")); // "5" resets the peak
            if (clear.open(QIODevice::WriteOnly))
                clear.write("5");
        }
        const qint64 before = kibFromStatus("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        // The lambda needs a name: its captures live in the lambda object, and the coroutine uses
        // them after its first suspension.
        auto run = [&]() -> QCoro::Task<> {
            try {
                auto task = service.transcribe(path);
                (void)co_await task;
            } catch (...) {
                // Caught here so that done is set on failure too; otherwise the loop below would
                // not end.
                state.SkipWithError("the transcription failed");
            }
            done = true;
        };
        auto running = run();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        whole = double(timer.nsecsElapsed()) / 1e9;
        growthMiB = double(kibFromStatus("VmHWM:") - before) / 1024.0;
    }
    state.counters["pieces"] = pieces;
    state.counters["minutes"] = double(seconds) / 60.0;
    state.counters["bare_s"] = bare;
    state.counters["whole_s"] = whole;
    state.counters["vs_bare"] = bare > 0 ? whole / bare : 0;
    state.counters["peak_growth_MiB"] = growthMiB;
}

BENCHMARK(BM_TranscribeAgainstBareDecoder)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace transcription_bench

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_TranscribeAgainstBareDecoder", "vs_bare", 1.5, "whole_s", "bare_s", "s"));
