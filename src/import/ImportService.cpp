#include "import/ImportService.h"

#include "library/model/LibraryEnums.h"

#include "VeskAI/SyncWait.h"
#include "citations/CrossRefClient.h"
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
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"

#include <QCoro/QCoroFuture>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

namespace vesk {

namespace {

constexpr qint64 kHashBytes = 65536;
constexpr qint64 kCopyBlock = 1 << 20;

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
// that grows or shrinks while it is copied is refused.
std::optional<QString> copyImportedFile(const QString &from, const QString &to)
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

std::optional<QString> readUtf8File(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isBlank(const QString &text) { return text.trimmed().isEmpty(); }

CSLItem datedImportItem(const QString &type, const QString &title)
{
    CSLItem csl(type);
    csl.setField(title, CSLFieldKey::title);
    const QDate today = QDate::currentDate();
    csl.issued = CSLDate::fromParts(today.year(), today.month(), today.day());
    return csl;
}

} // namespace

// What the worker found and made for one import.
struct ImportService::Prepared
{
    std::optional<QUuid> existing; // an item that holds this file already
    std::optional<QString> error;  // the copy failed; nothing was made
    std::shared_ptr<StagedItemFolder> staged;
    QString itemKey;
    QString attachmentKey;
    QString fileName;
    QString title;
    QString author;
    qint64 pageCount = 0;
    qint64 fileSize = 0;
    std::optional<QUrl> webSource;
};

ImportService::ImportService(LibraryStore &store, const ReferenceService &references)
    : m_store(store), m_references(references), m_alive(std::make_shared<bool>(true))
{
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

ImportService::~ImportService() { m_worker.waitForDone(); }

void ImportService::setFtsIndexService(std::shared_ptr<FTSIndexService> service) { m_fts = std::move(service); }
std::shared_ptr<FTSIndexService> ImportService::ftsIndexService() const { return m_fts; }

std::optional<LibraryItem> ImportService::importFile(const QString &filePath, const std::optional<QUuid> &collectionId)
{
    const QString extension = QFileInfo(filePath).suffix().toLower();
    if (extension == QLatin1String("pdf"))
        return importPDF(filePath, collectionId);
    if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
        return importHTML(filePath, std::nullopt, std::nullopt, std::nullopt, collectionId);
    if (extension == QLatin1String("md") || extension == QLatin1String("markdown"))
        return importMarkdown(filePath, collectionId);
    return std::nullopt;
}

std::optional<LibraryItem> ImportService::importPDF(const QString &filePath, const std::optional<QUuid> &collectionId)
{
    return importKind(Kind::pdf, filePath, std::nullopt, std::nullopt, std::nullopt, collectionId);
}

std::optional<LibraryItem> ImportService::importHTML(const QString &filePath, const std::optional<QUrl> &sourceURL,
                                                     const std::optional<QString> &title,
                                                     const std::optional<QString> &markdown,
                                                     const std::optional<QUuid> &collectionId)
{
    return importKind(Kind::html, filePath, sourceURL, title, markdown, collectionId);
}

std::optional<LibraryItem> ImportService::importMarkdown(const QString &filePath,
                                                         const std::optional<QUuid> &collectionId)
{
    return importKind(Kind::markdown, filePath, std::nullopt, std::nullopt, std::nullopt, collectionId);
}

std::optional<LibraryItem> ImportService::importKind(Kind kind, const QString &filePath,
                                                     const std::optional<QUrl> &sourceURL,
                                                     const std::optional<QString> &title,
                                                     const std::optional<QString> &markdown,
                                                     const std::optional<QUuid> &collectionId)
{
    const QFileInfo info(filePath);
    if (!info.isFile()) {
        logError(LogCategory::import, importFailureText(kind) + QStringLiteral("no such file"));
        return std::nullopt;
    }
    // The store is read here, on the main thread; the worker gets paths.
    std::vector<std::pair<QUuid, QString>> candidates;
    if (kind != Kind::audio) {
        for (const LibraryItem &item : m_store.items())
            if (const Attachment *primary = item.primaryAttachment())
                if (const std::optional<QString> path = primary->filePath())
                    candidates.emplace_back(item.id, *path);
    }

    const QString source = info.absoluteFilePath();
    auto work = [this, kind, source, candidates, title, markdown]() -> std::shared_ptr<Prepared> {
        auto prepared = std::make_shared<Prepared>();
        const QFileInfo sourceInfo(source);
        if (kind != Kind::audio) {
            // A file shorter than the hashed head is compared whole: a stored
            // copy with sections appended hashes differently from it.
            const bool hashed = sourceInfo.size() >= kHashBytes;
            const std::optional<QString> hash = hashed ? contentHash(source) : std::nullopt;
            if (!hashed || hash) {
                for (const auto &[id, path] : candidates) {
                    const bool candidate = hashed ? cachedHash(path) == hash : QFileInfo(path).isFile();
                    // Only PDFs grow by appended sections (annotation saves);
                    // any other file must be byte-equal.
                    if (candidate && sourceInfo.size() > 0
                        && (kind == Kind::pdf || QFileInfo(path).size() == sourceInfo.size())
                        && beginsWithFile(path, source)) {
                        prepared->existing = id;
                        return prepared;
                    }
                }
            }
        }
        prepared->fileName = sourceInfo.fileName();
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
        if (const std::optional<QString> failure = copyImportedFile(source, copy)) {
            prepared->error = *failure;
            return prepared;
        }
        prepared->fileSize = QFileInfo(copy).size();
        prepared->title = sourceInfo.completeBaseName();
        switch (kind) {
        case Kind::pdf:
            try {
                const std::shared_ptr<pdf::PDFDocument> document =
                    pdf::PDFDocument::open(copy, pdf::PDFOpenMode::readOnly);
                prepared->pageCount = document->pageCount();
                const pdf::PDFDocumentAttributes attributes = document->attributes();
                if (attributes.title && !attributes.title->isEmpty())
                    prepared->title = *attributes.title;
                if (attributes.author)
                    prepared->author = *attributes.author;
                const std::shared_ptr<pdf::PDFPage> first = document->page(0);
                prepared->webSource = detectWebSourceURL(attributes.creator, first ? first->string() : QString());
            } catch (const pdf::PDFError &) {
                // Not a readable PDF: imported all the same, titled after the file.
            }
            break;
        case Kind::html:
            if (title) {
                prepared->title = *title;
            } else if (const std::optional<QString> text = readUtf8File(copy)) {
                if (const std::optional<QString> found = extractHTMLTitle(*text))
                    prepared->title = *found;
            }
            if (markdown && !isBlank(*markdown)) {
                QSaveFile content(folder + QStringLiteral("/content.md"));
                if (content.open(QIODevice::WriteOnly))
                    (void)content.write(markdown->toUtf8());
                (void)content.commit(); // a failed write is ignored
            }
            prepared->pageCount = 1;
            break;
        case Kind::markdown:
            if (const std::optional<QString> text = readUtf8File(copy))
                if (const std::optional<QString> found = extractMarkdownTitle(*text))
                    prepared->title = *found;
            prepared->pageCount = 1;
            break;
        case Kind::audio:
            break;
        }
        return prepared;
    };
    const std::shared_ptr<Prepared> prepared = ai::waitForResult(QtConcurrent::run(&m_worker, work));

    if (prepared->existing)
        return m_store.item(*prepared->existing);
    if (prepared->error) {
        logError(LogCategory::import, importFailureText(kind) + *prepared->error);
        return std::nullopt; // the staged folder goes with `prepared`
    }

    const QString now = CatalogDatabase::nowText();
    ItemRecord item;
    item.id = CatalogDatabase::newIdText();
    item.userId = QStringLiteral("local");
    item.storageKey = prepared->itemKey;
    item.title = prepared->title;
    item.author = prepared->author;
    item.syncStatus = QStringLiteral("local");
    item.createdAt = now;
    item.updatedAt = now;
    item.processingStatus = QStringLiteral("none");
    AttachmentRecord attachment;
    attachment.id = CatalogDatabase::newIdText();
    attachment.itemId = item.id;
    attachment.storageKey = prepared->attachmentKey;
    attachment.fileName = prepared->fileName;
    attachment.contentType = importContentType(kind);
    attachment.linkMode = kind == Kind::html ? QStringLiteral("importedURL") : QStringLiteral("importedFile");
    if (kind == Kind::html && sourceURL)
        attachment.sourceURL = sourceURL->toString(QUrl::FullyEncoded);
    else if (kind == Kind::pdf && prepared->webSource)
        attachment.sourceURL = prepared->webSource->toString(QUrl::FullyEncoded);
    attachment.fileSize = prepared->fileSize;
    attachment.pageCount = prepared->pageCount;
    attachment.isPrimary = true;
    attachment.createdAt = now;
    attachment.updatedAt = now;

    bool committed = false;
    ItemInsertOptions options;
    options.collectionId = collectionId;
    options.afterCommit = [&] {
        committed = true;
        return prepared->staged->moveIntoPlace();
    };
    std::optional<LibraryItem> inserted = m_store.insertItem(item, attachment, options);
    if (!inserted) {
        if (committed)
            prepared->staged->keepForNextStart(); // the rows may still exist
        return std::nullopt;
    }

    if (kind == Kind::markdown) {
        try {
            m_references.saveMetadata(datedImportItem(QStringLiteral("document"), item.title), item.id);
        } catch (const std::exception &e) {
            logError(LogCategory::import,
                     QStringLiteral("Failed to save markdown reference metadata: ") + QString::fromUtf8(e.what()));
        }
    }
    const Attachment *primary = inserted->primaryAttachment();
    if (primary && primary->filePath() && kind != Kind::audio) {
        const QString stored = *primary->filePath();
        std::function<void()> done = backgroundCountdown(item.id, kind == Kind::pdf ? 2 : 1);
        startIndexTask(kind, *inserted, stored, done);
        if (kind == Kind::pdf)
            (void)fetchReferenceMetadata(item.id, stored, prepared->title, prepared->author, prepared->webSource,
                                         done);
    }
    if (const std::optional<LibraryItem> fresh = m_store.item(inserted->id))
        return fresh;
    return inserted;
}

std::optional<LibraryItem> ImportService::createStandaloneNote(const QString &title)
{
    const QString itemKey = CatalogDatabase::generateStorageKey();
    const QString attachmentKey = CatalogDatabase::generateStorageKey();
    const std::unique_ptr<StagedItemFolder> staged = StagedItemFolder::create(itemKey);
    const QString folder = staged ? staged->attachmentDirectory(attachmentKey) : QString();
    QString failure;
    if (!staged || !QDir().mkpath(folder)) {
        failure = QStringLiteral("the item folder cannot be created");
    } else {
        QSaveFile note(folder + QStringLiteral("/note.md"));
        if (!note.open(QIODevice::WriteOnly) || note.write((QStringLiteral("# ") + title + QStringLiteral("\n\n")).toUtf8()) < 0
            || !note.commit())
            failure = note.errorString();
    }
    if (!failure.isEmpty()) {
        logError(LogCategory::import, QStringLiteral("Failed to create standalone note: ") + failure);
        return std::nullopt;
    }
    const QString now = CatalogDatabase::nowText();
    ItemRecord item;
    item.id = CatalogDatabase::newIdText();
    item.userId = QStringLiteral("local");
    item.storageKey = itemKey;
    item.title = title;
    item.syncStatus = QStringLiteral("local");
    item.createdAt = now;
    item.updatedAt = now;
    item.processingStatus = QStringLiteral("none");
    AttachmentRecord attachment;
    attachment.id = CatalogDatabase::newIdText();
    attachment.itemId = item.id;
    attachment.storageKey = attachmentKey;
    attachment.fileName = QStringLiteral("note.md");
    attachment.contentType = QStringLiteral("markdown");
    attachment.linkMode = QStringLiteral("importedFile");
    attachment.fileSize = 0;
    attachment.pageCount = 1;
    attachment.isPrimary = true;
    attachment.createdAt = now;
    attachment.updatedAt = now;
    bool committed = false;
    ItemInsertOptions options;
    options.afterCommit = [&] {
        committed = true;
        return staged->moveIntoPlace();
    };
    std::optional<LibraryItem> inserted = m_store.insertItem(item, attachment, options);
    if (!inserted) {
        if (committed)
            staged->keepForNextStart();
        return std::nullopt;
    }
    try {
        m_references.saveMetadata(datedImportItem(QStringLiteral("manuscript"), title), item.id);
    } catch (const std::exception &e) {
        logError(LogCategory::import, QStringLiteral("Failed to save standalone note reference metadata: ")
                                          + QString::fromUtf8(e.what()));
    }
    if (const std::optional<LibraryItem> fresh = m_store.item(inserted->id))
        return fresh;
    return inserted;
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

void ImportService::startIndexTask(Kind kind, const LibraryItem &item, const QString &filePath,
                                   std::function<void()> done)
{
    const QString itemId = CatalogDatabase::uuidText(item.id);
    const std::shared_ptr<FTSIndexService> fts = m_fts;
    auto finished = [done] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), done, Qt::QueuedConnection);
    };
    if (!fts) {
        // The index opens after launch; imports before that index nothing
        // (the background pass picks them up).
        finished();
        return;
    }
    const QString folder = QFileInfo(filePath).absolutePath();
    (void)QtConcurrent::run([fts, kind, itemId, filePath, folder, finished] {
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
        finished();
    });
}

QCoro::Task<void> ImportService::fetchReferenceMetadata(QString itemId, QString pdfPath, QString title,
                                                       QString author, std::optional<QUrl> webSource,
                                                       std::function<void()> done)
{
    // Taken before the first wait: when the service is gone by the time the
    // task resumes, it touches nothing of it.
    const std::weak_ptr<bool> alive = m_alive;
    auto doiWork = QtConcurrent::run([pdfPath] { return extractDOI(pdfPath); });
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
            m_references.saveMetadata(work, itemId);
            m_store.invalidateCaches();
            done();
            co_return;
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
    try {
        m_references.saveMetadata(fallbackReferenceItem(title, author, webSource), itemId);
        m_store.invalidateCaches();
    } catch (const std::exception &e) {
        logError(LogCategory::import,
                 QStringLiteral("Failed to create fallback reference metadata: ") + QString::fromUtf8(e.what()));
    }
    done();
}

CSLItem ImportService::fallbackReferenceItem(const QString &title, const QString &author,
                                             const std::optional<QUrl> &webSource)
{
    CSLItem item(webSource ? QStringLiteral("webpage") : QStringLiteral("document"));
    if (!title.isEmpty())
        item.setField(title, CSLFieldKey::title);
    if (!author.isEmpty()) {
        CSLName name;
        name.family = author; // one name, never split
        item.setCreators(QList<CSLName>{name}, CSLCreatorRole::author);
    }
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

std::optional<QString> ImportService::cachedHash(const QString &filePath)
{
    struct stat status {};
    const QByteArray native = QFile::encodeName(filePath);
    if (::stat(native.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const qint64 modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    {
        std::lock_guard lock(m_hashMutex);
        const auto found = m_hashes.constFind(filePath);
        if (found != m_hashes.constEnd() && found->size == status.st_size && found->modified == modified
            && found->inode == status.st_ino)
            return found->hash;
    }
    HashEntry entry{status.st_size, modified, quint64(status.st_ino), contentHash(filePath)};
    std::lock_guard lock(m_hashMutex);
    m_hashes.insert(filePath, entry);
    return entry.hash;
}

bool ImportService::beginsWithFile(const QString &stored, const QString &incoming)
{
    QFile storedFile(stored);
    QFile incomingFile(incoming);
    if (!storedFile.open(QIODevice::ReadOnly) || !incomingFile.open(QIODevice::ReadOnly))
        return false;
    if (storedFile.size() < incomingFile.size())
        return false;
    while (true) {
        const QByteArray wanted = incomingFile.read(kCopyBlock);
        if (wanted.isEmpty())
            return incomingFile.error() == QFileDevice::NoError;
        if (storedFile.read(wanted.size()) != wanted)
            return false;
    }
}

// --- Readers -----------------------------------------------------------------------

std::optional<QString> ImportService::extractHTMLTitle(const QString &html)
{
    static const QRegularExpression titlePattern(QStringLiteral("(?<=<title>)[^<]+"));
    const QRegularExpressionMatch match = titlePattern.match(html);
    if (!match.hasMatch())
        return std::nullopt;
    const QString title = match.captured(0).trimmed();
    if (title.isEmpty())
        return std::nullopt;
    return title;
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

std::optional<QUrl> ImportService::detectWebSourceURL(const std::optional<QString> &creator,
                                                      const QString &firstPageText)
{
    static const QStringList browsers{
        QStringLiteral("Mozilla"),     QStringLiteral("Chrome"),   QStringLiteral("Safari"),
        QStringLiteral("Firefox"),     QStringLiteral("wkhtmltopdf"), QStringLiteral("Chromium"),
        QStringLiteral("HeadlessChrome"), QStringLiteral("Microsoft Print to PDF")};
    if (!creator)
        return std::nullopt;
    bool printed = false;
    for (const QString &browser : browsers)
        printed = printed || creator->contains(browser, Qt::CaseInsensitive);
    if (!printed || firstPageText.isEmpty())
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
