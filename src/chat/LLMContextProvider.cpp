#include "chat/LLMContextProvider.h"

#include "ui/AppStateLink.h"
#include "chat/PromptText.h"
#include "chat/tools/MemoryTools.h"
#include "documents/HTMLDocument.h"
#include "documents/MarkdownDocument.h"
#include "documents/MediaDocument.h"
#include "notes/store/NoteService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/HTMLPlainText.h"
#include "library/model/LibraryItem.h"
#include "library/store/LibraryStore.h"
#include "platform/core/Text.h"
#include "platform/db/Database.h"
#include "platform/pdf/PDFDocument.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "platform/core/Files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk {

using Snapshot = ChatContextSnapshot;
using PromptText::escapeAttribute;

namespace {

const QString kNewNoteTitle = QStringLiteral("New Note");

// ` name="value"`, the value escaped, at the end of `out`.
void appendAttribute(QString &out, QStringView name, const QString &value)
{
    out += u' ';
    out += name;
    out += u"=\"";
    out += escapeAttribute(value);
    out += u'"';
}

QString attribute(const QString &name, const QString &value)
{
    QString out;
    appendAttribute(out, name, value);
    return out;
}

QString optionalAttribute(const QString &name, const std::optional<QString> &value)
{
    return value ? attribute(name, *value) : QString();
}

QString contentTypeText(ContentType type) { return toRawValue(type); }

std::optional<QByteArray> readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QString> readUtf8(const QString &path)
{
    const std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes)
        return std::nullopt;
    return files::decodeUtf8(*bytes);
}

// A file opened to be read in pieces; null when it does not open.
std::unique_ptr<QFile> openForPieces(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: each piece is read straight into the caller's buffer.
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    return file;
}

// Reads `file` to its end in pieces through `buffer`, so that each piece is
// still in the processor's cache when it is decoded: megabytes read whole
// first come from memory a second time. `consume` gets the bytes not used
// yet and whether the file has ended, and returns how many it used; the
// rest comes again with the next piece (at the end all count as used).
// False when a read fails.
template <typename Consume>
bool readInPieces(QFile &file, QByteArray &buffer, Consume &&consume)
{
    constexpr qsizetype kPiece = 64 * 1024;
    if (buffer.size() < kPiece)
        buffer.resize(kPiece);
    qsizetype kept = 0;
    while (true) {
        // A line longer than the buffer.
        if (kept == buffer.size())
            buffer.resize(2 * buffer.size());
        const qint64 read = file.read(buffer.data() + kept, buffer.size() - kept);
        if (read < 0)
            return false;
        const bool atEnd = read == 0;
        const qsizetype have = kept + qsizetype(read);
        const qsizetype used = consume(QByteArrayView(buffer.constData(), have), atEnd);
        if (atEnd)
            return true;
        kept = have - used;
        if (kept > 0 && used > 0)
            std::memmove(buffer.data(), buffer.constData() + used, std::size_t(kept));
    }
}

// How much of `bytes` holds whole UTF-8 sequences: all but a sequence that
// its lead byte, among the last three, says runs past the end.
qsizetype wholeSequences(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype i = n - 1; i >= 0 && i >= n - 3; --i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if ((c & 0xC0) == 0x80)
            continue;
        const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return i + length > n ? i : n;
    }
    return n;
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


// --- Snapshot ------------------------------------------------------------------------------------

LLMContextProvider::CapturedSnapshot LLMContextProvider::captureSnapshot(DocumentViewModel *document,
                                                                         AppStateLink *appState)
{
    CapturedSnapshot captured;
    Snapshot &snapshot = captured.snapshot;
    if (appState) {
        if (LibraryStore *store = appState->libraryItemStore()) {
            if (const std::optional<PDFCollection> collection = store->selectedCollection(LibraryStore::Counts::included)) {
                snapshot.activeCollectionName = collection->name;
                snapshot.activeCollectionItemCount = collection->itemCount;
                const LibraryItemList items = store->filteredItemList();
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
        return reads.pdf->pageString(pageIndex);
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
    // Notes name their item by id; the chat knows the tab's storage key.
    QList<Note> notes;
    try {
        const std::optional<db::Row> item = database.dbQueue().read([&](db::Database &db) {
            return db.fetchOne(QStringLiteral("SELECT id FROM items WHERE storage_key = ?"), {storageKey});
        });
        if (!item)
            return {};
        notes = NoteService(database).fetchNotes(item->text(QStringLiteral("id")));
    } catch (const std::exception &) {
        return {};
    }
    QList<Snapshot::NoteReference> references;
    references.reserve(notes.size());
    for (const Note &note : notes) {
        references.append({note.title.isEmpty() ? kNewNoteTitle : note.title,
                           QDir::cleanPath(CatalogDatabase::noteFilePath(note.id))});
    }
    return references;
}

std::optional<QString> LLMContextProvider::readUtf8File(const QString &path) { return readUtf8(path); }

// --- Memory ----------------------------------------------------------------------------------------

namespace logline {

// One log line's fields: timestamp, type, subject, entry, document, as
// views into the line or, where the line escapes them, into `storage`.
struct Entry
{
    enum Field { timestamp, type, subject, entry, document, count };
    QStringView fields[count];
    QString storage[count];
    bool has[count] = {false, false, false, false, false};

    void set(Field field, QStringView value, QString &buffer, bool present)
    {
        has[field] = present;
        if (!buffer.isEmpty() && value.data() == buffer.constData()) {
            storage[field].swap(buffer);
            value = storage[field];
        }
        fields[field] = value;
    }
    void setOwned(Field field, QString value)
    {
        storage[field] = std::move(value);
        fields[field] = storage[field];
        has[field] = true;
    }
};

enum class Scan { entry, invalid, other };

inline bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

inline void skipBlanks(QStringView text, qsizetype &at)
{
    while (at < text.size() && isBlank(text[at].unicode()))
        ++at;
}

// The field a key names, or Entry::count for keys the block ignores. By
// length first: most keys are one of the five.
Entry::Field fieldOf(QStringView key)
{
    const auto is = [key](std::u16string_view name) {
        return std::memcmp(key.utf16(), name.data(), name.size() * sizeof(char16_t)) == 0;
    };
    switch (key.size()) {
    case 4: return is(u"type") ? Entry::type : Entry::count;
    case 5: return is(u"entry") ? Entry::entry : Entry::count;
    case 7: return is(u"subject") ? Entry::subject : Entry::count;
    case 8: return is(u"document") ? Entry::document : Entry::count;
    case 9: return is(u"timestamp") ? Entry::timestamp : Entry::count;
    default: return Entry::count;
    }
}

int hexDigit(char16_t u)
{
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The end of a run of plain string characters from `at`: the first quote,
// backslash or control character, or `size`. Eight at a time where the
// processor has SSE2 (every x86-64 does).
inline qsizetype plainRunEnd(const char16_t *chars, qsizetype at, qsizetype size)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    const __m128i lastControl = _mm_set1_epi16(0x1F);
    for (; at + 8 <= size; at += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + at));
        // Saturating subtraction leaves zero exactly for units up to 0x1F.
        const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(units, lastControl), _mm_setzero_si128());
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)),
                                          control);
        if (const int mask = _mm_movemask_epi8(stop))
            return at + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    while (at < size && chars[at] != u'"' && chars[at] != u'\\' && chars[at] >= 0x20)
        ++at;
    return at;
}

