// Importing a large PDF from a local HTTP server by its address, against a
// bare QNetworkAccessManager download of the same file to disk followed by
// the plain PDF import of it. Also the peak resident memory above the
// start of each (the body must never be held whole). The server streams
// the file from disk on its own thread, so its buffers stay small.
#include "BenchLibrary.h"
#include "BenchGoals.h"
#include "BenchSupport.h"
#include "TestPDFBuilder.h"

#include "citations/ReferenceService.h"
#include "import/ImportService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

using namespace vesk;

namespace url_import_bench {

// Serves one file for HEAD and GET, read from disk as the socket drains.
class FileServer final : public QObject
{
public:
    explicit FileServer(QString path) : m_path(std::move(path)) {}

    // Must run on the thread the object was moved to, so that the server and its sockets belong to
    // that thread. Port 0 lets the system pick a free one, which port() gives once this has
    // returned.
    void start()
    {
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
    }
    [[nodiscard]] quint16 port() const { return m_port; }

private:
    void serve(QTcpSocket *socket)
    {
        // Shared with the readyRead handler, so it lives as long as the connection does.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // A request may arrive in pieces; nothing is answered until the blank line that ends
            // its header is there.
            if (!buffer->contains("\r\n\r\n"))
                return;
            const bool head = buffer->startsWith("HEAD ");
            auto file = std::make_shared<QFile>(m_path);
            file->open(QIODevice::ReadOnly);
            // HEAD gets the same header, length included, but no body. One request is served per
            // connection, as the header announces.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: "
                          + QByteArray::number(file->size()) + "\r\nConnection: close\r\n\r\n");
            if (head) {
                socket->disconnectFromHost();
                return;
            }
            // Tops up the socket's queue until it holds 1 MiB. The last block may overshoot:
            // 1,048,575 bytes queued plus 262,144 makes 1,310,719, so under 1.25 MiB is queued
            // however large the file.
            auto pump = [socket, file] {
                while (socket->bytesToWrite() < (1 << 20)) {
                    const QByteArray block = file->read(256 * 1024);
                    if (block.isEmpty()) {
                        // The close waits until queued bytes have gone out. bytesWritten may call
                        // this again after the end of the file, and a second disconnect does no
                        // harm.
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write(block);
                }
            };
            // Each drained portion calls for more; the direct call that follows sets the chain
            // going.
            connect(socket, &QTcpSocket::bytesWritten, socket, pump);
            pump();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QString m_path;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
};

using bench::memoryLine;

using bench::resetPeak;

// Writes a two-page PDF slightly over the size asked for. Each line is 99 bytes (2 + 96 + 1), so
// 50 MiB takes 529,584 lines and ends 16 bytes over. The overshoot is at most 98 bytes, which the
// 200 spare bytes reserved cover without a reallocation.
QString writeLargePDF(const QString &path, qint64 bytes)
{
    pdf::test::TestPDF spec;
    spec.pages.push_back(pdf::test::TestPage{.texts = {pdf::test::TestText{QPointF(72, 700), QStringLiteral("Large download")}}});
    // The bulk: comment lines of random letters in the second page's
    // content, which the import's first-page read never parses.
    QByteArray bulk;
    bulk.reserve(bytes + 200);
    // A fixed seed gives the same letters on every run.
    QRandomGenerator random(7);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    while (bulk.size() < bytes) {
        bulk += "% ";
        for (int i = 0; i < 96; ++i)
            bulk += letters[random.bounded(64)];
        bulk += '\n';
    }
    spec.pages.push_back(pdf::test::TestPage{.extraContent = bulk});
    pdf::test::writePDF(path, spec);
    return path;
}

using Library = bench::ImportLibrary;

void BM_URLImportAgainstBareDownload(benchmark::State &state)
{
    const qint64 size = bench::size(qint64(50) << 20, qint64(1) << 20);
    const int rounds = int(bench::size(4, 1));
    QTemporaryDir root;
    const QString pdfPath = writeLargePDF(root.filePath(QStringLiteral("large.pdf")), size);
    // Whatever asks for the system's temporary folder from here on lands under root, beside the
    // bare download's files, and is removed with it.
    qputenv("TMPDIR", QFile::encodeName(root.filePath(QStringLiteral("tmp"))));
    QDir().mkpath(root.filePath(QStringLiteral("tmp")));

    QThread serverThread;
    auto *server = new FileServer(pdfPath);
    server->moveToThread(&serverThread);
    serverThread.start();
    // Blocks until the server listens; the port read next would otherwise still be 0.
    QMetaObject::invokeMethod(server, &FileServer::start, Qt::BlockingQueuedConnection);
    const QUrl address(QStringLiteral("http://127.0.0.1:%1/large.pdf").arg(server->port()));

    double bareSeconds = 0;
    double oursSeconds = 0;
    qint64 barePeak = 0;
    qint64 oursPeak = 0;
    // Counts rounds across iterations, so that each gets a new library folder and download file.
    int run = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            auto bareRound = [&] {
                // Bare: the download to disk, then the PDF import of it.
                Library library(root.filePath(QStringLiteral("bare-%1").arg(run)));
                // Resident memory now, then the peak mark reset, so the later reading covers this
                // round alone: 80 MiB here and a peak of 130 gives 50. The library is built before
                // this and counts in neither time nor memory.
                const qint64 start = memoryLine("VmRSS:");
                resetPeak();
                QElapsedTimer timer;
                timer.start();
                QNetworkAccessManager network;
                QFile target(root.filePath(QStringLiteral("bare-%1.pdf").arg(run)));
                target.open(QIODevice::WriteOnly);
                QNetworkReply *reply = network.get(QNetworkRequest(address));
                // Written as it arrives, so the baseline does not gather the whole body in memory
                // either.
                QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { target.write(reply->readAll()); });
                QEventLoop loop;
                QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
                loop.exec();
                // Takes whatever was left unread when the reply finished. The file must then be
                // closed, which flushes it, before the import opens it by name.
                target.write(reply->readAll());
                target.close();
                reply->deleteLater();
                benchmark::DoNotOptimize(library.service->importPDF(target.fileName()));
                // Times are summed for a mean later, while the peak kept is the worst of all
                // rounds.
                bareSeconds += timer.nsecsElapsed() / 1e9;
                barePeak = std::max(barePeak, memoryLine("VmHWM:") - start);
            };
            auto ourRound = [&] {
                Library library(root.filePath(QStringLiteral("ours-%1").arg(run)));
                const qint64 start = memoryLine("VmRSS:");
                resetPeak();
                QElapsedTimer timer;
                timer.start();
                // Spins this thread's event loop until the import is done, as loop.exec() does for
                // the bare download.
                const std::optional<LibraryItem> item = QCoro::waitFor(library.service->importURL(address));
                oursSeconds += timer.nsecsElapsed() / 1e9;
                oursPeak = std::max(oursPeak, memoryLine("VmHWM:") - start);
                if (!item)
                    state.SkipWithError("the import gave no item");
            };
            // Alternating which goes first, so neither always meets a cold cache.
            if (round % 2 == 0) {
                bareRound();
                ourRound();
            } else {
                ourRound();
                bareRound();
            }
            ++run;
        }
    }
    // The server and its sockets must be destroyed on their own thread, so the deletion is posted
    // there while its loop still runs. Then the loop is ended and waited for, because a QThread
    // must not be destroyed while running.
    QMetaObject::invokeMethod(server, &QObject::deleteLater, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();

    // Turns the summed times into a mean per round: 12 s over 1 iteration of 4 rounds is 3 s. The
    // peaks are not divided.
    const double iterations = double(state.iterations()) * rounds;
    state.counters["file_MiB"] = double(QFileInfo(pdfPath).size()) / double(1 << 20);
    state.counters["bare_s"] = bareSeconds / iterations;
    state.counters["import_s"] = oursSeconds / iterations;
    state.counters["vs_bare"] = bareSeconds > 0 ? oursSeconds / bareSeconds : 0.0;
    state.counters["bare_peak_MiB"] = double(barePeak) / double(1 << 20);
    state.counters["import_peak_MiB"] = double(oursPeak) / double(1 << 20);
}

} // namespace url_import_bench

// The time printed for the benchmark itself covers both ways and their set-up; the counters hold
// the figures to compare.
BENCHMARK(url_import_bench::BM_URLImportAgainstBareDownload)->Iterations(1)->Unit(benchmark::kMillisecond);

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("url_import_bench::BM_URLImportAgainstBareDownload", "vs_bare", 1.3, "import_s", "bare_s", "s"));
// Compares the two peaks: with 40 MiB for the bare download, the import may reach 60.
VESK_BENCH_GOAL(ratio("url_import_bench::BM_URLImportAgainstBareDownload", "peak_vs_bare", 1.5, "import_peak_MiB", "bare_peak_MiB", "MiB"));
