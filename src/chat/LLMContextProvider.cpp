#include "chat/LLMContextProvider.h"

#include "app/common/AppStateLink.h"
#include "chat/PromptText.h"
#include "documents/HTMLDocument.h"
#include "documents/MarkdownDocument.h"
#include "documents/MediaDocument.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/HTMLPlainText.h"
#include "library/model/LibraryItem.h"
#include "library/store/LibraryStore.h"
#include "platform/core/Text.h"
#include "platform/db/Database.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace vesk {

using Snapshot = ChatContextSnapshot;
using PromptText::escapeAttribute;

namespace {

const QString kNewNoteTitle = QStringLiteral("New Note");

// ` name="value"`, the value escaped.
QString attribute(const QString &name, const QString &value)
{
    return QLatin1Char(' ') + name + QStringLiteral("=\"") + escapeAttribute(value) + QLatin1Char('"');
}

QString optionalAttribute(const QString &name, const std::optional<QString> &value)
{
    return value ? attribute(name, *value) : QString();
}

QString contentTypeText(ContentType type) { return toRawValue(type); }

std::optional<QString> readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// "content.md" of a folder when it reads and holds something.
std::optional<QString> contentMarkdown(const QString &folder)
{
    std::optional<QString> text = readUtf8(QDir(folder).filePath(QStringLiteral("content.md")));
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

QString cut(const QString &text, qsizetype characters) { return text::leftGraphemes(text, characters); }

QString citationText(const QString &resource, const QString &escapedKey)
{
    QString text = PromptText::resource(resource);
    text.replace(QLatin1String(PromptText::kCiteKeyPlaceholder), escapedKey);
    return text;
}

QString citationFormat(ContentType type, const QString &escapedKey)
{
    switch (type) {
    case ContentType::pdf:
        return citationText(QStringLiteral("text-H1.txt"), escapedKey);
    case ContentType::html:
    case ContentType::markdown:
        return citationText(QStringLiteral("text-H2.txt"), escapedKey);
    case ContentType::audio:
    case ContentType::link:
        break;
    }
    return citationText(QStringLiteral("text-H3.txt"), escapedKey);
}

} // namespace

namespace chat::NoteService {

QList<NoteSummary> fetchNotes(db::Database &db, const QString &storageKey)
{
    QList<NoteSummary> notes;
    // Notes name their item by id; the chat knows the tab's storage key.
    for (const db::Row &row :
         db.fetchAll(QStringLiteral("SELECT n.id, n.title FROM notes n JOIN items i ON i.id = n.item_id "
                                    "WHERE i.storage_key = ? ORDER BY n.created_at, n.id"),
                     {storageKey})) {
        notes.append(NoteSummary{QUuid::fromString(row.text(QStringLiteral("id"))), row.text(QStringLiteral("title"))});
    }
    return notes;
}

} // namespace chat::NoteService

// --- Snapshot ------------------------------------------------------------------------------------

LLMContextProvider::CapturedSnapshot LLMContextProvider::captureSnapshot(DocumentViewModel *document,
                                                                         AppStateLink *appState)
{
    CapturedSnapshot captured;
    Snapshot &snapshot = captured.snapshot;
    if (appState) {
        if (LibraryStore *store = appState->libraryItemStore()) {
            if (const std::optional<PDFCollection> collection = store->selectedCollection()) {
                snapshot.activeCollectionName = collection->name;
                snapshot.activeCollectionItemCount = collection->itemCount;
                const QList<LibraryItem> items = store->filteredItems();
                const qsizetype kept = std::min(items.size(), Snapshot::kMaxCollectionItems);
                snapshot.activeCollectionItems.reserve(kept);
                for (qsizetype i = 0; i < kept; ++i)
                    snapshot.activeCollectionItems.append({items[i].title, items[i].author, items[i].citeKey});
            }
        }
        for (const OpenTabLink &tab : appState->openTabLinks())
            snapshot.openTabTitles.append(tab.title);
        if (const std::optional<OpenTabLink> active = appState->activeTabLink())
            snapshot.activeTabTitle = active->title;
    }
    if (!document)
        return captured;

    Snapshot::DocumentContext context;
    PendingReads &reads = captured.reads;
    context.fileName = document->title();
    context.contentType = document->contentType();
    context.pageCount = document->pageCount();
    if (DocumentState *state = document->state()) {
        context.currentPageIndex = state->currentPageIndex();
        context.selectedText = state->selectedText();
    }
    const std::optional<LibraryItem> item = document->libraryItem();
    context.title = context.fileName;
    if (item) {
        context.filePath = item->primaryFilePath().value_or(QString());
        context.title = item->title;
        context.author = item->author;
        context.citeKey = item->citeKey;
        if (const Attachment *primary = item->primaryAttachment(); primary && primary->sourceURL)
            context.sourceURL = primary->sourceURL->toString();
        for (const PropertyValue &value : item->propertyValues) {
            if (value.propertyName == QLatin1String("Tags") && value.option)
                context.tags.append(value.option->name);
        }
        for (const PDFCollection &collection : item->collections)
            context.collectionNames.append(collection.name);
        if (item->referenceMetadata) {
            const CSLItem &csl = item->referenceMetadata->cslItem;
            context.referenceType = csl.type;
            context.doi = csl.doi();
            context.journal = csl.containerTitle();
            context.year = item->referenceMetadata->year();
            context.abstract = csl.abstract();
            context.volume = csl.volume();
            context.issue = csl.issue();
            context.pages = csl.page();
        }
    }

    switch (context.contentType) {
    case ContentType::pdf:
        if (VeskloreDocument *holder = document->document())
            reads.pdf = holder->pdfDocument();
        break;
    case ContentType::html:
        if (const std::shared_ptr<HTMLDocument> &html = document->html())
            reads.htmlPath = html->htmlURL().toLocalFile();
        break;
    case ContentType::markdown:
        if (const std::shared_ptr<MarkdownDocument> &markdown = document->markdownDocument())
            reads.markdownText = markdown->content();
        break;
    case ContentType::link:
        if (const std::shared_ptr<MediaDocument> &media = document->mediaDocument()) {
            const QString folder = media->folderURL().toLocalFile();
            if (media->hasTranscript())
                reads.transcriptPath = QDir(folder).filePath(QStringLiteral("transcript.txt"));
            reads.mediaFolder = folder;
            reads.mediaDescription = media->metadata().description;
        }
        break;
    case ContentType::audio:
        break;
    }
    reads.database = document->database();
    reads.storageKey = document->itemStorageKey();
    snapshot.document = std::move(context);
    return captured;
}

void LLMContextProvider::completeSnapshot(CapturedSnapshot &captured)
{
    if (!captured.snapshot.document)
        return;
    Snapshot::DocumentContext &context = *captured.snapshot.document;
    context.currentPageText = pageText(context.contentType, captured.reads, context.currentPageIndex);
    if (captured.reads.database && captured.reads.storageKey)
        context.notes = noteReferences(*captured.reads.database, *captured.reads.storageKey);
}

ChatContextSnapshot LLMContextProvider::buildSnapshot(DocumentViewModel *document, AppStateLink *appState) const
{
    CapturedSnapshot captured = captureSnapshot(document, appState);
    completeSnapshot(captured);
    return std::move(captured.snapshot);
}

ChatContextSnapshot::DocumentContext LLMContextProvider::buildDocumentContext(DocumentViewModel &document) const
{
    CapturedSnapshot captured = captureSnapshot(&document, nullptr);
    completeSnapshot(captured);
    return std::move(*captured.snapshot.document);
}

QString LLMContextProvider::pageText(ContentType type, const PendingReads &reads, int pageIndex)
{
    switch (type) {
    case ContentType::pdf: {
        // Whole: the block cuts it, the model may want the rest elsewhere.
        if (!reads.pdf || pageIndex < 0 || pageIndex >= reads.pdf->pageCount())
            return QString();
        const std::shared_ptr<pdf::PDFPage> page = reads.pdf->page(pageIndex);
        return page ? page->string() : QString();
    }
    case ContentType::html: {
        if (!reads.htmlPath)
            return QString();
        if (const std::optional<QString> markdown = contentMarkdown(QFileInfo(*reads.htmlPath).absolutePath()))
            return cut(*markdown, kPageTextCharacters);
        QFile file(*reads.htmlPath);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return cut(plainTextFromHTML(file.readAll()), kPageTextCharacters);
    }
    case ContentType::markdown:
        return reads.markdownText ? cut(*reads.markdownText, kPageTextCharacters) : QString();
    case ContentType::audio:
        return QString();
    case ContentType::link: {
        if (reads.transcriptPath) {
            // A transcript that reads is the answer, also when it is empty.
            if (const std::optional<QString> transcript = readUtf8(*reads.transcriptPath))
                return cut(*transcript, kPageTextCharacters);
        }
        if (reads.mediaFolder) {
            if (const std::optional<QString> markdown = contentMarkdown(*reads.mediaFolder))
                return cut(*markdown, kPageTextCharacters);
        }
        return reads.mediaDescription.value_or(QString());
    }
    }
    return QString();
}

QList<ChatContextSnapshot::NoteReference> LLMContextProvider::noteReferences(CatalogDatabase &database,
                                                                             const QString &storageKey)
{
    QList<chat::NoteSummary> notes;
    try {
        notes = database.dbQueue().read(
            [&](db::Database &db) { return chat::NoteService::fetchNotes(db, storageKey); });
    } catch (const std::exception &) {
        return {};
    }
    QList<Snapshot::NoteReference> references;
    references.reserve(notes.size());
    for (const chat::NoteSummary &note : notes) {
        references.append({note.title.isEmpty() ? kNewNoteTitle : note.title,
                           QDir::cleanPath(CatalogDatabase::noteFilePath(note.id))});
    }
    return references;
}

std::optional<QString> LLMContextProvider::readUtf8File(const QString &path) { return readUtf8(path); }

// --- Memory ----------------------------------------------------------------------------------------

QString LLMContextProvider::learningLogDay(const QString &dateText, const QString &fileText)
{
    if (fileText.trimmed().isEmpty())
        return QString();
    QStringList lines{QStringLiteral("## ") + dateText};
    static const QString keys[] = {QStringLiteral("timestamp"), QStringLiteral("type"), QStringLiteral("subject"),
                                   QStringLiteral("entry")};
    for (const QString &piece : fileText.split(QLatin1Char('\n'))) {
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !json.isObject())
            continue;
        const QJsonObject object = json.object();
        bool complete = true;
        for (const QString &key : keys)
            complete = complete && object.value(key).isString();
        const QJsonValue document = object.value(QStringLiteral("document"));
        if (!complete || !(document.isUndefined() || document.isNull() || document.isString()))
            continue;
        const QString timestamp = object.value(keys[0]).toString();
        const QString time = text::leftGraphemes(timestamp.mid(text::graphemeOffset(timestamp, 11)), 5);
        QString line = QStringLiteral("- ") + time + QStringLiteral(" [") + object.value(keys[1]).toString() +
                       QStringLiteral("] #") + object.value(keys[2]).toString() + QLatin1Char(' ') +
                       object.value(keys[3]).toString();
        if (document.isString())
            line += QStringLiteral(" \u2014 ") + document.toString();
        lines.append(line);
    }
    return lines.size() > 1 ? lines.join(QLatin1Char('\n')) : QString();
}

