#pragma once

// The one way local documents enter the library: PDF, HTML and Markdown
// files, and new notes. Each import checks for an item that already holds
// the same file, stages its copy, inserts the item and attachment rows
// through the library store (moving the staged folder into place once they
// are committed), and starts its background tasks: the cover, the
// reference metadata, the text (PDF to Markdown) and the index.
//
// The import road. Every file import is a job in one queue, served in
// arrival order:
//   queued -> preparing (worker: duplicate check, staging, copy, reading,
//             the rows committed and the folder put in place)
//          -> finished (main thread: the store told, tasks started)
// Only the queue's front job is ever prepared, and the next one starts its
// duplicate check after the one before has inserted its rows, so it sees
// the earlier item. The rows are committed on the worker so that a
// background commit holding the catalogue (a batch of reference records)
// keeps the worker waiting, never the main thread. While jobs keep
// coming, the background tasks of earlier files leave two cores to the
// worker and the covers; a moment after the last, they have every core.
// Audio and embed imports and new notes (tasks, not queued jobs) write
// their files and commit their rows on the same worker, for the same
// reason.
// A caller waits in a local event loop that leaves out user input; an
// import that arrives meanwhile (a timer, a reply) joins the queue, and
// whichever caller is innermost drives the queue until its own job is
// finished. The finishing step has no waits, so it never nests.
//
// Threading: the import calls run on the main thread and keep their
// synchronous signatures; the hashing, the copy and the PDF parsing run on
// the service's own worker (one job at a time; the copy's sync to disk
// runs beside the parsing, and the rows wait for both), so a large file
// never stops the window from painting. The background tasks' reference
// saves go through one ReferenceSaveQueue, so the records of a folder
// import share catalogue commits; each task still gets its own outcome, and
// the store hears each commit's item ids once (it reads just those again,
// off the main thread). Background tasks run off the main thread
// and reach the store only on the main thread; the service waits for them
// when it goes (they use the catalogue and index, which outlive it). Never
// throws; failures are logged in the "import" category.
//
// Identity: an existing item is returned only when its primary file holds
// the file handed in (ImportIdentity.h): the stored file must begin with
// the whole new file, so a stored PDF with annotation saves appended still
// counts; other kinds must be byte-equal. A matching file name alone
// reuses nothing. The duplicate check keeps its own list of primary files
// (read from the catalogue's attachment rows, never the store's item
// list), read again whenever someone else changes the store.

#include "citations/CrossRefClient.h"
#include "documents/MediaMetadata.h"
#include "import/URLImport.h"
#include "library/model/CSLItem.h"
#include "library/store/StoreServices.h"

#include <QFuture>
#include <QHash>
#include <QThreadPool>
#include <QTimer>
#include <QNetworkAccessManager>
#include <QUrl>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vesk {

namespace pdf {
class PDFPageText;
}

class FTSIndexService;
class ImportIdentityCache;
class ReferenceSaveQueue;
class LibraryCoverService;
struct CSLItem;
class LibraryStore;
class ReferenceService;
class StagedItemFolder;
struct AttachmentRecord;
struct ItemCommit;
struct ItemRecord;
struct LibraryItem;

class ImportService final : public FileImportService
{
public:
    // `store` and `references` must outlive the service.
    ImportService(LibraryStore &store, const ReferenceService &references);
    ~ImportService() override;

    // By lower-cased extension: "pdf", "html"/"htm", "md"/"markdown";
    // anything else gives none and logs nothing.
    [[nodiscard]] std::optional<LibraryItem> importFile(const QString &filePath,
                                                        const std::optional<QUuid> &collectionId) override;
    // The same with what became of the file: a PDF that MuPDF cannot open,
    // or that has no page, is refused with "The file is not a valid PDF
    // document." and leaves no copy or row; an item that already holds the
    // file comes back marked as such.
    [[nodiscard]] FileImportResult importFileReporting(const QString &filePath,
                                                       const std::optional<QUuid> &collectionId) override;
    // importFileReporting without waiting on the main thread: the worker
    // copies and commits while the event loop runs, and the result comes
    // back as an event. Main thread.
    [[nodiscard]] QCoro::Task<FileImportResult> importFileAsync(QString filePath,
                                                                std::optional<QUuid> collectionId) override;
    // See the web, audio and embed block below.
    [[nodiscard]] QCoro::Task<std::optional<LibraryItem>> importAudio(QString filePath,
                                                                      std::optional<QUuid> collectionId) override;

