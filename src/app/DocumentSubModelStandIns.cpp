/*
 * Registers the functions that build a document tab's sub-models and implements the notes and
 * translation models among them. A notes model resolves its storage key to an item id, then to
 * note rows, while it is being constructed. Editor text takes a separate path: setEditorContent()
 * stores it, debouncedSave() starts the timer, and the timeout records it. A timeout or an image
 * save does nothing until ensureSelectedNote() has chosen a note.
 */
#include "app/DocumentSubModelStandIns.h"

#include "chat/ChatViewModel.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/support/LogCategory.h"
#include "platform/db/DatabaseQueue.h"
#include "library/model/LibraryItem.h"
#include "viewer/DocumentSubModels.h"
#include "viewer/DocumentViewModel.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

namespace vesk {

void installDocumentSubModels()
{
    DocumentSubModelMakers makers;
    makers.chat = [](DocumentViewModel &parent) { return ChatViewModel::makeForDocument(parent); };
    // The tab model becomes the QObject parent, so it deletes the notes model; the returned
    // pointer must not be deleted by its receiver.
    makers.notes = [](DocumentViewModel &parent) {
        return new NotesViewModel(&parent, parent.database(), parent.itemStorageKey());
    };
    makers.voice = [](DocumentViewModel &owner) { return new VoiceViewModel(&owner); };
    makers.translation = [](DocumentViewModel &parent) { return new TranslationViewModel(&parent); };
    installDocumentSubModelMakers(std::move(makers));
}

NotesViewModel::NotesViewModel(DocumentViewModel *parent, CatalogDatabase *database, std::optional<QString> storageKey)
    : QObject(parent), m_parent(parent), m_database(database), m_storageKey(std::move(storageKey))
{
    // Single shot makes one burst of edits end in one save: calls at 0 ms and 300 ms restart the
    // wait and fire once, at about 800 ms.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(500);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] {
        if (!m_selectedNoteId || m_editorContent == m_lastSavedContent)
            return;
        // Recorded before the signal, so a slot that reads lastSavedContent() already sees the new
        // text.
        m_lastSavedContent = m_editorContent;
        emit saved();
    });
    // Nobody can be connected yet, so the creator reads notes() directly instead of waiting for
    // notesChanged.
    reloadNotes();
}

void NotesViewModel::reloadNotes()
{
    if (!m_database || !m_storageKey)
        return;
    QList<NoteRow> rows;
    try {
        m_database->dbQueue().read([&](db::Database &db) {
            const auto item = db.fetchOne(QStringLiteral("SELECT id FROM items WHERE storage_key = ?"), {*m_storageKey});
            // Leaves only the lambda: rows stays empty and the comparison below still runs.
            if (!item)
                return;
            m_itemId = item->text(QStringLiteral("id"));
            for (const db::Row &row :
                 db.fetchAll(QStringLiteral("SELECT id, title FROM notes WHERE item_id = ? "
                                            "ORDER BY is_pinned DESC, updated_at DESC"),
                             {*m_itemId}))
                rows.append(NoteRow{row.text(QStringLiteral("id")), row.text(QStringLiteral("title"))});
        });
    } catch (const std::exception &e) {
        logError(LogCategory::store, QStringLiteral("Failed to load notes: ") + QString::fromUtf8(e.what()));
        // A failed read keeps the list from the last successful one and sends no signal.
        return;
    }
    // The comparison covers order as well as ids and titles, so pinning a note can notify even
    // when no title changed.
    if (rows == m_notes)
        return;
    m_notes = rows;
    emit notesChanged();
}

bool NotesViewModel::ensureSelectedNote()
{
    if (!hasNoteService())
        return false;
    if (!m_selectedNoteId) {
        m_selectedNoteId = CatalogDatabase::newIdText();
        emit selectedNoteChanged();
    }
    return true;
}

std::optional<QString> NotesViewModel::citeKey() const
{
    const DocumentViewModel *parent = parentModel();
    const std::optional<LibraryItem> item = parent ? parent->libraryItem() : std::nullopt;
    // An empty key counts as none; otherwise links would come out as "[[@]]".
    if (!item || !item->citeKey || item->citeKey->isEmpty())
        return std::nullopt;
    return item->citeKey;
}

QString NotesViewModel::referenceLink(int pageIndex, bool useLabel, const QString &label) const
{
    // Widened before adding, so the largest int cannot overflow; index 4 gives "5".
    const QString page = QString::number(qint64(pageIndex) + 1);
    // A cite key takes precedence over the label: with key "abc" and index 4 the result is
    // "[[@abc]]" or "[[@abc, p.5]]", and label is ignored.
    if (const std::optional<QString> key = citeKey())
        return useLabel ? QStringLiteral("[[@%1]]").arg(*key) : QStringLiteral("[[@%1, p.%2]]").arg(*key, page);
    return useLabel ? QStringLiteral("[[%1]]").arg(label) : QStringLiteral("[[Page %1]]").arg(page);
}

std::optional<QString> NotesViewModel::notesDirectory() const
{
    if (!hasNoteService())
        return std::nullopt;
    return CatalogDatabase::dataDirectory() + QStringLiteral("/notes");
}

std::optional<QString> NotesViewModel::saveImageAttachment(const QByteArray &data, const QString &extension)
{
    // Anchored whole: "$" alone would let a trailing line feed through.
    static const QRegularExpression safeExtension(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]{1,8}")));
    const std::optional<QString> notes = notesDirectory();
    // The pattern keeps dots and path separators out of the file name: "png" passes, "tar.gz" and
    // an empty extension do not.
    if (!notes || !m_selectedNoteId || !safeExtension.match(extension).hasMatch())
        return std::nullopt;
    const QString relative = QStringLiteral("attachments/%1/%2.%3")
                                 .arg(*m_selectedNoteId, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                      extension);
    const QString path = *notes + u'/' + relative;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return std::nullopt;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that replaces the target only on commit(); an early
    // return discards it.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return std::nullopt;
    return relative;
}

void NotesViewModel::debouncedSave() { m_saveTimer.start(); }

// Null when the model was made without a parent or the parent is gone, so callers check it as
// citeKey() does.
DocumentViewModel *NotesViewModel::parentModel() const { return static_cast<DocumentViewModel *>(m_parent.data()); }

void NotesViewModel::setEditorContent(const QString &text)
{
    if (text == m_editorContent)
        return;
    m_editorContent = text;
    emit editorContentChanged();
}

TranslationViewModel::TranslationViewModel(DocumentViewModel *parent) : QObject(parent), m_parent(parent) {}

DocumentViewModel *TranslationViewModel::parentModel() const
{
    return static_cast<DocumentViewModel *>(m_parent.data());
}

void TranslationViewModel::setSourceText(const QString &text)
{
    if (text == m_sourceText)
        return;
    m_sourceText = text;
    emit sourceTextChanged();
}

// Sends the current text even when it is empty or unchanged since the last request.
void TranslationViewModel::translate() { emit translationRequested(m_sourceText); }

} // namespace vesk
