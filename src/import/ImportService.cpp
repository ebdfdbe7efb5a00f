#include "import/ImportRows.h"
#include "import/ImportService.h"

#include "import/ImportIdentity.h"
#include "import/ImportProcess.h"
#include "import/LibraryCoverService.h"
#include "import/PDFTitleLine.h"

#include "library/model/LibraryEnums.h"

#include "VeskAI/SyncWait.h"
#include "citations/CrossRefClient.h"
#include "citations/ReferenceSaveQueue.h"
#include "citations/ReferenceService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/catalog/StagedItemFolder.h"
#include "library/fulltext/FTSDatabase.h"
#include "library/fulltext/FTSIndexService.h"
#include "library/model/CSLItem.h"
#include "library/model/LibraryItem.h"
#include "library/store/LibraryStore.h"
#include "library/support/LogCategory.h"
#include "library/support/PersonNames.h"
#include "library/support/VeskloreError.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"
#include "platform/pdf/PDFPageText.h"
#include "VeskAgent/skills/ToolResolver.h"
#include "platform/core/FutureWatch.h"
#include "platform/core/Files.h"

#include <QCoro/QCoroFuture>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vesk {

namespace {

constexpr qint64 kHashBytes = 65536;
constexpr qint64 kCopyBlock = 1 << 20;
// How long a background reference save waits for others to share its
// catalogue write. Long enough for a folder import to put several records
// in one commit, short against the DOI lookup before it.
constexpr std::chrono::milliseconds kReferenceGather{100};
// How long after the last import the background tasks wait before taking
// every core: longer than the turn a folder import gives the event loop
// between two files.
constexpr std::chrono::milliseconds kBackgroundWidensAfter{50};

QString importFailureText(ImportService::Kind kind)
{
    switch (kind) {
    case ImportService::Kind::pdf:
        return QStringLiteral("Failed to copy PDF: ");
    case ImportService::Kind::html:
        return QStringLiteral("Failed to copy HTML document: ");
    case ImportService::Kind::markdown:
        return QStringLiteral("Failed to copy markdown file: ");
    case ImportService::Kind::audio:
        break;
    }
    return QStringLiteral("Failed to copy audio file: ");
}

// The attachment's stored content type, in the library's own raw values.
QString importContentType(ImportService::Kind kind)
{
    switch (kind) {
    case ImportService::Kind::pdf:
        return toRawValue(ContentType::pdf);
    case ImportService::Kind::html:
        return toRawValue(ContentType::html);
    case ImportService::Kind::markdown:
        return toRawValue(ContentType::markdown);
    case ImportService::Kind::audio:
        break;
    }
    return toRawValue(ContentType::audio);
}

// Copies block by block so a short write (a full disk) is an error with
// the file system's description rather than a silent truncation; a file
// that grows or shrinks while it is copied is refused. `whileSyncing` runs
// once the bytes are written, while `syncer` waits for the disk to hold
// them (reading the copy meanwhile costs the import nothing); its results
// count only when the copy succeeds.
std::optional<QString> copyImportedFile(const QString &from, const QString &to,
                                        const std::function<void(qint64 copied, qint64 total)> &progress,
                                        QThreadPool &syncer, const std::function<void()> &whileSyncing)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    const qint64 sizeBefore = source.size();
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return target.errorString();
    QByteArray block;
    qint64 copied = 0;
    QElapsedTimer reported;
    reported.start();
    if (progress)
        progress(0, sizeBefore); // the copy starts
    while (true) {
        block = source.read(kCopyBlock);
        if (block.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                return source.errorString();
            break;
        }
        if (target.write(block) != block.size())
            return target.errorString();
        copied += block.size();
        if (progress && reported.hasExpired(50)) {
            progress(copied, sizeBefore);
            reported.restart();
        }
    }
    if (!target.flush())
        return target.errorString();
    // On disk before the rows that name it are committed; and the
    // catalogue's commit on the main thread then has no copy to flush.
    const int handle = target.handle();
    QFuture<int> syncing = QtConcurrent::run(&syncer, [handle] { return ::fdatasync(handle) == 0 ? 0 : errno; });
    if (whileSyncing) {
        try {
            whileSyncing();
        } catch (...) {
            syncing.waitForFinished(); // the handle stays open until the sync is done
            throw;
        }
    }
    syncing.waitForFinished();
    if (const int error = syncing.result(); error != 0)
        return QString::fromLocal8Bit(std::strerror(error));
    target.close();
    if (target.error() != QFileDevice::NoError)
        return target.errorString();
    if (copied != sizeBefore || QFileInfo(from).size() != sizeBefore)
        return QStringLiteral("the file changed while it was copied");
    return std::nullopt;
}

std::optional<QString> readUtf8File(const QString &path)
{
    return files::readUtf8File(path, {.endMayBeCut = true});
}

bool isBlank(const QString &text) { return text.trimmed().isEmpty(); }

// One name per person of an author text (PersonNames.h); a text that is
// not a list of people stays one literal name.
QList<CSLName> authorNames(const QString &author)
{
    QList<CSLName> names;
    for (const PersonName &person : splitPersonNames(author)) {
        CSLName name;
        auto part = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
        name.literal = part(person.literal);
        name.family = part(person.family);
        name.given = part(person.given);
        name.nonDroppingParticle = part(person.particle);
        name.droppingParticle = part(person.droppingParticle);
        name.suffix = part(person.suffix);
        names << name;
    }
    return names;
}

QString invalidPDFText() { return VeskloreError::plain(VeskloreError::Code::invalidPDF).userMessage(); }

// A PDF starts with "%PDF-" within its first 1,024 bytes (readers allow
// leading bytes up to there).
bool hasPDFHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // unreadable: the copy reports it
    return file.read(1024).contains("%PDF-");
}

