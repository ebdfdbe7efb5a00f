// The clipper server against the bare work it wraps.
//  - POST /clip with a Base64 PDF: from the client's last byte to the
//    import call, against a bare strict decode and write of the same
//    bytes; and the peak resident memory added meanwhile, against the
//    body's size (the body must be held once, not copied around).
//  - GET /tags over many tags: request to reply, against the store read,
//    the tag tree and its JSON built alone.
// The client sends from its own thread with plain blocking sockets; the
// main thread runs the server's library steps.
#include "BenchLibrary.h"
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "browser/TagNode.h"
#include "citations/ReferenceService.h"
#include "clipper/VeskServer.h"
#include "import/ImportService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/SystemIds.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace vesk;

namespace clipper_bench {

using bench::memoryLine;

using bench::resetPeak;

using Library = bench::ImportLibrary;

// Sends `request` over a blocking socket; `lastByte` is set once the last
// send returned; then reads the reply to its end.
void sendBlocking(quint16 port, const QByteArray &request, std::chrono::steady_clock::time_point *lastByte,
                  QByteArray *reply)
{
    // The caller learns nothing directly of a failed connection: `lastByte` and `reply` then keep
    // the values they came with, and an empty reply fails the callers' checks.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address go into the structure in network byte order.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return;
    }
    // One send may take only part of a large request, so each pass goes on from `sent`; zero or an
    // error ends the sending.
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), 0);
        if (n <= 0)
            break;
        sent += n;
    }
    // The moment is when the kernel has taken the last bytes, not when the server has read them.
    if (lastByte)
        *lastByte = std::chrono::steady_clock::now();
    char buffer[65536];
    // No Content-Length is parsed: the reply ends when recv returns 0 or an error, so this relies
    // on the server closing the connection after it answers.
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        if (reply)
            reply->append(buffer, n);
    }
    ::close(fd);
}