// A JSON string at `at` (on its opening quote). Without escapes `view` is
// the text between the quotes and `unescaped` stays empty; with escapes the
// decoded text is in `unescaped` and `view` points at it. False when it is
// not a JSON string.
bool scanString(QStringView text, qsizetype &at, QStringView &view, QString &unescaped)
{
    const qsizetype open = ++at;
    unescaped.clear();
    bool escaped = false;
    qsizetype run = at;
    const char16_t *chars = text.utf16();
    const qsizetype size = text.size();
    while (at < size) {
        at = plainRunEnd(chars, at, size);
        if (at >= size)
            break;
        const char16_t c = chars[at];
        if (c == u'"') {
            if (escaped) {
                unescaped += text.sliced(run, at - run);
                view = unescaped;
            } else {
                view = text.sliced(open, at - open);
            }
            ++at;
            return true;
        }
        if (c < 0x20)
            return false;
        escaped = true;
        unescaped += text.sliced(run, at - run);
        if (++at >= text.size())
            return false;
        switch (text[at].unicode()) {
        case u'"': unescaped += u'"'; break;
        case u'\\': unescaped += u'\\'; break;
        case u'/': unescaped += u'/'; break;
        case u'b': unescaped += u'\b'; break;
        case u'f': unescaped += u'\f'; break;
        case u'n': unescaped += u'\n'; break;
        case u'r': unescaped += u'\r'; break;
        case u't': unescaped += u'\t'; break;
        case u'u': {
            if (at + 4 >= text.size())
                return false;
            int code = 0;
            for (int i = 1; i <= 4; ++i) {
                const int digit = hexDigit(text[at + i].unicode());
                if (digit < 0)
                    return false;
                code = code * 16 + digit;
            }
            unescaped += QChar(char16_t(code));
            at += 4;
            break;
        }
        default:
            return false;
        }
        run = ++at;
    }
    return false;
}

// The fast road for the lines the learning-log tool writes: one flat
// object whose values are strings or null. Any other value hands the line
// to the full JSON parser ("other").
Scan scan(QStringView text, Entry &entry)
{
    qsizetype at = 0;
    if (text.isEmpty() || text[0] != u'{')
        return Scan::invalid;
    ++at;
    skipBlanks(text, at);
    QString keyBuffer;
    QString valueBuffer;
    if (at < text.size() && text[at] == u'}') {
        ++at;
    } else {
        while (true) {
            skipBlanks(text, at);
            QStringView key;
            if (at >= text.size() || text[at] != u'"' || !scanString(text, at, key, keyBuffer))
                return Scan::invalid;
            skipBlanks(text, at);
            if (at >= text.size() || text[at] != u':')
                return Scan::invalid;
            ++at;
            skipBlanks(text, at);
            if (at >= text.size())
                return Scan::invalid;
            QStringView value;
            bool isNull = false;
            if (text[at] == u'"') {
                if (!scanString(text, at, value, valueBuffer))
                    return Scan::invalid;
            } else if (text.sliced(at).startsWith(u"null")) {
                at += 4;
                isNull = true;
            } else {
                return Scan::other;
            }
            if (const Entry::Field field = fieldOf(key); field != Entry::count)
                entry.set(field, value, valueBuffer, !isNull);
            skipBlanks(text, at);
            if (at < text.size() && text[at] == u',') {
                ++at;
                continue;
            }
            if (at < text.size() && text[at] == u'}') {
                ++at;
                break;
            }
            return Scan::invalid;
        }
    }
    skipBlanks(text, at);
    if (at != text.size())
        return Scan::invalid;
    const bool complete = entry.has[Entry::timestamp] && entry.has[Entry::type] && entry.has[Entry::subject] &&
                          entry.has[Entry::entry];
    return complete ? Scan::entry : Scan::invalid;
}