CSLItem datedImportItem(const QString &type, const QString &title)
{
    CSLItem csl(type);
    csl.setField(title, CSLFieldKey::title);
    const QDate today = QDate::currentDate();
    csl.issued = CSLDate::fromParts(today.year(), today.month(), today.day());
    return csl;
}

// Marks the store changes the import service makes itself.
struct OwnStoreChange
{
    explicit OwnStoreChange(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~OwnStoreChange() { m_flag = m_was; }
    OwnStoreChange(const OwnStoreChange &) = delete;
    OwnStoreChange &operator=(const OwnStoreChange &) = delete;

private:
    bool &m_flag;
    bool m_was;
};

// Remembers where each outside program was found (or that it was not) for
// a short while: a folder of a thousand PDFs would otherwise start a
// thousand searches. A program installed meanwhile is found once the entry
// has expired.
class ImportToolCache final
{
public:
    std::optional<QString> resolve(const QString &name)
    {
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_entries.constFind(name);
            if (found != m_entries.constEnd() && !found->second.hasExpired())
                return found->first;
        }
        std::optional<QString> path = ToolResolver::resolve(name);
        std::lock_guard lock(m_mutex);
        m_entries.insert(name, {path, QDeadlineTimer(kToolCacheLifetime)});
        return path;
    }

private:
    static constexpr std::chrono::milliseconds kToolCacheLifetime{30000};
    std::mutex m_mutex;
    QHash<QString, std::pair<std::optional<QString>, QDeadlineTimer>> m_entries;
};

} // namespace

// What the worker found and made for one import.
struct ImportService::Prepared
{
    std::optional<QUuid> existing; // an item that holds this file already
    std::optional<QString> error;  // the copy failed; nothing was made
    std::optional<QString> refusal; // not a file of its kind; nothing is kept
    std::shared_ptr<StagedItemFolder> staged;
    QString itemKey;
    QString attachmentKey;
    QString fileName;
    QString title;
    QString author;
    qint64 pageCount = 0;
    qint64 fileSize = 0;
    std::optional<QUrl> webSource;
    std::optional<CSLItem> metadata; // saved before the item is indexed
    std::optional<ItemCommit> commit; // the rows, once the copy is in
};

ImportService::ImportService(LibraryStore &store, const ReferenceService &references)
    : m_store(store), m_references(references),
      m_identity(std::make_unique<ImportIdentityCache>()),
      m_context(std::make_unique<QObject>()), m_alive(std::make_shared<bool>(true))
{
    // Each commit of records names its items to the store at once, queued
    // ahead of the saves' own outcomes.
    m_saves = std::make_unique<ReferenceSaveQueue>(
        references, kReferenceGather, 64, [this, alive = std::weak_ptr<bool>(m_alive)](const QStringList &itemIds) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, alive, itemIds] {
                    if (!alive.lock())
                        return;
                    QList<QUuid> ids;
                    ids.reserve(itemIds.size());
                    for (const QString &id : itemIds)
                        ids << QUuid::fromString(id);
                    const OwnStoreChange own(m_ownStoreChange);
                    m_store.invalidateItems(ids);
                },
                Qt::QueuedConnection);
        });
    // Changes the service makes itself keep the duplicate check's list;
    // any other change of the store (a removal, a merge, another importer)
    // has it read again.
    QObject::connect(&store, &LibraryStore::changed, m_context.get(), [this](LibraryStore::Field field) {
        if (field == LibraryStore::Field::revision && !m_ownStoreChange)
            m_identity->markStale();
    });
    auto tools = std::make_shared<ImportToolCache>();
    resolveTool = [tools](const QString &name) { return tools->resolve(name); };
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
    m_syncer.setMaxThreadCount(1);
    m_syncer.setExpiryTimeout(-1);
    // While imports come one after another, the background tasks of
    // earlier files leave a core to the import's worker and one to the
    // cover's: a worker woken for the next file that finds every core
    // taken waits out another thread's time slice (about a millisecond and
    // a half each file, on three cores). A moment after the last import
    // they have every core again, for what is left of a folder of large
    // files.
    m_background.setMaxThreadCount(QThread::idealThreadCount());
    m_backgroundWidens = new QTimer(m_context.get());
    m_backgroundWidens->setSingleShot(true);
    m_backgroundWidens->setInterval(kBackgroundWidensAfter);
    QObject::connect(m_backgroundWidens, &QTimer::timeout, m_context.get(),
                     [this] { m_background.setMaxThreadCount(QThread::idealThreadCount()); });
}

ImportService::~ImportService()
{
    // Background tasks read the catalogue and the index, which go after
    // the service: none may outlive it.
    m_worker.waitForDone();
    m_background.waitForDone();
}

void ImportService::setFtsIndexService(std::shared_ptr<FTSIndexService> service) { m_fts = std::move(service); }
std::shared_ptr<FTSIndexService> ImportService::ftsIndexService() const { return m_fts; }

std::optional<LibraryItem> ImportService::importFile(const QString &filePath, const std::optional<QUuid> &collectionId)
{
    return importFileReporting(filePath, collectionId).item;
}

FileImportResult ImportService::importFileReporting(const QString &filePath, const std::optional<QUuid> &collectionId)
{
    const QString extension = QFileInfo(filePath).suffix().toLower();
    if (extension == QLatin1String("pdf"))
        return importKind(Kind::pdf, filePath, std::nullopt, std::nullopt, std::nullopt, collectionId);
    if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
        return importKind(Kind::html, filePath, std::nullopt, std::nullopt, std::nullopt, collectionId);
    if (extension == QLatin1String("md") || extension == QLatin1String("markdown"))
        return importKind(Kind::markdown, filePath, std::nullopt, std::nullopt, std::nullopt, collectionId);
    return {};
}

