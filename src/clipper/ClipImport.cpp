// The clip steps after routing: decoding and file work on the server's
// pool, outgoing GETs on the server thread, the import and the filing on
// the main thread (VeskServer::runLibraryStep), the reply from wherever
// the clip ends. Every step holds the server and the connections through
// their gates; a temporary file is owned by the step that carries it and
// removed when the import has taken it or the step is dropped.

#include "clipper/ClipperConnections.h"
#include "clipper/protocol/ClipperProtocol.h"
#include "import/ImportService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/model/LibraryItem.h"
#include "library/support/LogCategory.h"
#include "library/support/VeskloreError.h"
#include "platform/core/Files.h"

#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::clipper {

namespace {

struct TemporaryFile
{
    explicit TemporaryFile(QString p) : path(std::move(p)) {}
    ~TemporaryFile() { remove(); }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    void remove()
    {
        if (!path.isEmpty())
            QFile::remove(path);
        path.clear();
    }
    QString path;
};
using TemporaryFilePtr = std::shared_ptr<TemporaryFile>;

// The folder clips wait in for their import: this user's own, mode 0700,
// in the temporary folder. A path there that is a link, or a folder of
// someone else's or open to others, is not used.
// Empty, with `error` set, when the folder cannot be had.
QString clipInboxFolder(QString &error)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/vesklore-clips-") + QString::number(::getuid());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    struct stat info{};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 077) != 0) {
        error = QStringLiteral("The folder for incoming clips is not private: ") + folder;
        return {};
    }
    return folder;
}

// Written whole or not at all: to a ".part" name, then renamed, readable by
// this user only. No sync to disk: the file only lives until the import has
// copied it.
std::variant<TemporaryFilePtr, QString> writeTemporaryFile(const QString &namePart, QByteArrayView bytes)
{
    QString error;
    const QString inbox = clipInboxFolder(error);
    if (inbox.isEmpty())
        return error;
    const QDir folder(inbox);
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString path = folder.filePath(temporaryFileName(uuid, namePart));
    const QString partial = folder.filePath(uuid + QStringLiteral(".part"));
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return file.errorString();
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.close();
        QFile::remove(partial);
        return error;
    }
    file.close();
    if (!QFile::rename(partial, path)) {
        const QString error = file.errorString();
        QFile::remove(partial);
        return error.isEmpty() ? QStringLiteral("Cannot rename the temporary file") : error;
    }
    return std::make_shared<TemporaryFile>(path);
}

bool holdsHeaderBreak(const QString &text)
{
    for (const QChar c : text)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return true;
    return false;
}

// What every step of one clip carries.
struct Clip
{
    std::shared_ptr<Gate<VeskServer>> server;
    QThreadPool *jobs = nullptr;
    ClipConnection connection;
    qint64 maxPayload = 0;
    VeskServerLimits limits;

    void fail(const QString &text) const
    {
        VeskServer::sendClipResult(VeskloreError::withMessage(VeskloreError::Code::serverError, text), connection);
    }
    // A file system error, as its own text.
    void failWith(const QString &description) const
    {
        VeskServer::sendResponse(connection, 500, errorBody(description, true));
    }
    void succeed() const { VeskServer::sendClipResult(std::nullopt, connection); }

    // Runs `step` on the main thread after the clips queued before it;
    // dropped (with what it holds) when the server is gone.
    void onMain(std::function<void(VeskServer &)> step) const
    {
        server->post([step = std::move(step)](VeskServer &s) mutable {
            s.runLibraryStep([&s, step = std::move(step)] { step(s); });
        });
    }

    void fileItem(VeskServer &s, const LibraryItem &item, const ClipPayload &payload) const
    {
        s.assignCollection(item, payload.collectionId);
        s.assignTagOptions(item, payload.tagOptionIds);
        s.assignNewTags(item, payload.newTags);
    }
};

// --- HTML ----------------------------------------------------------------------------------

void handleHTMLSnapshot(const Clip &clip, ClipPayload payload)
{
    if (!payload.html) {
        clip.fail(QStringLiteral("Missing html field"));
        return;
    }
    const QString namePart = sanitizeFilename(payload.title.value_or(QStringLiteral("snapshot"))) + QStringLiteral(".html");
    auto written = writeTemporaryFile(namePart, payload.html->view());
    if (const QString *error = std::get_if<QString>(&written)) {
        clip.failWith(*error);
        return;
    }
    TemporaryFilePtr file = std::get<TemporaryFilePtr>(written);
    const std::optional<QUrl> source = parseURL(payload.url);
    // The request's bytes are not needed any more.
    payload.html.reset();
    payload.pdfData.reset();
    clip.onMain([clip, file, source, payload](VeskServer &s) {
        if (s.beforeImport)
            s.beforeImport(file->path);
        const std::optional<LibraryItem> item =
            s.importService().importHTML(file->path, source, payload.title, payload.markdown);
        file->remove();
        if (!item) {
            clip.fail(QStringLiteral("Import failed"));
            return;
        }
        clip.fileItem(s, *item, payload);
        if (payload.biblio)
            s.saveClipMetadata(*payload.biblio, *item, CatalogDatabase::uuidText(item->id));
        clip.succeed();
    });
}

