/*
 * Runs one command of the command line against an existing library and turns its outcome into
 * output bytes and an exit code. `VeskProgram::run` parses the arguments, opens the catalogue and
 * hands the command to `Library::dispatch`, whose handlers each return an `Answer` holding the
 * result both as JSON and as plain text. Handlers fail by throwing `CliFailure`, which `run` alone
 * turns into an error message and exit code. Reads go through the store or straight to the
 * database queue. Writes test the lock first and post a change notice only after they have
 * succeeded.
 */
#include "cli/VeskProgram.h"

#include "cli/HelperPrograms.h"
#include "cli/LibrarySearch.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/catalog/SystemIds.h"
#include "library/store/LibraryStore.h"
#include "library/support/LibraryChangeNotice.h"
#include "platform/db/DatabaseError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <algorithm>

namespace vesk::cli {

namespace {

// Colour given to each option made here: a new tag, and the Archived status when the library lacks
// it. `createTag` also echoes it in its JSON, so both places must use the same constant.
const QString kNewOptionColor = QStringLiteral("8E8E93");

// What a handler hands back: one result in two forms, of which `run` prints only one. Handlers
// fill it by position, as in `Answer{data, total, {}, text}`, so the order of the fields must not
// change.
struct Answer
{
    QJsonValue data;
    // Becomes `meta.count`. For searches and item lists it is the number found before any limit,
    // so it can exceed the number of entries in `data`.
    qint64 count = 0;
    // Further entries for the JSON `meta` object; `run` adds `count` to them, replacing an entry
    // of that name.
    QJsonObject meta;
    // Plain text form, used without `--json`. It need not end in a newline, as `run` adds one
    // where it is missing.
    QString text;
};

// Gives JSON null for a missing value, so the key stays in the object and a reader can tell "not
// set" from an empty string.
QJsonValue optionalText(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// For messages to people only: quotation marks inside the text are not escaped.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Takes the first value of the property that carries an option, which suits a property with a
// single choice such as the status. Tags can have several values per item and go through
// `tagNamesOf` instead.
std::optional<QString> optionNameOf(const LibraryItem &item, const QUuid &propertyId)
{
    for (const PropertyValue &value : item.propertyValues) {
        if (value.propertyId == propertyId && value.option)
            return value.option->name;
    }
    return std::nullopt;
}

// An item has one property value per tag, so all of them are gathered. Values without an option
// are passed over. Sorting makes the output independent of the order in which the values were
// loaded.
QStringList tagNamesOf(const LibraryItem &item)
{
    QStringList names;
    for (const PropertyValue &value : item.propertyValues) {
        if (value.propertyId == PropertyDefinition::tagsId && value.option)
            names.append(value.option->name);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

// System collections are left out, so an item that is only in those gives an empty list.
QStringList collectionNamesOf(const LibraryItem &item)
{
    QStringList names;
    for (const PDFCollection &collection : item.collections) {
        if (!collection.isSystem)
            names.append(collection.name);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Empty both when the item has no reference metadata and when the metadata has no year.
std::optional<qint64> yearOf(const LibraryItem &item)
{
    return item.referenceMetadata ? item.referenceMetadata->year() : std::nullopt;
}

// The common JSON form of an item, used as it is by `items list` and extended by `search` and
// `items show`. Every key is present for every item, with null where a value is missing, so a key
// renamed or dropped here changes all three commands.
QJsonObject itemJson(const LibraryItem &item)
{
    // Null for an item without a primary attachment; the type is then written as null.
    const Attachment *primary = item.primaryAttachment();
    const std::optional<qint64> year = yearOf(item);
    return QJsonObject{
        {QStringLiteral("id"), CatalogDatabase::uuidText(item.id)},
        {QStringLiteral("citeKey"), optionalText(item.citeKey)},
        {QStringLiteral("storageKey"), item.storageKey},
        {QStringLiteral("title"), item.title},
        {QStringLiteral("author"), item.author},
        {QStringLiteral("year"), year ? QJsonValue(*year) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("type"), primary ? QJsonValue(toRawValue(primary->contentType)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("dateAdded"), CatalogDatabase::formatDate(item.dateAdded)},
        {QStringLiteral("status"), optionalText(optionNameOf(item, PropertyDefinition::statusId))},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tagNamesOf(item))},
        {QStringLiteral("collections"), QJsonArray::fromStringList(collectionNamesOf(item))},
    };
}

// The short form, for answers in which the item is only what the command acted on.
QJsonObject itemReference(const LibraryItem &item)
{
    return QJsonObject{{QStringLiteral("id"), CatalogDatabase::uuidText(item.id)},
                       {QStringLiteral("citeKey"), optionalText(item.citeKey)},
                       {QStringLiteral("title"), item.title}};
}

// One line of plain text, such as "[smith2020] On Graphs — Smith (2020)". The author and year are
// left out when missing. The part in brackets is the cite key or else the storage key, and
// `resolveItem` takes either, so it can be copied into the next command.
QString itemLine(const LibraryItem &item)
{
    QString line = QLatin1Char('[') + item.citeKey.value_or(item.storageKey) + QStringLiteral("] ") + item.title;
    if (!item.author.isEmpty())
        line += QStringLiteral(" — ") + item.author;
    if (const std::optional<qint64> year = yearOf(item))
        line += QStringLiteral(" (") + QString::number(*year) + QLatin1Char(')');
    return line;
}

// A top-level collection has a null `parentId`. A null `itemCount` means the count is not known,
// which differs from a count of 0.
QJsonObject collectionJson(const PDFCollection &collection)
{
    return QJsonObject{
        {QStringLiteral("id"), CatalogDatabase::uuidText(collection.id)},
        {QStringLiteral("name"), collection.name},
        {QStringLiteral("parentId"),
         collection.parentId ? QJsonValue(CatalogDatabase::uuidText(*collection.parentId)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("isSmart"), collection.isSmart},
        {QStringLiteral("itemCount"), collection.itemCount ? QJsonValue(*collection.itemCount) : QJsonValue(QJsonValue::Null)},
    };
}

// Finds one entry by id or name: exact name first, then ignoring case.
template <class T, class Id, class Name>
const T &resolveOne(const QList<T> &entries, const QString &wanted, const QString &what, Id idOf, Name nameOf)
{
    // Text that is not a UUID gives a null QUuid, and the search by id is then skipped.
    const QUuid asId(wanted);
    QList<const T *> found;
    if (!asId.isNull()) {
        for (const T &entry : entries) {
            if (idOf(entry) == asId)
                found.append(&entry);
        }
    }
    // Each pass runs only if nothing was found before it, so an id wins over a name and an exact
    // name over one that differs in case. With tags "ML" and "ml", the query "ML" finds one in the
    // first pass; "Ml" finds none there and two in the second, which is reported as ambiguous.
    for (const Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        if (!found.isEmpty())
            break;
        for (const T &entry : entries) {
            if (nameOf(entry).compare(wanted, sensitivity) == 0)
                found.append(&entry);
        }
    }
    if (found.isEmpty())
        throw CliFailure(ExitCode::notFound, QStringLiteral("No ") + what + QStringLiteral(" named ") + quoted(wanted)
                                                 + QLatin1Char('.'));
    // Never picks one of several matches, since a write could then change the wrong entry. Ids are
    // the way out, and the JSON lists give them.
    if (found.size() > 1)
        throw CliFailure(ExitCode::ambiguous, QString::number(found.size()) + QLatin1Char(' ') + what
                                                  + QStringLiteral("s are named ") + quoted(wanted)
                                                  + QStringLiteral(": use the id."));
    // Refers into `entries`, so the caller must keep that list alive or copy the result.
    return *found.front();
}

// Gives a held lock its own exit code, so that a script can tell "try again later" from a lasting
// failure. It never returns, so callers need no code after it in their catch blocks.
[[noreturn]] void rethrowDatabaseError(const db::DatabaseError &error)
{
    if (error.code() == SQLITE_BUSY || error.code() == SQLITE_LOCKED)
        throw CliFailure(ExitCode::busy, QStringLiteral("The library is busy: another program holds its lock."));
    throw CliFailure(ExitCode::failure, error.userMessage());
}

// Carries out one command on an open catalogue. It keeps references to the database and the
// options, so both must outlive it; `run` ensures this by declaring the database before it.
class Library final
{
public:
    Library(CatalogDatabase &database, const VeskProgram::Options &options)
        : m_database(database), m_store(database, storeOptions()), m_options(options)
    {
    }

    Answer dispatch(const CliCommand &command);

private:
    // A tool's write waits for the application's lock (up to the busy
    // timeout) and then fails with "busy": it is never kept for later, as
    // the tool ends when it answers.
    static LibraryStoreOptions storeOptions()
    {
        // Static because it is called from the constructor's initialiser list, before the object
        // is complete.
        LibraryStoreOptions options;
        options.lockedWrites = LockedWrites::wait;
        return options;
    }

    Answer search(const CliCommand &command);
    Answer listItems(const CliCommand &command);
    Answer showItem(const CliCommand &command);
    Answer readItem(const CliCommand &command);
    Answer listCollections();
    Answer createCollection(const CliCommand &command);
    Answer addToCollection(const CliCommand &command);
    Answer listTags();
    Answer createTag(const CliCommand &command);
    Answer addTag(const CliCommand &command);
    Answer status(const CliCommand &command);

    void loadItems();
    // Finds an item by cite key, id or storage key; throws `CliFailure` when there is none or more
    // than one.
    LibraryItem resolveItem(const QString &name);
    // The reference points into `m_collections` and lasts only until the next call, which replaces
    // that list.
    const PDFCollection &resolveCollection(const QString &name);
    PropertyDefinition property(const QUuid &id);

    // Throws "busy" if the write lock cannot be had now. It does not keep the lock.
    void checkLock();
    template <class F>
    void write(F change);
    void notify(const QString &operation, const QString &message);

    CatalogDatabase &m_database;
    LibraryStore m_store;
    const VeskProgram::Options &m_options;
    // Filled by `loadItems` alone; commands on a single item use `resolveItem` and leave it empty.
    LibraryItemList m_items; // the store's own, shared
    // Set only after a read that worked. An empty library is thus not read again, as it would be
    // if the empty list itself were the test.
    bool m_itemsRead = false;
    QList<PDFCollection> m_collections;
};

// The names must match those `parseCommandLine` produces, including the single space in two-word
// commands. The parser is also expected to have checked the number of words, as the handlers index
// into them without testing.
Answer Library::dispatch(const CliCommand &command)
{
    const QString &name = command.command;
    if (name == QLatin1String("search"))
        return search(command);
    if (name == QLatin1String("items list"))
        return listItems(command);
    if (name == QLatin1String("items show"))
        return showItem(command);
    if (name == QLatin1String("items read"))
        return readItem(command);
    if (name == QLatin1String("collections list"))
        return listCollections();
    if (name == QLatin1String("collections create"))
        return createCollection(command);
    if (name == QLatin1String("collections add"))
        return addToCollection(command);
    if (name == QLatin1String("tags list"))
        return listTags();
    if (name == QLatin1String("tags create"))
        return createTag(command);
    if (name == QLatin1String("tags add"))
        return addTag(command);
    if (name == QLatin1String("status"))
        return status(command);
    throw CliFailure(ExitCode::usage, QStringLiteral("Unknown command ") + quoted(name) + QLatin1Char('.'));
}

// Must run before `m_items` is used. The count itself is thrown away; the query matters only
// because it throws where the store would stay silent.
void Library::loadItems()
{
    if (!m_itemsRead) {
        // The store logs a failed read and gives no items; read once more
        // here so that failure is not taken for "not found".
        try {
            (void)m_database.dbQueue().read([](db::Database &db) {
                return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM items"));
            });
        } catch (const db::DatabaseError &error) {
            rethrowDatabaseError(error);
        }
        m_items = m_store.itemList();
        m_itemsRead = true;
    }
}

// Only the items the name can mean are read, never the whole library: a
// tool run that tags one item costs that item, however large the library.
LibraryItem Library::resolveItem(const QString &name)
{
    // Braces and letter case in a typed id do not matter: it is parsed here and put back into the
    // catalogue's own form, and the query compares both sides in upper case.
    const QUuid asId(name);
    std::vector<LibraryItem> found;
    try {
        found = m_database.dbQueue().read([&](db::Database &db) {
            std::vector<QString> ids;
            // The three alternatives are one condition, so an item that matches in two ways still
            // comes back once. Two rows mean two different items, for example when the cite key of
            // one is the storage key of another. Deleted items never match.
            db.forEachRow(QStringLiteral("SELECT id FROM items WHERE deleted_at IS NULL "
                                         "AND (cite_key = ?1 OR storage_key = ?1 OR upper(id) = ?2)"),
                          {name, asId.isNull() ? QString() : CatalogDatabase::uuidText(asId).toUpper()},
                          [&](const db::RowReader &row) { ids.push_back(row.text(0)); });
            std::vector<LibraryItem> items;
            // Items are loaded after the row loop has ended, from the collected ids. An id for
            // which no item can be loaded is dropped and so counts as not found.
            for (const QString &id : ids) {
                if (std::optional<LibraryItem> item = LibraryStore::loadItem(db, QStringLiteral("id = ?"), {id}))
                    items.push_back(std::move(*item));
            }
            return items;
        });
    } catch (const db::DatabaseError &error) {
        rethrowDatabaseError(error);
    }
    if (found.empty())
        throw CliFailure(ExitCode::notFound, QStringLiteral("No item matches ") + quoted(name)
                                                 + QStringLiteral(" (a cite key, id or storage key)."));
    if (found.size() > 1)
        throw CliFailure(ExitCode::ambiguous, QString::number(found.size()) + QStringLiteral(" items match ")
                                                  + quoted(name) + QStringLiteral(": use the id."));
    // The element of a vector is not moved on return by itself; without `std::move` the whole item
    // would be copied.
    return std::move(found.front());
}

// Reads the collections afresh on each call and keeps them in a member, since the result is a
// reference and a local list would be gone on return.
const PDFCollection &Library::resolveCollection(const QString &name)
{
    m_collections = m_store.userCollections();
    return resolveOne(m_collections, name, QStringLiteral("collection"),
                      [](const PDFCollection &c) { return c.id; }, [](const PDFCollection &c) { return c.name; });
}

// Returns a copy as of this moment. After adding an option, call it again: a definition fetched
// earlier does not contain the new one.
PropertyDefinition Library::property(const QUuid &id)
{
    for (const PropertyDefinition &definition : m_store.properties()) {
        if (definition.id == id)
            return definition;
    }
    throw CliFailure(ExitCode::failure, QStringLiteral("The library has no ") + CatalogDatabase::uuidText(id)
                                            + QStringLiteral(" property."));
}

// `BEGIN IMMEDIATE` asks for the write lock at once, where a plain `BEGIN` would wait for the
// first write. The rollback gives it straight back with nothing changed. Another program can still
// take the lock before the real write, so a write must handle failure as well.
void Library::checkLock()
{
    try {
        m_database.dbQueue().inDatabase([](db::Database &db) {
            db.execute(QStringLiteral("BEGIN IMMEDIATE"));
            db.execute(QStringLiteral("ROLLBACK"));
        });
    } catch (const db::DatabaseError &error) {
        rethrowDatabaseError(error);
    }
}

// The store reports nothing to its caller, but every committed write moves
// its revision; an unchanged revision means the write was rolled back.
template <class F>
void Library::write(F change)
{
    // Tested first because the store does not report why a write failed; here a held lock surfaces
    // as "busy" before anything is tried.
    checkLock();
    const qint64 before = m_store.revision();
    change();
    // For example, a revision of 7 that becomes 8 is a success, and one still at 7 is a failure.
    // The change must therefore commit something through the store: one that finds nothing to do
    // and leaves the revision alone is reported as failed.
    if (m_store.revision() == before) {
        // The lock may have been taken between the first test and the write. If it is still held,
        // this throws "busy" and the general failure below is not reached.
        checkLock();
        throw CliFailure(ExitCode::failure, QStringLiteral("The library could not be changed; nothing was written."));
    }
}

// Call it only after the write has been committed, so that whoever reacts to the notice can
// already read the change.
void Library::notify(const QString &operation, const QString &message)
{
    const QVariantMap userInfo{{QStringLiteral("source"), librarychange::acceptedSource},
                               {QStringLiteral("message"), message},
                               {QStringLiteral("operation"), operation}};
    if (m_options.postNotice)
        m_options.postNotice(userInfo);
}

Answer Library::search(const CliCommand &command)
{
    const QString query = command.words.join(QLatin1Char(' '));
    // Without `--limit` the largest allowed value applies, so a search is always bounded, unlike
    // `items list`.
    const int limit = command.intOption(QStringLiteral("--limit"), 1, kMaxSearchLimit).value_or(kMaxSearchLimit);
    // The same searcher must serve both calls below, `search` first: it holds the best chunk of
    // each content hit, from which `fillPassages` gets the page and snippet.
    LibrarySearch searcher(m_database.dbQueue(), CatalogDatabase::dataDirectory());
    SearchAnswer answer;
    try {
        answer = searcher.search(query);
    } catch (const db::DatabaseError &error) {
        rethrowDatabaseError(error);
    }
    const qint64 total = qint64(answer.hits.size());
    // Cut before the passages are fetched, so text is read only for hits that are shown. With 12
    // hits and a limit of 5, five passages at most are looked up while the count stays 12. Taking
    // the smaller number keeps the end iterator within the vector.
    std::vector<SearchHit> shown(answer.hits.begin(), answer.hits.begin() + std::min<qsizetype>(limit, total));
    searcher.fillPassages(shown, query);

    QJsonArray data;
    QStringList lines;
    for (const SearchHit &hit : shown) {
        // The index and catalogue give ids only; the details come from the store. A hit whose item
        // the store does not give is passed over.
        const std::optional<LibraryItem> item = m_store.item(QUuid(hit.itemId));
        if (!item)
            continue;
        QJsonObject entry = itemJson(*item);
        entry.insert(QStringLiteral("match"), toRawValue(hit.match));
        entry.insert(QStringLiteral("page"), hit.page ? QJsonValue(*hit.page) : QJsonValue(QJsonValue::Null));
        // Null for a match on metadata, which has no passage. A content match whose passage could
        // not be read keeps an empty string, so the two cases stay distinct.
        entry.insert(QStringLiteral("snippet"),
                     hit.match == SearchHit::Match::content ? QJsonValue(hit.snippet) : QJsonValue(QJsonValue::Null));
        data.append(entry);
        lines.append(itemLine(*item));
        if (hit.match == SearchHit::Match::content && !hit.snippet.isEmpty())
            lines.append(QStringLiteral("    ") + (hit.page ? QStringLiteral("p.") + QString::number(*hit.page) + QStringLiteral(": ") : QString())
                         + hit.snippet);
    }
    Answer out{data, total, {}, {}};
    // Tells a script whether missing content matches mean "none found" or "not searched"; the
    // plain text says the same in a closing line.
    out.meta.insert(QStringLiteral("index"), answer.indexUsed ? QStringLiteral("used") : QStringLiteral("unavailable"));
    if (!answer.indexUsed)
        lines.append(QStringLiteral("(The full-text index could not be read: matches by cite key, DOI, title and "
                                    "author only.)"));
    if (lines.isEmpty())
        lines.append(QStringLiteral("No matches for ") + quoted(query) + QLatin1Char('.'));
    out.text = lines.join(QLatin1Char('\n'));
    return out;
}

Answer Library::listItems(const CliCommand &command)
{
    const std::optional<int> limit = command.intOption(QStringLiteral("--limit"), 1, std::numeric_limits<int>::max());
    const std::optional<QString> sort = command.option(QStringLiteral("--sort"));
    // Checked before the library is read, so a mistyped value fails at once as a usage error.
    if (sort && *sort != QLatin1String("title") && *sort != QLatin1String("author") && *sort != QLatin1String("date"))
        throw CliFailure(ExitCode::usage, QStringLiteral("--sort takes title, author or date, not ") + quoted(*sort)
                                              + QLatin1Char('.'));
    loadItems();
    // A list of its own, which the filters and the sort below can change while `m_items` stays as
    // read.
    QList<LibraryItem> list = m_items.toList();
    if (const std::optional<QString> name = command.option(QStringLiteral("--collection"))) {
        const PDFCollection collection = resolveCollection(*name);
        // The items of a smart collection follow its rules, so the store has to work them out. For
        // an ordinary collection the memberships loaded with each item are enough. This filter
        // must come first, because the smart branch replaces the list instead of narrowing it.
        if (collection.isSmart) {
            m_store.setSelectedCollectionId(collection.id);
            list = m_store.filteredItems();
        } else {
            list.removeIf([&](const LibraryItem &item) {
                return std::none_of(item.collections.cbegin(), item.collections.cend(),
                                    [&](const PDFCollection &c) { return c.id == collection.id; });
            });
        }
    }
    if (const std::optional<QString> name = command.option(QStringLiteral("--tag"))) {
        const std::optional<PropertyDefinition> tags = m_store.tagsProperty();
        // A library without a tags property gives an empty list, and `resolveOne` then reports the
        // tag as not found.
        const QList<PropertyOption> options = tags ? tags->options : QList<PropertyOption>{};
        const PropertyOption tag = resolveOne(options, *name, QStringLiteral("tag"),
                                              [](const PropertyOption &o) { return o.id; },
                                              [](const PropertyOption &o) { return o.name; });
        // Compares option ids, not names, after the name has been resolved once.
        list.removeIf([&](const LibraryItem &item) {
            return std::none_of(item.propertyValues.cbegin(), item.propertyValues.cend(),
                                [&](const PropertyValue &v) { return v.option && v.option->id == tag.id; });
        });
    }
    if (const std::optional<QString> text = command.option(QStringLiteral("--search"))) {
        // The store applies the text it was last given, so it must be set before the call. Only
        // items that passed the filters above are in the list by now.
        m_store.setSearchText(*text);
        m_store.applySearch(list);
    }
    // Dates run newest first and are the default; titles and authors run from A to Z.
    if (!sort || *sort == QLatin1String("date")) {
        m_store.setCurrentSort(LibrarySortOrder::dateAdded);
        m_store.setSortAscending(false);
    } else {
        m_store.setCurrentSort(*sort == QLatin1String("title") ? LibrarySortOrder::title : LibrarySortOrder::author);
        m_store.setSortAscending(true);
    }
    m_store.applySort(list);

    // Taken after filtering but before the cut: 45 matching items with `--limit 10` give 10
    // entries and a count of 45. The cut must also follow the sort, or it would keep an arbitrary
    // ten.
    const qint64 total = list.size();
    if (limit && list.size() > *limit)
        list = list.mid(0, *limit);
    QJsonArray data;
    QStringList lines;
    for (const LibraryItem &item : std::as_const(list)) {
        data.append(itemJson(item));
        lines.append(itemLine(item));
    }
    if (lines.isEmpty())
        lines.append(QStringLiteral("No items."));
    return Answer{data, total, {}, lines.join(QLatin1Char('\n'))};
}

Answer Library::showItem(const CliCommand &command)
{
    const LibraryItem item = resolveItem(command.words.at(0));
    QJsonObject data = itemJson(item);
    // Empty without reference metadata; the three fields below are then null but still present.
    const std::optional<CSLItem> csl =
        item.referenceMetadata ? std::optional<CSLItem>(item.referenceMetadata->cslItem) : std::nullopt;
    data.insert(QStringLiteral("doi"), optionalText(csl ? csl->doi() : std::nullopt));
    data.insert(QStringLiteral("containerTitle"), optionalText(csl ? csl->containerTitle() : std::nullopt));
    data.insert(QStringLiteral("abstract"), optionalText(csl ? csl->abstract() : std::nullopt));
    data.insert(QStringLiteral("lastOpenedAt"), item.lastOpenedAt ? QJsonValue(CatalogDatabase::formatDate(*item.lastOpenedAt))
                                                                  : QJsonValue(QJsonValue::Null));
    QJsonArray attachments;
    for (const Attachment &attachment : item.attachments) {
        attachments.append(QJsonObject{{QStringLiteral("fileName"), attachment.fileName},
                                       {QStringLiteral("type"), toRawValue(attachment.contentType)},
                                       {QStringLiteral("pageCount"), attachment.pageCount},
                                       {QStringLiteral("fileSize"), attachment.fileSize},
                                       {QStringLiteral("primary"), attachment.isPrimary}});
    }
    data.insert(QStringLiteral("attachments"), attachments);

    QStringList lines{itemLine(item)};
    // The text is built from the finished JSON, so the two forms cannot disagree. Null and empty
    // values give no line at all.
    const auto add = [&](const QString &label, const QJsonValue &value) {
        if (value.isString() && !value.toString().isEmpty())
            lines.append(label + QStringLiteral(": ") + value.toString());
    };
    add(QStringLiteral("Id"), data.value(QStringLiteral("id")));
    add(QStringLiteral("Type"), data.value(QStringLiteral("type")));
    add(QStringLiteral("Status"), data.value(QStringLiteral("status")));
    if (!tagNamesOf(item).isEmpty())
        lines.append(QStringLiteral("Tags: ") + tagNamesOf(item).join(QStringLiteral(", ")));
    if (!collectionNamesOf(item).isEmpty())
        lines.append(QStringLiteral("Collections: ") + collectionNamesOf(item).join(QStringLiteral(", ")));
    add(QStringLiteral("DOI"), data.value(QStringLiteral("doi")));
    add(QStringLiteral("Published in"), data.value(QStringLiteral("containerTitle")));
    add(QStringLiteral("Abstract"), data.value(QStringLiteral("abstract")));
    return Answer{data, 1, {}, lines.join(QLatin1Char('\n'))};
}

Answer Library::readItem(const CliCommand &command)
{
    const LibraryItem item = resolveItem(command.words.at(0));
    const Attachment *primary = item.primaryAttachment();
    const std::optional<QString> path = item.primaryFilePath();
    // Both are needed: the attachment tells the reader the content type and the path tells it
    // where the file is.
    if (!primary || !path)
        throw CliFailure(ExitCode::failure, QStringLiteral("The item ") + quoted(item.title)
                                                + QStringLiteral(" has no file to read."));
    const std::optional<QString> pages = command.option(QStringLiteral("--pages"));
    // The text comes from the separate reader program named in the options. If that reports an
    // error, its text is the message of the failure and not the document's content.
    const DocumentText text = readDocumentWith(m_options.documentReader, *path, primary->contentType, pages);
    if (text.isError)
        throw CliFailure(ExitCode::failure, text.text);
    const QJsonObject data{{QStringLiteral("item"), itemReference(item)},
                           {QStringLiteral("pages"), optionalText(pages)},
                           {QStringLiteral("text"), text.text}};
    return Answer{data, 1, {}, text.text};
}

Answer Library::listCollections()
{
    QJsonArray data;
    QStringList lines;
    const QList<PDFCollection> collections = m_store.userCollections(LibraryStore::Counts::included);
    for (const PDFCollection &collection : collections) {
        // In the text form a count of 1 reads "(1 item)" and 0 or 2 read "(0 items)" and "(2
        // items)".
        data.append(collectionJson(collection));
        // No count when the memberships could not be read.
        lines.append(!collection.itemCount
                         ? collection.name
                         : collection.name + QStringLiteral(" (") + QString::number(*collection.itemCount)
                               + (*collection.itemCount == 1 ? QStringLiteral(" item)") : QStringLiteral(" items)")));
    }
    if (lines.isEmpty())
        lines.append(QStringLiteral("No collections."));
    return Answer{data, qint64(collections.size()), {}, lines.join(QLatin1Char('\n'))};
}

Answer Library::createCollection(const CliCommand &command)
{
    // All words form one name, so `collections create Deep Learning` needs no quotation marks. A
    // name of spaces only ends up empty and is refused.
    const QString name = command.words.join(QLatin1Char(' ')).trimmed();
    if (name.isEmpty())
        throw CliFailure(ExitCode::usage, QStringLiteral("A collection needs a name."));
    std::optional<PDFCollection> created;
    write([&] { created = m_store.createCollection(name); });
    // The revision moved but the store gave no collection back. This counts as a failure too,
    // again with the lock tested first so that "busy" is told apart.
    if (!created) {
        checkLock();
        throw CliFailure(ExitCode::failure, QStringLiteral("The library could not be changed; nothing was written."));
    }
    notify(QStringLiteral("createCollection"), QStringLiteral("Created collection ") + quoted(name));
    return Answer{collectionJson(*created), 1, {}, QStringLiteral("Created collection ") + quoted(name) + QLatin1Char('.')};
}

Answer Library::addToCollection(const CliCommand &command)
{
    // Copied out of `m_collections`, so it stays valid whatever is resolved later.
    const PDFCollection collection = resolveCollection(command.words.at(0));
    if (collection.isSmart)
        throw CliFailure(ExitCode::failure, quoted(collection.name)
                                                + QStringLiteral(" is a smart collection: its items follow its rules."));
    const LibraryItem item = resolveItem(command.words.at(1));
    // A quick answer from the memberships loaded with the item: if it is already there, no write
    // lock is needed and the command succeeds even while another program is writing.
    const bool member = std::any_of(item.collections.cbegin(), item.collections.cend(),
                                    [&](const PDFCollection &c) { return c.id == collection.id; });
    bool added = false;
    if (!member) {
        // Looked up again inside the write transaction: another writer
        // adding the same item at the same moment holds the write lock
        // first, and then this one finds the row instead of colliding
        // with it.
        checkLock();
        const QString itemId = CatalogDatabase::uuidText(item.id);
        const QString collectionId = CatalogDatabase::uuidText(collection.id);
        try {
            m_database.dbQueue().write([&](db::Database &db) {
                const bool present = db.fetchScalar(QStringLiteral("SELECT 1 FROM collection_items "
                                                                   "WHERE item_id = ? AND collection_id = ?"),
                                                    {itemId, collectionId})
                                         .has_value();
                // Leaves only the inner function, with nothing inserted. `added` stays false, so
                // the answer says "Already in" and no notice is posted.
                if (present)
                    return;
                CollectionItemRecord record;
                record.itemId = itemId;
                record.collectionId = collectionId;
                record.createdAt = CatalogDatabase::nowText();
                db.insert(record);
                added = true;
            });
        } catch (const db::DatabaseError &error) {
            rethrowDatabaseError(error);
        }
    }
    const QString message = (added ? QStringLiteral("Added to ") : QStringLiteral("Already in "))
                            + quoted(collection.name) + QStringLiteral(": ") + item.title;
    if (added) {
        // The row was inserted past the store, which therefore has to be told that what it has
        // cached is out of date.
        m_store.invalidateCaches();
        notify(QStringLiteral("addToCollection"), message);
    }
    const QJsonObject data{{QStringLiteral("collection"), collectionJson(collection)},
                           {QStringLiteral("item"), itemReference(item)},
                           {QStringLiteral("added"), added}};
    return Answer{data, 1, {}, message};
}

Answer Library::listTags()
{
    QJsonArray data;
    QStringList lines;
    const QList<LibraryStore::TagCount> tags = m_store.tagOptionsWithCounts();
    // Here the count is the number of tags; how many items carry each one is in its own
    // `itemCount`.
    for (const LibraryStore::TagCount &tag : tags) {
        data.append(QJsonObject{{QStringLiteral("id"), CatalogDatabase::uuidText(tag.option.id)},
                                {QStringLiteral("name"), tag.option.name},
                                {QStringLiteral("color"), tag.option.colorHex},
                                {QStringLiteral("itemCount"), tag.count}});
        lines.append(tag.option.name + QStringLiteral(" (") + QString::number(tag.count) + QLatin1Char(')'));
    }
    if (lines.isEmpty())
        lines.append(QStringLiteral("No tags."));
    return Answer{data, qint64(tags.size()), {}, lines.join(QLatin1Char('\n'))};
}

Answer Library::createTag(const CliCommand &command)
{
    const QString name = command.words.join(QLatin1Char(' ')).trimmed();
    if (name.isEmpty())
        throw CliFailure(ExitCode::usage, QStringLiteral("A tag needs a name."));
    const PropertyDefinition tags = property(PropertyDefinition::tagsId);
    // Case is ignored, so "physics" is refused when "Physics" exists. The message names the
    // existing tag as it is spelled.
    for (const PropertyOption &option : tags.options) {
        if (option.name.compare(name, Qt::CaseInsensitive) == 0)
            throw CliFailure(ExitCode::failure, QStringLiteral("A tag named ") + quoted(option.name)
                                                    + QStringLiteral(" already exists."));
    }
    write([&] { m_store.addPropertyOption(tags.id, name, kNewOptionColor); });
    QJsonObject data{{QStringLiteral("name"), name}, {QStringLiteral("color"), kNewOptionColor}};
    // The store does not hand back the new option, so the property is read again to learn its id.
    // The name was unique before the write, so an exact comparison finds the new one; if it is not
    // there, the answer goes out without an `id`.
    const PropertyDefinition written = property(PropertyDefinition::tagsId);
    for (const PropertyOption &option : written.options) {
        if (option.name == name)
            data.insert(QStringLiteral("id"), CatalogDatabase::uuidText(option.id));
    }
    notify(QStringLiteral("createTag"), QStringLiteral("Created tag ") + quoted(name));
    return Answer{data, 1, {}, QStringLiteral("Created tag ") + quoted(name) + QLatin1Char('.')};
}

Answer Library::addTag(const CliCommand &command)
{
    const PropertyDefinition tags = property(PropertyDefinition::tagsId);
    // The tag must already exist; a mistyped name is an error and does not create a tag. Both
    // names are resolved before the write, so a failure in either changes nothing.
    const PropertyOption tag = resolveOne(tags.options, command.words.at(0), QStringLiteral("tag"),
                                          [](const PropertyOption &o) { return o.id; },
                                          [](const PropertyOption &o) { return o.name; });
    const LibraryItem item = resolveItem(command.words.at(1));
    const QString message = QStringLiteral("Tagged ") + quoted(item.title) + QStringLiteral(" with ") + quoted(tag.name);
    write([&] { m_store.setItemSelectValue(item.id, tags, tag.id); });
    notify(QStringLiteral("addTag"), message);
    const QJsonObject data{{QStringLiteral("tag"), QJsonObject{{QStringLiteral("id"), CatalogDatabase::uuidText(tag.id)},
                                                               {QStringLiteral("name"), tag.name}}},
                           {QStringLiteral("item"), itemReference(item)}};
    return Answer{data, 1, {}, message + QLatin1Char('.')};
}

Answer Library::status(const CliCommand &command)
{
    const LibraryItem item = resolveItem(command.words.at(0));
    const PropertyDefinition statusProperty = property(PropertyDefinition::statusId);
    // With only the item given the command reads: it prints the status and takes no lock. A second
    // word makes it a write.
    if (command.words.size() == 1) {
        const std::optional<QString> current = optionNameOf(item, PropertyDefinition::statusId);
        const QJsonObject data{{QStringLiteral("item"), itemReference(item)},
                               {QStringLiteral("status"), optionalText(current)}};
        return Answer{data, 1, {}, item.title + QStringLiteral(": ") + current.value_or(QStringLiteral("no status"))};
    }
    // Lower case, so "Reading" is accepted too. The error message below still quotes the word as
    // it was typed.
    const QString wanted = command.words.at(1).toLower();
    // Stays empty for "archived" alone, which has no fixed id here and is looked up by name
    // further down. The other three words stand for system options, whose own names may differ
    // from the word typed.
    std::optional<QUuid> optionId;
    if (wanted == QLatin1String("unread"))
        optionId = systemids::toReadOptionId;
    else if (wanted == QLatin1String("reading"))
        optionId = systemids::readingOptionId;
    else if (wanted == QLatin1String("completed"))
        optionId = systemids::finishedOptionId;
    else if (wanted != QLatin1String("archived"))
        throw CliFailure(ExitCode::usage, QStringLiteral("A status is unread, reading, completed or archived, not ")
                                              + quoted(command.words.at(1)) + QLatin1Char('.'));

    const auto findArchived = [](const PropertyDefinition &definition) -> std::optional<PropertyOption> {
        for (const PropertyOption &option : definition.options) {
            if (option.name.compare(QLatin1String("Archived"), Qt::CaseInsensitive) == 0)
                return option;
        }
        return std::nullopt;
    };
    PropertyDefinition definition = statusProperty;
    if (!optionId) {
        std::optional<PropertyOption> archived = findArchived(definition);
        // Added on first use. This is a write of its own, committed before the item is marked.
        if (!archived) {
            write([&] { m_store.addPropertyOption(definition.id, QStringLiteral("Archived"), kNewOptionColor); });
            // Needed because the earlier copy lacks the new option: its id is looked up here, its
            // name in the loop below, and the final write is passed this definition.
            definition = property(PropertyDefinition::statusId);
            archived = findArchived(definition);
            if (!archived)
                throw CliFailure(ExitCode::failure, QStringLiteral("The status Archived could not be added."));
        }
        optionId = archived->id;
    }
    // The answer and notice use the option's name in the library, not the word typed. A fixed id
    // that the library does not contain leaves the name empty, and the command stops before it
    // writes anything.
    QString optionName;
    for (const PropertyOption &option : definition.options) {
        if (option.id == *optionId)
            optionName = option.name;
    }
    if (optionName.isEmpty())
        throw CliFailure(ExitCode::failure, QStringLiteral("The library has no such status option."));
    const QString message = QStringLiteral("Marked ") + quoted(item.title) + QStringLiteral(" as ") + optionName;
    write([&] { m_store.setItemSelectValue(item.id, definition, *optionId); });
    notify(QStringLiteral("setStatus"), message);
    const QJsonObject data{{QStringLiteral("item"), itemReference(item)}, {QStringLiteral("status"), optionName}};
    return Answer{data, 1, {}, message + QLatin1Char('.')};
}

// Indented output already ends in a newline, so callers add none.
QByteArray jsonText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace

VeskProgram::VeskProgram() : VeskProgram(Options{}) {}

// Fills in only what the caller left empty, so another notice function or reader program can be
// passed in and is then kept.
VeskProgram::VeskProgram(Options options) : m_options(std::move(options))
{
    if (!m_options.postNotice)
        m_options.postNotice = [](const QVariantMap &userInfo) {
            (void)postNoticeWith(helperProgramPath(kNoticeProgram), userInfo);
        };
    if (m_options.documentReader.isEmpty())
        m_options.documentReader = helperProgramPath(kDocumentReaderProgram);
}

// Returns the exit code and appends to `out` and `err`, which it does not clear. With `--json`,
// errors go to `out` as well, so a script finds one JSON object there whether the command worked
// or not.
int VeskProgram::run(const QStringList &arguments, QByteArray &out, QByteArray &err)
{
    // Looked up in the raw arguments first, because parsing can itself fail and that error must
    // already take the right form. Once parsing has succeeded, the parsed flag replaces it.
    bool json = arguments.contains(QStringLiteral("--json"));
    try {
        const CliCommand command = parseCommandLine(arguments);
        json = command.json;
        // Answered before the library is opened, so help works where there is none.
        if (command.help) {
            if (json)
                out += jsonText(QJsonObject{{QStringLiteral("data"), usageText()},
                                            {QStringLiteral("meta"), QJsonObject{{QStringLiteral("count"), 1}}}});
            else
                out += usageText().toUtf8();
            return int(ExitCode::done);
        }
        std::unique_ptr<CatalogDatabase> database;
        try {
            database = CatalogDatabase::openExisting();
        } catch (const CatalogOpenError &error) {
            // Three outcomes for a library that does not open: held by another program, present
            // but unreadable, and every other reason, which is reported as no library.
            const bool busy = error.reason() == CatalogOpenError::Reason::busy;
            const bool broken = error.reason() == CatalogOpenError::Reason::unreadable;
            throw CliFailure(busy ? ExitCode::busy : broken ? ExitCode::failure : ExitCode::noLibrary,
                             error.userMessage());
        }
        // Declared after the database and so destroyed before it, as it refers to it to the end.
        Library library(*database, m_options);
        const Answer answer = library.dispatch(command);
        if (json) {
            QJsonObject meta = answer.meta;
            // Inserted last, so every successful JSON answer has a count even when the command
            // adds nothing to `meta`.
            meta.insert(QStringLiteral("count"), answer.count);
            out += jsonText(QJsonObject{{QStringLiteral("data"), answer.data}, {QStringLiteral("meta"), meta}});
        } else {
            out += answer.text.toUtf8();
            // A document's text may already end in a newline, and a second one would add an empty
            // line.
            if (!answer.text.endsWith(QLatin1Char('\n')))
                out += '\n';
        }
        return int(ExitCode::done);
    } catch (const CliFailure &failure) {
        // Failures the commands foresaw, each with its own code. The JSON carries the code as a
        // name, while the process returns it as a number.
        if (json)
            out += jsonText(QJsonObject{{QStringLiteral("error"),
                                         QJsonObject{{QStringLiteral("code"), errorCodeName(failure.code())},
                                                     {QStringLiteral("message"), failure.userMessage()}}}});
        else
            err += (QStringLiteral("vesk: ") + failure.userMessage() + QLatin1Char('\n')).toUtf8();
        return int(failure.code());
    } catch (const std::exception &error) {
        // Anything else derived from the standard exception class: reported in the same form under
        // the general failure code, so that it does not end the program without an answer.
        const QString message = QString::fromUtf8(error.what());
        if (json)
            out += jsonText(QJsonObject{{QStringLiteral("error"),
                                         QJsonObject{{QStringLiteral("code"), errorCodeName(ExitCode::failure)},
                                                     {QStringLiteral("message"), message}}}});
        else
            err += (QStringLiteral("vesk: ") + message + QLatin1Char('\n')).toUtf8();
        return int(ExitCode::failure);
    }
}

} // namespace vesk::cli
