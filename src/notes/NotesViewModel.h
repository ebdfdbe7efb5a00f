#pragma once

// The notes of one library item: the list in list order, the open note, the
// text being edited and the autosave.
//
// States: no note open (selectedNoteId none, editorContent and
// lastSavedContent empty); open and clean (editorContent ==
// lastSavedContent); open and dirty (an edit changed editorContent and a
// save is pending). Every edit restarts a 0.5 s wait (debouncedSave), after
// which the open note is written if it changed. selectNote, createNote and
// closeNote write the open note first and go ahead only once it is written
// (or had nothing to write): a failed write keeps the note open with its
// text and says why in errorMessage.
//
// A note that cannot be written back safely opens read-only
// (isReadOnly): its body exists but is not readable UTF-8, or its row's id is
// not a UUID (so no row and no file carry the id it was given). Nothing
// writes to it: edits are refused and ensureSelectedNote gives false.
//
// One model per item and catalogue in the process (shared()): a document
// tab and the library inspector showing the same item hold the same model,
// so both show one open note, one text and one autosave. Its document
// (page references, citation links) is the host view's, not the model's.
//
// Models made apart from shared() may still show the same note (two
// catalogue objects over one file, tests). A save in one reaches the
// others at once: one whose open
// note is clean takes the new text; one with edits of its own keeps them,
// and when it writes over a text it never saw (another view's, or another
// program's), that text is first kept as a new note of the same item
// (conflictKept), so neither version is lost.
//
// A pending save is written at once when the model goes away (its tab
// closed, the inspector's item switched) or the application quits.
//
// Owners: each document model takes the shared one lazily and holds it
// while it lives; the library inspector holds the shared one of its item.
// Main thread only; the note service blocks on the catalogue queue
// and the disk, and nothing here throws: failures are logged in "store"
// with a "Failed to " prefix. Setters signal only on change.

#include "notes/store/Note.h"
#include "notes/store/NoteService.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class DocumentViewModel;

// The autosave's wait, behind an interface so tests move time by hand.
class NoteSaveDelay
{
public:
    virtual ~NoteSaveDelay() = default;
    // Replaces any pending wait: `fire` runs once after `ms` unless
    // cancelled first.
    virtual void start(int ms, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    [[nodiscard]] virtual bool isPending() const = 0;
};

// A group of the note list: "Pinned" or a month ("MMMM yyyy").
struct NoteGroup
{
    QString key;
    QList<Note> notes;
    friend bool operator==(const NoteGroup &, const NoteGroup &) = default;
};

class NotesViewModel final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 500;

    // Finds the item of the storage key and loads its notes before it
    // returns; no note is open. `delay` defaults to a timer with this model
    // as its context. The QObject parent is `parent` when given.
    NotesViewModel(DocumentViewModel *parent, std::optional<NoteService> noteService,
                   std::optional<QString> storageKey, std::unique_ptr<NoteSaveDelay> delay = {});
    // Writes a pending save.
    ~NotesViewModel() override;

    // The one model of the item of `storageKey` in the catalogue of
    // `noteService`: made on first ask, gone once its last holder lets go
    // (its pending save written then). Without a service or a storage key
    // each call makes a model of its own. No document parent.
    [[nodiscard]] static std::shared_ptr<NotesViewModel> shared(std::optional<NoteService> noteService,
                                                                std::optional<QString> storageKey);

    // The document model it was made for; none for a shared model, in the
    // library inspector or once it is gone.
    [[nodiscard]] DocumentViewModel *parentModel() const;
    [[nodiscard]] const QList<Note> &notes() const { return m_notes; }
    [[nodiscard]] const std::optional<QUuid> &selectedNoteId() const { return m_selectedNoteId; }
    [[nodiscard]] const QString &editorContent() const { return m_editorContent; }
    // Refused (nothing changes) while the open note is read-only.
    void setEditorContent(const QString &text);
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    [[nodiscard]] std::optional<Note> selectedNote() const;
    [[nodiscard]] const std::optional<QString> &itemId() const { return m_itemId; }
    [[nodiscard]] const std::optional<QString> &citeKey() const { return m_citeKey; }
    [[nodiscard]] bool isSavePending() const { return m_delay->isPending(); }
    [[nodiscard]] const QString &lastSavedContent() const { return m_lastSavedContent; }
    [[nodiscard]] const std::optional<NoteService> &noteService() const { return m_noteService; }
    [[nodiscard]] const std::optional<QString> &storageKey() const { return m_storageKey; }
    [[nodiscard]] bool hasNoteService() const { return m_noteService.has_value(); }
    [[nodiscard]] bool isReadOnly() const { return m_readOnly; }
    // Why the open note is read-only; empty when it is not.
    [[nodiscard]] QString readOnlyNotice() const;
    // Why the open note's last write failed; empty once a write succeeds or
    // another note opens.
    [[nodiscard]] const QString &saveFailure() const { return m_saveFailure; }

