#include "app/DocumentTab.h"

#include "ui/AppStateLink.h"
#include "import/LibraryCoverService.h"
#include "library/fulltext/FTSIndexService.h"
#include "library/model/LibraryItem.h"
#include "library/store/LibraryStore.h"
#include "pdftools/SecurityViewModel.h"
#include "viewer/VeskloreDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>

namespace vesk {

namespace {

ContentType contentTypeOfTab(TabContentKind kind)
{
    switch (kind) {
    case TabContentKind::pdf: return ContentType::pdf;
    case TabContentKind::html: return ContentType::html;
    case TabContentKind::media: return ContentType::link;
    case TabContentKind::markdown: return ContentType::markdown;
    }
    return ContentType::pdf;
}

} // namespace

DocumentTab::DocumentTab(TabContentKind kind, DocumentViewModel *model, std::optional<QString> storageKey,
                         QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_kind(kind), m_viewModel(model),
      m_storageKey(std::move(storageKey))
{
    if (m_viewModel->parent() == nullptr)
        m_viewModel->setParent(this);
    m_title = m_viewModel->title();
    connect(m_viewModel, &DocumentViewModel::changed, this, &DocumentTab::changed);
}

void DocumentTab::setStorageKey(const std::optional<QString> &storageKey)
{
    if (storageKey == m_storageKey)
        return;
    m_storageKey = storageKey;
    m_viewModel->setItemStorageKey(storageKey);
    emit changed();
}

DocumentTab::DocumentTab(TabContentKind kind, QString title, QObject *parent)
    : DocumentTab(kind, new DocumentViewModel(contentTypeOfTab(kind)), std::nullopt, parent)
{
    m_title = std::move(title);
}

DocumentTab::DocumentTab(std::shared_ptr<HTMLDocument> html, std::optional<QString> storageKey, QObject *parent)
    : DocumentTab(TabContentKind::html, new DocumentViewModel(std::move(html)), std::move(storageKey), parent)
{
}

DocumentTab::DocumentTab(std::shared_ptr<MediaDocument> media, std::optional<QString> storageKey, QObject *parent)
    : DocumentTab(TabContentKind::media, new DocumentViewModel(std::move(media)), std::move(storageKey), parent)
{
}

DocumentTab::DocumentTab(std::shared_ptr<MarkdownDocument> markdown, std::optional<QString> storageKey,
                         QObject *parent)
    : DocumentTab(TabContentKind::markdown, new DocumentViewModel(std::move(markdown)), std::move(storageKey),
                  parent)
{
}

DocumentTab::DocumentTab(VeskloreDocument *document, std::optional<QString> storageKey, QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_kind(TabContentKind::pdf), m_document(document),
      m_storageKey(std::move(storageKey))
{
    Q_ASSERT(document);
    document->setParent(this);
    // The tab keeps the model it was made with, also when a later read
    // (a revert) gives the document a new one.
    m_viewModel = document->documentViewModel();
    m_viewModel->setItemStorageKey(m_storageKey);
    m_title = titleForFile(TabContentKind::pdf, document->filePath());
    connect(m_viewModel, &DocumentViewModel::changed, this, &DocumentTab::changed);
    connect(document, &VeskloreDocument::editedChanged, this, &DocumentTab::changed);
    // Saves encrypt with the document's current model, which a revert
    // replaces while the user keeps editing the passwords on this one: keep
    // the two agreeing, or a save after a revert would drop the encryption.
    const auto forwardSecurity = [this] {
        DocumentViewModel *current = m_document ? m_document->documentViewModel() : nullptr;
        if (!current || current == m_viewModel)
            return;
        SecurityViewModel *mine = m_viewModel->security();
        SecurityViewModel *theirs = current->security();
        if (mine && theirs)
            theirs->setSettings(mine->settings());
    };
    connect(document, &VeskloreDocument::documentModelReplaced, this, forwardSecurity);
    if (SecurityViewModel *security = m_viewModel->security()) {
        connect(security, &SecurityViewModel::settingsChanged, this, forwardSecurity);
        connect(security, &SecurityViewModel::redactionsApplied, this, [this](const QList<int> &pages) {
            m_redactedSinceSave = true;
            m_coverRedactedSinceSave = m_coverRedactedSinceSave || pages.contains(0);
        });
    }
    // After the save that writes a redaction, the item's "content.md" (which
    // the index prefers to the PDF) goes, so the index reads the saved
    // pages, and the item's index entries are made again from them; its
    // cover is drawn again from the saved first page when that changed.
    connect(document, &VeskloreDocument::saved, this, [this](const QString &path) {
        if (!m_redactedSinceSave)
            return;
        // Only a save over the item's own file changes what the item holds;
        // "content.md" lies beside that file.
        const std::optional<LibraryItem> item = m_viewModel->libraryItem();
        const std::optional<QString> own = item ? item->primaryFilePath() : std::nullopt;
        if (!own || QFileInfo(*own).canonicalFilePath() != QFileInfo(path).canonicalFilePath())
            return;
        m_redactedSinceSave = false;
        QFile::remove(QFileInfo(*own).absoluteDir().filePath(QStringLiteral("content.md")));
        if (m_coverRedactedSinceSave) {
            m_coverRedactedSinceSave = false;
            redrawCover(*item, *own);
        }
        AppStateLink *state = m_viewModel->appState();
        if (state && state->ftsIndexService())
            (void)state->ftsIndexService()->indexCollection({item->id.toString(QUuid::WithoutBraces).toUpper()});
    });
}

void DocumentTab::redrawCover(const LibraryItem &item, const QString &pdfPath)
{
    AppStateLink *state = m_viewModel->appState();
    const std::shared_ptr<LibraryCoverService> covers = state ? state->coverService() : nullptr;
    if (!covers)
        return;
    auto *watcher = new QFutureWatcher<std::optional<QByteArray>>(this);
    const QPointer<AppStateLink> alive(state);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, alive, item] {
        watcher->deleteLater();
        const std::optional<QByteArray> cover = watcher->result();
        LibraryStore *store = alive ? alive->libraryItemStore() : nullptr;
        if (cover && store)
            store->updateCover(item, *cover);
    });
    watcher->setFuture(covers->generatePDFCover(pdfPath));
}

bool DocumentTab::isDocumentEdited() const { return m_document ? m_document->hasUnautosavedChanges() : m_edited; }

void DocumentTab::setDocumentEdited(bool edited)
{
    if (m_document) {
        m_document->setDocumentEdited(edited);
        return;
    }
    if (edited == m_edited)
        return;
    m_edited = edited;
    emit changed();
}

QString DocumentTab::titleForFile(TabContentKind kind, const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return QStringLiteral("Untitled");
    const QFileInfo info(*path);
    if (kind == TabContentKind::pdf)
        return info.fileName();
    return info.completeBaseName();
}

} // namespace vesk
