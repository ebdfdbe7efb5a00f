#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

#include "app/DocumentState.h"
#include "app/SecuritySettings.h"

namespace vesk {

class AppState;
class VeskloreDocument;

// What an open tab shows.
enum class TabContentKind { pdf, html, media, markdown };

// The per-tab document model as far as the shell reads it. Main thread.
//
// Stand-in: the document viewer's model replaces this; it keeps these names.
class DocumentViewModel final : public QObject
{
    Q_OBJECT
public:
    explicit DocumentViewModel(TabContentKind kind, QObject *parent = nullptr)
        : QObject(parent), m_kind(kind), m_state(new DocumentState(this))
    {
        connect(m_state, &DocumentState::changed, this, &DocumentViewModel::changed);
    }
    // A PDF tab's model over its document, held weakly.
    explicit DocumentViewModel(VeskloreDocument *document, QObject *parent = nullptr);

    [[nodiscard]] TabContentKind contentKind() const { return m_kind; }
    [[nodiscard]] DocumentState *state() const { return m_state; }
    [[nodiscard]] VeskloreDocument *document() const;
    // Set when the document belongs to a library item.
    [[nodiscard]] std::optional<QString> itemStorageKey() const { return m_itemStorageKey; }
    void setItemStorageKey(std::optional<QString> key)
    {
        if (key == m_itemStorageKey)
            return;
        m_itemStorageKey = std::move(key);
        emit changed();
    }
    [[nodiscard]] AppState *appState() const;
    void setAppState(AppState *state);

    // The passwords and permissions chosen for the document (none and all
    // allowed by default); the document's save encrypts with them.
    [[nodiscard]] const SecuritySettings &securitySettings() const { return m_security; }
    void setSecuritySettings(const SecuritySettings &settings)
    {
        if (settings == m_security)
            return;
        m_security = settings;
        emit changed();
    }

signals:
    void changed();

private:
    TabContentKind m_kind;
    DocumentState *m_state;
    std::optional<QString> m_itemStorageKey;
    QPointer<QObject> m_appState;
    QPointer<QObject> m_document;
    SecuritySettings m_security;
};

// One open document tab: a constant id, its content and document model,
// and a title the strip shows. Main thread.
class DocumentTab final : public QObject
{
    Q_OBJECT
public:
    // A tab over a document kind the shell does not open itself yet (web
    // page, media, Markdown) or a placeholder in view tests.
    DocumentTab(TabContentKind kind, QString title, QObject *parent = nullptr);
    // A PDF tab; takes ownership of the document. Titled by the file's name
    // with its extension, "Untitled" without a file.
    explicit DocumentTab(VeskloreDocument *document, std::optional<QString> storageKey = std::nullopt,
                         QObject *parent = nullptr);

    [[nodiscard]] QUuid id() const { return m_id; }
    [[nodiscard]] TabContentKind content() const { return m_kind; }
    // The PDF tab's document; nullptr for other kinds.
    [[nodiscard]] VeskloreDocument *pdfDocument() const { return m_document; }
    [[nodiscard]] DocumentViewModel *viewModel() const { return m_viewModel; }
    [[nodiscard]] std::optional<QString> storageKey() const { return m_storageKey; }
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
    QUuid m_id;
    TabContentKind m_kind;
    QString m_title;
    DocumentViewModel *m_viewModel = nullptr;
    VeskloreDocument *m_document = nullptr;
    std::optional<QString> m_storageKey;
    bool m_edited = false;
};

} // namespace vesk