// "hh:mm" of an ISO 8601 date-time: at most 5 characters after its first
// 11, never longer than the timestamp. Plain ASCII (what the tool writes)
// is cut directly; other text through `storage`.
QStringView timeOfDay(QStringView timestamp, QString &storage)
{
    // Up to one past the cut: a combining mark there would belong to it.
    const qsizetype end = std::min<qsizetype>(timestamp.size(), 17);
    bool plain = true;
    for (qsizetype i = 0; i < end && plain; ++i)
        plain = timestamp[i].unicode() >= 0x20 && timestamp[i].unicode() < 0x7f;
    if (plain)
        return timestamp.mid(std::min<qsizetype>(11, timestamp.size()), 5);
    const QString whole = timestamp.toString();
    storage = text::leftGraphemes(whole.sliced(text::graphemeOffset(whole, 11)), 5);
    return storage;
}

// Writes `text` at `out` and moves past it.
inline void put(char16_t *&out, QStringView text)
{
    std::memcpy(out, text.utf16(), std::size_t(text.size()) * sizeof(char16_t));
    out += text.size();
}

// The full parser for the lines the fast road does not take.
bool parse(QStringView text, Entry &entry)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return false;
    const QJsonObject object = json.object();
    const QJsonValue values[] = {object.value(QStringLiteral("timestamp")), object.value(QStringLiteral("type")),
                                 object.value(QStringLiteral("subject")), object.value(QStringLiteral("entry"))};
    for (const QJsonValue &value : values) {
        if (!value.isString())
            return false;
    }
    const QJsonValue document = object.value(QStringLiteral("document"));
    if (!(document.isUndefined() || document.isNull() || document.isString()))
        return false;
    for (int i = 0; i < 4; ++i)
        entry.setOwned(Entry::Field(i), values[i].toString());
    if (document.isString())
        entry.setOwned(Entry::document, document.toString());
    return true;
}

// Room for `n` more characters at `length` in `out`. The string's size may
// run ahead of what is written (the writer truncates at the end); it grows
// by doubling.
inline char16_t *room(QString &out, qsizetype length, qsizetype n)
{
    if (out.size() < length + n) {
        if (out.capacity() < length + n)
            out.reserve(std::max(length + n, 2 * out.capacity()));
        out.resize(out.capacity());
    }
    return reinterpret_cast<char16_t *>(out.data()) + length;
}

// An entry as the block shows it, written at `length`.
void writeLine(QString &out, qsizetype &length, const Entry &entry, QStringView time)
{
    const bool document = entry.has[Entry::document];
    const qsizetype lineLength = 3 + time.size() + 2 + entry.fields[Entry::type].size() + 3 +
                                 entry.fields[Entry::subject].size() + 1 + entry.fields[Entry::entry].size() +
                                 (document ? 3 + entry.fields[Entry::document].size() : 0);
    char16_t *o = room(out, length, lineLength);
    put(o, u"\n- ");
    put(o, time);
    put(o, u" [");
    put(o, entry.fields[Entry::type]);
    put(o, u"] #");
    put(o, entry.fields[Entry::subject]);
    put(o, u" ");
    put(o, entry.fields[Entry::entry]);
    if (document) {
        put(o, u" \u2014 ");
        put(o, entry.fields[Entry::document]);
    }
    length += lineLength;
}

// A trimmed, non-empty line's entry written at `length`; false when the
// line holds none.
bool appendLine(QString &out, qsizetype &length, QStringView trimmed, QString &timeStorage)
{
    Entry entry;
    const Scan scanned = scan(trimmed, entry);
    if (scanned == Scan::invalid)
        return false;
    if (scanned == Scan::other && !parse(trimmed, (entry = {})))
        return false;
    writeLine(out, length, entry, timeOfDay(entry.fields[Entry::timestamp], timeStorage));
    return true;
}

} // namespace logline

// The log read from the file's bytes, as the text road above reads its
// decoded text, in one pass that writes each line into the block: the
// lines the learning-log tool writes (flat, ASCII keys, plain timestamps)
// are read here; any other line is decoded and handed to the text road.
namespace logbytes {

using logline::Entry;

// A string's bytes between its quotes; `plain` when they hold no escape
// and no byte past ASCII, so that they are its text.
struct Value
{
    const char *data = nullptr;
    qsizetype size = 0;
    bool plain = true;
};

struct Fields
{
    Value values[Entry::count];
    bool has[Entry::count] = {false, false, false, false, false};
};

enum class Scan { entry, invalid, text };

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// QChar::isSpace for ASCII.
inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline void skipBlanks(const char *&p, const char *end)
{
    while (p < end && isBlank(*p))
        ++p;
}

// The first quote, backslash, control or non-ASCII byte from `p`, or `end`;
// sixteen at a time where the processor has SSE2.
inline const char *plainRunEnd(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Signed: bytes past ASCII are negative, so below 0x20 as controls are.
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                          _mm_cmplt_epi8(bytes, space));
        if (const int mask = _mm_movemask_epi8(stop))
            return p + std::countr_zero(unsigned(mask));
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && static_cast<signed char>(*p) >= 0x20)
        ++p;
    return p;
}