// Runs the calling thread's event loop in slices of about 1 ms until either flag is set. The
// second flag is the way out when the first may never come, such as a clip answered without an
// import. The flags are looked at only between slices, so a time taken after the wait can include
// up to a slice, or longer if a handler holds the loop.
void spinUntil(const std::atomic_bool &done, const std::atomic_bool &orElse)
{
    while (!done.load() && !orElse.load()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// A PDF of about `bytes` bytes: one page of text and a large comment block.
QByteArray largePDF(qint64 bytes)
{
    QByteArray bulk;
    // Each line below is 99 bytes ("% ", 96 letters, a newline), so the loop overshoots `bytes` by
    // at most 98 and the reserve spares any regrowth.
    bulk.reserve(bytes + 256);
    // The fixed seed gives the same PDF at every run.
    QRandomGenerator random(11);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    while (bulk.size() < bytes) {
        bulk += "% ";
        for (int i = 0; i < 96; ++i)
            bulk += letters[random.bounded(62)];
        bulk += '\n';
    }
    // A percent sign starts a comment in a content stream, so the bulk adds size but draws
    // nothing.
    const QByteArray content = "BT /F1 12 Tf 72 720 Td (Bench) Tj ET\n" + bulk;
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    // Objects are numbered by the order of the calls, from 1, and their offsets noted just before
    // they are written. The references below ("2 0 R", "5 0 R") are fixed text, so moving or
    // inserting a call means renumbering them.
    auto object = [&](const QByteArray &body) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> >>");
    object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // Taken before the table is appended, since startxref must give the byte where "xref" begins.
    const qsizetype xref = pdf.size();
    // The count is one more than the objects, here 6 for 5, because entry 0 heads the free list.
    // Each entry must be exactly 20 bytes, which the padding to ten digits and the space before
    // the newline provide.
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Each round times the bare work first, then sends the same PDF through a fresh library and
// server. The times add up over the rounds, while the memory figure keeps the highest round.
void BM_ClipBase64PDFAgainstBareDecodeAndWrite(benchmark::State &state)
{
    // 100 MiB of Base64 text (75 MiB of PDF).
    const qint64 base64Size = bench::size(qint64(100) << 20, qint64(1) << 20);
    QTemporaryDir root;
    // Qt's temporary folder on Unix follows TMPDIR, so temporary files land under `root` and go
    // with it.
    qputenv("TMPDIR", QFile::encodeName(root.filePath(QStringLiteral("tmp"))));
    QDir().mkpath(root.filePath(QStringLiteral("tmp")));
    // Room for the JSON around it within the payload limit.
    const QByteArray pdf = largePDF((base64Size - 8192) / 4 * 3);
    double bareSeconds = 0;
    double oursSeconds = 0;
    qint64 oursPeak = 0;
    qint64 bodySize = 0;
    int run = 0;
    for (auto _ : state) {
        // Bare: the strict decode and the write of the same text.
        {
            // Encoding is the client's share of the work and stays outside the timer.
            const QByteArray text = pdf.toBase64();
            QElapsedTimer timer;
            timer.start();
            const QByteArray bytes = QByteArray::fromBase64(text);
            QFile file(root.filePath(QStringLiteral("bare-%1.pdf").arg(run)));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            // Closing inside the timed part makes the file's buffered bytes count as written.
            file.close();
            bareSeconds += timer.nsecsElapsed() / 1e9;
            QFile::remove(file.fileName());
        }
        // Ours: the same text in a clip, from the last byte to the import call.
        {
            Library library(root.filePath(QStringLiteral("home-%1").arg(run)));
            VeskServer server(*library.service, 0, VeskServer::kDefaultMaxPayload);
            server.start();
            std::atomic_bool imported = false;
            std::chrono::steady_clock::time_point importCall;
            server.beforeImport = [&](const QString &) {
                // The time is stored before the flag, so whoever sees `imported` set can read a
                // finished `importCall`.
                importCall = std::chrono::steady_clock::now();
                imported = true;
            };
            QByteArray body = R"({"type":"pdf","url":"https://bench.example/p.pdf","title":"Bench","pdfData":")"
                              + pdf.toBase64() + R"("})";
            bodySize = body.size();
            const QByteArray request = "POST /clip HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
                                       + QByteArray::number(body.size()) + "\r\n\r\n" + body;
            // `request` holds its own copy by now; the spare one is dropped before the baseline is
            // read.
            body.clear();
            // The PDF and the request are already in memory here, so the client's copies belong to
            // the baseline. Without the reset after it, the high-water mark would still include
            // the building of the body.
            const qint64 start = memoryLine("VmRSS:");
            resetPeak();
            std::chrono::steady_clock::time_point lastByte;
            std::atomic_bool answered = false;
            QByteArray reply;
            std::thread client([&] {
                sendBlocking(server.serverPort(), request, &lastByte, &reply);
                answered = true;
            });
            // The peak is read right after this wait rather than after the reply, so it covers
            // receiving and decoding up to the import call, plus whatever the same loop slice went
            // on to run.
            spinUntil(imported, answered);
            oursPeak = std::max(oursPeak, memoryLine("VmHWM:") - start);
            // The main thread must keep its event loop turning until the reply is in; joining at
            // once would block the very thread the client is waiting for.
            spinUntil(answered, answered);
            client.join();
            oursSeconds += std::chrono::duration<double>(importCall - lastByte).count();
            if (!imported || !reply.endsWith(R"({"status":"ok"})")) {
                state.SkipWithError("the clip was not imported");
                break;
            }
        }
        ++run;
    }
    const double ratio = oursSeconds / std::max(bareSeconds, 1e-9);
    // A peak of 250 MiB over a 100 MiB body gives 2.5.
    const double memory = double(oursPeak) / double(std::max<qint64>(bodySize, 1));
    state.counters["time_ratio"] = ratio;
    state.counters["memory_per_body"] = memory;
    const std::string what = "clip Base64 PDF (" + std::to_string(base64Size) + " bytes of Base64)";
    bench::Goals::shared().compare(what + ": last byte to import, against a bare decode and write", oursSeconds / run,
                                   bareSeconds / run, "s", 1.3);
    bench::Goals::shared().compare(what + ": peak memory added, against the body", double(oursPeak),
                                   double(std::max<qint64>(bodySize, 1)), "bytes", 3.5);
}
// The benchmark's own time spans both sides and their preparation, so the counters and goals carry
// the figures that matter.
BENCHMARK(BM_ClipBase64PDFAgainstBareDecodeAndWrite)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TagsRouteAgainstTreeAndJSON(benchmark::State &state)
{
    const int tagCount = int(bench::size(5000, 50));
    const int rounds = int(bench::size(20, 2));
    QTemporaryDir root;
    Library library(root.filePath(QStringLiteral("home")));
    const QUuid tags = systemids::tagsPropertyId;
    // The last part makes every name distinct, while the first two repeat: tag 171 is "group
    // 11/topic 1/tag 171". Group and topic pairs recur after 340 tags, so 5,000 tags share 340
    // pairs.
    for (int i = 0; i < tagCount; ++i)
        (void)library.store->addPropertyOption(
            tags, QStringLiteral("group %1/topic %2/tag %3").arg(i % 20).arg(i % 170).arg(i), QStringLiteral("2EA8E5"));
    VeskServer server(*library.service, 0, VeskServer::kDefaultMaxPayload);
    server.start();
    double bareSeconds = 0;
    double oursSeconds = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            // The bare side reads the same store and uses the server's own `tagNodes`, leaving the
            // request handling and the wait as the difference.
            QList<std::pair<PropertyOption, qint64>> options;
            for (const LibraryStore::TagCount &tag : library.store->tagOptionsWithCounts())
                options.append({tag.option, tag.count});
            const QByteArray json =
                QJsonDocument(VeskServer::tagNodes(TagNode::buildTree(options))).toJson(QJsonDocument::Compact);
            benchmark::DoNotOptimize(json.size());
            bareSeconds += timer.nsecsElapsed() / 1e9;

            std::atomic_bool answered = false;
            QByteArray reply;
            // Restarted before the thread exists, so starting it, connecting, the wait's slices
            // and the join all count towards the route.
            timer.restart();
            std::thread client([&] {
                sendBlocking(server.serverPort(), "GET /tags HTTP/1.1\r\n\r\n", nullptr, &reply);
                answered = true;
            });
            spinUntil(answered, answered);
            client.join();
            oursSeconds += timer.nsecsElapsed() / 1e9;
            if (!reply.startsWith("HTTP/1.1 200 OK"))
                state.SkipWithError("no tags");
        }
    }
    const double ratio = oursSeconds / std::max(bareSeconds, 1e-9);
    state.counters["time_ratio"] = ratio;
    // The sums are divided by `rounds` alone, which holds only while the benchmark is registered
    // with a single iteration.
    bench::Goals::shared().compare("GET /tags over " + std::to_string(tagCount) + " tags, against the tree and JSON alone",
                                   oursSeconds * 1000 / rounds, bareSeconds * 1000 / rounds, "ms", 1.2);
}
BENCHMARK(BM_TagsRouteAgainstTreeAndJSON)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace clipper_bench