std::optional<LibraryItem> ImportService::importPDF(const QString &filePath, const std::optional<QUuid> &collectionId)
{
    return importPDFReporting(filePath, collectionId).item;
}

FileImportResult ImportService::importPDFReporting(const QString &filePath, const std::optional<QUuid> &collectionId,
                                                  const std::optional<QString> &title)
{
    return importKind(Kind::pdf, filePath, std::nullopt, title, std::nullopt, collectionId);
}

QFuture<std::optional<QString>> ImportService::saveSourceReference(CSLItem record, QString itemId)
{
    // Held first: a save of ours still queued or to come writes this
    // record; queued after them on the one writer, it is written last.
    m_saves->hold(itemId, record);
    return m_saves->save(std::move(record), std::move(itemId));
}

std::optional<LibraryItem> ImportService::importHTML(const QString &filePath, const std::optional<QUrl> &sourceURL,
                                                     const std::optional<QString> &title,
                                                     const std::optional<QString> &markdown,
                                                     const std::optional<QUuid> &collectionId)
{
    return importKind(Kind::html, filePath, sourceURL, title, markdown, collectionId).item;
}

std::optional<LibraryItem> ImportService::importMarkdown(const QString &filePath,
                                                         const std::optional<QUuid> &collectionId)
{
    return importKind(Kind::markdown, filePath, std::nullopt, std::nullopt, std::nullopt, collectionId).item;
}

// One import waiting in the queue, or being prepared.
struct ImportService::Job
{
    Kind kind = Kind::pdf;
    QString source; // absolute path of the file handed in
    std::optional<QUrl> sourceURL;
    std::optional<QString> title;
    std::optional<QString> markdown;
    std::optional<QUuid> collectionId;
    QFuture<std::shared_ptr<Prepared>> preparing;
    bool started = false;
    bool finished = false;
    FileImportResult result;
};

std::shared_ptr<ImportService::Job> ImportService::enqueue(Kind kind, const QString &filePath,
                                                          const std::optional<QUrl> &sourceURL,
                                                          const std::optional<QString> &title,
                                                          const std::optional<QString> &markdown,
                                                          const std::optional<QUuid> &collectionId)
{
    const QFileInfo info(filePath);
    if (!info.isFile()) {
        logError(LogCategory::import, importFailureText(kind) + QStringLiteral("no such file"));
        return nullptr;
    }
    auto job = std::make_shared<Job>();
    job->kind = kind;
    job->source = info.absoluteFilePath();
    job->sourceURL = sourceURL;
    job->title = title;
    job->markdown = markdown;
    job->collectionId = collectionId;
    m_queue.push_back(job);
    m_backgroundWidens->stop();
    m_background.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 2));
    return job;
}

std::shared_ptr<ImportService::Job> ImportService::serveQueue()
{
    // Whichever caller runs serves the front of the queue: one file is
    // prepared at a time, in the order handed in, so each duplicate check
    // sees the rows of the files before it.
    while (!m_queue.empty()) {
        const std::shared_ptr<Job> front = m_queue.front();
        if (!front->started) {
            front->started = true;
            front->preparing = QtConcurrent::run(&m_worker, [this, front] {
                std::shared_ptr<Prepared> prepared = prepare(*front);
                // A staged folder left unplaced (a refused copy, a failed
                // insert) and its lock go here, before the caller sees the
                // result; a placed one only lets go of its lock. Off the
                // main thread: both are file-system work.
                prepared->staged.reset();
                return prepared;
            });
        }
        if (!front->preparing.isFinished())
            return front;
        m_queue.pop_front();
        const std::shared_ptr<Prepared> prepared = front->preparing.result();
        front->result = finish(*front, *prepared);
        front->finished = true;
    }
    return nullptr;
}

FileImportResult ImportService::importKind(Kind kind, const QString &filePath,
                                                     const std::optional<QUrl> &sourceURL,
                                                     const std::optional<QString> &title,
                                                     const std::optional<QString> &markdown,
                                                     const std::optional<QUuid> &collectionId)
{
    const std::shared_ptr<Job> job = enqueue(kind, filePath, sourceURL, title, markdown, collectionId);
    if (!job)
        return {};
    // An outer caller finds its job finished when its wait returns.
    while (!job->finished) {
        const std::shared_ptr<Job> pending = serveQueue();
        if (!pending)
            break;
        if (!job->finished)
            (void)ai::waitForResult(pending->preparing);
    }
    if (m_queue.empty())
        m_backgroundWidens->start();
    return job->result;
}

QCoro::Task<FileImportResult> ImportService::importFileAsync(QString filePath, std::optional<QUuid> collectionId)
{
    const QString extension = QFileInfo(filePath).suffix().toLower();
    Kind kind = Kind::pdf;
    if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
        kind = Kind::html;
    else if (extension == QLatin1String("md") || extension == QLatin1String("markdown"))
        kind = Kind::markdown;
    else if (extension != QLatin1String("pdf"))
        co_return FileImportResult{};
    const std::shared_ptr<Job> job = enqueue(kind, filePath, std::nullopt, std::nullopt, std::nullopt, collectionId);
    if (!job)
        co_return FileImportResult{};
    const std::weak_ptr<bool> alive = m_alive;
    // The worker prepares the file while the event loop runs free: input,
    // paints and Cancel are served, and the result comes back as an event.
    while (!job->finished) {
        const std::shared_ptr<Job> pending = serveQueue();
        if (!pending || job->finished)
            break;
        QFuture<std::shared_ptr<Prepared>> preparing = pending->preparing;
        co_await preparing;
        if (alive.expired())
            co_return FileImportResult{};
    }
    if (m_queue.empty())
        m_backgroundWidens->start();
    co_return job->result;
}

