/*
 * Keeps the notes of one library item together with the text of the open note, and writes that
 * text back once typing pauses. Opening a note puts its body in both the editor text and the
 * last-saved text; a difference between the two is what counts as an unsaved edit. Leaving a note
 * saves first and is refused when the save fails. After a save, the model passes the new text to
 * the other live models on the same database, and text that changed on disk meanwhile is kept as a
 * separate note. The registries of models are plain statics without a lock, so all models belong
 * on one thread.
 */
#include "notes/NotesViewModel.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/support/LogCategory.h"
#include "platform/core/Error.h"
#include "platform/core/Text.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"
#include "viewer/DocumentViewModel.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace vesk {

namespace {

// A single-shot timer with the model as its context, so it dies with it.
class TimerSaveDelay final : public NoteSaveDelay
{
public:
    explicit TimerSaveDelay(QObject *context) : m_timer(new QTimer(context))
    {
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, context, [this] {
            // The callback is moved out before it runs, so a callback that starts the delay again
            // does not have its new one wiped. The single-shot timer has already stopped here, so
            // isPending() is false inside the callback.
            if (auto fire = std::exchange(m_fire, {}))
                fire();
        });
    }
    void start(int ms, std::function<void()> fire) override
    {
        // A second start replaces the callback and begins the wait anew, so only the latest
        // callback ever fires.
        m_fire = std::move(fire);
        m_timer->start(ms);
    }
    void cancel() override
    {
        m_timer->stop();
        m_fire = {};
    }
    [[nodiscard]] bool isPending() const override { return m_timer->isActive(); }

private:
    QTimer *m_timer; // owned by the context
    std::function<void()> m_fire;
};

// Prefers the message meant for users when the error is one of the program's own, and otherwise
// falls back to what().
QString describe(const std::exception &error)
{
    if (const auto *vesk = dynamic_cast<const VeskError *>(&error))
        return vesk->userMessage();
    return QString::fromUtf8(error.what());
}

void logFailure(const QString &prefix, const QString &description)
{
    logError(LogCategory::store, prefix + description);
}

// Every live model, so a save can reach the other views of its note.
std::vector<NotesViewModel *> &liveModels()
{
    // Holds plain pointers: the constructor adds a model and the destructor must take it out
    // again, or a later save would call into a deleted one.
    static std::vector<NotesViewModel *> models;
    return models;
}

// The shared models, by catalogue and storage key.
using SharedKey = std::pair<const CatalogDatabase *, QString>;
// The pointers are weak, so the map never keeps a model alive. The database is part of the key
// because two catalogues may use the same storage key.
std::map<SharedKey, std::weak_ptr<NotesViewModel>> &sharedModels()
{
    static std::map<SharedKey, std::weak_ptr<NotesViewModel>> models;
    return models;
}

// Pinned notes come first, then the most recently changed: a note pinned in January stands before
// an unpinned one from March. Equal notes compare false both ways, as sorting requires.
bool laterFirst(const Note &a, const Note &b)
{
    if (a.isPinned != b.isPinned)
        return a.isPinned;
    return a.updatedAt > b.updatedAt;
}

} // namespace

NotesViewModel::NotesViewModel(DocumentViewModel *parent, std::optional<NoteService> noteService,
                               std::optional<QString> storageKey, std::unique_ptr<NoteSaveDelay> delay)
    : QObject(parent),
      m_parent(parent),
      m_noteService(std::move(noteService)),
      m_storageKey(std::move(storageKey)),
      m_delay(delay ? std::move(delay) : std::make_unique<TimerSaveDelay>(this))
{
    // The destructor runs too late at quit for some owners (their catalogue
    // may be gone); write while everything is still there.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &NotesViewModel::flushPendingSave);
    // Has to run before loadNotes(), which lists by the item id found here.
    loadItemInfo();
    loadNotes();
    // Joins the registry last, so no other model's save reaches this one while it is still
    // loading.
    liveModels().push_back(this);
}

