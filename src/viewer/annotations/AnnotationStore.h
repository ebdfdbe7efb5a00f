#pragma once

// Reads and writes of single rows of the catalogue's "annotations" table,
// for the PDF annotation model and the web-page highlighter. Stateless:
// each operation takes the catalogue and runs one unit of work on its serial
// queue, blocking the caller until it is done (a read followed by an upsert
// is two units, with no transaction around both).
//
// Nothing throws: a database error is caught, logged at error level under
// "store" as the operation's fixed prefix followed by the error's text, and
// the operation returns its empty result. A failed write changes nothing
// (the write's transaction rolls back). Any thread.

#include "library/catalog/CatalogRecords.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace vesk {

class CatalogDatabase;

class AnnotationStore final
{
public:
    AnnotationStore() = delete;

    // The attachment's rows that are not deleted, by sort index (text
    // order). Empty on failure.
    [[nodiscard]] static std::vector<AnnotationRecord> fetch(const QString &attachmentId, CatalogDatabase &database);
    // Every row of the attachment, deleted ones too, by sort index; for
    // bringing the rows in line with the file. Empty on failure.
    [[nodiscard]] static std::vector<AnnotationRecord> fetchIncludingDeleted(const QString &attachmentId,
                                                                             CatalogDatabase &database);
    // The row with that id, deleted or not; none when missing or on failure.
    [[nodiscard]] static std::optional<AnnotationRecord> fetchById(const QString &id, CatalogDatabase &database);
    // Inserts the record, or replaces every column of the row with its id.
    // Writes exactly the record's values (creation time and deletion time
    // included). False on failure.
    static bool upsert(const AnnotationRecord &record, CatalogDatabase &database);
    // Sets deleted_at and updated_at to now; the row stays. True also when
    // no row has the id.
    static bool softDelete(const QString &id, CatalogDatabase &database);

    // 8 characters of A-Z0-9, uniform, from the system's secure source.
    [[nodiscard]] static QString generateKey();
    [[nodiscard]] static QString makeSortIndex(int pageIndex, const QRectF &bounds, double pageHeight);
};

} // namespace vesk
