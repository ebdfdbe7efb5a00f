#pragma once

// The clipper server: the loopback HTTP/1.1 endpoint the browser extension
// calls to list collections and tags and to clip a page, an embed or a PDF.
//
// States. Server: created (no listener) -> started (listening, or idle
// for good after a failed listen: "Failed to create listener: ") ->
// stopped (listener closed, "Stopped"; open connections finish by
// themselves). Connection: accepted -> receiving (the head, then the body
// Content-Length promises) -> routed -> one reply -> closed. One request
// per connection; every reply closes it.
//
// Limits (VeskServerLimits, injectable): a request holds at most
// maxPayload + 64 KiB; a Content-Length above maxPayload, or 64 KiB
// without the end of the head, is answered 413 at once; at most 16
// connections at a time (more are closed unanswered); the bytes held by
// all connections together at most twice the request limit (413 past it);
// a connection without its head after 10 s, or silent for 30 s, is closed
// unanswered. Peers: a request whose Origin is not a browser extension's,
// or whose Host names another host than the loopback names, is answered
// 403 before routing (web pages and DNS rebinding never reach the routes).
//
// Threads. The server thread (its own event loop) owns the QTcpServer,
// every QTcpSocket and the one QNetworkAccessManager (PDF downloads,
// thumbnails), so the steps of one connection stay in order. Decoding a
// clip, Base64, temporary files, image checks and the reference-metadata
// task are jobs on the server's QThreadPool. Everything that reads or
// writes the library runs on the main thread, on this object: one queued
// step per clip, run one after the other (a step that arrives while
// another waits inside the import service runs after it). Queued steps
// hold the server and the connections weakly (gates closed when they go);
// a step that finds either gone does nothing, and the temporary file it
// carried is removed when the step is dropped.
//
// The object itself lives on the main thread; sendResponse may be called
// from any thread.

#include "clipper/protocol/ClipPayload.h"
#include "library/model/CSLItem.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace vesk {

class ImportService;
class LibraryStore;
class VeskloreError;
struct LibraryItem;
struct PDFCollection;
struct TagNode;

namespace clipper {
class ClipperConnections;
struct ClipConnection;
template <class T>
class Gate;
} // namespace clipper

struct VeskServerLimits
{
    qint64 maxHeaderBytes = 65536;
    int maxConnections = 16;
    // Default: twice the request limit.
    std::optional<qint64> maxHeldBytes;
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds idleTimeout{30000};
    // A whole request, from the connection to its last byte; and the least
    // it must have sent by each rate check after the first: a client that
    // trickles its body loses its slot instead of holding it.
    std::chrono::milliseconds requestDeadline{60000};
    std::chrono::milliseconds rateWindow{2000};
    qint64 minimumBytesPerWindow = 16 * 1024;
    // Told to a client that finds every slot taken ("Retry-After").
    int busyRetryAfterSeconds = 1;
    std::chrono::milliseconds downloadTimeout{60000};
    std::chrono::milliseconds thumbnailTimeout{30000};
    qint64 maxThumbnailBytes = qint64(20) << 20;
    int maxRedirects = 10;
};

class VeskServer final : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 23119;
    static constexpr qint64 kDefaultMaxPayload = 104857600; // 100 MiB
    static constexpr qint64 kHeaderAllowance = 65536;
    // The colours a tag made by a clip can get.
    static constexpr const char *tagColorPalette[10] = {"2EA8E5", "A28AE5", "5FB236", "FF8C19", "E57373",
                                                        "4DB6AC", "FFB74D", "7986CB", "F48FB1", "AED581"};

    // `importService` (and its store and reference service) must outlive
    // the server. Port 0 takes a free port (serverPort() tells which).
    VeskServer(ImportService &importService, quint16 port, qint64 maxPayload, VeskServerLimits limits = {},
               QObject *parent = nullptr);
    // Closes every connection, then waits for the server's jobs (a running
    // reference lookup included).
    ~VeskServer() override;

    // Listens on 127.0.0.1 at port(); a failure is logged, never thrown.
    // Blocks until the listener is up or has failed. Main thread.
    void start();
    // Closes the listener and logs "Stopped". Main thread.
    void stop();

    [[nodiscard]] bool isListening() const { return m_listening; }
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] qint64 maxPayload() const { return m_maxPayload; }
    [[nodiscard]] qint64 requestLimit() const { return m_maxPayload + kHeaderAllowance; }
    // The port bound by the last successful start; 0 when none.
    [[nodiscard]] quint16 serverPort() const { return m_boundPort; }
    [[nodiscard]] ImportService &importService() const { return m_importService; }
    [[nodiscard]] const VeskServerLimits &limits() const { return m_limits; }

    // One complete reply, then the connection is closed. Any thread.
    static void sendResponse(const clipper::ClipConnection &connection, int status, const QString &body);
    // The same with a body already in UTF-8.
    static void sendResponse(const clipper::ClipConnection &connection, int status, const QByteArray &utf8Body);
    // 200 {"status":"ok"} for success, else 500 with the error's text.
    static void sendClipResult(const std::optional<VeskloreError> &error, const clipper::ClipConnection &connection);
    [[nodiscard]] static QString sanitizeFilename(const QString &text);

    // --- Main-thread steps (called through the server's queue) -----------------
    void handleCollections(const clipper::ClipConnection &connection);
    void handleTags(const clipper::ClipConnection &connection);
    void handleSelectedCollection(const clipper::ClipConnection &connection);
    [[nodiscard]] static QJsonArray collectionNodes(const QList<PDFCollection> &collections);
    [[nodiscard]] static QJsonArray tagNodes(const std::vector<TagNode> &nodes);
    [[nodiscard]] static QJsonObject tagNodeObject(const TagNode &node);

    void assignCollection(const LibraryItem &item, const std::optional<QString> &collectionId);
    void assignTagOptions(const LibraryItem &item, const std::optional<QStringList> &optionIds);
    void assignNewTags(const LibraryItem &item, const std::optional<QStringList> &names);
    // Starts the reference task of an HTML clip; not awaited.
    void saveClipMetadata(const BiblioPayload &biblio, const LibraryItem &item, const QString &itemId);
    // The reference built from the clip's block (no CrossRef record).
    [[nodiscard]] static CSLItem referenceFromBiblio(const BiblioPayload &biblio, const LibraryItem &item);

    // Runs `step` on the main thread after the steps queued before it.
    void runLibraryStep(std::function<void()> step);

    [[nodiscard]] QThreadPool &jobs() { return m_jobs; }

    // Runs on the main thread just before each clip's import call, with
    // the file handed over (none for an embed). Benchmarks time the road
    // to it. Default: nothing.
    std::function<void(const QString &file)> beforeImport;

signals:
    // A clip's reference task ended (saved or not) and, when saved, the
    // store's caches were refreshed. Main thread.
    void clipMetadataFinished(const QString &itemId, bool saved);

private:
    ImportService &m_importService;
    quint16 m_port;
    qint64 m_maxPayload;
    VeskServerLimits m_limits;
    bool m_listening = false;
    quint16 m_boundPort = 0;

    QThread *m_thread = nullptr;
    clipper::ClipperConnections *m_connections = nullptr; // lives on m_thread
    std::shared_ptr<clipper::Gate<VeskServer>> m_gate;
    QThreadPool m_jobs;
    std::deque<std::function<void()>> m_steps;
    bool m_runningStep = false;
};

} // namespace vesk