// Writes a waiting save while the members are still alive, then leaves the registry.
NotesViewModel::~NotesViewModel()
{
    flushPendingSave();
    std::erase(liveModels(), this);
}

// Called by another model that has just saved this note. It only takes the result over and never
// saves, so models can't set each other off in a loop.
void NotesViewModel::noteSavedElsewhere(const QUuid &id, const QString &title, const QString &content)
{
    QList<Note> notes = m_notes;
    bool listed = false;
    for (Note &note : notes) {
        if (note.id == id) {
            note.title = title;
            note.updatedAt = QDateTime::currentDateTimeUtc();
            listed = true;
        }
    }
    if (listed)
        setNotes(std::move(notes));
    if (m_selectedNoteId != id || m_readOnly)
        return;
    // Edits of our own stay; the save that writes them keeps this text.
    if (m_editorContent != m_lastSavedContent)
        return;
    // Both texts change together, so the text taken over doesn't count as an edit of this model.
    setContent(content);
    setLastSaved(content);
}

// Runs before each write of the open note and saves text that someone else put on disk. With "A"
// last saved, "B" on disk and "C" in the editor, "B" becomes a new note and the caller then writes
// "C". If the disk holds "A" nobody changed it, and if it holds "C" nothing would be lost. The
// caller must have checked that a note is selected and a service is there.
void NotesViewModel::keepConflictingText(const QString &content)
{
    const NoteService::Body onDisk = m_noteService->loadBody(*m_selectedNoteId);
    if (!onDisk.readable || onDisk.text == m_lastSavedContent || onDisk.text == content || !m_itemId)
        return;
    try {
        const Note copy = m_noteService->createNote(*m_itemId);
        const QString title = noteTitle(onDisk.text);
        m_noteService->saveNote(copy.id, title, onDisk.text);
        Note listed = copy;
        // The record came from createNote(), before the text was saved, so the title is set by
        // hand for the list.
        listed.title = title;
        QList<Note> notes = m_notes;
        notes.prepend(listed);
        setNotes(std::move(notes));
        emit conflictKept(copy.id);
    } catch (const std::exception &error) {
        // Not written over then: the caller's save fails the same way.
        logFailure(QStringLiteral("Failed to keep a note changed elsewhere: "), describe(error));
        throw;
    }
}

// Hands out one model per database and storage key for as long as somebody holds it. Without a
// service or a key there is nothing to share by, so each caller gets a model of its own.
std::shared_ptr<NotesViewModel> NotesViewModel::shared(std::optional<NoteService> noteService,
                                                       std::optional<QString> storageKey)
{
    if (!noteService || !storageKey || storageKey->isEmpty())
        return std::make_shared<NotesViewModel>(nullptr, std::move(noteService), std::move(storageKey));
    const SharedKey key{noteService->database, *storageKey};
    // operator[] makes an empty slot for a new key, and locking that simply fails. The reference
    // stays valid while other keys are added, because map entries don't move.
    std::weak_ptr<NotesViewModel> &slot = sharedModels()[key];
    if (std::shared_ptr<NotesViewModel> model = slot.lock())
        return model;
    // A custom deleter rules out make_shared here. It removes the map entry once the last holder
    // lets go, so dead keys don't pile up; `key` is captured by value since it must outlive this
    // call.
    std::shared_ptr<NotesViewModel> model(new NotesViewModel(nullptr, std::move(noteService), std::move(storageKey)),
                                          [key](NotesViewModel *gone) {
                                              delete gone; // writes a pending save first
                                              // A new model may hold the slot by now.
                                              auto found = sharedModels().find(key);
                                              if (found != sharedModels().end() && found->second.expired())
                                                  sharedModels().erase(found);
                                          });
    slot = model;
    return model;
}

DocumentViewModel *NotesViewModel::parentModel() const { return m_parent.data(); }

// Writes at once what the delay was still holding back. It does nothing when no save is waiting,
// and cancels first so the timer doesn't fire a second time for the same text.
void NotesViewModel::flushPendingSave()
{
    if (!m_delay->isPending())
        return;
    m_delay->cancel();
    saveCurrentNote();
}

