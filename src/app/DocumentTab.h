#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

#include "viewer/DocumentViewModel.h"

namespace vesk {

class HTMLDocument;
class MarkdownDocument;
class MediaDocument;
class VeskloreDocument;
struct LibraryItem;

// What an open tab shows.
enum class TabContentKind { pdf, html, media, markdown };

// One open document tab: a constant id, its content and document model,
// the storage key of the library item it shows, and a title the strip
// shows. Main thread.
class DocumentTab final : public QObject
{
    Q_OBJECT
public:
    // A PDF tab; takes ownership of the document and keeps the model the
    // document has now (a later read gives the document a new one). Titled
    // by the file's name with its extension, "Untitled" without a file.
    explicit DocumentTab(VeskloreDocument *document, std::optional<QString> storageKey = std::nullopt,
                         QObject *parent = nullptr);
    // A web tab with a new model; titled by the HTML file's name without
    // its extension.
    DocumentTab(std::shared_ptr<HTMLDocument> html, std::optional<QString> storageKey, QObject *parent = nullptr);
    // A media tab with a new model; titled by the media title.
    DocumentTab(std::shared_ptr<MediaDocument> media, std::optional<QString> storageKey, QObject *parent = nullptr);
    // A Markdown tab with a new model; titled by the file's name without
    // its extension.
    DocumentTab(std::shared_ptr<MarkdownDocument> markdown, std::optional<QString> storageKey,
                QObject *parent = nullptr);
    // A tab of a kind without its document: placeholders in the shell's
    // views and their tests.
    DocumentTab(TabContentKind kind, QString title, QObject *parent = nullptr);

    [[nodiscard]] QUuid id() const { return m_id; }
    [[nodiscard]] TabContentKind content() const { return m_kind; }
    // The tab's document of each kind; null for the other kinds.
    [[nodiscard]] VeskloreDocument *pdfDocument() const { return m_document; }
    [[nodiscard]] const std::shared_ptr<HTMLDocument> &htmlDocument() const { return m_viewModel->html(); }
    [[nodiscard]] const std::shared_ptr<MediaDocument> &mediaDocument() const { return m_viewModel->mediaDocument(); }
    [[nodiscard]] const std::shared_ptr<MarkdownDocument> &markdownDocument() const
    {
        return m_viewModel->markdownDocument();
    }
    [[nodiscard]] DocumentViewModel *viewModel() const { return m_viewModel; }
    [[nodiscard]] std::optional<QString> storageKey() const { return m_storageKey; }
    // The library item the tab shows, once an import has made it.
    void setStorageKey(const std::optional<QString> &storageKey);
    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString &title)
    {
        if (title == m_title)
            return;
        m_title = title;
        emit titleChanged(title);
        emit changed();
    }
    // A PDF document's unautosaved or edited state.
    [[nodiscard]] bool isDocumentEdited() const;
    void setDocumentEdited(bool edited);
    // The unsaved-changes dot shows only for PDF documents.
    [[nodiscard]] bool showsUnsavedDot() const { return content() == TabContentKind::pdf && isDocumentEdited(); }

    // The title rule for a document file: the name with its extension for
    // PDF, without it for the other kinds.
    [[nodiscard]] static QString titleForFile(TabContentKind kind, const std::optional<QString> &path);

signals:
    void titleChanged(const QString &title);
    void changed();

private:
    // Makes the item's cover again from its file, saved at `pdfPath`.
    void redrawCover(const LibraryItem &item, const QString &pdfPath);

    DocumentTab(TabContentKind kind, DocumentViewModel *model, std::optional<QString> storageKey, QObject *parent);

    QUuid m_id;
    TabContentKind m_kind;
    QString m_title;
    DocumentViewModel *m_viewModel = nullptr;
    VeskloreDocument *m_document = nullptr;
    std::optional<QString> m_storageKey;
    // Redacted since the last save: the item's extracted text and index
    // entries still hold what was removed until the save rewrites them.
    bool m_redactedSinceSave = false;
    // Page 1 among the redacted pages: the item's cover shows what was removed.
    bool m_coverRedactedSinceSave = false;
    bool m_edited = false;
};

} // namespace vesk