    [[nodiscard]] std::optional<LibraryItem> importPDF(const QString &filePath,
                                                       const std::optional<QUuid> &collectionId = std::nullopt);
    // A PDF whatever its name, reported as importFileReporting does.
    // `title`, when given, is the item's title when the PDF has none of its
    // own (a clip's page title, rather than the first page's largest line).
    [[nodiscard]] FileImportResult importPDFReporting(const QString &filePath,
                                                      const std::optional<QUuid> &collectionId = std::nullopt,
                                                      const std::optional<QString> &title = std::nullopt);
    // `title`, when given, is the item's title as handed in; `markdown`,
    // when it holds more than white space, is stored as "content.md".
    [[nodiscard]] std::optional<LibraryItem> importHTML(const QString &filePath,
                                                        const std::optional<QUrl> &sourceURL = std::nullopt,
                                                        const std::optional<QString> &title = std::nullopt,
                                                        const std::optional<QString> &markdown = std::nullopt,
                                                        const std::optional<QUuid> &collectionId = std::nullopt);
    [[nodiscard]] std::optional<LibraryItem> importMarkdown(const QString &filePath,
                                                            const std::optional<QUuid> &collectionId = std::nullopt);
    // A new item whose "note.md" holds "# <title>\n\n", with its reference
    // record. Every call makes a new item. Main thread; the file, the rows
    // and the record are written on the service's worker, so the main
    // thread never waits on the catalogue.
    [[nodiscard]] QCoro::Task<std::optional<LibraryItem>> createStandaloneNote(QString title);

    // --- Web addresses, audio and embeds -------------------------------------------
    // (URLImport.cpp, AudioImport.cpp, EmbedImport.cpp.) Called on the main
    // thread; the transfers, copies and waits do not block it.

    // A web address: the item already imported from exactly this address,
    // else a PDF downloaded and imported, else the page saved as one HTML
    // file (by "monolith", else the probe's page) with its Markdown and
    // imported. Throws URLImportError; a temporary file that cannot be
    // written throws VeskloreError, an archiver that cannot be started
    // ProcessLaunchError. Leaves no temporary file behind. `progress`, when
    // given, follows the transfer of the content.
    [[nodiscard]] QCoro::Task<std::optional<LibraryItem>> importURL(QUrl address, URLImportProgress progress = {},
                                                                    std::optional<QUuid> collectionId = {});
    // HEAD, then GET unless the HEAD shows a PDF. A failed request gives
    // fewer fields; a reply of status 400 or more to the GET throws
    // downloadFailed "HTTP <status>".
    [[nodiscard]] QCoro::Task<RemoteInfo> fetchRemoteInfo(QUrl address, URLImportProgress progress = {});
    [[nodiscard]] QCoro::Task<std::optional<LibraryItem>> downloadAndImportPDF(QUrl address,
                                                                               std::optional<QString> title,
                                                                               URLImportProgress progress = {},
                                                                               std::optional<QUuid> collectionId = {});
    [[nodiscard]] QCoro::Task<std::optional<LibraryItem>> archiveAndImportWebPage(QUrl address, RemoteInfo probe,
                                                                                  std::optional<QUuid> collectionId = {});
    // Runs "monolith" into `outputPath`; throws archiverUnavailable,
    // archiverFailed or the runner's ProcessLaunchError.
    [[nodiscard]] QCoro::Task<void> archiveWebPage(QUrl address, QString outputPath);
    // pandoc, else plainMarkdownFromHTML of the file; none when
    // the file cannot be read. Never throws.
    [[nodiscard]] QCoro::Task<std::optional<QString>> convertHTMLToMarkdown(QString htmlPath);
    void setURLImportSettings(const URLImportSettings &settings) { m_urlSettings = settings; }
    [[nodiscard]] const URLImportSettings &urlImportSettings() const { return m_urlSettings; }

