// Opening documents into tabs: files from disk (openDocument and its three
// roads) and library items (openLibraryItem and the four item openers).
//
// Every opener either brings the tab that already shows the document to
// the front, or builds the document of its kind, wraps it in a tab, links
// the tab's model to the library services, appends the tab and makes it
// active. A failure is reported through presentAlert (and, where said, a
// log line in "open") and leaves openTabs and the active tab as they were;
// what was done before it stays (the last-opened time of an item, an item
// an import created).
//
// The PDF road of a file from disk reads the file as a PDF before it asks
// the import for an item, so a file that is not a PDF never becomes a
// library item. Its tab is shown before the import (which copies and
// syncs the whole file) unless a library item's tab may already show the
// file; the import's wait paints the window, so the first page is up while
// the copy is made, and the tab then links to the new item.
//
// Main thread; imports and alerts run to completion inside the call.

#include "app/AppState.h"
#include "viewer/AnnotationViewModel.h"
#include "platform/core/Text.h"

#include "app/PDFDocumentController.h"
#include "documents/HTMLDocument.h"
#include "documents/MarkdownDocument.h"
#include "documents/MediaDocument.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/model/LibraryItem.h"
#include "library/support/LogCategory.h"
#include "library/support/VeskloreError.h"
#include "platform/core/Error.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "VeskAI/SyncWait.h"
#include "viewer/VeskloreDocument.h"

#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace vesk {

namespace {

// The kind of item named in the missing-metadata alert.
QString openedKindLabel(const Attachment *primary)
{
    if (!primary)
        return QStringLiteral("PDF");
    switch (primary->contentType) {
    case ContentType::pdf: return QStringLiteral("PDF");
    case ContentType::html: return QStringLiteral("Web");
    case ContentType::markdown: return QStringLiteral("Note");
    case ContentType::audio: return QStringLiteral("Audio");
    case ContentType::link: return QStringLiteral("Bookmark");
    }
    return QStringLiteral("PDF");
}

ShellAlert missingFileAlert(const QString &title, const QString &itemTitle)
{
    return {AlertStyle::warning, title,
            QStringLiteral("The file \"") + itemTitle + QStringLiteral("\" could not be found in managed storage."),
            {QStringLiteral("OK")}};
}

std::optional<QString> primaryAttachmentId(const LibraryItem &item)
{
    const Attachment *primary = item.primaryAttachment();
    return primary ? std::optional(CatalogDatabase::uuidText(primary->id)) : std::nullopt;
}

bool fileExists(const std::optional<QString> &path) { return path && !path->isEmpty() && QFileInfo::exists(*path); }

} // namespace

ShellAlert alertForError(const VeskError &error, const QString &subject)
{
    return {AlertStyle::warning, error.userMessage(), subject, {QStringLiteral("OK")}};
}

void AppState::showAlert(const ShellAlert &alert) const
{
    if (!presentAlert)
        return;
    // Titles and file names come from outside: control and bidi-formatting
    // characters are written out so they cannot reshape the sentence.
    ShellAlert shown = alert;
    shown.title = text::escapeControlCharacters(alert.title);
    shown.informativeText = text::escapeControlCharacters(alert.informativeText);
    presentAlert(shown);
}

void AppState::linkServices(DocumentViewModel *model)
{
    model->setDatabase(m_catalog.get());
    model->setReferenceService(m_referenceService.get());
    model->setLibraryStore(m_libraryStore ? m_libraryStore->store() : nullptr);
    model->setAppState(this);
}

void AppState::linkToLibrary(DocumentViewModel *model, const std::optional<QString> &storageKey,
                             const std::optional<QString> &attachmentId)
{
    linkServices(model);
    model->setItemStorageKey(storageKey);
    model->setAttachmentId(attachmentId);
    // A PDF is the source of its marks: rows its file no longer holds go.
    // Read off the main thread after the tab's first paint, so a long book
    // opens as fast as a paper.
    if (model->contentType() == ContentType::pdf && model->document())
        model->annotation()->syncWithDocumentInBackground();
}