// --- Properties

void NotesViewModel::setNotes(QList<Note> notes)
{
    // Equal values stop here and in the similar setters below, so listeners hear only of real
    // changes. The value is stored before the signals go out, because slots read it back.
    if (notes == m_notes)
        return;
    m_notes = std::move(notes);
    emit notesChanged();
    emit changed();
}

void NotesViewModel::setSelectedNoteId(std::optional<QUuid> id)
{
    if (id == m_selectedNoteId)
        return;
    m_selectedNoteId = id;
    emit selectedNoteIdChanged();
    emit changed();
}

void NotesViewModel::setContent(const QString &text)
{
    if (text == m_editorContent)
        return;
    m_editorContent = text;
    emit editorContentChanged();
    emit changed();
}

void NotesViewModel::setEditorContent(const QString &text)
{
    // Refuses text while the note is read-only. openNote() goes through setContent() instead, so a
    // read-only note can still be shown. Setting text starts no save; debouncedSave() does that.
    if (m_readOnly)
        return;
    setContent(text);
}

void NotesViewModel::setLastSaved(const QString &text)
{
    if (text == m_lastSavedContent)
        return;
    m_lastSavedContent = text;
    emit lastSavedContentChanged();
    emit changed();
}

void NotesViewModel::setError(const QString &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
    emit changed();
}

void NotesViewModel::setReadOnly(ReadOnlyReason reason)
{
    // Stored before the comparison, since readOnlyNotice() depends on the reason and not just on
    // the flag.
    m_readOnlyReason = reason;
    const bool readOnly = reason != ReadOnlyReason::none;
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    emit readOnlyChanged();
    emit changed();
}

// An empty description means that no save failure stands. saveBeforeLeaving() puts this text into
// its message.
void NotesViewModel::setSaveFailure(const QString &description)
{
    if (description == m_saveFailure)
        return;
    m_saveFailure = description;
    emit changed();
}

QString NotesViewModel::readOnlyNotice() const
{
    switch (m_readOnlyReason) {
    case ReadOnlyReason::none:
        break;
    case ReadOnlyReason::unreadableBody:
        return tr("This note's file cannot be read as UTF-8 text. It is shown read-only and nothing is saved to it.");
    case ReadOnlyReason::invalidId:
        return tr("This note's catalogue entry has no valid id. It is shown read-only and nothing is saved to it.");
    }
    return {};
}

// Also empty when a note is open but not in the list, so an open note doesn't guarantee a result.
std::optional<Note> NotesViewModel::selectedNote() const
{
    if (!m_selectedNoteId)
        return std::nullopt;
    for (const Note &note : m_notes)
        if (note.id == *m_selectedNoteId)
            return note;
    return std::nullopt;
}

// --- Loading

void NotesViewModel::loadItemInfo()
{
    // Looks up the item's id and cite key by storage key. No matching row and a failed read end
    // the same way, with both values empty.
    if (!m_storageKey || !m_noteService)
        return;
    std::optional<QString> id;
    std::optional<QString> key;
    try {
        const std::optional<ItemRecord> item = m_noteService->database->dbQueue().read([&](db::Database &db) {
            return db.fetchOne<ItemRecord>(QStringLiteral("SELECT * FROM items WHERE storage_key = ? LIMIT 1"),
                                           {*m_storageKey});
        });
        if (item) {
            id = item->id;
            key = item->citeKey;
        }
    } catch (const std::exception &) {
        // Silent by design: the item is simply not known.
    }
    if (id == m_itemId && key == m_citeKey)
        return;
    m_itemId = id;
    m_citeKey = key;
    emit itemInfoChanged();
    emit changed();
}

void NotesViewModel::loadNotes()
{
    // Without an item the list is emptied, whereas a failed fetch leaves the earlier list standing
    // and reports the error.
    if (!m_itemId || !m_noteService) {
        setNotes({});
        return;
    }
    try {
        setNotes(m_noteService->fetchNotes(*m_itemId));
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("Failed to load notes: "), describe(error));
        setError(describe(error));
    }
}

