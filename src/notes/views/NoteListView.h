#pragma once

// The note list of the notes panel: the model's groups ("Pinned", then one
// per month) under small headers, each note a row with its pin mark, title
// ("New Note" when it has none) and last change ("dd/MM/yyyy"). A click
// opens the note; the context menu pins, unpins or deletes it.
//
// A lazy model/view list: NoteListModel flattens the groups into header and
// note rows, NoteRowView paints one row at a time, so only rows on screen
// cost anything. Fonts follow "globalFontSize" (headers size - 2, titles
// size - 1), with the serif design only for "globalFontFamily" "serif".
// The list re-reads the model whenever its notes or selection change.
// Main thread.

#include "notes/NotesViewModel.h"

#include "notes/store/Note.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

class QMenu;

namespace vesk {


// "Pin to Top" or "Unpin", a divider, "Delete Note": the menu of a list row
// and of the editor's More options. Neither asks first.
[[nodiscard]] QMenu *makeNoteActionsMenu(NotesViewModel *model, const Note &note, QWidget *parent);

class NoteListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1,
        NoteIdRole,
        DateTextRole,
        PinnedRole,
        SelectedRole,
    };

    explicit NoteListModel(NotesViewModel *notes, QObject *parent = nullptr);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    // Display: the header's key, or the note's shown title.
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] std::optional<Note> noteAt(int row) const;
    void reload();

private:
    struct Row
    {
        QString header; // when isHeader
        Note note;
        bool isHeader = false;
    };
    QPointer<NotesViewModel> m_notes;
    QList<Row> m_rows;
};

// Paints one row of the list: a group header or a note.
class NoteRowView final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    [[nodiscard]] static QFont headerFont();
    [[nodiscard]] static QFont titleFont();
};

class NoteListView final : public QListView
{
    Q_OBJECT
public:
    explicit NoteListView(NotesViewModel *notes, QWidget *parent = nullptr);
    [[nodiscard]] NoteListModel *listModel() const { return m_model; }
    // The context menu of a note row (the caller owns it).
    [[nodiscard]] QMenu *contextMenuForRow(int row);

private:
    QPointer<NotesViewModel> m_notes;
    NoteListModel *m_model;
};

} // namespace vesk
