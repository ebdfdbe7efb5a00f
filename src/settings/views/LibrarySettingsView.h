#pragma once

// The Library pane: which of four system collections the library sidebar
// shows, and the full-text index's progress with its rebuild.
//
// The switches write LibraryStore::setHiddenSystemCollectionIds at once.
// While the pane is shown a SearchIndexStatus polls the counts every 2 s on
// a worker (over the application's index, else a connection of the
// pane's own). "Rebuild Index" clears every chunk on a worker with the
// button disabled, zeroes the indexed and chunk counts, and posts the
// rebuild notice once; a clear that fails keeps the counts, shows the
// failure in red under the button and still posts the notice.
//
// Main thread.

#include "settings/views/SettingsPane.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vesk {

class LibraryStore;
class SearchIndexStatus;

class LibrarySettingsView final : public SettingsPane
{
    Q_OBJECT
public:
    struct SystemCollection
    {
        QUuid id;
        QString name;
        QString icon;
    };
    // All Items, Recently Read, PDFs, Web, in that order.
    [[nodiscard]] static const QList<SystemCollection> &systemCollections();

    static inline const QString kCollectionSwitchName = QStringLiteral("collectionSwitch.");
    static inline const QString kIndexedName = QStringLiteral("indexedItems");
    static inline const QString kChunksName = QStringLiteral("chunks");
    static inline const QString kProgressName = QStringLiteral("indexProgress");
    static inline const QString kRemainingName = QStringLiteral("indexingRemaining");
    static inline const QString kRebuildName = QStringLiteral("rebuildIndex");
    static inline const QString kFailureName = QStringLiteral("rebuildFailure");

    // `store` may be none: the switches are then disabled and nothing is
    // counted.
    explicit LibrarySettingsView(LibraryStore *store, QWidget *parent = nullptr);
    ~LibrarySettingsView() override;

    [[nodiscard]] SearchIndexStatus *indexStatus() const { return m_status.get(); }
    [[nodiscard]] int indexedCount() const { return m_indexed; }
    [[nodiscard]] int totalCount() const { return m_total; }
    [[nodiscard]] int chunkCount() const { return m_chunks; }
    [[nodiscard]] bool isRebuilding() const { return m_rebuilding; }

    // The "Rebuild Index" button's work.
    QCoro::Task<void> rebuildIndex();

signals:
    void rebuildFinished();

protected:
    void paneDidAppear() override;
    void paneWillDisappear() override;

private:
    void setHidden(const QUuid &id, bool hidden);
    void takeCounts();
    void refreshIndexRows();

    LibraryStore *m_store;
    std::unique_ptr<SearchIndexStatus> m_status;
    int m_indexed = 0;
    int m_total = 0;
    int m_chunks = 0;
    bool m_rebuilding = false;
    QLabel *m_indexedLabel = nullptr;
    QLabel *m_chunksLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QWidget *m_remaining = nullptr;
    QLabel *m_remainingText = nullptr;
    QPushButton *m_rebuild = nullptr;
    QLabel *m_failure = nullptr;
};

} // namespace vesk
