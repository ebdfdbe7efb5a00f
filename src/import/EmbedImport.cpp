// Clipped pages kept as links: the embed import and its card page.
//
// An embed import starts and ends on the main thread and does its file and
// catalogue work on the service's worker: the item already holding the
// address wins; otherwise the few small files are written into a staged
// item folder and the rows are committed there (the folder moves into place
// once they are), so another commit holding the catalogue keeps the worker
// waiting, never the main thread. Back on the main thread the store hears
// of the item, the reference record is queued on the catalogue's writer and
// the Markdown is indexed in the background once the record is in. A
// failure before the commit leaves no folder.

#include "import/ImportRows.h"
#include "import/ImportService.h"

#include "citations/ReferenceSaveQueue.h"
#include "citations/ReferenceService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/catalog/StagedItemFolder.h"
#include "library/fulltext/FTSDatabase.h"
#include "library/fulltext/FTSIndexService.h"
#include "library/model/CSLItem.h"
#include "library/model/LibraryEnums.h"
#include "library/model/LibraryItem.h"
#include "library/store/LibraryStore.h"
#include "library/support/LogCategory.h"
#include "platform/core/Files.h"
#include "platform/core/WorkerPool.h"

#include <QCoro/QCoroFuture>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {

namespace embed_import_detail {

// Text for an element's content or an attribute value in double quotes.
QString escapeEmbedText(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            escaped += QStringLiteral("&amp;");
            break;
        case u'<':
            escaped += QStringLiteral("&lt;");
            break;
        case u'>':
            escaped += QStringLiteral("&gt;");
            break;
        case u'"':
            escaped += QStringLiteral("&quot;");
            break;
        case u'\'':
            escaped += QStringLiteral("&#39;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString firstGrapheme(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : text.left(1);
}

std::optional<QString> writeEmbedFile(const QString &path, const QByteArray &bytes)
{
    return files::writeFileAtomically(path, bytes);
}

const char *const kEmbedStyle[] = {
    "* { margin: 0; padding: 0; box-sizing: border-box; }",
    "body { font-family: -apple-system, BlinkMacSystemFont, \"SF Pro Text\", sans-serif; background: #1a1a1a; "
    "color: #e7e9ea; display: flex; align-items: center; justify-content: center; min-height: 100vh; padding: 40px; }",
    ".card { background: #16181c; border: 1px solid #2f3336; border-radius: 16px; padding: 24px; max-width: 520px; "
    "width: 100%; }",
    ".header { display: flex; align-items: center; gap: 12px; margin-bottom: 16px; }",
    ".favicon { width: 32px; height: 32px; border-radius: 8px; background: #2f3336; display: flex; align-items: center; "
    "justify-content: center; font-weight: 700; font-size: 16px; color: #71767b; flex-shrink: 0; }",
    ".domain { color: #71767b; font-size: 13px; }",
    ".title { font-weight: 700; font-size: 17px; line-height: 1.3; margin-bottom: 8px; }",
    ".description { font-size: 14px; line-height: 1.5; color: #a0a4a8; margin-bottom: 16px; display: -webkit-box; "
    "-webkit-line-clamp: 4; -webkit-box-orient: vertical; overflow: hidden; }",
    ".author { font-size: 13px; color: #71767b; margin-bottom: 16px; }",
    ".source { border-top: 1px solid #2f3336; padding-top: 12px; }",
    ".source a { color: #1d9bf0; text-decoration: none; font-size: 13px; }",
    ".source span { color: #71767b; font-size: 13px; word-break: break-all; }",
};

// What the worker found and made for one embed.
struct EmbedPrepared
{
    std::optional<LibraryItem> existing;
    std::optional<QString> failure; // nothing was committed or kept
    std::optional<ItemCommit> commit;
};

} // namespace embed_import_detail

using namespace embed_import_detail;

QString ImportService::makeEmbedHTML(const MediaMetadata &metadata)
{
    const QString host = metadata.sourceURL.host();
    const QString address = metadata.sourceURL.toString(QUrl::FullyEncoded);
    const QString title = escapeEmbedText(metadata.title);
    const QString author = escapeEmbedText(metadata.author);
    const QString description = escapeEmbedText(metadata.description.value_or(QString()));
    const QString badge = escapeEmbedText(host.isEmpty() ? QStringLiteral("W") : firstGrapheme(host).toUpper());
    const QString scheme = metadata.sourceURL.scheme().toLower();
    const bool linkable = metadata.sourceURL.isValid()
                          && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));

    QStringList lines{QStringLiteral("<!DOCTYPE html>"),
                      QStringLiteral("<html>"),
                      QStringLiteral("  <head>"),
                      QStringLiteral("    <meta charset=\"utf-8\">"),
                      QStringLiteral("    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
                      QStringLiteral("    <style>")};
    for (const char *rule : kEmbedStyle)
        lines << QStringLiteral("      ") + QString::fromLatin1(rule);
    lines << QStringLiteral("    </style>") << QStringLiteral("  </head>") << QStringLiteral("  <body>")
          << QStringLiteral("    <div class=\"card\">") << QStringLiteral("      <div class=\"header\">")
          << QStringLiteral("        <div class=\"favicon\">") + badge + QStringLiteral("</div>")
          << QStringLiteral("        <div class=\"domain\">") + escapeEmbedText(host) + QStringLiteral("</div>")
          << QStringLiteral("      </div>")
          << QStringLiteral("      <div class=\"title\">") + title + QStringLiteral("</div>");
    if (!description.isEmpty())
        lines << QStringLiteral("      <div class=\"description\">") + description + QStringLiteral("</div>");
    if (!author.isEmpty())
        lines << QStringLiteral("      <div class=\"author\">") + author + QStringLiteral("</div>");
    lines << QStringLiteral("      <div class=\"source\">");
    // Only a web address becomes the way out of the page; any other (a
    // script or file address) is shown as text.
    if (linkable)
        lines << QStringLiteral("        <a href=\"") + escapeEmbedText(address) + QStringLiteral("\">Open link</a>");
    else
        lines << QStringLiteral("        <span>") + escapeEmbedText(address) + QStringLiteral("</span>");
    lines << QStringLiteral("      </div>") << QStringLiteral("    </div>") << QStringLiteral("  </body>")
          << QStringLiteral("</html>");
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<std::optional<LibraryItem>> ImportService::importEmbed(EmbedImportInput input,
                                                                   std::optional<QUuid> collectionId)
{
    ImportRows rows = newImportRows(CatalogDatabase::generateStorageKey(), CatalogDatabase::generateStorageKey(),
                                    input.title, QStringLiteral("metadata.json"), toRawValue(ContentType::link),
                                    QStringLiteral("linkedURL"));
    ItemRecord &item = rows.item;
    AttachmentRecord &attachment = rows.attachment;
    item.author = input.author;
    attachment.sourceURL = input.sourceURL.toString(QUrl::FullyEncoded);
    attachment.pageCount = input.duration.value_or(0);

    const std::function<EmbedPrepared()> work = [this, input, item, attachment, collectionId]() -> EmbedPrepared {
        EmbedPrepared prepared;
        // A failed read is logged and the embed goes in as new.
        try {
            prepared.existing = m_store.database().dbQueue().read([&](db::Database &db) {
                return LibraryStore::loadItem(
                    db, QStringLiteral("id IN (SELECT item_id FROM attachments WHERE source_url = ?)"),
                    {*attachment.sourceURL});
            });
        } catch (const std::exception &error) {
            logError(LogCategory::store, QStringLiteral("itemBySourceURL failed: ") + QString::fromUtf8(error.what()));
        }
        if (prepared.existing)
            return prepared;

        const std::unique_ptr<StagedItemFolder> staged = StagedItemFolder::create(item.storageKey);
        const QString folder = staged ? staged->attachmentDirectory(attachment.storageKey) : QString();
        std::optional<QString> &failure = prepared.failure;
        if (!staged || !QDir().mkpath(folder))
            failure = QStringLiteral("the item folder cannot be created");
        if (!failure)
            failure = writeEmbedFile(folder + QStringLiteral("/metadata.json"), input.metadata.toJSON());
        if (!failure && input.thumbnailData)
            failure = writeEmbedFile(folder + QStringLiteral("/cover.webp"), *input.thumbnailData);
        if (!failure && input.embedType != QLatin1String("youtube"))
            failure = writeEmbedFile(folder + QStringLiteral("/embed.html"), makeEmbedHTML(input.metadata).toUtf8());
        if (!failure && input.contentMarkdown && !input.contentMarkdown->trimmed().isEmpty())
            failure = writeEmbedFile(folder + QStringLiteral("/content.md"), input.contentMarkdown->toUtf8());
        if (failure)
            return prepared; // the staged folder goes with `staged`

        prepared.commit = commitStaged(item, attachment, *staged, collectionId, QString());
        return prepared;
    };
    const std::weak_ptr<bool> alive = m_alive;
    auto preparing = QtConcurrent::run(&m_worker, work);
    const EmbedPrepared prepared = co_await preparing;
    if (!alive.lock())
        co_return std::nullopt;
    if (prepared.existing)
        co_return prepared.existing;
    if (prepared.failure) {
        logError(LogCategory::import, QStringLiteral("Failed to import embed: ") + *prepared.failure);
        co_return std::nullopt;
    }
    // As committed: the row was read back in the commit, with its cite key.
    const std::optional<LibraryItem> inserted = m_store.itemCommitted(*prepared.commit);
    if (!inserted)
        co_return std::nullopt;

    startEmbedTasks(input, *inserted);
    co_return inserted;
}

void ImportService::startEmbedTasks(const EmbedImportInput &input, const LibraryItem &inserted)
{
    const QString itemId = CatalogDatabase::uuidText(inserted.id);
    CSLItem reference(input.embedType == QLatin1String("link") ? QStringLiteral("webpage")
                                                               : QStringLiteral("motion_picture"));
    reference.setField(input.title, CSLFieldKey::title);
    reference.setField(input.sourceURL.toString(QUrl::FullyEncoded), CSLFieldKey::URL);
    if (!input.author.isEmpty()) {
        CSLName name;
        name.family = input.author; // one name, never split
        reference.setCreators(QList<CSLName>{name}, CSLCreatorRole::author);
    }
    // Through the catalogue's writer, as every import's record: its commit
    // names the item to the store (see the constructor), and the index
    // task waits for it before it reads the abstract. A record that cannot
    // be saved leaves the item without one.
    QFuture<std::optional<QString>> saving = m_saves->save(reference, itemId);
    reportOwnSave(saving, itemId);

    const std::function<void()> done = backgroundCountdown(itemId, 1);
    auto finished = [done] { QMetaObject::invokeMethod(QCoreApplication::instance(), done, Qt::QueuedConnection); };
    const std::shared_ptr<FTSIndexService> fts = m_fts;
    const Attachment *primary = inserted.primaryAttachment();
    const std::optional<QString> stored = primary ? primary->filePath() : std::nullopt;
    if (fts && stored) {
        const QString attachmentFolder = QFileInfo(*stored).absolutePath();
        (void)QtConcurrent::run(workerPool(), [fts, saving, itemId, attachmentFolder, finished]() mutable {
            saving.waitForFinished();
            int count = 0;
            try {
                count = fts->ftsDB().chunkCount(itemId);
            } catch (const std::exception &) {
                count = 0; // goes on as if unindexed
            }
            if (count == 0) {
                std::vector<FTSIndexService::Chunk> chunks = fts->abstractChunks(itemId);
                const std::vector<FTSIndexService::Chunk> text = FTSIndexService::extractMarkdownChunks(attachmentFolder);
                chunks.insert(chunks.end(), text.begin(), text.end());
                if (chunks.empty())
                    logInfo(LogCategory::fts, QStringLiteral("No text to index for item ") + itemId);
                else
                    fts->saveChunks(itemId, chunks);
            }
            finished();
        });
    } else {
        finished();
    }
}

} // namespace vesk