    // Audio by lower-cased extension (audioExtensions()), everything else
    // through importFile. Never throws.
    [[nodiscard]] QCoro::Task<std::optional<LibraryItem>> importLocalFile(QString filePath,
                                                                          std::optional<QUuid> collectionId = {});
    // The length of a recording in whole seconds (truncated); 0 when it
    // cannot be read within `timeout`. Main thread.
    [[nodiscard]] static QCoro::Task<qint64> audioDurationSeconds(QString filePath, std::chrono::milliseconds timeout);

    // What the clipper hands over for a page kept as a link.
    struct EmbedImportInput
    {
        QString title;
        QString author;
        QUrl sourceURL;
        std::optional<qint64> duration;
        std::optional<QByteArray> thumbnailData;
        MediaMetadata metadata;
        QString embedType;
        std::optional<QString> contentMarkdown;
    };
    // A link item with "metadata.json", "cover.webp", "embed.html" and
    // "content.md" as the clip provides; the item already holding this
    // address when there is one. Main thread; never throws; the files and
    // the rows are written on the service's worker, so the main thread
    // never waits on the catalogue. The reference record is saved on the
    // catalogue's writer after the task ends (the store hears of it when it
    // is committed).
    [[nodiscard]] QCoro::Task<std::optional<LibraryItem>> importEmbed(EmbedImportInput input,
                                                                      std::optional<QUuid> collectionId = {});
    // The offline card page of a link: every text escaped, and a link only
    // for an http or https address. Pure.
    [[nodiscard]] static QString makeEmbedHTML(const MediaMetadata &metadata);

    // Set once the index is open; imports before that index nothing.
    void setFtsIndexService(std::shared_ptr<FTSIndexService> service);
    [[nodiscard]] std::shared_ptr<FTSIndexService> ftsIndexService() const;

    // Where the reference-metadata task looks DOIs up. Main thread.
    void setCrossRefSettings(CrossRefSettings settings) { m_crossRef = std::move(settings); }
    [[nodiscard]] const CrossRefSettings &crossRefSettings() const { return m_crossRef; }
    // The store and reference service the service was made with.
    [[nodiscard]] LibraryStore &store() const { return m_store; }
    [[nodiscard]] const ReferenceService &referenceService() const { return m_references; }
    // Saves a record the source itself gave (a clip's), after and instead of
    // every record this service's own reading of the item saves, now or
    // later. The future gives none once saved, else the failure. Any thread.
    [[nodiscard]] QFuture<std::optional<QString>> saveSourceReference(CSLItem record, QString itemId);
    // The maker of covers; without one, imports make none. Main thread.
    void setCoverService(std::shared_ptr<LibraryCoverService> covers) { m_covers = std::move(covers); }
    [[nodiscard]] const std::shared_ptr<LibraryCoverService> &coverService() const { return m_covers; }

    // While a copy runs: the file name, the bytes copied and the file's
    // size, on the main thread, at most about every 50 ms; once more with
    // `finished` when the copy ends (also when it fails).
    std::function<void(const QString &fileName, qint64 copied, qint64 total, bool finished)> onCopyProgress;

    enum class Step {
        staged,    // the copy is in its staging folder; no rows yet (worker)
        committed, // the rows are committed; the folder is not in place yet (worker)
    };
    // Called at each step of each file (tests end the process there to see
    // what a crash leaves). Default: nothing.
    std::function<void(Step step, const QString &filePath)> onStep;

    // Finds "pdf-oxide" and the like: ToolResolver::resolve, each answer
    // kept for 30 s, unless set. Called off the main thread.
    std::function<std::optional<QString>(const QString &name)> resolveTool;

    // Runs when an import's background work is done (tests and benchmarks
    // wait for it). Main thread.
    std::function<void(const QString &itemId)> onBackgroundDone;
    // Runs once an import's own reference record of the item (read from its
    // file or looked up) is written, or a record held with
    // saveSourceReference() in its place; the store has been told. Not run
    // when that save fails. Main thread.
    std::function<void(const QString &itemId)> onReferenceSaved;