std::shared_ptr<ImportService::Prepared> ImportService::prepare(const Job &job)
{
    auto prepared = std::make_shared<Prepared>();
    const Kind kind = job.kind;
    const QString &source = job.source;
    const QFileInfo sourceInfo(source);
    if (kind != Kind::audio) {
        // Read after the earlier jobs have inserted their rows. Only PDFs
        // grow by appended sections (annotation saves); any other file must
        // be byte-equal.
        if (const std::optional<QUuid> holder = findHolder(source, kind != Kind::pdf)) {
            prepared->existing = holder;
            return prepared;
        }
    }
    prepared->fileName = sourceInfo.fileName();
    // Random bytes, text or a page named .pdf are refused before a byte is
    // copied; a damaged PDF only once MuPDF has tried the copy.
    if (kind == Kind::pdf && !hasPDFHeader(source)) {
        prepared->refusal = invalidPDFText();
        return prepared;
    }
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
    const QString copy = folder + QLatin1Char('/') + prepared->fileName;
    const QString fileName = prepared->fileName;
    // Reads what the kind provides from the copy (the rows' values).
    auto readCopy = [&] {
        prepared->title = sourceInfo.completeBaseName();
        switch (kind) {
        case Kind::pdf:
            try {
                const std::shared_ptr<pdf::PDFDocument> document = pdf::PDFDocument::open(copy, pdf::PDFOpenMode::readOnly);
                prepared->pageCount = document->pageCount();
                // A locked file shows no pages until its password is given.
                if (!document->isLocked() && (prepared->pageCount == 0 || !document->page(0))) {
                    prepared->refusal = invalidPDFText();
                    break;
                }
                const pdf::PDFDocumentAttributes attributes = document->attributes();
                prepared->title = importedPDFTitle(*document, prepared->fileName, prepared->title, job.title);
                if (attributes.author)
                    prepared->author = *attributes.author;
                // The first page's text only for a page a browser printed: for
                // any other file it would be read for nothing, with the fonts it
                // needs loaded under MuPDF's one font lock.
                if (printedByBrowser(attributes.creator)) {
                    const std::shared_ptr<pdf::PDFPage> first = document->page(0);
                    prepared->webSource = detectWebSourceURL(attributes.creator, first ? first->string() : QString());
                }
            } catch (const pdf::PDFError &) {
                prepared->refusal = invalidPDFText();
            }
            break;
        case Kind::html: {
            const std::optional<QString> text = readUtf8File(copy);
            if (job.title) {
                prepared->title = *job.title;
            } else if (text) {
                if (const std::optional<QString> found = extractHTMLTitle(*text))
                    prepared->title = *found;
            }
            if (text)
                prepared->metadata = htmlReferenceItem(*text, prepared->title, job.sourceURL);
            if (job.markdown && !isBlank(*job.markdown)) {
                // A failed write is ignored.
                (void)files::writeFileAtomically(folder + QStringLiteral("/content.md"), job.markdown->toUtf8());
            }
            prepared->pageCount = 1;
            break;
        }
        case Kind::markdown:
            if (const std::optional<QString> text = readUtf8File(copy))
                if (const std::optional<QString> found = extractMarkdownTitle(*text))
                    prepared->title = *found;
            prepared->metadata = datedImportItem(QStringLiteral("document"), prepared->title);
            prepared->pageCount = 1;
            break;
        case Kind::audio:
            break;
        }
    };
    const std::optional<QString> failure = copyImportedFile(
        source, copy, [this, fileName](qint64 copied, qint64 total) { reportCopy(fileName, copied, total, false); },
        m_syncer, readCopy);
    reportCopy(fileName, 0, 0, true);
    if (failure) {
        prepared->error = *failure;
        return prepared;
    }
    if (prepared->refusal)
        return prepared; // the staged copy goes with `prepared`
    prepared->fileSize = QFileInfo(copy).size();
    if (onStep)
        onStep(Step::staged, source);
    commitRows(job, *prepared);
    return prepared;
}

void ImportService::commitRows(const Job &job, Prepared &prepared)
{
    const Kind kind = job.kind;
    ImportRows rows = newImportRows(prepared.itemKey, prepared.attachmentKey, prepared.title, prepared.fileName,
                                    importContentType(kind),
                                    kind == Kind::html ? QStringLiteral("importedURL") : QStringLiteral("importedFile"));
    ItemRecord &item = rows.item;
    AttachmentRecord &attachment = rows.attachment;
    item.author = prepared.author;
    if (kind == Kind::html && job.sourceURL)
        attachment.sourceURL = job.sourceURL->toString(QUrl::FullyEncoded);
    else if (kind == Kind::pdf && prepared.webSource)
        attachment.sourceURL = prepared.webSource->toString(QUrl::FullyEncoded);
    attachment.fileSize = prepared.fileSize;
    attachment.pageCount = prepared.pageCount;

    // Here on the worker: a background commit holding the catalogue keeps
    // this wait, never the main thread.
    prepared.commit = commitStaged(item, attachment, *prepared.staged, job.collectionId, job.source);
}

ItemCommit ImportService::commitStaged(const ItemRecord &item, const AttachmentRecord &attachment,
                                       StagedItemFolder &staged, const std::optional<QUuid> &collectionId,
                                       const QString &source)
{
    bool placing = false;
    ItemInsertOptions options;
    options.collectionId = collectionId;
    options.afterCommit = [&] {
        placing = true;
        if (onStep && !source.isEmpty())
            onStep(Step::committed, source);
        return staged.moveIntoPlace();
    };
    ItemCommit commit = m_store.commitItem(item, attachment, options);
    if (!commit.committed && placing)
        staged.keepForNextStart(); // the rows may still exist
    return commit;
}

