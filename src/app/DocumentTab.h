#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

#include "app/DocumentState.h"

namespace vesk {

class AppState;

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

    [[nodiscard]] TabContentKind contentKind() const { return m_kind; }
    [[nodiscard]] DocumentState *state() const { return m_state; }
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

signals:
    void changed();

private:
    TabContentKind m_kind;
    DocumentState *m_state;
    std::optional<QString> m_itemStorageKey;
    QPointer<QObject> m_appState;
};

// One open document tab. Main thread.
//
// Stand-in: the application state's tab record replaces this; it keeps
// `id`, `title`, `content` and `viewModel`.
class DocumentTab final : public QObject
{
    Q_OBJECT
public:
    DocumentTab(TabContentKind kind, QString title, QObject *parent = nullptr)
        : QObject(parent), m_id(QUuid::createUuid()), m_title(std::move(title)),
          m_viewModel(new DocumentViewModel(kind, this))
    {
        connect(m_viewModel, &DocumentViewModel::changed, this, &DocumentTab::changed);
    }

    [[nodiscard]] QUuid id() const { return m_id; }
    [[nodiscard]] TabContentKind content() const { return m_viewModel->contentKind(); }
    [[nodiscard]] DocumentViewModel *viewModel() const { return m_viewModel; }
    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString &title)
    {
        if (title == m_title)
            return;
        m_title = title;
        emit titleChanged(title);
        emit changed();
    }
    // A PDF document's unautosaved or edited state, as its document reports it.
    [[nodiscard]] bool isDocumentEdited() const { return m_edited; }
    void setDocumentEdited(bool edited)
    {
        if (edited == m_edited)
            return;
        m_edited = edited;
        emit changed();
    }
    // The unsaved-changes dot shows only for PDF documents.
    [[nodiscard]] bool showsUnsavedDot() const { return content() == TabContentKind::pdf && m_edited; }

signals:
    void titleChanged(const QString &title);
    void changed();

private:
    QUuid m_id;
    QString m_title;
    DocumentViewModel *m_viewModel;
    bool m_edited = false;
};

} // namespace vesk