    // SHA-256 of the first 65,536 bytes as 64 lower-case hex digits; none
    // for a file that cannot be read or is empty.
    [[nodiscard]] static std::optional<QString> contentHash(const QString &filePath);
    // Whether `stored` begins with every byte of `incoming` (equal, or
    // with sections appended).
    [[nodiscard]] static bool beginsWithFile(const QString &stored, const QString &incoming);
    // The title of an HTML text: the first "<title>" element's text,
    // trimmed; none when empty or absent.
    [[nodiscard]] static std::optional<QString> extractHTMLTitle(const QString &html);
    // The first level-one heading ("# " after spaces and tabs) of a
    // Markdown text, trimmed; none when there is none.
    [[nodiscard]] static std::optional<QString> extractMarkdownTitle(const QString &markdown);
    // The title a first page shows: its line of the largest type (with the
    // line after it when that is of the same size, a title over two lines),
    // at most 300 characters; none for a page without such a line (no text,
    // or only numbers and marks). Pure.
    [[nodiscard]] static std::optional<QString> titleFromFirstPage(const pdf::PDFPageText &text);
    // Whether a PDF's title attribute says nothing of the work: empty, the
    // file's own name, or a file name of the program that made it
    // ("paper.dvi", "Microsoft Word - paper.docx").
    [[nodiscard]] static bool titleAttributeIsAName(const QString &title, const QString &fileName);
    // Whether a PDF's creator attribute names a web browser.
    [[nodiscard]] static bool printedByBrowser(const std::optional<QString> &creator);
    // The address printed on the first page of a PDF printed from a web
    // browser (by its creator attribute), or none.
    [[nodiscard]] static std::optional<QUrl> detectWebSourceURL(const std::optional<QString> &creator,
                                                                const QString &firstPageText);

    // The first DOI on the first three pages of a PDF, without trailing
    // punctuation; none for a file that is not a readable PDF. Any thread.
    [[nodiscard]] static std::optional<QString> extractDOI(const QString &pdfPath);
    // The first DOI in a text, cleaned as extractDOI does.
    [[nodiscard]] static std::optional<QString> findDOI(const QString &text);
    // The record a PDF gets when no DOI is found or its lookup fails: its
    // author text read as people (PersonNames.h).
    [[nodiscard]] static CSLItem fallbackReferenceItem(const QString &title, const QString &author,
                                                       const std::optional<QUrl> &webSource);

    // The trimmed content of the first meta tag whose "property" (or
    // "name") attribute is `key`, in any letter case, the content written
    // after or before that attribute; none when absent or empty.
    [[nodiscard]] static std::optional<QString> extractMetaProperty(const QString &html, const QString &key);
    [[nodiscard]] static std::optional<QString> extractMetaName(const QString &html, const QString &key);
    // The "webpage" record of a stored page: its meta and OpenGraph tags,
    // the title and the source address; today for a date it lacks.
    [[nodiscard]] static CSLItem htmlReferenceItem(const QString &html, const QString &title,
                                                                  const std::optional<QUrl> &sourceURL);

    // "pdf-oxide markdown <pdf>" written to `folder`/content.md when the
    // program is found and succeeds with some output; otherwise nothing.
    // Blocks until the program ends; any thread but the main one.
    static void convertPDFToMarkdown(const QString &pdfPath, const QString &folder,
                                     const std::function<std::optional<QString>(const QString &)> &resolve);