void AppState::showOpenedTab(DocumentTab *tab)
{
    if (VeskloreDocument *document = tab->pdfDocument()) {
        if (PDFDocumentController *controller = PDFDocumentController::shared())
            controller->addDocument(document);
    }
    addTab(tab);
    clearWindowTitle();
}

DocumentTab *AppState::pdfTabShowing(const QString &path) const
{
    for (DocumentTab *tab : m_tabs) {
        if (tab->content() == TabContentKind::pdf && tab->pdfDocument() && tab->pdfDocument()->filePath() == path)
            return tab;
    }
    return nullptr;
}

DocumentTab *AppState::tabWithStorageKey(const QString &storageKey) const
{
    for (DocumentTab *tab : m_tabs) {
        if (tab->storageKey() && *tab->storageKey() == storageKey)
            return tab;
    }
    return nullptr;
}

// --- Library items ---------------------------------------------------------------

DocumentTab *AppState::openLibraryItem(const LibraryItem &item)
{
    // First, so a reused tab, a missing file and an audio item count as
    // opened too.
    if (m_libraryStore)
        m_libraryStore->markOpened(item.id);
    const Attachment *primary = item.primaryAttachment();
    if (!primary)
        return openPDFItem(item);
    switch (primary->contentType) {
    case ContentType::pdf: return openPDFItem(item);
    case ContentType::html: return openWebPageItem(item);
    case ContentType::markdown: return openMarkdownItem(item);
    case ContentType::link: return openMediaItem(item);
    case ContentType::audio: return nullptr;
    }
    return nullptr;
}

DocumentTab *AppState::openPDFItem(const LibraryItem &item)
{
    const Attachment *primary = item.primaryAttachment();
    // Nothing for an item whose stored names are not safe path components.
    const std::optional<QString> path = item.primaryFilePath();
    if (path) {
        if (DocumentTab *open = pdfTabShowing(*path)) {
            selectTab(open->id());
            return open;
        }
    }
    if (!fileExists(path)) {
        logError(LogCategory::open,
                 QStringLiteral("Cannot open PDF \"%1\": file not found at %2 (primaryAttachment=%3, attachments=%4)")
                     .arg(item.title, path.value_or(QStringLiteral("(no valid stored path)")),
                          primary ? primary->storageKey : QStringLiteral("null"),
                          QString::number(item.attachments.size())));
        showAlert(missingFileAlert(QStringLiteral("Cannot Open PDF"), item.title));
        return nullptr;
    }
    auto document = std::make_unique<VeskloreDocument>();
    try {
        document->readFromFile(*path);
    } catch (const VeskError &error) {
        logError(LogCategory::open, QStringLiteral("Failed to read PDF: ") + item.title + QStringLiteral(" — ") +
                                        error.userMessage());
        showAlert(alertForError(error, item.title));
        return nullptr;
    }
    PDFDocumentController::noteNewRecentDocument(*path);
    auto *tab = new DocumentTab(document.release(), item.storageKey);
    linkToLibrary(tab->viewModel(), item.storageKey, primaryAttachmentId(item));
    tab->setTitle(primary ? primary->fileName : QString());
    showOpenedTab(tab);
    return tab;
}

