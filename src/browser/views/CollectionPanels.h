#pragma once

// The detail pane's collection panels: the shared header and empty state,
// the statistics panel, the notes panel, the quiz-card panel's stand-in,
// and LibraryCollectionSidebarPanel, which picks one of them by the detail
// tab. Panels are made afresh whenever what they show changes; the notes
// panel reloads on a change of collection, tag or store revision while it
// is shown. Main thread.
//
// Stand-in: CollectionQuizCardsPanelView shows the header and the empty
// state until the quiz-card views land.

#include "browser/CollectionNotes.h"
#include "library/model/LibraryItem.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vesk {

class AppState;

// Title over subtitle, leading edge, 12 points at the sides, 8 above and below.
class CollectionPanelHeader final : public QWidget
{
    Q_OBJECT
public:
    CollectionPanelHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;

private:
    QLabel *m_title;
    QLabel *m_subtitle;
};

// Symbol, semibold title and message, centred.
class CollectionPanelEmptyState final : public QWidget
{
    Q_OBJECT
public:
    CollectionPanelEmptyState(const QString &symbol, const QString &title, const QString &message,
                              QWidget *parent = nullptr);
    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] QString message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol, m_title, m_message;
};

class CollectionMetadataPanelView final : public QWidget
{
    Q_OBJECT
public:
    CollectionMetadataPanelView(AppState *appState, const QString &title, const QList<LibraryItem> &items,
                                QWidget *parent = nullptr);
    [[nodiscard]] CollectionPanelHeader *header() const { return m_header; }
    // The statistic rows as shown: label and value, in order.
    [[nodiscard]] QList<QPair<QString, QString>> statistics() const { return m_stats; }
    // The breakdown rows: label and count; empty without the section.
    [[nodiscard]] QList<QPair<QString, int>> breakdown() const { return m_breakdown; }
    [[nodiscard]] CollectionPanelEmptyState *emptyState() const { return m_empty; }

private:
    CollectionPanelHeader *m_header = nullptr;
    CollectionPanelEmptyState *m_empty = nullptr;
    QList<QPair<QString, QString>> m_stats;
    QList<QPair<QString, int>> m_breakdown;
};

class CollectionNotesPanelView final : public QWidget
{
    Q_OBJECT
public:
    CollectionNotesPanelView(AppState *appState, const QString &title, const QList<LibraryItem> &items,
                             QWidget *parent = nullptr);
    void loadNotes();
    [[nodiscard]] const QList<CollectionNoteRow> &noteRows() const { return m_rows; }
    [[nodiscard]] CollectionPanelHeader *header() const { return m_header; }
    [[nodiscard]] CollectionPanelEmptyState *emptyState() const { return m_empty; }
    // What a click on a row does.
    void selectRow(int index);

private:
    void rebuildContent();
    QPointer<AppState> m_appState;
    QString m_title;
    QList<LibraryItem> m_items;
    QList<CollectionNoteRow> m_rows;
    QVBoxLayout *m_layout = nullptr;
    CollectionPanelHeader *m_header = nullptr;
    CollectionPanelEmptyState *m_empty = nullptr;
    QWidget *m_content = nullptr;
};

class CollectionQuizCardsPanelView final : public QWidget
{
    Q_OBJECT
public:
    CollectionQuizCardsPanelView(AppState *appState, const QString &title, QWidget *parent = nullptr);
};

class LibraryCollectionSidebarPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit LibraryCollectionSidebarPanel(AppState *appState, QWidget *parent = nullptr);
    // The panel shown now (none under the chat tab or without a tab).
    [[nodiscard]] QWidget *panel() const { return m_panel; }
    void rebuild();

private:
    QPointer<AppState> m_appState;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_panel;
};

} // namespace vesk