// A JSON string at `p` (on its opening quote), as logline::scanString
// judges it; `p` ends past the closing quote.
bool scanString(const char *&p, const char *end, Value &value)
{
    const char *open = ++p;
    bool plain = true;
    while (true) {
        p = plainRunEnd(p, end);
        if (p >= end)
            return false;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') {
            value = {open, p - open, plain};
            ++p;
            return true;
        }
        if (c >= 0x80) {
            // A character past ASCII: the bytes are known to be UTF-8.
            plain = false;
            while (p < end && static_cast<unsigned char>(*p) >= 0x80)
                ++p;
            continue;
        }
        if (c < 0x20)
            return false;
        plain = false;
        if (++p >= end)
            return false;
        switch (*p) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            break;
        case 'u':
            if (end - p <= 4)
                return false;
            for (int i = 1; i <= 4; ++i) {
                if (logline::hexDigit(char16_t(static_cast<unsigned char>(p[i]))) < 0)
                    return false;
            }
            p += 4;
            break;
        default:
            return false;
        }
        ++p;
    }
}

Entry::Field fieldOf(const Value &key)
{
    const auto is = [&key](std::string_view name) { return std::memcmp(key.data, name.data(), name.size()) == 0; };
    switch (key.size) {
    case 4: return is("type") ? Entry::type : Entry::count;
    case 5: return is("entry") ? Entry::entry : Entry::count;
    case 7: return is("subject") ? Entry::subject : Entry::count;
    case 8: return is("document") ? Entry::document : Entry::count;
    case 9: return is("timestamp") ? Entry::timestamp : Entry::count;
    default: return Entry::count;
    }
}

// The length of `"key":"` at `p` for the five keys written without
// blanks, setting `field`; 0 for anything else. At least 16 bytes follow.
inline qsizetype keyHead(const char *p, Entry::Field &field)
{
    const auto head = [p, &field](std::string_view text, Entry::Field named) -> qsizetype {
        if (std::memcmp(p, text.data(), text.size()) != 0)
            return 0;
        field = named;
        return qsizetype(text.size());
    };
    if (*p != '"')
        return 0;
    switch (p[1]) {
    case 't':
        if (const qsizetype n = head("\"timestamp\":\"", Entry::timestamp))
            return n;
        return head("\"type\":\"", Entry::type);
    case 'e': return head("\"entry\":\"", Entry::entry);
    case 's': return head("\"subject\":\"", Entry::subject);
    case 'd': return head("\"document\":\"", Entry::document);
    default: return 0;
    }
}

// logline::scan on bytes. "text" where the text road must judge: a key
// with escapes or past ASCII, a value other than a string or null.
Scan scan(const char *p, const char *end, Fields &fields)
{
    if (p == end || *p != '{')
        return Scan::invalid;
    ++p;
    skipBlanks(p, end);
    if (p < end && *p == '}') {
        ++p;
    } else {
        while (true) {
            skipBlanks(p, end);
            // Values are scanned into their field's place: a copy of a
            // value just written would wait on the stores.
            Entry::Field field = Entry::count;
            Value ignored;
            bool isNull = false;
            if (const qsizetype head = end - p >= 16 ? keyHead(p, field) : 0) {
                // `"key":"`, as the tool writes it: straight to the value.
                p += head - 1;
                if (!scanString(p, end, field != Entry::count ? fields.values[field] : ignored))
                    return Scan::invalid;
            } else {
                Value key;
                if (p >= end || *p != '"' || !scanString(p, end, key))
                    return Scan::invalid;
                if (!key.plain)
                    return Scan::text;
                field = fieldOf(key);
                skipBlanks(p, end);
                if (p >= end || *p != ':')
                    return Scan::invalid;
                ++p;
                skipBlanks(p, end);
                if (p >= end)
                    return Scan::invalid;
                if (*p == '"') {
                    if (!scanString(p, end, field != Entry::count ? fields.values[field] : ignored))
                        return Scan::invalid;
                } else if (end - p >= 4 && std::memcmp(p, "null", 4) == 0) {
                    p += 4;
                    isNull = true;
                } else {
                    return Scan::text;
                }
            }
            if (field != Entry::count)
                fields.has[field] = !isNull;
            skipBlanks(p, end);
            if (p < end && *p == ',') {
                ++p;
                continue;
            }
            if (p < end && *p == '}') {
                ++p;
                break;
            }
            return Scan::invalid;
        }
    }
    skipBlanks(p, end);
    if (p != end)
        return Scan::invalid;
    const bool complete =
        fields.has[Entry::timestamp] && fields.has[Entry::type] && fields.has[Entry::subject] && fields.has[Entry::entry];
    return complete ? Scan::entry : Scan::invalid;
}

// The first quote, backslash, control, delete or byte past ASCII from `p`,
// or `end`: where a plain value ends, if it is one. Sixteen at a time
// where the processor has SSE2.
inline const char *plainValueEnd(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7f);
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Signed: bytes past ASCII are negative, so below 0x20 as controls are.
        const __m128i stop =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, del), _mm_cmplt_epi8(bytes, space)));
        if (const int mask = _mm_movemask_epi8(stop))
            return p + std::countr_zero(unsigned(mask));
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && *p != 0x7f && static_cast<signed char>(*p) >= 0x20)
        ++p;
    return p;
}

