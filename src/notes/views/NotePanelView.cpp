/*
 * Builds the panel's widgets once and then only switches between them. An outer stack holds the
 * list face and the editor, and an inner stack within the list face holds the empty state and the
 * list. The notes model's two signals both lead to evaluate(), which sets both stacks from the
 * model's current state. The New Note button only calls the model, so the visible face changes
 * when the model signals.
 */
#include "notes/views/NotePanelView.h"

#include "ui/VeskStyle.h"
#include "ui/controls/StyledLabel.h"
#include "ui/controls/Symbols.h"
#include "notes/NotesViewModel.h"
#include "notes/views/NoteEditorView.h"
#include "notes/views/NoteListView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

NotePanelView::NotePanelView(NotesViewModel *notesVM, QWidget *parent) : QWidget(parent), m_notesVM(notesVM)
{
    setObjectName(QStringLiteral("vesk_note_panel"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_faces = new QStackedWidget(this);
    root->addWidget(m_faces);

    m_listFace = new QWidget(m_faces);
    auto *listColumn = new QVBoxLayout(m_listFace);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->setSpacing(8);
    header->addWidget(styledLabel(tr("Notes"), style::systemFont(16, QFont::DemiBold), style::primaryText(), m_listFace));
    header->addStretch(1);
    m_newNote = new QToolButton(m_listFace);
    m_newNote->setObjectName(QStringLiteral("notePanelNew"));
    m_newNote->setAutoRaise(true);
    m_newNote->setIcon(symbols::icon(QStringLiteral("square.and.pencil"), style::secondaryText(), 16));
    m_newNote->setIconSize(QSize(16, 16));
    m_newNote->setToolTip(tr("New Note"));
    m_newNote->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_newNote);
    listColumn->addLayout(header);

    m_listBody = new QStackedWidget(m_listFace);
    m_empty = new QWidget(m_listBody);
    m_empty->setObjectName(QStringLiteral("notesEmptyState"));
    auto *empty = new QVBoxLayout(m_empty);
    empty->setSpacing(12);
    // This stretch and the one after the caption share the spare height, which keeps the block
    // vertically centred.
    empty->addStretch(1);
    auto *icon = new QLabel(m_empty);
    icon->setPixmap(symbols::icon(QStringLiteral("note.text"), style::tertiaryText(), 40).pixmap(40, 40));
    icon->setAlignment(Qt::AlignHCenter);
    empty->addWidget(icon);
    QLabel *headline = styledLabel(tr("No Notes Yet"), style::systemFont(16, QFont::DemiBold), style::secondaryText(), m_empty);
    headline->setAlignment(Qt::AlignHCenter);
    empty->addWidget(headline);
    QLabel *caption = styledLabel(tr("Create a note to capture your thoughts about this document."), style::systemFont(14),
                            style::tertiaryText(), m_empty);
    caption->setAlignment(Qt::AlignHCenter);
    caption->setWordWrap(true);
    caption->setContentsMargins(24, 0, 24, 0);
    empty->addWidget(caption);
    empty->addStretch(1);
    m_list = new NoteListView(notesVM, m_listBody);
    m_listBody->addWidget(m_empty);
    m_listBody->addWidget(m_list);
    // The stretch factor gives the body all the height left below the header.
    listColumn->addWidget(m_listBody, 1);

    m_editor = new NoteEditorView(notesVM, m_faces);
    m_faces->addWidget(m_listFace);
    m_faces->addWidget(m_editor);

    connect(m_newNote, &QToolButton::clicked, this, [this] {
        if (m_notesVM)
            m_notesVM->createNote();
    });
    // A null model skips the connections, and evaluate() then settles on the empty state for good.
    if (notesVM) {
        connect(notesVM, &NotesViewModel::selectedNoteIdChanged, this, &NotePanelView::evaluate);
        connect(notesVM, &NotesViewModel::notesChanged, this, &NotePanelView::evaluate);
    }
    // The model may already have an open note or a filled list, and no signal would announce that.
    evaluate();
}

// Reads the answer back from the stacks. The outer one is asked first, because the inner one keeps
// its own page while the editor covers it.
NotePanelView::Face NotePanelView::face() const
{
    if (m_faces->currentWidget() == m_editor)
        return Face::editor;
    return m_listBody->currentWidget() == m_empty ? Face::emptyState : Face::list;
}

// Safe to repeat: it uses no earlier state, and setting the page already shown changes nothing.
void NotePanelView::evaluate()
{
    const bool open = m_notesVM && m_notesVM->selectedNoteId();
    m_faces->setCurrentWidget(open ? static_cast<QWidget *>(m_editor) : m_listFace);
    const bool none = !m_notesVM || m_notesVM->notes().isEmpty();
    // Set even while the editor is in front, so closing a note reveals the right page: if the open
    // note was the last one and is deleted, the empty state is already waiting behind it.
    m_listBody->setCurrentWidget(none ? m_empty : static_cast<QWidget *>(m_list));
}

} // namespace vesk