    void loadItemInfo();
    void loadNotes();
    // A new empty note, first in the list and opened (after the open note is
    // written). Nothing without an item id or a note service.
    void createNote();
    // Writes the open note when its text changed; true when it is written or
    // had nothing to write.
    bool saveCurrentNote();
    void deleteNote(const QUuid &id);
    void togglePin(const Note &note);
    // Stores an image of the open note; its path relative to the notes
    // folder, or none (no service, no open note, read-only, write failed).
    [[nodiscard]] std::optional<QString> saveImageAttachment(const QByteArray &data, const QString &extension);
    // The data folder's notes folder; none without a note service.
    [[nodiscard]] std::optional<QString> notesDirectory() const;
    // "[[@key, p.N]]", "[[@key]]", "[[Page N]]" or "[[label]]" (N = index + 1).
    [[nodiscard]] QString referenceLink(std::optional<int> pageIndex, const QString &label) const;
    // Opens the first note, or creates one, when none is open; true when a
    // note is open that may be written.
    bool ensureSelectedNote();
    [[nodiscard]] QList<NoteGroup> groupedNotes() const;
    void selectNote(const QUuid &id);
    void closeNote();
    // Restarts the 0.5 s wait after which the open note is saved.
    void debouncedSave();

    // The 0-based page of the first "[[Page N]]", "[[pageN]]" or "[[p.N]]".
    [[nodiscard]] static std::optional<int> pageIndexFromReference(const QString &text);

signals:
    void notesChanged();
    void selectedNoteIdChanged();
    void editorContentChanged();
    void errorMessageChanged();
    void itemInfoChanged();
    void savePendingChanged();
    void lastSavedContentChanged();
    void readOnlyChanged();
    // After each successful write of the open note.
    void saved();
    // A text written elsewhere was kept as the new note `copyId` before this
    // model's text replaced it.
    void conflictKept(const QUuid &copyId);
    // After any of the above.
    void changed();

private:
    enum class ReadOnlyReason { none, unreadableBody, invalidId };

    void setNotes(QList<Note> notes);
    void setSelectedNoteId(std::optional<QUuid> id);
    void setContent(const QString &text);
    void setLastSaved(const QString &text);
    void setError(const QString &message);
    void setReadOnly(ReadOnlyReason reason);
    void setSaveFailure(const QString &description);
    void openNote(const QUuid &id);
    void clearOpenNote();
    // Saves first; false (and errorMessage set) when the open note could not be written.
    bool saveBeforeLeaving();
    void flushPendingSave();
    // Another model wrote `content` as the note `id`.
    void noteSavedElsewhere(const QUuid &id, const QString &title, const QString &content);
    // Keeps the text on disk as a new note when it is not the one this
    // model last loaded or wrote (and not the one about to be written).
    void keepConflictingText(const QString &content);

    QPointer<DocumentViewModel> m_parent;
    std::optional<NoteService> m_noteService;
    std::optional<QString> m_storageKey;
    std::unique_ptr<NoteSaveDelay> m_delay;
    QList<Note> m_notes;
    std::optional<QUuid> m_selectedNoteId;
    QString m_editorContent;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_itemId;
    std::optional<QString> m_citeKey;
    QString m_lastSavedContent;
    ReadOnlyReason m_readOnlyReason = ReadOnlyReason::none;
    bool m_readOnly = false;
    QString m_saveFailure;
};

// A note's title from its body: the first line without a leading "#" run,
// trimmed, at most 100 user-perceived characters.
[[nodiscard]] QString noteTitle(const QString &markdown);

} // namespace vesk