// The line at `p` read as the learning-log tool writes it, without going
// over it first for its end: blanks, `{"key":"value",...}` with four or
// five of the keys, each once, nothing between the tokens, values of
// printable ASCII without escapes, blanks, then the newline or the end.
// On success `p` is past the line. False for any other line, which the
// caller then reads from its bounds with scan().
bool scanWritten(const char *&p, const char *end, Fields &fields)
{
    const char *q = p;
    while (q < end && *q != '\n' && isSpace(*q))
        ++q;
    if (q == end || *q != '{')
        return false;
    ++q;
    unsigned seen = 0;
    while (true) {
        Entry::Field field = Entry::count;
        const qsizetype head = end - q >= 16 ? keyHead(q, field) : 0;
        if (!head || (seen & (1u << field)))
            return false;
        seen |= 1u << field;
        const char *value = q + head;
        const char *close = plainValueEnd(value, end);
        if (end - close < 2 || *close != '"')
            return false;
        fields.values[field] = {value, close - value, true};
        fields.has[field] = true;
        q = close + 1;
        if (*q == ',') {
            ++q;
            continue;
        }
        if (*q != '}')
            return false;
        ++q;
        break;
    }
    constexpr unsigned required = (1u << Entry::timestamp) | (1u << Entry::type) | (1u << Entry::subject) |
                                  (1u << Entry::entry);
    if ((seen & required) != required)
        return false;
    while (q < end && *q != '\n' && isSpace(*q))
        ++q;
    if (q < end && *q != '\n')
        return false;
    p = q < end ? q + 1 : end;
    return true;
}

// ASCII bytes as UTF-16, sixteen at a time where the processor has SSE2.
inline void widen(char16_t *&out, const char *p, qsizetype size)
{
    const char *end = p + size;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; end - p >= 16; p += 16, out += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    while (p < end)
        *out++ = char16_t(static_cast<unsigned char>(*p++));
}

// ASCII bytes as UTF-16 in whole blocks of sixteen where all the blocks'
// bytes lie before `limit`: up to fifteen units are written past the text
// (the writer asks room for them) and overwritten by what follows.
inline void widenBlocks(char16_t *&out, const char *p, qsizetype size, const char *limit)
{
#if defined(__SSE2__)
    if (limit - p >= ((size + 15) & ~qsizetype(15))) {
        const __m128i zero = _mm_setzero_si128();
        for (qsizetype i = 0; i < size; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
        }
        out += size;
        return;
    }
#endif
    widen(out, p, size);
}

// UTF-8 known to be valid, as UTF-16; with `escapes`, JSON escapes (known
// to be well formed) are decoded too. Never longer than the bytes.
void decode(char16_t *&out, const char *p, const char *end, bool escapes)
{
    while (p < end) {
        const char *run = p;
        while (p < end && static_cast<unsigned char>(*p) < 0x80 && !(escapes && *p == '\\'))
            ++p;
        widen(out, run, p - run);
        if (p >= end)
            break;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\') {
            ++p;
            switch (*p) {
            case 'b': *out++ = u'\b'; break;
            case 'f': *out++ = u'\f'; break;
            case 'n': *out++ = u'\n'; break;
            case 'r': *out++ = u'\r'; break;
            case 't': *out++ = u'\t'; break;
            case 'u': {
                int code = 0;
                for (int i = 1; i <= 4; ++i)
                    code = code * 16 + logline::hexDigit(char16_t(static_cast<unsigned char>(p[i])));
                *out++ = char16_t(code);
                p += 4;
                break;
            }
            default: *out++ = char16_t(static_cast<unsigned char>(*p)); break; // '"', '\\', '/'
            }
            ++p;
            continue;
        }
        const auto next = [&p](int i) { return char32_t(static_cast<unsigned char>(p[i]) & 0x3F); };
        char32_t code;
        if (c < 0xE0) {
            code = (char32_t(c & 0x1F) << 6) | next(1);
            p += 2;
        } else if (c < 0xF0) {
            code = (char32_t(c & 0x0F) << 12) | (next(1) << 6) | next(2);
            p += 3;
        } else {
            code = (char32_t(c & 0x07) << 18) | (next(1) << 12) | (next(2) << 6) | next(3);
            p += 4;
        }
        if (code < 0x10000) {
            *out++ = char16_t(code);
        } else {
            *out++ = QChar::highSurrogate(code);
            *out++ = QChar::lowSurrogate(code);
        }
    }
}

// A value's text; plain bytes are read in blocks up to `limit`.
inline void put(char16_t *&out, const Value &value, const char *limit)
{
    if (value.plain)
        widenBlocks(out, value.data, value.size, limit);
    else
        decode(out, value.data, value.data + value.size, true);
}

// Writes one line of the fast road at `length`, its values read from bytes
// that end at `limit`; false when its timestamp needs the text road's cut.
// `printable`: the values are known to hold no delete.
bool writeLine(QString &out, qsizetype &length, const Fields &fields, const char *limit, bool printable = false)
{
    const Value &timestamp = fields.values[Entry::timestamp];
    if (!timestamp.plain)
        return false;
    // logline::timeOfDay's plain cut: printable ASCII up to one past it.
    const qsizetype checked = std::min<qsizetype>(timestamp.size, 17);
    if (!printable && std::memchr(timestamp.data, 0x7f, std::size_t(checked)))
        return false;
    const qsizetype timeAt = std::min<qsizetype>(11, timestamp.size);
    const Value time{timestamp.data + timeAt, std::min<qsizetype>(5, timestamp.size - timeAt), true};
    const bool document = fields.has[Entry::document];
    // Decoded text is never longer than its bytes.
    const qsizetype bound = 3 + time.size + 2 + fields.values[Entry::type].size + 3 + fields.values[Entry::subject].size +
                            1 + fields.values[Entry::entry].size + (document ? 3 + fields.values[Entry::document].size : 0);
    // Fifteen more for the last block a value is written in.
    char16_t *const start = logline::room(out, length, bound + 15);
    char16_t *o = start;
    logline::put(o, u"\n- ");
    put(o, time, limit);
    logline::put(o, u" [");
    put(o, fields.values[Entry::type], limit);
    logline::put(o, u"] #");
    put(o, fields.values[Entry::subject], limit);
    logline::put(o, u" ");
    put(o, fields.values[Entry::entry], limit);
    if (document) {
        logline::put(o, u" \u2014 ");
        put(o, fields.values[Entry::document], limit);
    }
    length += o - start;
    return true;
}