std::optional<QUuid> ImportService::findHolder(const QString &source, bool byteEqual)
{
    try {
        return m_identity->findKeptHolder(m_store.database().dbQueue(), source, byteEqual);
    } catch (const std::exception &error) {
        logError(LogCategory::import, QStringLiteral("Duplicate check skipped: ") + QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

void ImportService::reportCopy(const QString &fileName, qint64 copied, qint64 total, bool finished)
{
    if (!onCopyProgress)
        return; // read on the worker; set before imports start
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, fileName, copied, total, finished] {
            if (onCopyProgress)
                onCopyProgress(fileName, copied, total, finished);
        },
        Qt::QueuedConnection);
}

FileImportResult ImportService::finish(const Job &job, const Prepared &prepared)
{
    const Kind kind = job.kind;
    if (prepared.existing) {
        FileImportResult reused{m_store.item(*prepared.existing), true, std::nullopt};
        reused.alreadyInLibrary = reused.item.has_value();
        return reused;
    }
    if (prepared.refusal) {
        logError(LogCategory::import, QStringLiteral("Refused ") + QFileInfo(job.source).fileName()
                                          + QStringLiteral(": ") + *prepared.refusal);
        return FileImportResult{std::nullopt, false, prepared.refusal};
    }
    if (prepared.error) {
        logError(LogCategory::import, importFailureText(kind) + *prepared.error);
        return {}; // the worker has let go of the staged folder
    }

    if (!prepared.commit)
        return {};
    std::optional<LibraryItem> inserted;
    {
        const OwnStoreChange own(m_ownStoreChange);
        inserted = m_store.itemCommitted(*prepared.commit);
    }
    if (!inserted)
        return {};
    const QString itemId = prepared.commit->row.id;

    const Attachment *primary = inserted->primaryAttachment();
    if (primary && primary->filePath())
        m_identity->add(ImportIdentityCache::Candidate{inserted->id, *primary->filePath()});
    if (primary && primary->filePath() && kind != Kind::audio) {
        const QString stored = *primary->filePath();
        const bool cover = m_covers && (kind == Kind::pdf || kind == Kind::html);
        std::function<void()> done = backgroundCountdown(itemId, 1 + (kind == Kind::pdf ? 1 : 0) + (cover ? 1 : 0));
        if (cover)
            startCoverTask(kind, *inserted, stored, done);
        if (kind == Kind::pdf)
            (void)fetchReferenceMetadata(itemId, stored, prepared.title, prepared.author, prepared.webSource, done);
        startIndexTask(kind, *inserted, stored, prepared.metadata, done);
    }
    // As the store returned it: nothing else has written the item yet.
    return FileImportResult{inserted, false, std::nullopt};
}

QCoro::Task<std::optional<LibraryItem>> ImportService::createStandaloneNote(QString title)
{
    ImportRows rows = newImportRows(CatalogDatabase::generateStorageKey(), CatalogDatabase::generateStorageKey(),
                                    title, QStringLiteral("note.md"), QStringLiteral("markdown"),
                                    QStringLiteral("importedFile"));
    rows.attachment.pageCount = 1;
    struct Made
    {
        std::optional<QString> failure; // nothing was committed or kept
        std::optional<QString> recordFailure;
        std::optional<ItemCommit> commit;
        std::optional<LibraryItem> stored; // read back with its record
    };
    // On the worker, as every import's files and rows.
    const std::function<Made()> work = [this, title, item = rows.item, attachment = rows.attachment] {
        Made made;
        const std::unique_ptr<StagedItemFolder> staged = StagedItemFolder::create(item.storageKey);
        const QString folder = staged ? staged->attachmentDirectory(attachment.storageKey) : QString();
        if (!staged || !QDir().mkpath(folder))
            made.failure = QStringLiteral("the item folder cannot be created");
        else
            made.failure = files::writeFileAtomically(folder + QStringLiteral("/note.md"),
                                                      (QStringLiteral("# ") + title + QStringLiteral("\n\n")).toUtf8());
        if (made.failure)
            return made;
        made.commit = commitStaged(item, attachment, *staged, std::nullopt, QString());
        if (!made.commit->committed)
            return made;
        try {
            m_references.saveMetadata(datedImportItem(QStringLiteral("manuscript"), title), item.id);
        } catch (const std::exception &e) {
            made.recordFailure = QString::fromUtf8(e.what());
        }
        // A failed read gives the item as committed, without its record.
        try {
            made.stored = m_store.database().dbQueue().read([&](db::Database &db) {
                return LibraryStore::loadItem(db, QStringLiteral("id = ?"), {item.id});
            });
        } catch (const std::exception &) {
        }
        return made;
    };
    const std::weak_ptr<bool> alive = m_alive;
    auto making = QtConcurrent::run(&m_worker, work);
    const Made made = co_await making;
    if (!alive.lock())
        co_return std::nullopt;
    if (made.failure) {
        logError(LogCategory::import, QStringLiteral("Failed to create standalone note: ") + *made.failure);
        co_return std::nullopt;
    }
    const std::optional<LibraryItem> inserted = m_store.itemCommitted(*made.commit);
    if (!inserted)
        co_return std::nullopt;
    if (made.recordFailure)
        logError(LogCategory::import,
                 QStringLiteral("Failed to save standalone note reference metadata: ") + *made.recordFailure);
    co_return made.stored ? made.stored : inserted;
}

std::function<void()> ImportService::backgroundCountdown(const QString &itemId, int tasks)
{
    auto left = std::make_shared<int>(tasks);
    std::weak_ptr<bool> alive = m_alive;
    return [this, alive, itemId, left] {
        if (--*left == 0 && alive.lock() && onBackgroundDone)
            onBackgroundDone(itemId);
    };
}

void ImportService::reportOwnSave(const QFuture<std::optional<QString>> &save, const QString &itemId)
{
    auto *watcher = new QFutureWatcher<std::optional<QString>>(m_context.get());
    QObject::connect(watcher, &QFutureWatcherBase::finished, m_context.get(), [this, watcher, itemId] {
        watcher->deleteLater();
        const QFuture<std::optional<QString>> future = watcher->future();
        if (future.resultCount() > 0 && !future.result() && onReferenceSaved)
            onReferenceSaved(itemId);
    });
    watcher->setFuture(save);
}

void ImportService::startIndexTask(Kind kind, const LibraryItem &item, const QString &filePath,
                                   std::optional<CSLItem> metadata, std::function<void()> done)
{
    const QString itemId = CatalogDatabase::uuidText(item.id);
    const std::shared_ptr<FTSIndexService> fts = m_fts;
    const auto resolve = resolveTool;
    const std::weak_ptr<bool> alive = m_alive;
    // The record's commit tells the store (see the constructor).
    auto finished = [done](bool) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done] { done(); }, Qt::QueuedConnection);
    };
    const QString folder = QFileInfo(filePath).absolutePath();
    // Queued here, on the main thread, so the save never waits on a pool
    // thread for its turn; the task waits for it before reading the abstract.
    std::optional<QFuture<std::optional<QString>>> saving;
    if (metadata) {
        saving = m_saves->save(*metadata, itemId);
        reportOwnSave(*saving, itemId);
    }
    (void)QtConcurrent::run(&m_background, [fts, saving, resolve, kind, itemId, filePath, folder, finished]() mutable {
        bool saved = false;
        if (saving) {
            saving->waitForFinished();
            const std::optional<QString> failure = saving->result();
            saved = !failure;
            if (failure)
                logError(LogCategory::import, (kind == Kind::html ? QStringLiteral("Failed to save HTML reference metadata: ")
                                                                  : QStringLiteral("Failed to save markdown reference metadata: "))
                                                  + *failure);
        }
        if (kind == Kind::pdf)
            convertPDFToMarkdown(filePath, folder, resolve);
        if (!fts) {
            // The index opens after launch; imports before that index nothing
            // (the background pass picks them up, content.md included).
            finished(saved);
            return;
        }
        int count = 0;
        try {
            count = fts->ftsDB().chunkCount(itemId);
        } catch (const std::exception &) {
            count = 0; // goes on as if unindexed
        }
        if (count == 0) {
            std::vector<FTSIndexService::Chunk> chunks = fts->abstractChunks(itemId);
            std::vector<FTSIndexService::Chunk> content;
            if (kind == Kind::pdf)
                content = FTSIndexService::extractPDFChunks(filePath, folder);
            else if (kind == Kind::html)
                content = FTSIndexService::extractHTMLChunks(folder, filePath);
            else
                content = FTSIndexService::chunkTextFile(filePath);
            chunks.insert(chunks.end(), content.begin(), content.end());
            if (chunks.empty())
                logInfo(LogCategory::fts, QStringLiteral("No text to index for item ") + itemId);
            else
                fts->saveChunks(itemId, chunks);
        }
        finished(saved);
    });
}