DocumentTab *AppState::openWebPageItem(const LibraryItem &item)
{
    if (DocumentTab *open = tabWithStorageKey(item.storageKey)) {
        selectTab(open->id());
        return open;
    }
    const Attachment *primary = item.primaryAttachment();
    const std::optional<QString> path = item.primaryFilePath();
    if (!fileExists(path)) {
        showAlert(missingFileAlert(QStringLiteral("Cannot Open Web Page"), item.title));
        return nullptr;
    }
    std::shared_ptr<HTMLDocument> html;
    try {
        html = std::make_shared<HTMLDocument>(QUrl::fromLocalFile(*path),
                                              primary ? primary->sourceURL : std::optional<QUrl>());
    } catch (const VeskError &error) {
        logError(LogCategory::open, QStringLiteral("Failed to open HTML document: ") + item.title +
                                        QStringLiteral(" — ") + error.userMessage());
        showAlert(alertForError(error, item.title));
        return nullptr;
    }
    auto *tab = new DocumentTab(std::move(html), item.storageKey);
    linkToLibrary(tab->viewModel(), item.storageKey, primaryAttachmentId(item));
    tab->setTitle(item.title);
    showOpenedTab(tab);
    return tab;
}

DocumentTab *AppState::openMarkdownItem(const LibraryItem &item)
{
    if (DocumentTab *open = tabWithStorageKey(item.storageKey)) {
        selectTab(open->id());
        return open;
    }
    const std::optional<QString> path = item.primaryFilePath();
    if (!fileExists(path)) {
        showAlert(missingFileAlert(QStringLiteral("Cannot Open Note"), item.title));
        return nullptr;
    }
    std::shared_ptr<MarkdownDocument> markdown;
    try {
        markdown = std::make_shared<MarkdownDocument>(QUrl::fromLocalFile(*path));
    } catch (const VeskError &error) {
        logError(LogCategory::open, QStringLiteral("Failed to open markdown: ") + item.title + QStringLiteral(" — ") +
                                        error.userMessage());
        showAlert(alertForError(error, item.title));
        return nullptr;
    }
    auto *tab = new DocumentTab(std::move(markdown), item.storageKey);
    linkToLibrary(tab->viewModel(), item.storageKey, primaryAttachmentId(item));
    tab->setTitle(item.title);
    showOpenedTab(tab);
    return tab;
}

DocumentTab *AppState::openMediaItem(const LibraryItem &item)
{
    const Attachment *primary = item.primaryAttachment();
    if (!primary)
        return nullptr;
    if (DocumentTab *open = tabWithStorageKey(item.storageKey)) {
        selectTab(open->id());
        return open;
    }
    const std::optional<QString> metadataFile = primary->filePath();
    const std::optional<QString> folder =
        CatalogDatabase::checkedAttachmentDirectory(primary->itemStorageKey, primary->storageKey);
    if (!fileExists(metadataFile) || !folder) {
        showAlert({AlertStyle::warning, QStringLiteral("Cannot Open ") + openedKindLabel(primary),
                   QStringLiteral("The metadata for \"") + item.title + QStringLiteral("\" could not be found."),
                   {QStringLiteral("OK")}});
        return nullptr;
    }
    std::shared_ptr<MediaDocument> media;
    try {
        media = std::make_shared<MediaDocument>(QUrl::fromLocalFile(*folder));
    } catch (const VeskError &error) {
        logError(LogCategory::open, QStringLiteral("Failed to open media item: ") + item.title +
                                        QStringLiteral(" — ") + error.userMessage());
        showAlert(alertForError(error, item.title));
        return nullptr;
    }
    auto *tab = new DocumentTab(media, item.storageKey);
    linkToLibrary(tab->viewModel(), item.storageKey, primaryAttachmentId(item));
    // A video embed shows its card until the user opens the live page.
    if (media->metadata().embedType.value_or(QStringLiteral("link")) != QLatin1String("youtube"))
        tab->viewModel()->setLiveURL(media->sourceURL());
    tab->setTitle(item.title);
    showOpenedTab(tab);
    return tab;
}

// --- Files from disk -------------------------------------------------------------------

DocumentTab *AppState::openDocument(const QString &path, std::optional<QString> *failure)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
        return openHTMLFile(path, failure);
    if (extension == QLatin1String("md") || extension == QLatin1String("markdown"))
        return openMarkdownFile(path, failure);
    return openPDFFile(path, failure);
}