// One day's part ("## date" and a line per entry) of a log file, written
// at `length` from the file's bytes as they are read, whole lines at a
// time. When the bytes are not UTF-8 or no line holds an entry, `length`
// is put back as it was.
class DayWriter
{
public:
    DayWriter(QString &out, qsizetype &length, QStringView dateText) : m_out(out), m_length(length), m_start(length)
    {
        char16_t *o = logline::room(m_out, m_length, 3 + dateText.size());
        logline::put(o, u"## ");
        logline::put(o, dateText);
        m_length += 3 + dateText.size();
    }

    // Writes the whole lines of `bytes`, all of them when the file has
    // ended, and returns how many bytes it used; the rest comes again
    // with the next piece.
    qsizetype feed(QByteArrayView bytes, bool atEnd)
    {
        if (m_failed)
            return bytes.size();
        const char *p = bytes.data();
        const char *end = p + bytes.size();
        if (m_first) {
            // Decoding drops a leading byte order mark.
            if (!atEnd && bytes.size() < 3)
                return 0;
            m_first = false;
            if (bytes.startsWith("\xEF\xBB\xBF"))
                p += 3;
        }
        if (!atEnd) {
            const void *last = memrchr(p, '\n', std::size_t(end - p));
            if (!last)
                return p - bytes.data();
            end = static_cast<const char *>(last) + 1;
        }
        if (!lines(p, end))
            m_failed = true;
        return end - bytes.data();
    }

    // After the last piece: whether the day holds an entry.
    bool finish()
    {
        if (m_failed || !m_any) {
            m_length = m_start;
            return false;
        }
        return true;
    }

    // The file could not be read to its end.
    void fail() { m_failed = true; }

private:
    // The lines between `p` and `end`, which ends a line; false when one
    // is not UTF-8.
    bool lines(const char *p, const char *end)
    {
        // The bytes are UTF-8 when each line is (no sequence holds a
        // newline): a line read straight to its fields is ASCII, any other
        // is checked before it is read.
        while (p < end) {
            Fields fields;
            if (const char *next = p; scanWritten(next, end, fields) && writeLine(m_out, m_length, fields, end, true)) {
                p = next;
                m_any = true;
                continue;
            }
            fields = Fields();
            const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
            if (!lineEnd)
                lineEnd = end;
            if (!QByteArrayView(p, lineEnd - p).isValidUtf8())
                return false;
            const char *b = p;
            const char *e = lineEnd;
            p = lineEnd < end ? lineEnd + 1 : end;
            while (b < e && isSpace(*b))
                ++b;
            while (e > b && isSpace(e[-1]))
                --e;
            if (b == e)
                continue;
            // A line that starts or ends past ASCII may have other blanks to trim.
            const Scan scanned = static_cast<unsigned char>(*b) < 0x80 && static_cast<unsigned char>(e[-1]) < 0x80
                                     ? scan(b, e, fields)
                                     : Scan::text;
            if (scanned == Scan::invalid)
                continue;
            if (scanned == Scan::entry && writeLine(m_out, m_length, fields, end)) {
                m_any = true;
                continue;
            }
            m_decoded.resize(e - b);
            char16_t *d = reinterpret_cast<char16_t *>(m_decoded.data());
            decode(d, b, e, false);
            m_decoded.truncate(d - reinterpret_cast<const char16_t *>(m_decoded.constData()));
            const QStringView trimmed = QStringView(m_decoded).trimmed();
            if (!trimmed.isEmpty() && logline::appendLine(m_out, m_length, trimmed, m_timeStorage))
                m_any = true;
        }
        return true;
    }

    QString &m_out;
    qsizetype &m_length;
    const qsizetype m_start;
    bool m_first = true;
    bool m_any = false;
    bool m_failed = false;
    QString m_timeStorage;
    QString m_decoded;
};

// One day's part of a log file's bytes, read whole.
bool appendDay(QString &out, qsizetype &length, QStringView dateText, QByteArrayView bytes)
{
    DayWriter day(out, length, dateText);
    day.feed(bytes, true);
    return day.finish();
}

// A day's log to read: its date and the file (null: unreadable).
struct Day
{
    QString date;
    std::unique_ptr<QFile> file;
};

// Yesterday's and today's files, opened.
std::array<Day, 2> openDays(const QDateTime &now)
{
    // The names the learning-log tool writes: local date, Gregorian,
    // ASCII digits, whatever the user's locale.
    std::array<Day, 2> days;
    int i = 0;
    for (const QDateTime &day : {now.addDays(-1), now}) {
        const QString path = CatalogDatabase::dailyLogPath(day);
        days[std::size_t(i++)] = {QFileInfo(path).completeBaseName(), openForPieces(path)};
    }
    return days;
}

// The days that hold entries, a blank line between them, written at
// `length` as their files are read through `buffer`; false, `length` as it
// was, when none does. A file that cannot be read to its end is left out.
bool appendDays(QString &out, qsizetype &length, const std::array<Day, 2> &days, QByteArray &buffer)
{
    bool any = false;
    for (const Day &day : days) {
        if (!day.file)
            continue;
        const qsizetype before = length;
        if (any) {
            char16_t *o = logline::room(out, length, 2);
            logline::put(o, u"\n\n");
            length += 2;
        }
        DayWriter writer(out, length, day.date);
        if (!readInPieces(*day.file, buffer, [&writer](QByteArrayView bytes, bool atEnd) { return writer.feed(bytes, atEnd); }))
            writer.fail();
        if (writer.finish())
            any = true;
        else
            length = before;
    }
    return any;
}

