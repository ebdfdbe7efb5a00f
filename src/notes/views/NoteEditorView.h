#pragma once

// The screen of the open note: a header (Back, the edit/preview switch, New
// Note, More options) over the note's Markdown, in the source editor or the
// preview as "noteEditorMode" says (any value other than "preview" shows the
// editor). Every edit goes into the notes model, which saves it 0.5 s after
// the last change. A click on a page reference turns the document's viewer
// to that page; pasted images are stored beside the note.
//
// The preview renders the note in a web page whose image root is the notes
// folder, so a note's "attachments/<note id>/<name>.png" shows; its fonts
// come from the preferences itself.
//
// The note-editor settings are read live from the preferences store, so a
// change on the settings page reaches an open editor at once. A selection
// made with the mouse opens the Markdown selection popup over the editor,
// acting on the note's document when there is one. A read-only
// note (see NotesViewModel) shows its notice above a read-only editor; a
// failed write of the note's text shows why there until a write succeeds.
// Main thread.

#include "notes/NotesViewModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace vesk {

class ChatViewModel;
class NotePreviewView;
class MarkdownTextView;

class NoteEditorView final : public QWidget
{
    Q_OBJECT
public:
    explicit NoteEditorView(NotesViewModel *notesVM, QWidget *parent = nullptr);

    // The 0-based page a reference (the text between "[[" and "]]") points
    // to: "@key, p. N" / "@key, pp. N-M" or the plain page forms.
    [[nodiscard]] static std::optional<int> pageIndexForReference(const QString &reference);
    // The document this editor's notes belong to in its host (the tab's
    // document model); none in the library inspector. Without one set, the
    // notes model's own parent, if any.
    void setDocument(DocumentViewModel *document);
    [[nodiscard]] DocumentViewModel *document() const;
    // Turns the document's viewer to that page; nothing without a document
    // or a page.
    void openReference(const QString &reference);
    // Replaces any selection popup with one for this selection of the
    // editor (window point of the selection's top centre).
    void showSelectionPopup(QPoint windowPoint, const QString &text, int start, int length);

    // The chat that follows the preview's citation links when the note has
    // no document (a library item's note): the library's chat, asked for
    // at the click. A note with a document follows them through its chat.
    void setCitationChat(std::function<ChatViewModel *()> chat) { m_citationChat = std::move(chat); }
    // Follows a citation link clicked in the preview; false when nothing
    // could follow it.
    bool followCitation(const QString &link);

    // The editor's font: the note font when overridden, else the global one
    // ("New York" for "serif"); an uninstalled family gives the system font.
    [[nodiscard]] static QFont editorFont();

    [[nodiscard]] MarkdownTextView *sourceEditor() const { return m_editor; }
    [[nodiscard]] NotePreviewView *preview() const { return m_preview; }
    [[nodiscard]] QToolButton *backButton() const { return m_back; }
    [[nodiscard]] QToolButton *newNoteButton() const { return m_newNote; }
    [[nodiscard]] QToolButton *moreButton() const { return m_more; }
    [[nodiscard]] QToolButton *editSegment() const { return m_editSegment; }
    [[nodiscard]] QToolButton *previewSegment() const { return m_previewSegment; }
    [[nodiscard]] QLabel *readOnlyNotice() const { return m_notice; }
    // Whether the preview is the face shown.
    [[nodiscard]] bool showsPreview() const;

private:
    std::function<ChatViewModel *()> m_citationChat;
    void refreshFromModel();
    void applySettings();
    void chooseMode(const QString &raw);

    QPointer<NotesViewModel> m_notes;
    QPointer<DocumentViewModel> m_document;
    QToolButton *m_back;
    QToolButton *m_editSegment;
    QToolButton *m_previewSegment;
    QToolButton *m_newNote;
    QToolButton *m_more;
    QString m_moreMenuFor; // the note and pin state the More menu was made for
    QLabel *m_notice;
    QStackedWidget *m_body;
    MarkdownTextView *m_editor;
    NotePreviewView *m_preview;
};

} // namespace vesk
