#pragma once

// Stand-ins for the sub-models of a document tab whose areas are not built
// yet, under their real names, with the least the tab model and its views
// rely on; each holds its parent document model weakly and is owned by it:
//   NotesViewModel          the parent (none for the library inspector's
//                           model), database and storage key; the item's
//                           note rows, titles only, read when it is made;
//                           the editor's text; the selected note (one made
//                           in memory when the tab has a catalogue, nothing
//                           written to it); reference links; images stored
//                           in the notes folder; the 0.5 s debounced save,
//                           which only records the saved text
//   TranslationViewModel    the parent; the text to translate, notified
//                           on change; the skip-next-debounce flag;
//                           translate() only announces the request
// The chat's model is the chat area's own (chat/ChatViewModel.h), the
// read-aloud model the voice area's (voice/VoiceViewModel.h, included here
// for the views that reach it through this header).
//
// installDocumentSubModels() installs the makers of all of them (the chat
// included) for every document model; the application state calls it when
// it is made. Main thread.

#include "voice/VoiceViewModel.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

namespace vesk {

class CatalogDatabase;
class DocumentViewModel;

void installDocumentSubModels();

// One note of the item, as the notes list shows it.
struct NoteRow
{
    QString id;
    QString title;
    bool operator==(const NoteRow &) const = default;
};

class NotesViewModel final : public QObject
{
    Q_OBJECT
public:
    // Finds the item of the storage key and reads its note rows before it
    // returns (blocks on the catalogue); a failed read is logged in "store"
    // and leaves the list empty.
    NotesViewModel(DocumentViewModel *parent, CatalogDatabase *database, std::optional<QString> storageKey);
    // The item's id text; none outside the library or before it is found.
    [[nodiscard]] const std::optional<QString> &itemId() const { return m_itemId; }
    // Pinned first, then the most recently changed.
    [[nodiscard]] const QList<NoteRow> &notes() const { return m_notes; }
    // Reads the rows again.
    void reloadNotes();
    [[nodiscard]] DocumentViewModel *parentModel() const;
    [[nodiscard]] CatalogDatabase *database() const { return m_database; }
    [[nodiscard]] const std::optional<QString> &storageKey() const { return m_storageKey; }
    [[nodiscard]] const QString &editorContent() const { return m_editorContent; }
    void setEditorContent(const QString &text);

    // Whether there is a note service (the tab has a catalogue).
    [[nodiscard]] bool hasNoteService() const { return m_database != nullptr; }
    [[nodiscard]] const std::optional<QString> &selectedNoteId() const { return m_selectedNoteId; }
    // Makes sure a note is selected (one is made when there is none); false
    // without a note service.
    bool ensureSelectedNote();
    // The library item's cite key, read afresh; none outside the library.
    [[nodiscard]] std::optional<QString> citeKey() const;
    // "[[@key, p.N]]" / "[[@key]]" with a cite key, else "[[Page N]]" /
    // "[[label]]" (N = page index + 1).
    [[nodiscard]] QString referenceLink(int pageIndex, bool useLabel, const QString &label) const;
    // The data folder's "notes" folder; none without a note service.
    [[nodiscard]] std::optional<QString> notesDirectory() const;
    // Writes the image to attachments/<note id>/<new UUID>.<extension> in
    // the notes folder and returns that relative path; none without a
    // service or selected note, for an extension that is not 1-8 letters or
    // digits, or when writing fails (nothing half-written stays). Blocks on
    // the file write.
    [[nodiscard]] std::optional<QString> saveImageAttachment(const QByteArray &data, const QString &extension);
    // Cancels a pending save and starts the 0.5 s wait again; then the
    // note's text is saved when it differs from the last saved text.
    void debouncedSave();
    [[nodiscard]] bool isSavePending() const { return m_saveTimer.isActive(); }
    [[nodiscard]] const QString &lastSavedContent() const { return m_lastSavedContent; }

signals:
    void notesChanged();
    void editorContentChanged();
    void selectedNoteChanged();
    void saved();

private:
    QPointer<QObject> m_parent;
    CatalogDatabase *m_database;
    std::optional<QString> m_storageKey;
    std::optional<QString> m_itemId;
    QList<NoteRow> m_notes;
    QString m_editorContent;
    std::optional<QString> m_selectedNoteId;
    QString m_lastSavedContent;
    QTimer m_saveTimer;
};

class TranslationViewModel final : public QObject
{
    Q_OBJECT
public:
    explicit TranslationViewModel(DocumentViewModel *parent);
    [[nodiscard]] DocumentViewModel *parentModel() const;
    [[nodiscard]] const QString &sourceText() const { return m_sourceText; }
    void setSourceText(const QString &text);
    [[nodiscard]] bool skipNextDebounce() const { return m_skipNextDebounce; }
    void setSkipNextDebounce(bool skip) { m_skipNextDebounce = skip; }
    // Translates sourceText now (no translation provider yet: only
    // translationRequested is emitted).
    void translate();

signals:
    void sourceTextChanged();
    void translationRequested(const QString &sourceText);

private:
    QPointer<QObject> m_parent;
    QString m_sourceText;
    bool m_skipNextDebounce = false;
};

} // namespace vesk
