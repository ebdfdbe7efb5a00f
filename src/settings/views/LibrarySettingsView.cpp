/*
 * Builds the Library pane and keeps its switches, counts and rebuild button in step with the store
 * and the index. The constructor draws both sections once and creates m_status, whose
 * cycleFinished signal leads to takeCounts, which copies the counts into members and calls
 * refreshIndexRows to redraw from them. Counting starts and stops as the pane appears and
 * disappears. rebuildIndex is a coroutine that shares those members and uses m_rebuilding to keep
 * a second run out. The store may be null, so the paths that use it test for that first.
 */
#include "settings/views/LibrarySettingsView.h"

#include "ui/DocumentAction.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/FTSDatabase.h"
#include "library/fulltext/FTSIndexService.h"
#include "library/store/LibraryStore.h"
#include "settings/SearchIndexStatus.h"
#include "settings/views/SettingsForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

const QList<LibrarySettingsView::SystemCollection> &LibrarySettingsView::systemCollections()
{
    // Built on the first call and kept for the life of the program, so the reference returned
    // stays valid and the constructor can loop over it without a copy.
    static const QList<SystemCollection> collections{
        {QUuid(QStringLiteral("00000000-0000-0000-0000-000000000002")), QStringLiteral("All Items"),
         QStringLiteral("books.vertical")},
        {QUuid(QStringLiteral("00000000-0000-0000-0000-000000000008")), QStringLiteral("Recently Read"),
         QStringLiteral("book")},
        {QUuid(QStringLiteral("00000000-0000-0000-0000-000000000005")), QStringLiteral("PDFs"),
         QStringLiteral("doc.fill")},
        {QUuid(QStringLiteral("00000000-0000-0000-0000-000000000006")), QStringLiteral("Web"),
         QStringLiteral("globe")},
    };
    return collections;
}

// Builds the rows once; later changes go through refreshIndexRows, which is why the labels, bar
// and button are kept as members. m_status has to exist before its signal is connected, and the
// last call fills the rows with the zero counts, so they are not blank before the first cycle
// ends.
LibrarySettingsView::LibrarySettingsView(LibraryStore *store, QWidget *parent)
    : SettingsPane(parent), m_store(store)
{
    setObjectName(QStringLiteral("librarySettings"));
    QVBoxLayout *column = settings_form::makeColumn(this);

    QFormLayout *sidebar = settings_form::addSection(column, QStringLiteral("Sidebar Collections"));
    sidebar->addRow(
        settings_form::caption(QStringLiteral("Choose which system collections appear in the sidebar."), this));
    for (const SystemCollection &collection : systemCollections()) {
        auto *toggle = new QCheckBox(collection.name, this);
        // The id is written without braces and in upper case, so "All Items" gets
        // "collectionSwitch.00000000-0000-0000-0000-000000000002". A lookup by object name must
        // use the same form.
        toggle->setObjectName(kCollectionSwitchName + collection.id.toString(QUuid::WithoutBraces).toUpper());
        toggle->setIcon(symbols::icon(collection.icon, style::primaryText(), 16));
        // Set before toggled is connected, so drawing the initial state writes nothing to the
        // store. With no store the switch shows as on, and the next line disables it.
        toggle->setChecked(!store || !store->hiddenSystemCollectionIds().contains(collection.id));
        toggle->setEnabled(store != nullptr);
        const QUuid id = collection.id;
        // The switch says "shown" while the store keeps "hidden", hence the negation: switching on
        // calls setHidden(id, false).
        connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) { setHidden(id, !on); });
        sidebar->addRow(toggle);
    }

    QFormLayout *index = settings_form::addSection(column, QStringLiteral("Search Index"));
    m_indexedLabel = settings_form::secondaryValue(QString(), this);
    m_indexedLabel->setObjectName(kIndexedName);
    m_chunksLabel = settings_form::secondaryValue(QString(), this);
    m_chunksLabel->setObjectName(kChunksName);
    for (QLabel *value : {m_indexedLabel, m_chunksLabel}) {
        QFont digits = value->font();
        digits.setStyleHint(QFont::Monospace);
        digits.setFamily(QStringLiteral("monospace"));
        value->setFont(digits);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    index->addRow(QStringLiteral("Indexed Items"), m_indexedLabel);
    index->addRow(QStringLiteral("Chunks"), m_chunksLabel);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(kProgressName);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(8);
    index->addRow(m_progress);
    m_remaining = new QWidget(this);
    m_remaining->setObjectName(kRemainingName);
    auto *remainingRow = new QHBoxLayout(m_remaining);
    remainingRow->setContentsMargins(0, 0, 0, 0);
    remainingRow->setSpacing(6);
    auto *spinner = new QProgressBar(m_remaining);
    spinner->setRange(0, 0); // busy
    spinner->setTextVisible(false);
    spinner->setFixedSize(28, 8);
    m_remainingText = settings_form::caption(QString(), m_remaining);
    remainingRow->addWidget(spinner, 0, Qt::AlignVCenter);
    remainingRow->addWidget(m_remainingText, 1, Qt::AlignVCenter);
    index->addRow(m_remaining);
    m_rebuild = new QPushButton(QStringLiteral("Rebuild Index"), this);
    m_rebuild->setObjectName(kRebuildName);
    m_rebuild->setAutoDefault(false);
    connect(m_rebuild, &QPushButton::clicked, this, [this] { (void)rebuildIndex(); });
    auto *buttonRow = new QWidget(this);
    auto *buttonLine = new QHBoxLayout(buttonRow);
    buttonLine->setContentsMargins(0, 0, 0, 0);
    buttonLine->addWidget(m_rebuild);
    buttonLine->addStretch(1);
    index->addRow(buttonRow);
    m_failure = new QLabel(this);
    m_failure->setObjectName(kFailureName);
    m_failure->setWordWrap(true);
    m_failure->setFont(style::systemFont(11));
    QPalette red = m_failure->palette();
    red.setColor(QPalette::WindowText, style::systemRed());
    m_failure->setPalette(red);
    m_failure->setVisible(false);
    index->addRow(m_failure);
    index->addRow(settings_form::caption(
        QStringLiteral("Clears the full-text search index and re-indexes all documents."), this));

    if (store) {
        // The index the application holds, kept alive by the read that uses it.
        QPointer<LibraryStore> guard(store);
        // The lambda looks the service up at each call instead of keeping it, so a service
        // replaced in the store is picked up next time. It gives none when the store has been
        // destroyed or holds no service.
        m_status = std::make_unique<SearchIndexStatus>(&store->database().dbQueue(),
                                                       [guard]() -> std::shared_ptr<FTSDatabase> {
                                                           if (!guard)
                                                               return nullptr;
                                                           const std::shared_ptr<FTSIndexService> &service =
                                                               guard->ftsIndexService();
                                                           if (!service)
                                                               return nullptr;
                                                           // This shared pointer points at the database but
                                                           // shares ownership of the service, so the service,
                                                           // and the database reached through it, stay alive as
                                                           // long as the caller holds it.
                                                           return {service, &service->ftsDB()};
                                                       });
    } else {
        // A status object is created without a store too, so paneWillDisappear and the connection
        // below can use m_status without a null check.
        m_status = std::make_unique<SearchIndexStatus>(nullptr, SearchIndexStatus::IndexSource{});
    }
    connect(m_status.get(), &SearchIndexStatus::cycleFinished, this, &LibrarySettingsView::takeCounts);
    refreshIndexRows();
}

