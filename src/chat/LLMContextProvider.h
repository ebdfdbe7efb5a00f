#pragma once

// Builds what the model is given beside the user's message: the context
// snapshot (the selected collection, the open tabs, the chat's document),
// the document's description, the memory block and the system prompt with
// its two context blocks. It keeps no state: every message reads the live
// objects and the data folder afresh.
//
// Threads: a snapshot is taken in two steps so the window never waits on
// the disk. captureSnapshot() runs on the main thread and copies what the
// live objects hold (the store's cached lists, the tabs, the document's
// fields), noting what still has to be read; completeSnapshot() then reads
// the page text and the item's notes, and buildSystemPrompt() the voice
// profile and the memory files, on any thread (they block). buildSnapshot()
// does both steps at once, on the main thread.
//
// Nothing here fails or reports: a source that cannot be read gives an
// empty or absent value.

#include "chat/ChatContextSnapshot.h"
#include "VeskAgent/skills/Skill.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class AppStateLink;
class CatalogDatabase;
class DocumentViewModel;

namespace db {
class Database;
}
namespace pdf {
class PDFDocument;
}

class LLMContextProvider final
{
public:
    static constexpr qsizetype kPageTextCharacters = 4000;
    static constexpr qsizetype kAbstractCharacters = 2000;

    // What a snapshot still has to read after capture.
    struct PendingReads
    {
        std::shared_ptr<pdf::PDFDocument> pdf;     // pdf: the page at currentPageIndex
        std::optional<QString> htmlPath;           // html: "content.md" beside it, else the page
        std::optional<QString> markdownText;       // markdown: the text itself
        std::optional<QString> transcriptPath;     // link: transcript first,
        std::optional<QString> mediaFolder;        //   then "content.md" there,
        std::optional<QString> mediaDescription;   //   then the description
        CatalogDatabase *database = nullptr;       // notes, when both are set
        std::optional<QString> storageKey;
    };
    struct CapturedSnapshot
    {
        ChatContextSnapshot snapshot;
        PendingReads reads;
    };

    // Main thread; reads no file.
    [[nodiscard]] static CapturedSnapshot captureSnapshot(DocumentViewModel *document, AppStateLink *appState);
    // Fills the document's page text and notes. Any thread; blocks.
    static void completeSnapshot(CapturedSnapshot &captured);
    // Both steps; main thread.
    [[nodiscard]] ChatContextSnapshot buildSnapshot(DocumentViewModel *document, AppStateLink *appState) const;
    [[nodiscard]] ChatContextSnapshot::DocumentContext buildDocumentContext(DocumentViewModel &document) const;

    // The page text of a document of that kind. Any thread; blocks.
    [[nodiscard]] static QString pageText(ContentType type, const PendingReads &reads, int pageIndex);
    // The notes of the item with the storage key as (title, path) pairs;
    // empty when the read fails. Any thread; blocks on the catalogue.
    [[nodiscard]] static QList<ChatContextSnapshot::NoteReference> noteReferences(CatalogDatabase &database,
                                                                                  const QString &storageKey);

    // --- Memory (any thread; blocks on the data folder) ---------------------------------
    [[nodiscard]] QString memoryBlock() const;
    [[nodiscard]] static QString memoryBlock(const QDateTime &now);
    [[nodiscard]] QString recentLearningLog() const;
    [[nodiscard]] static QString recentLearningLog(const QDateTime &now);
    // One day's part of the log from the file's text: the header and one
    // line per entry that decodes; empty when none does.
    [[nodiscard]] static QString learningLogDay(const QString &dateText, const QString &fileText);
    // The same from the file's bytes, which the block reads: empty also
    // when they are not UTF-8.
    [[nodiscard]] static QString learningLogDay(const QString &dateText, QByteArrayView fileBytes);
    // The block from the two files' texts (absent: unreadable) and the log.
    [[nodiscard]] static QString composeMemoryBlock(const std::optional<QString> &userProfile,
                                                    const std::optional<QString> &learningMemory,
                                                    const QString &recentLog);

    // --- System prompt -------------------------------------------------------------------
    // Reads the voice profile and the memory files. Any thread; blocks.
    [[nodiscard]] QString buildSystemPrompt(const ChatContextSnapshot &snapshot,
                                            const std::optional<agent::Skill> &skill) const;
    // The prompt from what was read: the voice file's text (absent:
    // unreadable) and the memory block. Pure.
    [[nodiscard]] static QString composeSystemPrompt(const ChatContextSnapshot &snapshot,
                                                     const std::optional<agent::Skill> &skill,
                                                     const std::optional<QString> &voiceProfile,
                                                     const QString &memoryBlock);
    // The app-context block; none when there is neither a collection nor a tab.
    [[nodiscard]] static std::optional<QString> appContextBlock(const ChatContextSnapshot &snapshot);
    [[nodiscard]] static QString documentBlock(const ChatContextSnapshot::DocumentContext &document);

    // The file's text when it reads and is valid UTF-8.
    [[nodiscard]] static std::optional<QString> readUtf8File(const QString &path);

private:
    [[nodiscard]] static QString composePrompt(const ChatContextSnapshot &snapshot,
                                               const std::optional<agent::Skill> &skill,
                                               const std::optional<QString> &voiceProfile, qsizetype memorySize,
                                               const std::function<void(QString &)> &writeMemory);
};

} // namespace vesk
