#pragma once

// Takes over a local Zotero library: reads "zotero.sqlite" once (read-only)
// and then works through fixed phases, reporting after every unit.
//
//   reading -> collections -> items -> tags -> notes -> collectionAssignments -> done
//
// A failed open or read of the database ends the run after the reading
// report (one error, nothing written). Otherwise every failure becomes an
// entry of the result's errors or a log line ("zotero") and the run goes
// on; a library without a Tags property skips only the tags phase.
//
// Threading: run() is a task on the main thread, where every store call
// happens, in the phases' order, and where onProgress is called. The
// database read, folder work, file copies, page counts, note conversion
// and writes, and reference saves are awaited on worker threads.
//
// Commits: items, tag values, notes and memberships go into the catalogue
// in batches (200 items or notes, 1,000 values), so a commit's disk syncs
// are shared. A rerun after a kill at any point adds nothing twice: items
// are found again by source key (and given reference data a kill cut
// off), notes by an id made from the item and the Zotero note's key, tag
// values and memberships are skipped when present. Covers
// are handed to the cover service and not awaited (they may land after
// the run returned). Between store writes the run lets the event loop
// turn once the main thread has been held 15 ms, so the window keeps
// painting through phases that only write. A store destroyed during the
// run ends it quietly.
// The Zotero folder is never written to.

#include "library/catalog/CatalogDatabase.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vesk {

class LibraryCoverService;
class LibraryStore;
class ReferenceService;

enum class ZoteroMigrationPhase {
    reading,
    collections,
    items,
    attachments,
    tags,
    notes,
    collectionAssignments,
    done,
};
// The phase's text, which the progress sheet shows ("Importing items...").
[[nodiscard]] QString toRawValue(ZoteroMigrationPhase phase);
[[nodiscard]] std::optional<ZoteroMigrationPhase> zoteroMigrationPhaseFromRawValue(const QString &raw);

struct ZoteroMigrationProgress
{
    ZoteroMigrationPhase phase = ZoteroMigrationPhase::reading;
    qint64 current = 0;
    qint64 total = 0; // 0: the phase has no count
    QString currentItemTitle;
    bool operator==(const ZoteroMigrationProgress &) const = default;
};

struct ZoteroMigrationResult
{
    qint64 itemCount = 0;
    qint64 pdfCount = 0;
    qint64 htmlCount = 0;
    qint64 collectionCount = 0;
    qint64 tagCount = 0; // options newly added to Tags
    qint64 noteCount = 0;
    QStringList errors;
    qint64 skippedDuplicates = 0;
    bool operator==(const ZoteroMigrationResult &) const = default;
};

// The colours of new tag options, in turn.
[[nodiscard]] const QStringList &zoteroTagColorPalette();

class ZoteroMigrationService final
{
public:
    using ProgressHandler = std::function<void(const ZoteroMigrationProgress &)>;

    // All four must outlive every run. `notes` is the catalogue the notes
    // are written to (the store's).
    ZoteroMigrationService(LibraryStore &store, LibraryCoverService &coverService, const ReferenceService &referenceService,
                           CatalogDatabase &notes);

    // "~/Zotero" when it holds an entry named "zotero.sqlite" (not opened);
    // otherwise none. Reads HOME on every call; any thread.
    [[nodiscard]] static std::optional<QString> detectDataDirectory();

    // How long opening waits on a database another program holds locked.
    void setBusyTimeoutMs(int milliseconds) { m_busyTimeoutMs = milliseconds; }
    // Test hook: called on the main thread after each item is in the
    // library ("itemImported") and after the notes ("notesImported").
    void setStepHook(std::function<void(const QString &step)> hook) { m_onStep = std::move(hook); }

    // One run over the data folder. Main thread; never fails.
    [[nodiscard]] QCoro::Task<ZoteroMigrationResult> run(QString dataDirectory, ProgressHandler onProgress);

private:
    LibraryStore &m_store;
    LibraryCoverService &m_coverService;
    const ReferenceService &m_referenceService;
    CatalogDatabase &m_notes;
    int m_busyTimeoutMs;
    std::function<void(const QString &step)> m_onStep;
};

} // namespace vesk