LibrarySettingsView::~LibrarySettingsView() = default;

void LibrarySettingsView::paneDidAppear()
{
    // Without a store there is no library to count.
    if (m_store)
        m_status->start();
}

void LibrarySettingsView::paneWillDisappear()
{
    m_status->stop();
}

// Reads the store's current set, changes one id and writes the whole set back, so hidden ids that
// have no switch here are kept. Adding an id already present or removing an absent one leaves the
// set as it was.
void LibrarySettingsView::setHidden(const QUuid &id, bool hidden)
{
    if (!m_store)
        return;
    QSet<QUuid> ids = m_store->hiddenSystemCollectionIds();
    if (hidden)
        ids.insert(id);
    else
        ids.remove(id);
    m_store->setHiddenSystemCollectionIds(ids);
}

// Copies the three counts together before redrawing, so the rows don't mix numbers from two
// cycles.
void LibrarySettingsView::takeCounts()
{
    const SearchIndexCounts &counts = m_status->counts();
    m_indexed = counts.indexedItemCount;
    m_chunks = counts.totalChunkCount;
    m_total = counts.totalCount;
    refreshIndexRows();
}

// Redraws the index rows from the members alone. With 3 of 10 items indexed the label reads "3 /
// 10", the bar stands at 3 in 0 to 10, and the busy row says 7 item(s) remaining; at 10 of 10 that
// row is hidden.
void LibrarySettingsView::refreshIndexRows()
{
    m_indexedLabel->setText(QString::number(m_indexed) + QStringLiteral(" / ") + QString::number(m_total));
    m_chunksLabel->setText(QString::number(m_chunks));
    m_progress->setVisible(m_total >= 1);
    // With a total of 0 the range would be 0 to 0, which Qt draws as a moving busy bar, so the
    // upper end is at least 1.
    m_progress->setRange(0, std::max(1, m_total));
    // QProgressBar ignores a value outside its range, so 12 indexed of 10 is cut to 10 instead of
    // leaving the old position.
    m_progress->setValue(std::min(m_indexed, std::max(1, m_total)));
    m_remaining->setVisible(m_indexed < m_total);
    m_remainingText->setText(QStringLiteral("Indexing... ") + QString::number(m_total - m_indexed)
                             + QStringLiteral(" item(s) remaining"));
    m_rebuild->setEnabled(!m_rebuilding && m_store);
}

QCoro::Task<void> LibrarySettingsView::rebuildIndex()
{
    if (m_rebuilding || !m_store)
        co_return;
    // Set before the first suspension, so a second call made while the clear runs returns at the
    // check above. The redraw that follows disables the button.
    m_rebuilding = true;
    refreshIndexRows();
    // The pane can be destroyed while the clear is awaited, so members are touched after the await
    // only once this pointer has been checked.
    QPointer<LibrarySettingsView> self(this);
    QCoro::Task<std::optional<QString>> clearing = m_status->clearIndex();
    const std::optional<QString> failure = co_await clearing;
    // The notice goes out whether or not the pane is still there.
    DocumentNotifications::shared().postSearchIndexRebuildRequested();
    if (!self)
        co_return;
    if (failure) {
        m_failure->setText(QStringLiteral("Failed to clear search index: ") + *failure);
        m_failure->setVisible(true);
    } else {
        m_failure->setVisible(false);
        // m_total keeps its value, so after a clear of a 10-item library the rows read "0 / 10"
        // with 10 remaining until the next counts arrive.
        m_indexed = 0;
        m_chunks = 0;
    }
    m_rebuilding = false;
    refreshIndexRows();
    emit rebuildFinished();
}

} // namespace vesk
