// Local files by kind, and recordings as audio items.
//
// An audio import: on the service's worker the file is compared with the
// library's primary files (hash, then bytes), and otherwise copied into a
// staged item folder as "<UUID>_<name>". Back on the main thread the length
// is read from that copy (Qt Multimedia, bounded wait); then on the worker
// again the rows are committed and the staged folder moves into place, so
// another commit holding the catalogue keeps the worker waiting, never the
// main thread, which only hands the store what was committed. Every way out
// before the commit removes the staged folder with its copy; no temporary
// file exists outside it.

#include "import/ImportRows.h"
#include "import/ImportService.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/catalog/StagedItemFolder.h"
#include "library/model/LibraryEnums.h"
#include "library/model/LibraryItem.h"
#include "library/store/LibraryStore.h"
#include "library/support/LogCategory.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <mutex>

namespace vesk {

namespace audio_import_detail {

constexpr qint64 kAudioHashBytes = 65536;

struct AudioPrepared
{
    std::optional<QUuid> existing;
    std::optional<QString> error;
    std::shared_ptr<StagedItemFolder> staged;
    QString itemKey;
    QString attachmentKey;
    QString fileName;
    QString storedPath;
    qint64 fileSize = 0;
};

// Block by block, so a short write is an error with the file system's
// description; a file that changes size while it is copied is refused.
std::optional<QString> copyRecording(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    const qint64 sizeBefore = source.size();
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return target.errorString();
    qint64 copied = 0;
    while (true) {
        const QByteArray block = source.read(qint64(1) << 20);
        if (block.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                return source.errorString();
            break;
        }
        if (target.write(block) != block.size())
            return target.errorString();
        copied += block.size();
    }
    if (!target.flush())
        return target.errorString();
    target.close();
    if (target.error() != QFileDevice::NoError)
        return target.errorString();
    if (copied != sizeBefore || QFileInfo(from).size() != sizeBefore)
        return QStringLiteral("the file changed while it was copied");
    return std::nullopt;
}

// The worker may hold the last reference to a prepared import a moment
// after the main thread has it: the staged folder (removed unless it was
// moved into place or kept) and its lock go on the main thread as the
// import ends, before its caller sees the result.
struct ReleaseStagedFolder
{
    explicit ReleaseStagedFolder(AudioPrepared &held) : prepared(held) {}
    ~ReleaseStagedFolder() { prepared.staged.reset(); }
    AudioPrepared &prepared;
    ReleaseStagedFolder(const ReleaseStagedFolder &) = delete;
    ReleaseStagedFolder &operator=(const ReleaseStagedFolder &) = delete;
};

// Qt 6.4's GStreamer backend crashes while building its pipeline when the
// distribution's playback plugins are missing; the FFmpeg backend reads
// lengths without them. Chosen once, before the first media object, unless
// the environment names a backend.
void chooseMediaBackend()
{
    static std::once_flag chosen;
    std::call_once(chosen, [] {
        if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    });
}

} // namespace audio_import_detail

using namespace audio_import_detail;

QCoro::Task<std::optional<LibraryItem>> ImportService::importLocalFile(QString filePath,
                                                                       std::optional<QUuid> collectionId)
{
    if (FileImportService::audioExtensions().contains(QFileInfo(filePath).suffix().toLower())) {
        auto audio = importAudio(filePath, collectionId);
        co_return co_await audio;
    }
    QCoro::Task<FileImportResult> importing = importFileAsync(filePath, collectionId);
    const FileImportResult result = co_await importing;
    co_return result.item;
}

QCoro::Task<std::optional<LibraryItem>> ImportService::importAudio(QString filePath, std::optional<QUuid> collectionId)
{
    const QFileInfo info(filePath);
    if (!info.isFile()) {
        logError(LogCategory::import, QStringLiteral("Failed to copy audio file: no such file"));
        co_return std::nullopt;
    }
    const QString source = info.absoluteFilePath();
    const std::function<std::shared_ptr<AudioPrepared>()> work = [this, source]() -> std::shared_ptr<AudioPrepared> {
        auto prepared = std::make_shared<AudioPrepared>();
        const QFileInfo sourceInfo(source);
        // The same identity test as the other kinds, byte-equal as
        // recordings never grow by appended sections.
        if (sourceInfo.size() > 0) {
            if (const std::optional<QUuid> holder = findHolder(source, true)) {
                prepared->existing = holder;
                return prepared;
            }
        }
        const QString prefix = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('_');
        prepared->fileName = prefix + fitFileName(sourceInfo.fileName(), int(prefix.toUtf8().size()));
        if (!CatalogDatabase::isValidAttachmentFileName(prepared->fileName)) {
            prepared->error = QStringLiteral("the file name cannot be stored");
            return prepared;
        }
        prepared->itemKey = CatalogDatabase::generateStorageKey();
        prepared->attachmentKey = CatalogDatabase::generateStorageKey();
        prepared->staged = StagedItemFolder::create(prepared->itemKey);
        if (!prepared->staged) {
            prepared->error = QStringLiteral("the item folder cannot be created");
            return prepared;
        }
        const QString folder = prepared->staged->attachmentDirectory(prepared->attachmentKey);
        if (!QDir().mkpath(folder)) {
            prepared->error = QStringLiteral("the attachment folder cannot be created");
            return prepared;
        }
        prepared->storedPath = folder + QLatin1Char('/') + prepared->fileName;
        if (const std::optional<QString> failure = copyRecording(source, prepared->storedPath)) {
            prepared->error = *failure;
            return prepared;
        }
        prepared->fileSize = std::max<qint64>(0, QFileInfo(prepared->storedPath).size());
        if (onStep)
            onStep(Step::staged, source);
        return prepared;
    };
    const std::weak_ptr<bool> alive = m_alive;
    auto preparing = QtConcurrent::run(&m_worker, work);
    const std::shared_ptr<AudioPrepared> prepared = co_await preparing;
    const ReleaseStagedFolder release{*prepared};
    if (!alive.lock())
        co_return std::nullopt;
    if (prepared->existing)
        co_return m_store.item(*prepared->existing);
    if (prepared->error) {
        logError(LogCategory::import, QStringLiteral("Failed to copy audio file: ") + *prepared->error);
        co_return std::nullopt; // `release` removes the staged folder
    }

    auto measuring = audioDurationSeconds(prepared->storedPath, m_urlSettings.audioDurationTimeout);
    const qint64 duration = co_await measuring;
    if (!alive.lock())
        co_return std::nullopt;

    QString title = info.completeBaseName();
    if (title.isEmpty())
        title = QStringLiteral("Recording ") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    ImportRows rows = newImportRows(prepared->itemKey, prepared->attachmentKey, title, prepared->fileName,
                                            toRawValue(ContentType::audio), QStringLiteral("importedFile"));
    ItemRecord &item = rows.item;
    AttachmentRecord &attachment = rows.attachment;
    attachment.fileSize = prepared->fileSize;
    attachment.pageCount = duration;

    // On the worker, as the copy; the staged folder (removed unless placed
    // or kept) and its lock go there too, before the caller sees the result.
    const std::function<ItemCommit()> commitWork = [this, prepared, item, attachment, collectionId, source] {
        ItemCommit commit = commitStaged(item, attachment, *prepared->staged, collectionId, source);
        prepared->staged.reset();
        return commit;
    };
    auto committing = QtConcurrent::run(&m_worker, commitWork);
    const ItemCommit commit = co_await committing;
    if (!alive.lock())
        co_return std::nullopt;
    // As committed: the row was read back in the commit, with its cite key.
    co_return m_store.itemCommitted(commit);
}

QCoro::Task<qint64> ImportService::audioDurationSeconds(QString filePath, std::chrono::milliseconds timeout)
{
    chooseMediaBackend();
    QMediaPlayer player;
    player.setSource(QUrl::fromLocalFile(filePath));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (player.error() != QMediaPlayer::NoError)
            co_return 0;
        const QMediaPlayer::MediaStatus status = player.mediaStatus();
        if (status == QMediaPlayer::InvalidMedia)
            co_return 0;
        if (status != QMediaPlayer::LoadingMedia && status != QMediaPlayer::NoMedia)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            co_return 0;
        auto changed = qCoro(&player, &QMediaPlayer::mediaStatusChanged, left);
        (void)co_await changed;
    }
    const qint64 milliseconds = player.duration();
    if (milliseconds <= 0)
        co_return 0;
    co_return milliseconds / 1000;
}

} // namespace vesk