void ImportService::startCoverTask(Kind kind, const LibraryItem &item, const QString &filePath,
                                   std::function<void()> done)
{
    const std::weak_ptr<bool> alive = m_alive;
    // The file is written on a worker (it syncs the disk); the caches are
    // dropped back on the main thread.
    auto deliver = [this, alive, item, done](std::optional<QByteArray> cover) {
        if (!alive.lock())
            return;
        if (!cover) {
            done();
            return;
        }
        whenFinished(QtConcurrent::run(&m_background, [item, cover = std::move(*cover)] {
            return LibraryStore::writeCoverFile(item, cover);
        }), m_context.get(), [this, alive, done, id = item.id](bool written) {
            if (written && alive.lock()) {
                const OwnStoreChange own(m_ownStoreChange);
                m_store.invalidateItem(id); // only this item's cover changed
            }
            done();
        });
    };
    if (kind == Kind::html) {
        m_covers->generateHTMLCover(filePath, m_context.get(), deliver);
        return;
    }
    auto *watcher = new QFutureWatcher<std::optional<QByteArray>>(m_context.get());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, deliver] {
        deliver(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(m_covers->generatePDFCover(filePath));
}

void ImportService::convertPDFToMarkdown(const QString &pdfPath, const QString &folder,
                                         const std::function<std::optional<QString>(const QString &)> &resolve)
{
    const std::optional<QString> program = resolve ? resolve(QStringLiteral("pdf-oxide")) : std::nullopt;
    if (!program)
        return; // not installed: the index reads the pages' text
    ProcessResult result;
    try {
        result = runProcessBlocking(*program, {QStringLiteral("markdown"), pdfPath});
    } catch (const std::exception &) {
        return;
    }
    if (result.exitCode != 0 || result.standardOutput.isEmpty())
        return;
    // A failed write is ignored.
    (void)files::writeFileAtomically(folder + QStringLiteral("/content.md"), result.standardOutput.toUtf8());
}

QCoro::Task<void> ImportService::fetchReferenceMetadata(QString itemId, QString pdfPath, QString title,
                                                       QString author, std::optional<QUrl> webSource,
                                                       std::function<void()> done)
{
    // Taken before the first wait: when the service is gone by the time the
    // task resumes, it touches nothing of it.
    const std::weak_ptr<bool> alive = m_alive;
    auto doiWork = QtConcurrent::run(&m_background, [pdfPath] { return extractDOI(pdfPath); });
    const std::optional<QString> doi = co_await doiWork;
    if (!alive.lock())
        co_return;
    if (doi) {
        if (!m_network)
            m_network = std::make_unique<QNetworkAccessManager>();
        QString failure;
        try {
            auto lookup = fetchCrossRefMetadata(*m_network, *doi, m_crossRef);
            const CSLItem work = co_await lookup;
            if (!alive.lock())
                co_return;
            // The catalogue write runs off the main thread.
            auto save = m_saves->save(work, itemId);
            const std::optional<QString> saveFailure = co_await save;
            if (!alive.lock())
                co_return;
            if (!saveFailure) {
                // The store was told with the commit's other items.
                if (onReferenceSaved)
                    onReferenceSaved(itemId);
                done();
                co_return;
            }
            failure = saveFailure->isEmpty() ? QStringLiteral("unknown") : *saveFailure;
        } catch (const CrossRefError &e) {
            static const char *const names[] = {"invalidDOI", "networkError", "notFound",
                                                "rateLimited", "serverError", "malformedReply"};
            failure = QString::fromLatin1(names[static_cast<int>(e.kind())]);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!alive.lock())
            co_return;
        logError(LogCategory::import,
                 QStringLiteral("CrossRef lookup failed for DOI ") + *doi + QStringLiteral(": ") + failure);
    }
    auto save = m_saves->save(fallbackReferenceItem(title, author, webSource), itemId);
    const std::optional<QString> saveFailure = co_await save;
    if (!alive.lock())
        co_return;
    if (saveFailure)
        logError(LogCategory::import, QStringLiteral("Failed to create fallback reference metadata: ") + *saveFailure);
    else if (onReferenceSaved)
        onReferenceSaved(itemId);
    done();
}

CSLItem ImportService::fallbackReferenceItem(const QString &title, const QString &author,
                                             const std::optional<QUrl> &webSource)
{
    CSLItem item(webSource ? QStringLiteral("webpage") : QStringLiteral("document"));
    if (!title.isEmpty())
        item.setField(title, CSLFieldKey::title);
    if (const QList<CSLName> people = authorNames(author); !people.isEmpty())
        item.setCreators(people, CSLCreatorRole::author);
    if (webSource)
        item.setField(webSource->toString(QUrl::FullyEncoded), CSLFieldKey::URL);
    return item;
}

std::optional<QString> ImportService::findDOI(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("10\\.\\d{4,9}/[^\\s]+"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString doi = match.captured(0);
    static const QString trailing = QStringLiteral(".,;)]>\"'");
    while (!doi.isEmpty() && trailing.contains(doi.back()))
        doi.chop(1);
    return doi;
}

std::optional<QString> ImportService::extractDOI(const QString &pdfPath)
{
    try {
        const std::shared_ptr<pdf::PDFDocument> document = pdf::PDFDocument::open(pdfPath, pdf::PDFOpenMode::readOnly);
        const int pages = std::min(document->pageCount(), 3);
        for (int index = 0; index < pages; ++index) {
            const std::shared_ptr<pdf::PDFPage> page = document->page(index);
            if (!page)
                continue;
            if (std::optional<QString> doi = findDOI(page->string()))
                return doi;
        }
    } catch (const std::exception &) {
        // Not a readable PDF: no DOI.
    }
    return std::nullopt;
}

// --- Identity --------------------------------------------------------------------

std::optional<QString> ImportService::contentHash(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(kHashBytes);
    if (head.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(QCryptographicHash::hash(head, QCryptographicHash::Sha256).toHex());
}

bool ImportService::beginsWithFile(const QString &stored, const QString &incoming)
{
    return ImportIdentityCache::beginsWithFile(stored, incoming);
}

// --- Readers -----------------------------------------------------------------------

namespace {

// The two patterns of a meta-tag reader: the attribute before the content,
// then the content first. Tags are matched in the raw text, any letter case.
std::optional<QString> extractMetaAttribute(const QString &html, const QString &attribute, const QString &key)
{
    const QString escaped = QRegularExpression::escape(key);
    const QString patterns[] = {
        QStringLiteral("<meta[^>]+") + attribute + QStringLiteral("=[\"']") + escaped
            + QStringLiteral("[\"'][^>]+content=[\"']([^\"']*)[\"']"),
        QStringLiteral("<meta[^>]+content=[\"']([^\"']*)[\"'][^>]+") + attribute + QStringLiteral("=[\"']") + escaped
            + QStringLiteral("[\"']"),
    };
    for (const QString &pattern : patterns) {
        const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
        if (!expression.isValid())
            continue;
        const QRegularExpressionMatch match = expression.match(html);
        if (!match.hasMatch())
            continue;
        const QString value = match.captured(1).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

CSLDate todayCSLDate()
{
    const QDate today = QDate::currentDate();
    return CSLDate::fromParts(today.year(), today.month(), today.day());
}

} // namespace

std::optional<QString> ImportService::extractMetaProperty(const QString &html, const QString &key)
{
    return extractMetaAttribute(html, QStringLiteral("property"), key);
}

std::optional<QString> ImportService::extractMetaName(const QString &html, const QString &key)
{
    return extractMetaAttribute(html, QStringLiteral("name"), key);
}

CSLItem ImportService::htmlReferenceItem(const QString &html, const QString &title,
                                                         const std::optional<QUrl> &sourceURL)
{
    CSLItem item(QStringLiteral("webpage"));
    item.setField(title, CSLFieldKey::title);
    if (const auto site = extractMetaProperty(html, QStringLiteral("og:site_name")))
        item.setField(*site, CSLFieldKey::containerTitle);
    std::optional<QString> author = extractMetaName(html, QStringLiteral("author"));
    if (!author)
        author = extractMetaProperty(html, QStringLiteral("article:author"));
    if (author)
        if (const QList<CSLName> people = authorNames(*author); !people.isEmpty())
            item.setCreators(people, CSLCreatorRole::author);
    if (const auto published = extractMetaProperty(html, QStringLiteral("article:published_time"))) {
        QList<qint64> numbers;
        for (const QString &piece : published->left(10).split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
            bool ok = false;
            const qint64 number = piece.toLongLong(&ok);
            // Whole decimal numbers only: no sign, no spaces.
            if (ok && std::all_of(piece.cbegin(), piece.cend(), [](QChar c) { return c.isDigit(); }))
                numbers << number;
        }
        if (!numbers.isEmpty())
            item.issued = CSLDate::fromParts(numbers[0], numbers.size() > 1 ? std::optional<qint64>(numbers[1]) : std::nullopt,
                                             numbers.size() > 2 ? std::optional<qint64>(numbers[2]) : std::nullopt);
    }
    std::optional<QString> abstract = extractMetaProperty(html, QStringLiteral("og:description"));
    if (!abstract)
        abstract = extractMetaName(html, QStringLiteral("description"));
    if (abstract)
        item.setField(*abstract, CSLFieldKey::abstract);
    if (sourceURL)
        item.setField(sourceURL->toString(QUrl::FullyEncoded), CSLFieldKey::URL);
    if (!item.issued)
        item.issued = todayCSLDate();
    item.accessed = todayCSLDate();
    return item;
}

std::optional<QString> ImportService::extractHTMLTitle(const QString &html)
{
    // One reader for files and fetched pages: tag names in any case
    // ("<TITLE>"), attributes allowed, the first element counts.
    return vesk::extractHTMLTitle(html);
}

std::optional<QString> ImportService::extractMarkdownTitle(const QString &markdown)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x{0B}\\x{0C}\\x{85}]"));
    auto trimSpacesAndTabs = [](QStringView text) {
        qsizetype start = 0;
        qsizetype end = text.size();
        while (start < end && (text[start] == u' ' || text[start] == u'\t'))
            ++start;
        while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
            --end;
        return text.mid(start, end - start);
    };
    for (const QString &line : markdown.split(lineBreaks)) {
        const QStringView trimmed = trimSpacesAndTabs(line);
        if (trimmed.size() >= 2 && trimmed[0] == u'#' && trimmed[1].isSpace())
            return trimSpacesAndTabs(trimmed.mid(2)).toString();
    }
    return std::nullopt;
}

std::optional<QString> ImportService::titleFromFirstPage(const pdf::PDFPageText &text)
{
    constexpr qsizetype kMaxTitle = 300;
    constexpr std::size_t kMaxLines = 400; // a page of tiny print: the rest is not a title
    const std::vector<pdf::PDFPageText::Line> &lines = text.lines();
    auto lineText = [&](const pdf::PDFPageText::Line &line) {
        return text.string().mid(line.start, line.length).simplified();
    };
    auto wordy = [](const QString &line) {
        int letters = 0;
        for (const QChar c : line)
            letters += c.isLetter() ? 1 : 0;
        return letters >= 3;
    };
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < lines.size() && i < kMaxLines; ++i) {
        if (!wordy(lineText(lines[i])))
            continue;
        if (!best || lines[i].bounds.height() > lines[*best].bounds.height() * 1.05)
            best = i;
    }
    if (!best)
        return std::nullopt;
    QString title = lineText(lines[*best]);
    // The next line in the same type, just below: the title goes on.
    for (std::size_t next = *best + 1; next < lines.size() && next <= *best + 2; ++next) {
        const QRectF &previous = lines[next - 1].bounds;
        const QRectF &here = lines[next].bounds;
        const bool sameSize = std::abs(here.height() - previous.height()) <= previous.height() * 0.05;
        // Page space runs upwards; the gap between the two lines either way.
        const double gap = std::max(previous.top() - here.bottom(), here.top() - previous.bottom());
        const bool adjacent = gap >= -previous.height() * 0.5 && gap <= previous.height();
        if (!sameSize || !adjacent || !wordy(lineText(lines[next])))
            break;
        title += QLatin1Char(' ') + lineText(lines[next]);
    }
    if (title.size() > kMaxTitle)
        title = title.left(kMaxTitle).trimmed();
    return title;
}

bool ImportService::titleAttributeIsAName(const QString &title, const QString &fileName)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return true;
    const QFileInfo file(fileName);
    if (trimmed == fileName || trimmed == file.completeBaseName() || trimmed == file.baseName())
        return true;
    static const QRegularExpression documentName(
        QStringLiteral("^(?:Microsoft (?:Word|PowerPoint|Excel) - )?[^\\s/\\\\]+\\.(?:dvi|tex|docx?|odt|rtf|pptx?|xlsx?|pdf|ps|eps|txt|md|html?)$"),
        QRegularExpression::CaseInsensitiveOption);
    return documentName.match(trimmed).hasMatch();
}

bool ImportService::printedByBrowser(const std::optional<QString> &creator)
{
    static const QStringList browsers{
        QStringLiteral("Mozilla"),     QStringLiteral("Chrome"),   QStringLiteral("Safari"),
        QStringLiteral("Firefox"),     QStringLiteral("wkhtmltopdf"), QStringLiteral("Chromium"),
        QStringLiteral("HeadlessChrome"), QStringLiteral("Microsoft Print to PDF")};
    if (!creator)
        return false;
    for (const QString &browser : browsers)
        if (creator->contains(browser, Qt::CaseInsensitive))
            return true;
    return false;
}

std::optional<QUrl> ImportService::detectWebSourceURL(const std::optional<QString> &creator,
                                                      const QString &firstPageText)
{
    if (!printedByBrowser(creator) || firstPageText.isEmpty())
        return std::nullopt;
    static const QRegularExpression address(QStringLiteral("https?://[^\\s]+"));
    const QRegularExpressionMatch match = address.match(firstPageText);
    if (!match.hasMatch())
        return std::nullopt;
    const QUrl url(match.captured(0), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace vesk
