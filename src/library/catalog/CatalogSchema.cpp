// The catalogue's schema: twelve named migrations, applied once each in this
// order with deferred foreign-key checks, never erasing the database. A new
// migration goes at the end with a new identifier; a released migration is
// never edited, since catalogues out there have already run it.

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CiteKeyRepair.h"
#include "library/catalog/SystemIds.h"

#include "platform/db/SchemaHelpers.h"

namespace vesk {

namespace {

using db::Database;

// The identifier is what marks a migration as applied. Changing the text would turn it into a new
// migration for existing catalogues, which would then run the step a second time.
const QString kV10 = QStringLiteral("v10-split-embed-content-type");
const QString kV11 = QStringLiteral("v11-remove-video-content-type");
const QString kV12 = QStringLiteral("v12-regenerate-run-together-cite-keys");

// Creates the two base tables, from which later steps hang nearly everything through item_id. The
// plain CREATE TABLE fails if the table is already there, so the step depends on being run once
// only.
void v1ItemsAttachments(Database &db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE items ("
        "id TEXT PRIMARY KEY, "
        "user_id TEXT NOT NULL, "
        "storage_key TEXT NOT NULL UNIQUE, "
        "title TEXT NOT NULL, "
        "author TEXT NOT NULL DEFAULT '', "
        "last_opened_at TEXT, "
        "last_position DOUBLE, "
        "sync_status TEXT NOT NULL DEFAULT 'local', "
        "cite_key TEXT, "
        "source TEXT, "
        "source_key TEXT, "
        "extra TEXT, "
        "processing_status TEXT NOT NULL DEFAULT 'none', "
        "deleted_at TEXT, "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)"));
    db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_items_cite_key ON items(cite_key)"));
    // A partial index: rows lacking either value are left out of it, so locally made items take no
    // space and cannot conflict. An upsert with ON CONFLICT(source, source_key) has to repeat this
    // WHERE condition, or SQLite does not match it to the index.
    db.execute(QStringLiteral("CREATE UNIQUE INDEX idx_items_source ON items(source, source_key)\n"
                              "WHERE source IS NOT NULL AND source_key IS NOT NULL"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_items_deleted_at ON items(deleted_at)"));
    db.execute(QStringLiteral(
        "CREATE TABLE attachments ("
        "id TEXT PRIMARY KEY, "
        "item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE, "
        "storage_key TEXT NOT NULL UNIQUE, "
        "file_name TEXT NOT NULL, "
        "content_type TEXT NOT NULL DEFAULT 'pdf', "
        "link_mode TEXT NOT NULL DEFAULT 'importedFile', "
        "source_url TEXT, "
        "file_size INTEGER NOT NULL DEFAULT 0, "
        "page_count INTEGER NOT NULL DEFAULT 0, "
        "is_primary INTEGER NOT NULL DEFAULT 1, "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)"));
    // SQLite does not index foreign-key columns by itself. Without this index, deleting an item
    // would scan all attachments to find the ones to cascade to.
    db.execute(QStringLiteral("CREATE INDEX idx_attachments_item_id ON attachments(item_id)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_attachments_source_url ON attachments(source_url)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_attachments_file_name ON attachments(file_name)"));
}

void v2Collections(Database &db)
{
    // parent_id refers to the table being created, which SQLite allows. A top-level collection has
    // NULL there, and the constraint does not prevent a cycle of parents, so code that walks the
    // tree has to end on its own.
    db.execute(QStringLiteral(
        "CREATE TABLE collections ("
        "id TEXT PRIMARY KEY, "
        "user_id TEXT NOT NULL, "
        "name TEXT NOT NULL, "
        "icon TEXT NOT NULL DEFAULT 'folder', "
        "sort_order INTEGER NOT NULL DEFAULT 0, "
        "parent_id TEXT REFERENCES collections(id) ON DELETE CASCADE, "
        "is_smart INTEGER NOT NULL DEFAULT 0, "
        "is_system INTEGER NOT NULL DEFAULT 0, "
        "filter_rules TEXT, "
        "source TEXT, "
        "source_key TEXT, "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)"));
    db.execute(QStringLiteral("CREATE UNIQUE INDEX idx_collections_source ON collections(source, source_key)\n"
                              "WHERE source IS NOT NULL AND source_key IS NOT NULL"));
    db.execute(QStringLiteral(
        "CREATE TABLE collection_items ("
        "item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE, "
        "collection_id TEXT NOT NULL REFERENCES collections(id) ON DELETE CASCADE, "
        "created_at TEXT NOT NULL, "
        "PRIMARY KEY (item_id, collection_id))"));
    // The primary key's index starts with item_id, so it answers "which collections hold this
    // item". The opposite question, and the cascade from a deleted collection, need an index that
    // starts with collection_id.
    db.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_collection_items_collection_id ON collection_items(collection_id)"));
}

void v3Properties(Database &db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE properties ("
        "id TEXT PRIMARY KEY, "
        "name TEXT NOT NULL, "
        "type TEXT NOT NULL, "
        "icon TEXT NOT NULL DEFAULT 'tag', "
        "position INTEGER NOT NULL DEFAULT 0, "
        "is_system INTEGER NOT NULL DEFAULT 0)"));
    db.execute(QStringLiteral(
        "CREATE TABLE property_options ("
        "id TEXT PRIMARY KEY, "
        "property_id TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE, "
        "name TEXT NOT NULL, "
        "color_hex TEXT NOT NULL DEFAULT '999999', "
        "position INTEGER NOT NULL DEFAULT 0)"));
    db.execute(QStringLiteral("CREATE INDEX idx_property_options_property_id ON property_options(property_id)"));
    // A value hangs from three parents: its item, its property and, if set, its option. Deleting a
    // property thus removes its options and all values given for it.
    db.execute(QStringLiteral(
        "CREATE TABLE item_property_values ("
        "id TEXT PRIMARY KEY, "
        "item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE, "
        "property_id TEXT NOT NULL REFERENCES properties(id) ON DELETE CASCADE, "
        "option_id TEXT REFERENCES property_options(id) ON DELETE CASCADE, "
        "text_value TEXT)"));
    db.execute(QStringLiteral("CREATE INDEX idx_item_property_values_item ON item_property_values(item_id)"));
    db.execute(QStringLiteral("CREATE INDEX idx_item_property_values_property ON item_property_values(property_id)"));
}

void v4ConversationsNotes(Database &db)
{
    // item_id may be NULL here but not in notes below, so a conversation can stand without an item
    // and a note cannot.
    db.execute(QStringLiteral(
        "CREATE TABLE conversations ("
        "id TEXT PRIMARY KEY, "
        "user_id TEXT NOT NULL, "
        "item_id TEXT REFERENCES items(id) ON DELETE CASCADE, "
        "title TEXT NOT NULL, "
        "message_count INTEGER NOT NULL DEFAULT 0, "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)"));
    db.execute(QStringLiteral(
        "CREATE TABLE notes ("
        "id TEXT PRIMARY KEY, "
        "user_id TEXT NOT NULL, "
        "item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE, "
        "title TEXT NOT NULL DEFAULT '', "
        "is_pinned INTEGER NOT NULL DEFAULT 0, "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)"));
    db.execute(QStringLiteral("CREATE INDEX idx_notes_item_id ON notes(item_id)"));
}

void v5Citations(Database &db)
{
    // With item_id as the primary key there is no need for a separate index on the foreign key,
    // and one row per item is enforced.
    db.execute(QStringLiteral(
        "CREATE TABLE citations ("
        "item_id TEXT PRIMARY KEY REFERENCES items(id) ON DELETE CASCADE, "
        "csl_json TEXT NOT NULL, "
        "csl_type TEXT NOT NULL DEFAULT 'document', "
        "doi TEXT, "
        "year INTEGER, "
        "container_title TEXT, "
        "abstract TEXT, "
        "pmid TEXT, "
        "arxiv_id TEXT, "
        "isbn TEXT, "
        "issn TEXT, "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_citations_doi ON citations(doi)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_citations_year ON citations(year)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_citations_type ON citations(csl_type)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_citations_container_title ON citations(container_title)"));
    // These four indexes leave out the rows without the identifier, which keeps them small. A
    // query such as pmid = ? can still use them, because an equality match already rules out NULL;
    // a search for pmid IS NULL cannot.
    db.execute(QStringLiteral("CREATE INDEX idx_citations_pmid ON citations(pmid) WHERE pmid IS NOT NULL"));
    db.execute(QStringLiteral("CREATE INDEX idx_citations_arxiv_id ON citations(arxiv_id) WHERE arxiv_id IS NOT NULL"));
    db.execute(QStringLiteral("CREATE INDEX idx_citations_isbn ON citations(isbn) WHERE isbn IS NOT NULL"));
    db.execute(QStringLiteral("CREATE INDEX idx_citations_issn ON citations(issn) WHERE issn IS NOT NULL"));
}

void v6Annotations(Database &db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE annotations ("
        "id TEXT PRIMARY KEY, "
        "user_id TEXT NOT NULL, "
        "item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE, "
        "attachment_id TEXT NOT NULL REFERENCES attachments(id) ON DELETE CASCADE, "
        "key TEXT NOT NULL UNIQUE, "
        "type TEXT NOT NULL, "
        "author_name TEXT, "
        "text TEXT, "
        "comment TEXT, "
        "color TEXT NOT NULL DEFAULT '#ffd400', "
        "page_label TEXT, "
        "sort_index TEXT NOT NULL, "
        "position_kind TEXT NOT NULL, "
        "position_json TEXT NOT NULL, "
        "style_json TEXT, "
        "source TEXT NOT NULL DEFAULT 'vesklore', "
        "source_key TEXT, "
        "is_external INTEGER NOT NULL DEFAULT 0, "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL, "
        "deleted_at TEXT)"));
    // The column order serves reading one attachment's marks in order: attachment_id is matched
    // first, then deleted_at (IS NULL works as a match), and the rows left come out sorted by
    // sort_index. With sort_index ahead of deleted_at, marked rows would be mixed into the range
    // read.
    db.execute(QStringLiteral(
        "CREATE INDEX idx_annotations_attachment_sort ON annotations(attachment_id, deleted_at, sort_index)"));
    db.execute(QStringLiteral("CREATE INDEX idx_annotations_item_updated ON annotations(item_id, updated_at)"));
    // source is NOT NULL in this table, so the condition tests source_key alone, unlike the
    // matching indexes on items and collections.
    db.execute(QStringLiteral(
        "CREATE UNIQUE INDEX idx_annotations_source ON annotations(source, source_key) WHERE source_key IS NOT NULL"));
}

void v7ItemRelations(Database &db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE item_relations ("
        "id TEXT PRIMARY KEY, "
        "source_item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE, "
        "target_item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE, "
        "relation_type TEXT NOT NULL, "
        "created_at TEXT NOT NULL)"));
    // A relation has a direction: A to B and B to A with the same type are two different rows,
    // while a second A to B of that type is refused. This index also serves lookups by source
    // item, so only the target needs one of its own.
    db.execute(QStringLiteral("CREATE UNIQUE INDEX idx_item_relations_unique\n"
                              "ON item_relations(source_item_id, target_item_id, relation_type)"));
    db.execute(QStringLiteral("CREATE INDEX idx_item_relations_target ON item_relations(target_item_id)"));
}

void v8QuizCards(Database &db)
{
    // Only item_id and collection_id are foreign keys. conversation_id, group_id and annotation_id
    // are bare ids, so deleting a conversation or an annotation leaves its cards in place.
    db.execute(QStringLiteral(
        "CREATE TABLE quiz_cards ("
        "id TEXT PRIMARY KEY, "
        "item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE, "
        "conversation_id TEXT, "
        "group_id TEXT, "
        "type TEXT NOT NULL, "
        "content_json TEXT NOT NULL, "
        "state TEXT NOT NULL DEFAULT 'new', "
        "due_at TEXT NOT NULL, "
        "stability DOUBLE NOT NULL DEFAULT 0, "
        "difficulty DOUBLE NOT NULL DEFAULT 0, "
        "elapsed_days INTEGER NOT NULL DEFAULT 0, "
        "scheduled_days INTEGER NOT NULL DEFAULT 0, "
        "reps INTEGER NOT NULL DEFAULT 0, "
        "lapses INTEGER NOT NULL DEFAULT 0, "
        "last_review_at TEXT, "
        "is_suspended INTEGER NOT NULL DEFAULT 0, "
        "annotation_id TEXT, "
        "source_text TEXT, "
        "page_context TEXT, "
        "is_pending INTEGER NOT NULL DEFAULT 0, "
        "collection_id TEXT REFERENCES collections(id) ON DELETE CASCADE, "
        "created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL)"));
    // State first, due time second: a query for one state up to a given time reads a single run of
    // the index.
    db.execute(QStringLiteral("CREATE INDEX idx_quiz_cards_state_due ON quiz_cards(state, due_at)"));
    db.execute(QStringLiteral("CREATE INDEX idx_quiz_cards_item_id ON quiz_cards(item_id)"));
    db.execute(QStringLiteral("CREATE INDEX idx_quiz_cards_group_id ON quiz_cards(group_id)"));
    db.execute(QStringLiteral("CREATE INDEX idx_quiz_cards_annotation ON quiz_cards(annotation_id)"));
    db.execute(QStringLiteral("CREATE INDEX idx_quiz_cards_pending ON quiz_cards(is_pending, item_id)"));
    db.execute(QStringLiteral("CREATE INDEX idx_quiz_cards_collection ON quiz_cards(collection_id)"));
    db.execute(QStringLiteral(
        "CREATE TABLE quiz_review_log ("
        "id TEXT PRIMARY KEY, "
        "card_id TEXT NOT NULL REFERENCES quiz_cards(id) ON DELETE CASCADE, "
        "rating INTEGER NOT NULL, "
        "state TEXT NOT NULL, "
        "scheduled_days INTEGER NOT NULL, "
        "elapsed_days INTEGER NOT NULL, "
        "reviewed_at TEXT NOT NULL)"));
    db.execute(QStringLiteral("CREATE INDEX idx_quiz_review_log_card_id ON quiz_review_log(card_id)"));
}

// Builds full-text indexes over items and citations, so it must come after v1 and v5. External
// content means that the index keeps no copy of the text but refers to rows of the content table
// by integer rowid; those tables must therefore remain ordinary rowid tables, and the column names
// listed must exist in them.
void v9FullTextSearch(Database &db)
{
    db::FTS5ExternalContent items;
    items.table = QStringLiteral("items_fts");
    items.contentTable = QStringLiteral("items");
    // The order fixes the column numbers that FTS5 functions use: title is 0 and author is 1.
    // Ranking weights and snippet calls depend on it.
    items.columns = {QStringLiteral("title"), QStringLiteral("author")};
    db::createFTS5ExternalContentTable(db, items);
    // Has to follow the creation of the table. A catalogue may already hold items when this step
    // runs, and the rebuild reads them into the new index; without it they could not be found by
    // search.
    db::rebuildFTS5(db, items.table);

    db::FTS5ExternalContent citations;
    citations.table = QStringLiteral("citations_fts");
    citations.contentTable = QStringLiteral("citations");
    citations.columns = {QStringLiteral("abstract"), QStringLiteral("container_title")};
    db::createFTS5ExternalContentTable(db, citations);
    db::rebuildFTS5(db, citations.table);
}

// Host fragments of the video site whose former 'embed' attachments became
// 'video' (and, with v11, 'link').
const QStringList kVideoHostFragments = {QStringLiteral("youtube.com"), QStringLiteral("youtu.be")};

// Splits the content type 'embed' in two and adjusts the two system collections that filter on it.
// The order of the first two updates matters: rows on a video host are taken out first, and
// whatever is still 'embed' becomes 'link'. The other way round, no row would be left to become
// 'video'.
void v10SplitEmbedContentType(Database &db)
{
    // Read once, so every row changed by this step carries the same updated_at.
    const QString now = CatalogDatabase::nowText();
    QStringList likes;
    for (int i = 0; i < kVideoHostFragments.size(); ++i)
        likes.append(QStringLiteral("source_url LIKE ?"));
    // The values must follow the order of the placeholders: the time for updated_at comes first,
    // then one pattern per fragment. With the two fragments that makes three values, for the SQL
    // "updated_at = ? ... (source_url LIKE ? OR source_url LIKE ?)".
    QVariantList args{now};
    for (const QString &fragment : kVideoHostFragments)
        args.append(QLatin1Char('%') + fragment + QLatin1Char('%'));
    // The parentheses are needed because AND binds tighter than OR; without them the second
    // pattern would also change attachments that are not 'embed'. A NULL source_url makes LIKE
    // yield NULL, so such a row is not matched here and becomes 'link' in the next statement.
    db.execute(QStringLiteral("UPDATE attachments SET content_type = 'video', updated_at = ?\n"
                              "WHERE content_type = 'embed'\n"
                              "AND (")
                   + likes.join(QStringLiteral(" OR ")) + QLatin1Char(')'),
               args);
    db.execute(QStringLiteral("UPDATE attachments SET content_type = 'link', updated_at = ?\n"
                              "WHERE content_type = 'embed'"),
               {now});
    // Finds the collection by its fixed id, not its name. If the catalogue has no such row the
    // update changes nothing and is not an error. The same goes for the web collection below.
    db.execute(QStringLiteral("UPDATE collections SET name = 'Videos', icon = 'play.rectangle', filter_rules = ?, updated_at = ?\n"
                              "WHERE id = ?"),
               {QStringLiteral(R"({"match":"all","conditions":[{"field":"content_type","op":"eq","value":"video"}]})"), now,
                CatalogDatabase::uuidText(systemids::videosId)});
    // "any" is needed because one attachment has one content type: with "all", no single
    // attachment could be both 'html' and 'link'.
    db.execute(QStringLiteral("UPDATE collections SET filter_rules = ?, updated_at = ?\n"
                              "WHERE id = ?"),
               {QStringLiteral(R"({"match":"any","conditions":[{"field":"content_type","op":"eq","value":"html"},{"field":"content_type","op":"eq","value":"link"}]})"),
                now, CatalogDatabase::uuidText(systemids::webId)});
}

// Undoes the video half of v10: the attachments become 'link', which the web collection's rules
// already include, and the videos collection goes with everything below it. A catalogue that
// starts from nothing runs both steps in turn. The items themselves stay; only their memberships
// in the removed collections are deleted.
void v11RemoveVideoContentType(Database &db)
{
    const QString now = CatalogDatabase::nowText();
    db.execute(QStringLiteral("UPDATE attachments SET content_type = 'link', updated_at = ?\n"
                              "WHERE content_type = 'video'"),
               {now});
    // Foreign keys are not enforced while a migration runs, so the cascade
    // of deleting the collection is done by hand: its sub-collections, their
    // memberships, the cards tied to them and those cards' reviews. Left
    // behind, they would fail the migration's foreign-key check and the
    // catalogue would never open again.
    const QString doomed = QStringLiteral(
        "WITH RECURSIVE doomed(id) AS (SELECT ? UNION SELECT c.id FROM collections c JOIN doomed d ON c.parent_id = d.id) ");
    // Seeds the recursive list with the id itself, so the list is never empty. With a collection V
    // that has a child A, which has a child B, it yields V, A and B. UNION drops repeats, so the
    // walk ends even if the parents form a cycle.
    const QVariantList id{CatalogDatabase::uuidText(systemids::videosId)};
    // Reviews go before cards, because this statement finds them through quiz_cards. Once the
    // cards were deleted, the subquery would return nothing and the reviews would remain without a
    // card.
    db.execute(doomed + QStringLiteral("DELETE FROM quiz_review_log WHERE card_id IN "
                                       "(SELECT id FROM quiz_cards WHERE collection_id IN (SELECT id FROM doomed))"),
               id);
    db.execute(doomed + QStringLiteral("DELETE FROM quiz_cards WHERE collection_id IN (SELECT id FROM doomed)"), id);
    // Must come before the collections are deleted, like the two statements above: the list is
    // worked out afresh each time from parent_id, and with the rows gone it would shrink to the
    // starting id.
    db.execute(doomed + QStringLiteral("DELETE FROM collection_items WHERE collection_id IN (SELECT id FROM doomed)"), id);
    // ?1 reuses the value bound to the first placeholder, the one in the WITH clause, so a single
    // argument serves both places. The starting collection is kept here and removed by the next
    // statement.
    db.execute(doomed + QStringLiteral("DELETE FROM collections WHERE id IN (SELECT id FROM doomed) AND id <> ?1"), id);
    db.execute(QStringLiteral("DELETE FROM collections WHERE id = ?"), id);
}

} // namespace

// Gives the identifiers in the order in which the migrations run. The list is built on the first
// call and lives until the program ends, so the returned reference can be kept. It copies
// namespace-scope strings of this file and so should not be called from another file's static
// initialisers.
const QStringList &CatalogDatabase::migrationIdentifiers()
{
    static const QStringList ids = {
        QStringLiteral("v1-items-attachments"), QStringLiteral("v2-collections"), QStringLiteral("v3-properties"),
        QStringLiteral("v4-conversations-notes"), QStringLiteral("v5-citations"), QStringLiteral("v6-annotations"),
        QStringLiteral("v7-item-relations"), QStringLiteral("v8-quiz-cards"), QStringLiteral("v9-full-text-search"),
        kV10, kV11, kV12,
    };
    return ids;
}

db::DatabaseMigrator CatalogDatabase::makeMigrator()
{
    using Step = void (*)(Database &);
    // Runs parallel to migrationIdentifiers(): entry i is the work for identifier i, so ids.at(9),
    // which is kV10, goes with steps[9], v10SplitEmbedContentType. A new migration needs an entry
    // at the end of both lists. The last step comes from CiteKeyRepair.h and needs the same
    // signature as the others.
    static const Step steps[] = {
        v1ItemsAttachments, v2Collections, v3Properties, v4ConversationsNotes, v5Citations, v6Annotations,
        v7ItemRelations, v8QuizCards, v9FullTextSearch, v10SplitEmbedContentType, v11RemoveVideoContentType,
        regenerateRunTogetherCiteKeys,
    };
    db::DatabaseMigrator migrator;
    // Lets a step pass through states that break a foreign key, as long as the references hold
    // when they are checked at its end. In exchange, ON DELETE CASCADE does nothing during a step,
    // so a migration that deletes parent rows has to delete the children itself, as v11 does.
    migrator.deferForeignKeyChecks = true;
    migrator.eraseDatabaseOnSchemaChange = false; // a user's library is never erased
    const QStringList &ids = migrationIdentifiers();
    // The loop counts the identifiers, so steps must have at least as many entries; a shorter
    // array would be read past its end, and a surplus step would not be registered. Registration
    // order is the order of execution, and later steps need the tables of earlier ones.
    for (int i = 0; i < ids.size(); ++i)
        migrator.registerMigration(ids.at(i), steps[i]);
    return migrator;
}

} // namespace vesk
