// The built-in rows every catalogue has: the system collections, the Tags,
// Status and Rating properties and Status's three options. Inserted at every
// start with INSERT OR IGNORE, so a row the user changed keeps the change
// and a deleted one comes back; the seed never deletes or updates.

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/SystemIds.h"

namespace vesk {

namespace {

// Holds a reference to the id and bare pointers to the texts, so a table copies neither; the id
// objects must outlive it.
struct SystemCollection
{
    const QUuid &id;
    const char *name;
    const char *icon;
    int sortOrder;
    // JSON stored as written, without being parsed or checked here.
    const char *filterRules; // nullptr: NULL
};

struct SystemProperty
{
    const QUuid &id;
    const char *name;
    const char *type;
    const char *icon;
    int position;
};

// Has no field for the owning property: the insert below files each option under Status, so
// options of another property need a field of their own.
struct SystemOption
{
    const QUuid &id;
    const char *name;
    const char *colorHex;
    int position;
};

} // namespace

// Runs one statement per row and opens no transaction of its own. SQLite's OR IGNORE skips a row
// on any uniqueness or NOT NULL conflict, not just a repeated id, and does so without an error, so
// a mistyped new row can go missing unnoticed.
void CatalogDatabase::seedSystemRows(db::Database &db)
{
    using namespace systemids;
    // Editing a value here reaches just those catalogues where the row is absent, since existing
    // rows are ignored. Sort orders run from -1 to 7 with 4 left out; -1 places Reading List ahead
    // of All Items in ascending order.
    const SystemCollection collections[] = {
        {readingListId, "Reading List", "bookmark", -1, nullptr},
        {allItemsId, "All Items", "books.vertical", 0, R"({"match":"all","conditions":[]})"},
        {recentlyReadId, "Recently Read", "book", 1,
         R"({"match":"all","conditions":[{"field":"last_opened_at","op":"within_days","value":"14"}]})"},
        {pdfsId, "PDFs", "doc.fill", 2, R"({"match":"all","conditions":[{"field":"content_type","op":"eq","value":"pdf"}]})"},
        {webId, "Web", "globe", 3,
         R"({"match":"any","conditions":[{"field":"content_type","op":"eq","value":"html"},{"field":"content_type","op":"eq","value":"link"}]})"},
        {duplicatesId, "Duplicates", "square.on.square", 5, nullptr},
        {quizCardsId, "Quiz Cards", "rectangle.on.rectangle.angled", 6, nullptr},
        {binId, "Bin", "trash", 7, nullptr},
    };
    const SystemProperty properties[] = {
        {tagsPropertyId, "Tags", "multi_select", "tag", 0},
        {statusPropertyId, "Status", "single_select", "circle.dotted", 1},
        {ratingPropertyId, "Rating", "number", "star", 2},
    };
    const SystemOption statusOptions[] = {
        {toReadOptionId, "To Read", "2EA8E5", 0},
        {readingOptionId, "Reading", "FF8C19", 1},
        {finishedOptionId, "Finished", "5FB236", 2},
    };

    // Read once, so the collections inserted by one call share a single created_at and updated_at.
    const QString now = nowText();
    // Each row is top-level and marked smart, even those whose filter_rules are NULL.
    for (const SystemCollection &c : collections) {
        db.execute(QStringLiteral("INSERT OR IGNORE INTO collections\n"
                                  "(id, user_id, name, icon, sort_order, parent_id, is_smart, is_system, filter_rules, created_at, updated_at)\n"
                                  "VALUES (?, ?, ?, ?, ?, NULL, 1, 1, ?, ?, ?)"),
                   {uuidText(c.id), QStringLiteral("local"), QString::fromUtf8(c.name), QString::fromUtf8(c.icon),
                    qint64(c.sortOrder), c.filterRules ? QVariant(QString::fromUtf8(c.filterRules)) : QVariant(), now,
                    now});
    }
    for (const SystemProperty &p : properties) {
        db.execute(QStringLiteral("INSERT OR IGNORE INTO properties (id, name, type, icon, position, is_system)\n"
                                  "VALUES (?, ?, ?, ?, ?, 1)"),
                   {uuidText(p.id), QString::fromUtf8(p.name), QString::fromUtf8(p.type), QString::fromUtf8(p.icon),
                    qint64(p.position)});
    }
    // Comes after the properties, so the Status row that property_id names is already there.
    for (const SystemOption &o : statusOptions) {
        db.execute(QStringLiteral("INSERT OR IGNORE INTO property_options (id, property_id, name, color_hex, position)\n"
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {uuidText(o.id), uuidText(statusPropertyId), QString::fromUtf8(o.name), QString::fromUtf8(o.colorHex),
                    qint64(o.position)});
    }
}

} // namespace vesk