QString LLMContextProvider::recentLearningLog() const { return recentLearningLog(QDateTime::currentDateTime()); }

QString LLMContextProvider::recentLearningLog(const QDateTime &now)
{
    // The names the learning-log tool writes: local date, Gregorian,
    // ASCII digits, whatever the user's locale.
    QStringList parts;
    for (const QDateTime &day : {now.addDays(-1), now}) {
        const QString path = CatalogDatabase::dailyLogPath(day);
        const std::optional<QString> text = readUtf8(path);
        if (!text)
            continue;
        const QString part = learningLogDay(QFileInfo(path).completeBaseName(), *text);
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString LLMContextProvider::composeMemoryBlock(const std::optional<QString> &userProfile,
                                               const std::optional<QString> &learningMemory,
                                               const QString &recentLog)
{
    QStringList sections;
    const auto add = [&](const std::optional<QString> &text, const QString &tag) {
        if (!text)
            return;
        const QString trimmed = text->trimmed();
        if (!trimmed.isEmpty())
            sections.append(QLatin1Char('<') + tag + QStringLiteral(">\n") + trimmed + QStringLiteral("\n</") + tag +
                            QLatin1Char('>'));
    };
    add(userProfile, QStringLiteral("user-profile"));
    add(learningMemory, QStringLiteral("learning-memory"));
    if (!recentLog.isEmpty())
        sections.append(QStringLiteral("<recent-learning-log>\n") + recentLog + QStringLiteral("\n</recent-learning-log>"));
    return sections.join(QStringLiteral("\n\n"));
}

QString LLMContextProvider::memoryBlock() const { return memoryBlock(QDateTime::currentDateTime()); }

QString LLMContextProvider::memoryBlock(const QDateTime &now)
{
    return composeMemoryBlock(readUtf8(CatalogDatabase::userProfilePath()), readUtf8(CatalogDatabase::memoryFilePath()),
                              recentLearningLog(now));
}

// --- Context blocks ----------------------------------------------------------------------------------

std::optional<QString> LLMContextProvider::appContextBlock(const ChatContextSnapshot &snapshot)
{
    QStringList parts;
    if (snapshot.activeCollectionName) {
        QString head = QStringLiteral("  <active-collection") + attribute(QStringLiteral("name"), *snapshot.activeCollectionName);
        if (snapshot.activeCollectionItemCount)
            head += QStringLiteral(" items=\"") + QString::number(*snapshot.activeCollectionItemCount) + QLatin1Char('"');
        if (snapshot.activeCollectionItems.isEmpty()) {
            parts.append(head + QStringLiteral(" />"));
        } else {
            QStringList lines{head + QLatin1Char('>')};
            for (const Snapshot::CollectionItemSummary &item : snapshot.activeCollectionItems) {
                QString line = QStringLiteral("    <item") + attribute(QStringLiteral("title"), item.title);
                if (!item.author.isEmpty())
                    line += attribute(QStringLiteral("author"), item.author);
                line += optionalAttribute(QStringLiteral("cite-key"), item.citeKey);
                lines.append(line + QStringLiteral(" />"));
            }
            lines.append(QStringLiteral("  </active-collection>"));
            parts.append(lines.join(QLatin1Char('\n')));
        }
    }
    if (!snapshot.openTabTitles.isEmpty()) {
        const std::optional<QString> active =
            snapshot.activeTabTitle ? std::optional(snapshot.activeTabTitle->normalized(QString::NormalizationForm_C))
                                    : std::nullopt;
        QStringList lines{QStringLiteral("  <open-tabs>")};
        for (const QString &title : snapshot.openTabTitles) {
            QString line = QStringLiteral("    <tab") + attribute(QStringLiteral("title"), title);
            if (active && title.normalized(QString::NormalizationForm_C) == *active)
                line += QStringLiteral(" active=\"true\"");
            lines.append(line + QStringLiteral(" />"));
        }
        lines.append(QStringLiteral("  </open-tabs>"));
        parts.append(lines.join(QLatin1Char('\n')));
    }
    if (parts.isEmpty())
        return std::nullopt;
    return QStringLiteral("<app-context>\n") + parts.join(QLatin1Char('\n')) + QStringLiteral("\n</app-context>");
}

QString LLMContextProvider::documentBlock(const ChatContextSnapshot::DocumentContext &document)
{
    QStringList lines;
    lines.append(QStringLiteral("<document") + attribute(QStringLiteral("type"), contentTypeText(document.contentType)) +
                 QStringLiteral(" pages=\"") + QString::number(document.pageCount) + QStringLiteral("\">"));
    lines.append(QStringLiteral("  <file") + attribute(QStringLiteral("name"), document.fileName) +
                 attribute(QStringLiteral("path"), document.filePath) + QStringLiteral(" />"));
    QString metadata = QStringLiteral("  <metadata") + attribute(QStringLiteral("title"), document.title);
    if (!document.author.isEmpty())
        metadata += attribute(QStringLiteral("author"), document.author);
    metadata += optionalAttribute(QStringLiteral("cite-key"), document.citeKey);
    metadata += optionalAttribute(QStringLiteral("source-url"), document.sourceURL);
    lines.append(metadata + QStringLiteral(" />"));
    if (document.referenceType) {
        QString reference = QStringLiteral("  <reference") + attribute(QStringLiteral("type"), *document.referenceType);
        reference += optionalAttribute(QStringLiteral("doi"), document.doi);
        reference += optionalAttribute(QStringLiteral("journal"), document.journal);
        if (document.year)
            reference += QStringLiteral(" year=\"") + QString::number(*document.year) + QLatin1Char('"');
        reference += optionalAttribute(QStringLiteral("volume"), document.volume);
        reference += optionalAttribute(QStringLiteral("issue"), document.issue);
        reference += optionalAttribute(QStringLiteral("pages"), document.pages);
        lines.append(reference + QStringLiteral(" />"));
    }
    // Element content goes in as it is: the model reads it, nothing parses it.
    if (!document.tags.isEmpty())
        lines.append(QStringLiteral("  <tags>") + document.tags.join(QStringLiteral(", ")) + QStringLiteral("</tags>"));
    if (!document.collectionNames.isEmpty())
        lines.append(QStringLiteral("  <collections>") + document.collectionNames.join(QStringLiteral(", ")) +
                     QStringLiteral("</collections>"));
    if (!document.notes.isEmpty()) {
        lines.append(QStringLiteral("  <notes count=\"") + QString::number(document.notes.size()) + QStringLiteral("\">"));
        for (const Snapshot::NoteReference &note : document.notes)
            lines.append(QStringLiteral("    <note") + attribute(QStringLiteral("title"), note.title) +
                         attribute(QStringLiteral("path"), note.path) + QStringLiteral(" />"));
        lines.append(QStringLiteral("  </notes>"));
    }
    if (document.selectedText && !document.selectedText->isEmpty())
        lines.append(QStringLiteral("  <selected-text>\n") + *document.selectedText + QStringLiteral("\n  </selected-text>"));
    if (!document.currentPageText.isEmpty())
        lines.append(QStringLiteral("  <current-page index=\"") + QString::number(qint64(document.currentPageIndex) + 1) +
                     QStringLiteral("\">\n") + cut(document.currentPageText, kPageTextCharacters) +
                     QStringLiteral("\n  </current-page>"));
    lines.append(QStringLiteral("</document>"));
    return lines.join(QLatin1Char('\n'));
}

// --- System prompt -------------------------------------------------------------------------------------

QString LLMContextProvider::composeSystemPrompt(const ChatContextSnapshot &snapshot,
                                                const std::optional<agent::Skill> &skill,
                                                const std::optional<QString> &voiceProfile,
                                                const QString &memoryBlock)
{
    QStringList sections{PromptText::resource(QStringLiteral("text-A.txt")),
                         PromptText::resource(QStringLiteral("text-B.txt")),
                         PromptText::resource(QStringLiteral("text-C.txt"))};
    if (voiceProfile) {
        const QString voice = voiceProfile->trimmed();
        if (!voice.isEmpty())
            sections.append(QStringLiteral("<voice>\n") + voice + QStringLiteral("\n</voice>"));
    }
    if (const std::optional<QString> context = appContextBlock(snapshot))
        sections.append(*context);
    if (!snapshot.document) {
        sections.append(PromptText::resource(QStringLiteral("text-D.txt")));
    } else {
        const Snapshot::DocumentContext &document = *snapshot.document;
        sections.append(documentBlock(document));
        sections.append(PromptText::resource(QStringLiteral("text-E.txt")));
        if (document.abstract && !document.abstract->isEmpty())
            sections.append(QStringLiteral("Document abstract:\n\"\"\"\n") + cut(*document.abstract, kAbstractCharacters) +
                            QStringLiteral("\n\"\"\""));
        if (!document.citeKey) {
            sections.append(PromptText::resource(QStringLiteral("text-F.txt")));
        } else {
            const QString key = escapeAttribute(*document.citeKey);
            sections.append(PromptText::resource(QStringLiteral("text-G.txt")));
            sections.append(citationFormat(document.contentType, key));
            sections.append(PromptText::resource(QStringLiteral("text-J.txt")));
        }
    }
    if (!memoryBlock.isEmpty())
        sections.append(memoryBlock + PromptText::resource(QStringLiteral("text-K.txt")));
    if (skill)
        sections.append(skill->systemPrompt);
    return sections.join(QStringLiteral("\n\n"));
}

QString LLMContextProvider::buildSystemPrompt(const ChatContextSnapshot &snapshot,
                                              const std::optional<agent::Skill> &skill) const
{
    return composeSystemPrompt(snapshot, skill, readUtf8(CatalogDatabase::voiceProfilePath()), memoryBlock());
}

} // namespace vesk