// --- Embed ---------------------------------------------------------------------------------

void importEmbedClip(const Clip &clip, const ClipPayload &payload, const MediaMetadata &metadata,
                     std::optional<QByteArray> thumbnail)
{
    clip.onMain([clip, payload, metadata, thumbnail](VeskServer &s) {
        ImportService::EmbedImportInput input;
        input.title = metadata.title;
        input.author = metadata.author;
        input.sourceURL = metadata.sourceURL;
        input.duration = metadata.duration;
        input.thumbnailData = thumbnail;
        input.metadata = metadata;
        input.embedType = metadata.embedType.value_or(QStringLiteral("link"));
        input.contentMarkdown = payload.markdown;
        if (s.beforeImport)
            s.beforeImport(QString());
        // Its files and rows are written off the main thread; the clip is
        // answered once they are in, unless the server has gone meanwhile.
        QCoro::Task<std::optional<LibraryItem>> importing = s.importService().importEmbed(input);
        QCoro::connect(std::move(importing), &s, [clip, payload, server = &s](const std::optional<LibraryItem> &item) {
            if (!item) {
                clip.fail(QStringLiteral("Embed import failed"));
                return;
            }
            clip.fileItem(*server, *item, payload);
            clip.succeed();
        });
    });
}

void handleEmbed(const Clip &clip, const ClipPayload &payload)
{
    const std::optional<QUrl> url = parseURL(payload.url);
    if (!url) {
        clip.fail(QStringLiteral("Invalid URL"));
        return;
    }
    MediaMetadata metadata;
    metadata.title = payload.title.value_or(QStringLiteral("Untitled"));
    metadata.author = payload.author.value_or(QString());
    metadata.sourceURL = *url;
    metadata.duration = payload.duration;
    if (payload.thumbnailURL)
        metadata.thumbnailURL = parseURL(*payload.thumbnailURL);
    metadata.description = payload.description;
    metadata.embedType = payload.embedType.value_or(QStringLiteral("link"));

    if (!metadata.thumbnailURL || !isWebAddress(*metadata.thumbnailURL)) {
        importEmbedClip(clip, payload, metadata, std::nullopt);
        return;
    }
    FetchRequest request;
    request.url = *metadata.thumbnailURL;
    request.timeout = clip.limits.thumbnailTimeout;
    request.maxBytes = clip.limits.maxThumbnailBytes;
    request.maxRedirects = clip.limits.maxRedirects;
    clip.connection.gate->post([clip, payload, metadata, request](ClipperConnections &connections) {
        connections.fetch(request, [clip, payload, metadata](FetchResult result) {
            // Decoding an image is not the server thread's work.
            clip.jobs->start([clip, payload, metadata, body = std::move(result.body)] {
                std::optional<QByteArray> thumbnail;
                // Only bytes that are an image become the cover (an error
                // page is not one).
                if (!body.isEmpty() && !QImage::fromData(body).isNull())
                    thumbnail = body;
                importEmbedClip(clip, payload, metadata, thumbnail);
            });
        });
    });
}

// --- PDF -----------------------------------------------------------------------------------

void importPDFFile(const Clip &clip, const TemporaryFilePtr &file, const ClipPayload &payload, bool keepMarkdown)
{
    clip.onMain([clip, file, payload, keepMarkdown](VeskServer &s) {
        if (s.beforeImport)
            s.beforeImport(file->path);
        // A PDF without a title of its own takes the page's, not the name of
        // the file it waited in.
        const FileImportResult imported = s.importService().importPDFReporting(file->path, std::nullopt, payload.title);
        const std::optional<LibraryItem> &item = imported.item;
        file->remove();
        if (!item) {
            clip.fail(imported.refusal ? QStringLiteral("PDF import failed: ") + *imported.refusal
                                       : QStringLiteral("PDF import failed"));
            return;
        }
        if (keepMarkdown && payload.markdown && !payload.markdown->isEmpty()) {
            // Only into the item's own checked attachment folder.
            const Attachment *primary = item->primaryAttachment();
            const std::optional<QString> folder =
                primary ? CatalogDatabase::checkedAttachmentDirectory(item->storageKey, primary->storageKey)
                        : std::nullopt;
            if (folder) {
                const QString markdown = *folder + QStringLiteral("/content.md");
                if (const std::optional<QString> failure = files::writeFileAtomically(markdown, payload.markdown->toUtf8()))
                    logError(LogCategory::server, QStringLiteral("Failed to write content.md: ") + *failure);
            }
        }
        clip.fileItem(s, *item, payload);
        clip.succeed();
    });
}