qsizetype sizeOf(const std::array<Day, 2> &days)
{
    qsizetype size = 0;
    for (const Day &day : days)
        size += day.file ? qsizetype(day.file->size()) + day.date.size() + 5 : 0;
    return size;
}

} // namespace logbytes

QString LLMContextProvider::learningLogDay(const QString &dateText, const QString &fileText)
{
    QString day = QStringLiteral("## ") + dateText;
    qsizetype length = day.size();
    QString timeStorage;
    bool any = false;
    for (QStringView piece : QStringView(fileText).tokenize(u'\n')) {
        const QStringView trimmed = piece.trimmed();
        if (!trimmed.isEmpty() && logline::appendLine(day, length, trimmed, timeStorage))
            any = true;
    }
    if (!any)
        return QString();
    day.truncate(length);
    return day;
}

QString LLMContextProvider::learningLogDay(const QString &dateText, QByteArrayView fileBytes)
{
    QString day;
    qsizetype length = 0;
    if (!logbytes::appendDay(day, length, dateText, fileBytes))
        return QString();
    day.truncate(length);
    return day;
}

QString LLMContextProvider::recentLearningLog() const { return recentLearningLog(QDateTime::currentDateTime()); }

QString LLMContextProvider::recentLearningLog(const QDateTime &now)
{
    const std::array<logbytes::Day, 2> days = logbytes::openDays(now);
    QString log;
    qsizetype length = 0;
    QByteArray buffer;
    logbytes::appendDays(log, length, days, buffer);
    log.truncate(length);
    return log;
}

namespace {

// The memory block as it is built: tagged sections with a blank line
// between them, written at the end of a string (its own, or the prompt
// it goes into, so megabytes of memory are not copied again).
class MemoryBlockWriter
{
public:
    MemoryBlockWriter(QString &out, qsizetype capacity) : m_out(out), m_start(out.size())
    {
        m_out.reserve(m_start + capacity + 128);
    }

    void add(QStringView text, QStringView tag)
    {
        open(tag);
        m_out += text;
        close(tag);
    }

    // A file's UTF-8, decoded into place as it is read, and trimmed.
    // Nothing when it does not read to its end, does not decode or trims
    // to nothing.
    void addUtf8File(QFile &file, QByteArray &buffer, QStringView tag)
    {
        const qsizetype mark = m_out.size();
        open(tag);
        const qsizetype at = m_out.size();
        qsizetype written = at;
        bool cut = false;
        // Pieces are cut between sequences; the piece decoder keeps state only to
        // drop a byte order mark at the start.
        QStringDecoder pieces(QStringDecoder::Utf8);
        const bool read = readInPieces(file, buffer, [&](QByteArrayView bytes, bool atEnd) {
            if (atEnd) {
                // Left from the last piece: a sequence the file cuts off.
                cut = !bytes.isEmpty();
                return bytes.size();
            }
            const qsizetype used = wholeSequences(bytes);
            // A UTF-8 byte makes at most one UTF-16 unit.
            if (m_out.capacity() < written + used + 64)
                m_out.reserve(2 * (written + used + 64));
            m_out.resize(written + used);
            written = pieces.appendToBuffer(m_out.data() + written, bytes.first(used)) - m_out.constData();
            return used;
        });
        QChar *start = m_out.data() + at;
        const QStringView trimmed = QStringView(start, written - at).trimmed();
        // A template nobody wrote to tells the model nothing.
        if (!read || cut || pieces.hasError() || trimmed.isEmpty() || chat::memoryfiles::isUntouchedTemplate(trimmed)) {
            m_out.truncate(mark);
            return;
        }
        if (trimmed.data() != start)
            std::memmove(start, trimmed.data(), std::size_t(trimmed.size()) * sizeof(QChar));
        m_out.truncate(at + trimmed.size());
        close(tag);
    }

    // The days' log, each line written into place as it is read.
    void addLog(const std::array<logbytes::Day, 2> &days, QByteArray &buffer, QStringView tag)
    {
        const qsizetype mark = m_out.size();
        open(tag);
        qsizetype length = m_out.size();
        const bool any = logbytes::appendDays(m_out, length, days, buffer);
        m_out.truncate(any ? length : mark);
        if (any)
            close(tag);
    }

private:
    void open(QStringView tag)
    {
        if (m_out.size() > m_start)
            m_out += u"\n\n";
        m_out += u'<';
        m_out += tag;
        m_out += u">\n";
    }
    void close(QStringView tag)
    {
        m_out += u"\n</";
        m_out += tag;
        m_out += u'>';
    }

    QString &m_out;
    qsizetype m_start;
};

// What the memory block is made of, opened: the profile, the map and the
// days of the log (null: unreadable). Their sizes reserve the block's
// room before any is read.
struct MemoryFiles
{
    std::unique_ptr<QFile> userProfile;
    std::unique_ptr<QFile> learningMemory;
    std::array<logbytes::Day, 2> log;

    [[nodiscard]] qsizetype size() const
    {
        return (userProfile ? qsizetype(userProfile->size()) : 0) +
               (learningMemory ? qsizetype(learningMemory->size()) : 0) + logbytes::sizeOf(log);
    }
    void write(QString &out) const
    {
        MemoryBlockWriter block(out, size());
        QByteArray buffer;
        if (userProfile)
            block.addUtf8File(*userProfile, buffer, u"user-profile");
        if (learningMemory)
            block.addUtf8File(*learningMemory, buffer, u"learning-memory");
        block.addLog(log, buffer, u"recent-learning-log");
    }
};

MemoryFiles openMemoryFiles(const QDateTime &now)
{
    return {openForPieces(CatalogDatabase::userProfilePath()), openForPieces(CatalogDatabase::memoryFilePath()),
            logbytes::openDays(now)};
}

} // namespace