// --- Opening and closing

void NotesViewModel::openNote(const QUuid &id)
{
    // Loads the body and replaces the editor state without saving, so callers with unsaved edits
    // must have dealt with them first.
    NoteService::Body body;
    if (m_noteService)
        body = m_noteService->loadBody(id);
    const auto note = std::find_if(m_notes.cbegin(), m_notes.cend(), [&](const Note &n) { return n.id == id; });
    // A missing stored id outranks an unreadable body: a note with both problems is reported as
    // invalidId.
    ReadOnlyReason reason = ReadOnlyReason::none;
    if (note != m_notes.cend() && !note->hasStoredId)
        reason = ReadOnlyReason::invalidId;
    else if (!body.readable)
        reason = ReadOnlyReason::unreadableBody;
    setSelectedNoteId(id);
    setSaveFailure(QString());
    // Set before the text, so listeners to the content change already see whether it may be
    // edited.
    setReadOnly(reason);
    setContent(body.text);
    setLastSaved(body.text);
}

// Drops whatever is in the editor without saving. closeNote() saves beforehand, while deleteNote()
// wants the edits gone.
void NotesViewModel::clearOpenNote()
{
    setSelectedNoteId(std::nullopt);
    setSaveFailure(QString());
    setReadOnly(ReadOnlyReason::none);
    setContent(QString());
    setLastSaved(QString());
}

// Guards each step that would replace the editor text. Having nothing to save counts as success;
// on failure the note and its edits stay put, and the message uses the reason saveCurrentNote()
// recorded.
bool NotesViewModel::saveBeforeLeaving()
{
    if (saveCurrentNote())
        return true;
    setError(tr("The open note could not be saved, so it stays open: %1").arg(m_saveFailure));
    return false;
}

void NotesViewModel::selectNote(const QUuid &id)
{
    if (!saveBeforeLeaving())
        return;
    openNote(id);
}

void NotesViewModel::closeNote()
{
    if (!saveBeforeLeaving())
        return;
    clearOpenNote();
}

void NotesViewModel::createNote()
{
    if (!m_itemId || !m_noteService)
        return;
    // Written first, so a failed write leaves no new note behind to explain.
    if (!saveBeforeLeaving())
        return;
    // The list and the editor change only after the store has made the note, so a failure leaves
    // both as they were.
    Note note;
    try {
        note = m_noteService->createNote(*m_itemId);
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("Failed to create note: "), describe(error));
        setError(describe(error));
        return;
    }
    QList<Note> notes = m_notes;
    notes.prepend(note);
    setNotes(std::move(notes));
    // Opened directly and not through selectNote(), as the previous note was already saved above.
    openNote(note.id);
}

// Opens the first listed note, or makes one if the list is empty. The result tells whether a note
// can now be edited: it is false if creating or saving failed, and also if the open note is
// read-only.
bool NotesViewModel::ensureSelectedNote()
{
    if (!m_selectedNoteId) {
        if (m_notes.isEmpty())
            createNote();
        else
            selectNote(m_notes.first().id);
    }
    return m_selectedNoteId.has_value() && !m_readOnly;
}

// --- Saving

void NotesViewModel::debouncedSave()
{
    // Read before cancel(), which clears it. Three calls in quick succession thus give one pending
    // signal at the start and a single save, kSaveDelayMs after the last call.
    const bool wasPending = m_delay->isPending();
    m_delay->cancel();
    m_delay->start(kSaveDelayMs, [this] {
        // The wait is already over when this runs, so the signal announces the end of the pending
        // state before the save begins.
        emit savePendingChanged();
        emit changed();
        saveCurrentNote();
    });
    if (!wasPending) {
        emit savePendingChanged();
        emit changed();
    }
}

