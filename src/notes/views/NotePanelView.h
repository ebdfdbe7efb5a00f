#pragma once

// The notes panel of one document or library item: while a note is open,
// only the note editor screen; otherwise a header ("Notes" and New Note)
// over the note list, or over the empty state when the item has no notes.
// Which face shows is a function of the notes model alone. Hosts: the
// document's right panel in its notes mode, and the library inspector.
// Main thread.

#include "notes/NotesViewModel.h"

#include <QPointer>
#include <QWidget>

class QStackedWidget;
class QToolButton;

namespace vesk {

class NoteEditorView;
class NoteListView;

class NotePanelView final : public QWidget
{
    Q_OBJECT
public:
    explicit NotePanelView(NotesViewModel *notesVM, QWidget *parent = nullptr);

    enum class Face { emptyState, list, editor };
    [[nodiscard]] Face face() const;
    [[nodiscard]] NotesViewModel *notesVM() const { return m_notesVM; }
    [[nodiscard]] QToolButton *newNoteButton() const { return m_newNote; }
    [[nodiscard]] NoteListView *listView() const { return m_list; }
    [[nodiscard]] NoteEditorView *editorView() const { return m_editor; }

private:
    void evaluate();

    QPointer<NotesViewModel> m_notesVM;
    QStackedWidget *m_faces;
    QWidget *m_listFace;
    QStackedWidget *m_listBody;
    QWidget *m_empty;
    NoteListView *m_list;
    NoteEditorView *m_editor;
    QToolButton *m_newNote;
};

} // namespace vesk