DocumentTab *AppState::openPDFFile(const QString &chosen, std::optional<QString> *failure)
{
    const QString url = QFileInfo(chosen).absoluteFilePath();
    const QString name = QFileInfo(url).fileName();
    const auto fail = [&](const VeskError &error, const QString &fileName) -> DocumentTab * {
        logError(LogCategory::open,
                 QStringLiteral("Failed to read PDF: ") + fileName + QStringLiteral(" — ") + error.userMessage());
        showAlert(alertForError(error, fileName));
        if (failure)
            *failure = error.userMessage();
        return nullptr;
    };
    if (DocumentTab *open = pdfTabShowing(url)) {
        selectTab(open->id());
        return open;
    }
    if (!QFileInfo(url).isFile())
        return fail(VeskloreError::fileNotFound(url), name);

    // The chosen file must read as a PDF before the library takes it in.
    auto document = std::make_unique<VeskloreDocument>();
    logInfo(LogCategory::open, QStringLiteral("Reading PDF from: ") + url);
    try {
        document->readFromFile(url);
    } catch (const VeskError &error) {
        return fail(error, name);
    }

    // The import copies and syncs the whole file: the tab shows the chosen
    // file at once and the import runs while its first page paints. Only
    // when a library item's tab is open may that tab hold the file already,
    // and then the import answers before any tab is made.
    const bool holderMayBeOpen = std::any_of(m_tabs.cbegin(), m_tabs.cend(), [](const DocumentTab *tab) {
        return tab->content() == TabContentKind::pdf && tab->storageKey();
    });
    QPointer<DocumentTab> early;
    const bool showsEarly = m_importService && !holderMayBeOpen;
    if (showsEarly) {
        early = new DocumentTab(document.release(), std::nullopt);
        linkServices(early->viewModel());
        early->setTitle(name);
        showOpenedTab(early);
    }
    const auto earlyTabGone = [&] { return early.isNull() || !m_tabs.contains(early.data()); };

    const std::optional<LibraryItem> item = m_importService ? m_importService->importPDF(url) : std::nullopt;
    // Closed while the import ran (a second launch's hand-off): nothing
    // more to show.
    if (showsEarly && earlyTabGone())
        return nullptr;
    const std::optional<QString> stored = item ? item->primaryFilePath() : std::nullopt;
    QString fileURL = url;
    if (item && stored && *stored != url) {
        // A new import's copy is byte for byte the chosen file; a file the
        // library held already may have grown by saved marks there.
        const bool sameBytes = QFileInfo(*stored).size() == QFileInfo(url).size();
        if (early && sameBytes) {
            fileURL = *stored;
            logInfo(LogCategory::open, QStringLiteral("Reading PDF from: ") + fileURL);
            // The copy must read too; on a worker, while the first page
            // paints (a long book's page tree takes a while).
            const bool readable = ai::waitForResult(QtConcurrent::run(workerPool(), [fileURL] {
                try {
                    return pdf::PDFDocument::open(fileURL, pdf::PDFOpenMode::readOnly) != nullptr;
                } catch (const VeskError &) {
                    return false;
                }
            }));
            if (earlyTabGone())
                return nullptr;
            if (!readable) {
                (void)closeTab(early->id());
                return fail(VeskloreError::plain(VeskloreError::Code::invalidPDF), QFileInfo(fileURL).fileName());
            }
            // The tab saves to the library's copy.
            early->pdfDocument()->moveToCopy(fileURL);
        } else {
            if (early) {
                (void)closeTab(early->id());
                early = nullptr;
            }
            if (DocumentTab *open = pdfTabShowing(*stored)) {
                selectTab(open->id());
                return open;
            }
            // The tab shows, and saves to, the library's copy.
            fileURL = *stored;
            document = std::make_unique<VeskloreDocument>();
            logInfo(LogCategory::open, QStringLiteral("Reading PDF from: ") + fileURL);
            try {
                document->readFromFile(fileURL);
            } catch (const VeskError &error) {
                return fail(error, QFileInfo(fileURL).fileName());
            }
        }
    }
    logInfo(LogCategory::open, QStringLiteral("Successfully read PDF: ") + QFileInfo(fileURL).fileName());
    PDFDocumentController::noteNewRecentDocument(url);
    if (item && m_libraryStore)
        m_libraryStore->markOpened(item->id);

    const std::optional<QString> storageKey = item ? std::optional(item->storageKey) : std::nullopt;
    DocumentTab *tab = early ? early.data() : new DocumentTab(document.release(), storageKey);
    tab->setStorageKey(storageKey);
    linkToLibrary(tab->viewModel(), storageKey, item ? primaryAttachmentId(*item) : std::nullopt);
    if (item) {
        const Attachment *primary = item->primaryAttachment();
        tab->setTitle(primary ? primary->fileName : QString());
    } else {
        tab->setTitle(name);
    }
    if (!early)
        showOpenedTab(tab);
    return tab;
}