bool NotesViewModel::saveCurrentNote()
{
    // True means that no edits are left at risk, not that something was written: no open note, no
    // service, read-only and unchanged text all count.
    if (!m_selectedNoteId || !m_noteService || m_readOnly)
        return true;
    if (m_editorContent == m_lastSavedContent)
        return true;
    // A copy, because slots run below may change the editor. What is recorded as saved must be the
    // text that was written, so later typing still counts as unsaved.
    const QString content = m_editorContent;
    const QString title = noteTitle(content);
    try {
        // Must come before saveNote(), which would overwrite the text on disk. If it throws, the
        // write is skipped as well.
        keepConflictingText(content);
        m_noteService->saveNote(*m_selectedNoteId, title, content);
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("Failed to save note: "), describe(error));
        // The last-saved text is left alone, so the edits still count as unsaved and the next call
        // tries again.
        setSaveFailure(describe(error));
        return false;
    }
    setSaveFailure(QString());
    setLastSaved(content);
    // Taken only now because keepConflictingText() may have added a note to the list; an earlier
    // copy would lose it.
    QList<Note> notes = m_notes;
    for (Note &note : notes) {
        if (note.id == *m_selectedNoteId) {
            note.title = title;
            note.updatedAt = QDateTime::currentDateTimeUtc();
        }
    }
    setNotes(std::move(notes));
    emit saved();
    const QUuid id = *m_selectedNoteId;
    // Looping over a copy matters because a slot that creates a model appends to the registry,
    // which could invalidate the loop's iterators.
    const std::vector<NotesViewModel *> others = liveModels();
    // Only models on the same database are told, since the note belongs to that catalogue.
    for (NotesViewModel *other : others)
        if (other != this && other->m_noteService && m_noteService
            && other->m_noteService->database == m_noteService->database)
            other->noteSavedElsewhere(id, title, content);
    return true;
}

// --- Changing notes

void NotesViewModel::deleteNote(const QUuid &id)
{
    if (!m_noteService)
        return;
    try {
        m_noteService->deleteNote(id);
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("Failed to delete note: "), describe(error));
        setError(describe(error));
        return;
    }
    QList<Note> notes = m_notes;
    notes.removeIf([&](const Note &note) { return note.id == id; });
    setNotes(std::move(notes));
    // With no note selected, a save still waiting on the delay finds nothing to write, so it can't
    // bring the deleted note back.
    if (m_selectedNoteId == id)
        clearOpenNote(); // its unsaved edits go with it
}

void NotesViewModel::togglePin(const Note &note)
{
    if (!m_noteService)
        return;
    // The new state comes from the note passed in, not from the list. It is stored first, so a
    // failed write leaves the list unchanged.
    const bool pinned = !note.isPinned;
    try {
        m_noteService->setPinned(note.id, pinned);
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("Failed to toggle pin: "), describe(error));
        return;
    }
    QList<Note> notes = m_notes;
    for (Note &n : notes) {
        if (n.id == note.id) {
            n.isPinned = pinned;
            n.updatedAt = QDateTime::currentDateTimeUtc();
        }
    }
    // Both the pin and the time have changed, so the note may belong elsewhere in the list; the
    // stable sort keeps ties in their old order.
    std::stable_sort(notes.begin(), notes.end(), laterFirst);
    setNotes(std::move(notes));
}