QString LLMContextProvider::composeMemoryBlock(const std::optional<QString> &userProfile,
                                               const std::optional<QString> &learningMemory,
                                               const QString &recentLog)
{
    QString out;
    MemoryBlockWriter block(out, (userProfile ? userProfile->size() : 0) +
                                     (learningMemory ? learningMemory->size() : 0) + recentLog.size());
    for (const auto &[text, tag] : {std::pair(&userProfile, u"user-profile"), std::pair(&learningMemory, u"learning-memory")}) {
        if (!*text)
            continue;
        const QStringView trimmed = QStringView(**text).trimmed();
        if (!trimmed.isEmpty() && !chat::memoryfiles::isUntouchedTemplate(trimmed))
            block.add(trimmed, tag);
    }
    if (!recentLog.isEmpty())
        block.add(recentLog, u"recent-learning-log");
    return out;
}

QString LLMContextProvider::memoryBlock() const { return memoryBlock(QDateTime::currentDateTime()); }

QString LLMContextProvider::memoryBlock(const QDateTime &now)
{
    // What composeMemoryBlock() makes of the files' texts.
    QString block;
    openMemoryFiles(now).write(block);
    return block;
}

// --- Context blocks ----------------------------------------------------------------------------------

std::optional<QString> LLMContextProvider::appContextBlock(const ChatContextSnapshot &snapshot)
{
    if (!snapshot.activeCollectionName && snapshot.openTabTitles.isEmpty())
        return std::nullopt;
    // Written into one string: a block of fifty items is built per message.
    QString out = QStringLiteral("<app-context>");
    if (snapshot.activeCollectionName) {
        out += u"\n  <active-collection";
        appendAttribute(out, u"name", *snapshot.activeCollectionName);
        if (snapshot.activeCollectionItemCount) {
            out += u" items=\"";
            out += QString::number(*snapshot.activeCollectionItemCount);
            out += u'"';
        }
        if (snapshot.activeCollectionItems.isEmpty()) {
            out += u" />";
        } else {
            out += u'>';
            for (const Snapshot::CollectionItemSummary &item : snapshot.activeCollectionItems) {
                out += u"\n    <item";
                appendAttribute(out, u"title", item.title);
                if (!item.author.isEmpty())
                    appendAttribute(out, u"author", item.author);
                if (item.citeKey)
                    appendAttribute(out, u"cite-key", *item.citeKey);
                out += u" />";
            }
            out += u"\n  </active-collection>";
        }
    }
    if (!snapshot.openTabTitles.isEmpty()) {
        const std::optional<QString> active =
            snapshot.activeTabTitle ? std::optional(snapshot.activeTabTitle->normalized(QString::NormalizationForm_C))
                                    : std::nullopt;
        out += u"\n  <open-tabs>";
        for (const QString &title : snapshot.openTabTitles) {
            out += u"\n    <tab";
            appendAttribute(out, u"title", title);
            if (active && title.normalized(QString::NormalizationForm_C) == *active)
                out += u" active=\"true\"";
            out += u" />";
        }
        out += u"\n  </open-tabs>";
    }
    out += u"\n</app-context>";
    return out;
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

// The prompt around the memory block, which `writeMemory` appends in its
// place (about `memorySize` characters; nothing when there is none).
QString LLMContextProvider::composePrompt(const ChatContextSnapshot &snapshot, const std::optional<agent::Skill> &skill,
                                          const std::optional<QString> &voiceProfile, qsizetype memorySize,
                                          const std::function<void(QString &)> &writeMemory)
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
    if (skill)
        sections.append(skill->systemPrompt);
    // The memory block may be megabytes: it is written once, into its place.
    const QString instructions = PromptText::resource(QStringLiteral("text-K.txt"));
    qsizetype size = memorySize + instructions.size() + 4;
    for (const QString &section : sections)
        size += section.size() + 2;
    QString prompt;
    prompt.reserve(size);
    const qsizetype memoryAt = skill ? sections.size() - 1 : sections.size();
    for (qsizetype i = 0; i <= sections.size(); ++i) {
        if (i == memoryAt) {
            const qsizetype before = prompt.size();
            prompt += u"\n\n";
            const qsizetype at = prompt.size();
            writeMemory(prompt);
            if (prompt.size() == at)
                prompt.truncate(before);
            else
                prompt += instructions;
        }
        if (i < sections.size()) {
            if (i > 0)
                prompt += u"\n\n";
            prompt += sections[i];
        }
    }
    return prompt;
}

QString LLMContextProvider::composeSystemPrompt(const ChatContextSnapshot &snapshot,
                                                const std::optional<agent::Skill> &skill,
                                                const std::optional<QString> &voiceProfile,
                                                const QString &memoryBlock)
{
    return composePrompt(snapshot, skill, voiceProfile, memoryBlock.size(),
                         [&memoryBlock](QString &prompt) { prompt += memoryBlock; });
}

QString LLMContextProvider::buildSystemPrompt(const ChatContextSnapshot &snapshot,
                                              const std::optional<agent::Skill> &skill) const
{
    const std::optional<QString> voice = readUtf8(CatalogDatabase::voiceProfilePath());
    const MemoryFiles memory = openMemoryFiles(QDateTime::currentDateTime());
    return composePrompt(snapshot, skill, voice, memory.size(), [&memory](QString &prompt) { memory.write(prompt); });
}

} // namespace vesk