    struct Prepared;
    struct Job;
    enum class Kind { pdf, html, markdown, audio };

private:
    // A job for the file at the back of the queue; none (logged) when there
    // is no such file.
    [[nodiscard]] std::shared_ptr<Job> enqueue(Kind kind, const QString &filePath, const std::optional<QUrl> &sourceURL,
                                               const std::optional<QString> &title,
                                               const std::optional<QString> &markdown,
                                               const std::optional<QUuid> &collectionId);
    // Finishes the prepared jobs at the front and starts the next one's
    // preparation; the job still preparing, or none once the queue is empty.
    [[nodiscard]] std::shared_ptr<Job> serveQueue();
    [[nodiscard]] FileImportResult importKind(Kind kind, const QString &filePath,
                                                        const std::optional<QUrl> &sourceURL,
                                                        const std::optional<QString> &title,
                                                        const std::optional<QString> &markdown,
                                                        const std::optional<QUuid> &collectionId);
    [[nodiscard]] std::shared_ptr<Prepared> prepare(const Job &job);
    // On the worker, once the copy is staged: commits the rows through the
    // store and puts the staged folder in place.
    void commitRows(const Job &job, Prepared &prepared);
    // Every import's commit, on the worker: the rows (joining
    // `collectionId`), then `staged` moved into place, with onStep's
    // committed step between the two for a file's import (a `source`); a
    // folder whose rows may remain after a refused placing is kept for the
    // next start.
    [[nodiscard]] ItemCommit commitStaged(const ItemRecord &item, const AttachmentRecord &attachment,
                                          StagedItemFolder &staged, const std::optional<QUuid> &collectionId,
                                          const QString &source);
    // The duplicate check of every kind: the item whose primary file holds
    // `source` (byte-equal when `byteEqual`). A catalogue that cannot be
    // read skips the check, with a line in the log. Worker.
    [[nodiscard]] std::optional<QUuid> findHolder(const QString &source, bool byteEqual);
    // Tells the store of a prepared job's committed rows and starts its
    // tasks. No waits.
    [[nodiscard]] FileImportResult finish(const Job &job, const Prepared &prepared);
    void reportCopy(const QString &fileName, qint64 copied, qint64 total, bool finished);
    // Each runs `done` on the main thread when it ends. `metadata`, when
    // given, is saved first, so the index sees its abstract.
    void startIndexTask(Kind kind, const LibraryItem &item, const QString &filePath,
                        std::optional<CSLItem> metadata, std::function<void()> done);
    void startCoverTask(Kind kind, const LibraryItem &item, const QString &filePath, std::function<void()> done);
    [[nodiscard]] QCoro::Task<void> fetchReferenceMetadata(QString itemId, QString pdfPath, QString title,
                                                           QString author, std::optional<QUrl> webSource,
                                                           std::function<void()> done);
    // Counts down the background tasks of one import, then reports it.
    [[nodiscard]] std::function<void()> backgroundCountdown(const QString &itemId, int tasks);
    // Tells onReferenceSaved when the import's own save of the item's
    // record has been written.
    void reportOwnSave(const QFuture<std::optional<QString>> &save, const QString &itemId);
    // An embed's committed item: queues its record and starts its index
    // task. No waits.
    void startEmbedTasks(const EmbedImportInput &input, const LibraryItem &inserted);

    [[nodiscard]] QNetworkAccessManager &network();

    LibraryStore &m_store;
    const ReferenceService &m_references;
    URLImportSettings m_urlSettings;
    std::shared_ptr<FTSIndexService> m_fts;
    CrossRefSettings m_crossRef;
    std::unique_ptr<QNetworkAccessManager> m_network; // made on first use, main thread
    QThreadPool m_worker;
    QThreadPool m_syncer; // the copy's sync, while the worker reads the copy
    QThreadPool m_background; // the background tasks; waited for on destruction
    std::shared_ptr<LibraryCoverService> m_covers;
    // The background tasks' reference saves, gathered into shared writes.
    std::unique_ptr<ReferenceSaveQueue> m_saves;
    std::unique_ptr<ImportIdentityCache> m_identity;
    bool m_ownStoreChange = false; // main thread
    std::deque<std::shared_ptr<Job>> m_queue;
    std::unique_ptr<QObject> m_context; // main-thread receiver of worker reports
    // Gives the background tasks every core again once no import has been
    // queued for a moment (child of m_context, main thread).
    QTimer *m_backgroundWidens = nullptr;
    // Lets queued background reports see that the service is gone.
    std::shared_ptr<bool> m_alive;
};

} // namespace vesk