// Needs an open, writable note to attach to. An empty result covers a missing service or note, a
// read-only one and a failed write alike.
std::optional<QString> NotesViewModel::saveImageAttachment(const QByteArray &data, const QString &extension)
{
    if (!m_noteService || !m_selectedNoteId || m_readOnly)
        return std::nullopt;
    try {
        return m_noteService->saveAttachment(*m_selectedNoteId, data, extension);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<QString> NotesViewModel::notesDirectory() const
{
    if (!m_noteService)
        return std::nullopt;
    return NoteService::notesDirectory();
}

// --- Derived texts

QString NotesViewModel::referenceLink(std::optional<int> pageIndex, const QString &label) const
{
    // For the cite key smith2020 and page index 4 the link is [[@smith2020, p.5]], and without a
    // page [[@smith2020]]. With no key it is [[Page 5]], and the label is used only if there is no
    // page either. Widening to 64 bits keeps the +1 from overflowing.
    const bool hasKey = m_citeKey && !m_citeKey->isEmpty();
    const QString page = pageIndex ? QString::number(qint64(*pageIndex) + 1) : QString();
    if (hasKey)
        return pageIndex ? QStringLiteral("[[@%1, p.%2]]").arg(*m_citeKey, page) : QStringLiteral("[[@%1]]").arg(*m_citeKey);
    return pageIndex ? QStringLiteral("[[Page %1]]").arg(page) : QStringLiteral("[[%1]]").arg(label);
}

// Puts the pinned notes in one group at the front and the rest in a group per month of local time.
// Notes keep their list order within a group, and an empty list gives no groups.
QList<NoteGroup> NotesViewModel::groupedNotes() const
{
    QList<NoteGroup> groups;
    QList<Note> pinned;
    QList<NoteGroup> months;
    const QLocale locale;
    // Formatting is the costly part; a list has few months.
    QHash<int, QString> monthKeys;
    std::unordered_map<QString, qsizetype> groupIndex;
    for (const Note &note : m_notes) {
        if (note.isPinned) {
            pinned.append(note);
            continue;
        }
        const QDate local = note.updatedAt.toLocalTime().date();
        // Year times 12 plus month is a different number for each month: December 2023 gives 24288
        // and January 2024 gives 24289. A fresh entry is an empty string, which marks the name as
        // not yet formatted.
        QString &key = monthKeys[local.year() * 12 + local.month()];
        if (key.isEmpty())
            key = locale.toString(local, QStringLiteral("MMMM yyyy"));
        // Stores a position and not a pointer, as `months` may move its elements when it grows.
        // The positions hold only until the sort below, and nothing uses them after it.
        const auto [slot, added] = groupIndex.try_emplace(key, months.size());
        if (added)
            months.append(NoteGroup{key, {}});
        months[slot->second].notes.append(note);
    }
    // Ranks each month by its first listed note. first() has something to return because a group
    // is created only together with a note.
    std::stable_sort(months.begin(), months.end(), [](const NoteGroup &a, const NoteGroup &b) {
        return a.notes.first().updatedAt > b.notes.first().updatedAt;
    });
    if (!pinned.isEmpty())
        groups.append(NoteGroup{QStringLiteral("Pinned"), pinned});
    groups.append(months);
    return groups;
}

// Finds the first page reference anywhere in the text and turns its page number into a zero-based
// index: [[Page 5]] and [[p.5]] both give 4.
std::optional<int> NotesViewModel::pageIndexFromReference(const QString &text)
{
    static const QRegularExpression reference(QStringLiteral(R"(\[\[(?:[Pp]age\s*|p\.)(\d+)\]\])"));
    const QRegularExpressionMatch match = reference.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern accepts any run of digits, so a number too large for an int is turned away here.
    const int page = match.captured(1).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return page - 1;
}

// Takes the first line of the trimmed text without its heading marks: "## Plan" followed by more
// lines gives "Plan". Empty text gives an empty title, since value(0) falls back to an empty
// string.
QString noteTitle(const QString &markdown)
{
    static const QRegularExpression heading(QStringLiteral(R"(^#+\s*)"));
    const QString trimmed = markdown.trimmed();
    QString line = text::splitLines(trimmed).value(0);
    line.remove(heading);
    qsizetype start = 0;
    qsizetype end = line.size();
    // The first trim only cut the ends of the whole text, so the first line may still have spaces
    // or tabs at its end.
    const auto horizontal = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && horizontal(line.at(start)))
        ++start;
    while (end > start && horizontal(line.at(end - 1)))
        --end;
    // Counts graphemes, not UTF-16 units, so the cut at 100 doesn't split an emoji or an accented
    // letter.
    return text::leftGraphemes(line.mid(start, end - start), 100);
}

} // namespace vesk