void handlePDFData(const Clip &clip, ClipPayload payload)
{
    std::optional<QByteArray> bytes = decodeStrictBase64(payload.pdfData->view());
    payload.pdfData.reset();
    payload.html.reset();
    if (!bytes) {
        clip.fail(QStringLiteral("Invalid base64 PDF data"));
        return;
    }
    const QString namePart = sanitizeFilename(payload.title.value_or(QStringLiteral("snapshot"))) + QStringLiteral(".pdf");
    auto written = writeTemporaryFile(namePart, *bytes);
    bytes.reset();
    if (const QString *error = std::get_if<QString>(&written)) {
        clip.failWith(*error);
        return;
    }
    importPDFFile(clip, std::get<TemporaryFilePtr>(written), payload, true);
}

void handlePDFDownload(const Clip &clip, FetchResult result, const ClipPayload &payload, const QUrl &address)
{
    if (result.error) {
        clip.fail(QStringLiteral("PDF download failed: ") + *result.error);
        return;
    }
    if (result.body.isEmpty()) {
        clip.fail(QStringLiteral("PDF download returned empty data"));
        return;
    }
    if (!result.body.startsWith("%PDF")) {
        clip.fail(QStringLiteral("Downloaded content is not a valid PDF"));
        return;
    }
    auto written = writeTemporaryFile(downloadNamePart(address, payload.title), result.body);
    result.body.clear();
    if (const QString *error = std::get_if<QString>(&written)) {
        clip.failWith(*error);
        return;
    }
    importPDFFile(clip, std::get<TemporaryFilePtr>(written), payload, false);
}

void handlePDFSnapshot(const Clip &clip, ClipPayload payload)
{
    logInfo(LogCategory::server,
            QStringLiteral("handlePDFSnapshot: url=") + loggableAddress(payload.url) + QStringLiteral(", pdfData=")
                + (payload.pdfData ? QString::number(payload.pdfData->characterCount()) + QStringLiteral(" chars")
                                   : QStringLiteral("null"))
                + QStringLiteral(", cookies=") + (payload.cookies ? QStringLiteral("yes") : QStringLiteral("null")));
    if (payload.pdfData && !payload.pdfData->isEmpty()) {
        handlePDFData(clip, std::move(payload));
        return;
    }
    logInfo(LogCategory::server, QStringLiteral("No pdfData — falling back to URL download: ") + loggableAddress(payload.url));
    const std::optional<QUrl> url = parseURL(payload.url);
    // Qt would also read file: and qrc: addresses; a clip fetches the web only.
    if (!url || !isWebAddress(*url)) {
        clip.fail(QStringLiteral("Invalid PDF URL"));
        return;
    }
    FetchRequest request;
    request.url = *url;
    // A Cookie value with a line break would add headers of its own.
    if (payload.cookies && !holdsHeaderBreak(*payload.cookies))
        request.cookie = payload.cookies->toUtf8();
    request.timeout = clip.limits.downloadTimeout;
    request.maxBytes = clip.maxPayload;
    request.maxRedirects = clip.limits.maxRedirects;
    payload.pdfData.reset();
    payload.html.reset();
    const QUrl address = *url;
    clip.connection.gate->post([clip, payload, request, address](ClipperConnections &connections) {
        connections.fetch(request, [clip, payload, address](FetchResult result) {
            clip.jobs->start([clip, payload, address, result = std::move(result)]() mutable {
                handlePDFDownload(clip, std::move(result), payload, address);
            });
        });
    });
}

} // namespace

void startClip(const std::shared_ptr<Gate<VeskServer>> &server, QThreadPool *jobs, ClipConnection connection,
               QByteArray buffer, qsizetype bodyOffset, qint64 maxPayload, const VeskServerLimits &limits)
{
    Clip clip{server, jobs, std::move(connection), maxPayload, limits};
    jobs->start([clip, buffer = std::move(buffer), bodyOffset]() mutable {
        auto decoded = decodeClipPayload(buffer, bodyOffset);
        buffer = QByteArray(); // what the payload needs it shares
        if (const ClipDecodeError *error = std::get_if<ClipDecodeError>(&decoded)) {
            logError(LogCategory::server, QStringLiteral("JSON decode error: ") + error->description);
            VeskServer::sendResponse(clip.connection, 400, errorBody(QStringLiteral("Invalid JSON"), false));
            return;
        }
        ClipPayload payload = std::get<ClipPayload>(std::move(decoded));
        if (payload.type == QLatin1StringView("html")) {
            handleHTMLSnapshot(clip, std::move(payload));
        } else if (payload.type == QLatin1StringView("embed")) {
            handleEmbed(clip, payload);
        } else if (payload.type == QLatin1StringView("pdf")) {
            handlePDFSnapshot(clip, std::move(payload));
        } else {
            clip.fail(QStringLiteral("Unknown type: ") + payload.type);
        }
    });
}

} // namespace vesk::clipper