DocumentTab *AppState::openHTMLFile(const QString &chosen, std::optional<QString> *failure)
{
    const QString url = QFileInfo(chosen).absoluteFilePath();
    // No tab is reused: every successful call opens a new one.
    const std::optional<LibraryItem> item =
        m_importService ? m_importService->importHTML(url, std::nullopt) : std::nullopt;
    const std::optional<QString> stored = item ? item->primaryFilePath() : std::nullopt;
    const QString htmlPath = stored.value_or(url);
    const Attachment *primary = item ? item->primaryAttachment() : nullptr;
    std::shared_ptr<HTMLDocument> html;
    try {
        html = std::make_shared<HTMLDocument>(QUrl::fromLocalFile(htmlPath),
                                              primary ? primary->sourceURL : std::optional<QUrl>());
    } catch (const VeskError &error) {
        const QString name = QFileInfo(url).fileName();
        logError(LogCategory::open, QStringLiteral("Failed to open HTML: ") + name + QStringLiteral(" — ") +
                                        error.userMessage());
        showAlert(alertForError(error, name));
        if (failure)
            *failure = error.userMessage();
        return nullptr;
    }
    const std::optional<QString> storageKey = item ? std::optional(item->storageKey) : std::nullopt;
    auto *tab = new DocumentTab(std::move(html), storageKey);
    linkToLibrary(tab->viewModel(), storageKey, item ? primaryAttachmentId(*item) : std::nullopt);
    tab->setTitle(item ? item->title : QFileInfo(url).completeBaseName());
    showOpenedTab(tab);
    if (item && m_libraryStore)
        m_libraryStore->markOpened(item->id);
    return tab;
}

DocumentTab *AppState::openMarkdownFile(const QString &chosen, std::optional<QString> *failure)
{
    const QString url = QFileInfo(chosen).absoluteFilePath();
    for (DocumentTab *open : std::as_const(m_tabs)) {
        const std::shared_ptr<MarkdownDocument> &markdown = open->markdownDocument();
        if (open->content() == TabContentKind::markdown && markdown && markdown->fileURL().toLocalFile() == url) {
            selectTab(open->id());
            return open;
        }
    }
    std::shared_ptr<MarkdownDocument> markdown;
    try {
        markdown = std::make_shared<MarkdownDocument>(QUrl::fromLocalFile(url));
    } catch (const VeskError &error) {
        const QString name = QFileInfo(url).fileName();
        logError(LogCategory::open, QStringLiteral("Failed to open markdown: ") + name + QStringLiteral(" — ") +
                                        error.userMessage());
        showAlert(alertForError(error, name));
        if (failure)
            *failure = error.userMessage();
        return nullptr;
    }
    // Opened where it is: outside the library, linked to the state only.
    auto *tab = new DocumentTab(std::move(markdown), std::nullopt);
    tab->viewModel()->setAppState(this);
    tab->setTitle(QFileInfo(url).completeBaseName());
    showOpenedTab(tab);
    return tab;
}

} // namespace vesk
