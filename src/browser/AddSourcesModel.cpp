/*
 * Runs the two imports of the add-sources sheet as coroutines over BrowserImports and keeps one
 * progress row per source. Each import first adds pending rows for its whole batch, then takes the
 * sources in order, moving a row on by its id and passing each imported item to the filing
 * callback. Both share the importing flag and the cancel counter, which they compare with their
 * own starting value before each source. After a suspension the model may be gone, so a guarded
 * pointer is tested before any member is touched.
 */
#include "browser/AddSourcesModel.h"

#include "browser/CollectionStatistics.h"
#include "browser/LibraryRows.h"
#include "browser/LinkParsing.h"

#include <QCoro/QCoroTimer>

#include <QFileInfo>

namespace vesk {

// An expected length of zero or less counts as unknown. For example, 1200000 of 3400000 bytes
// gives "1.2 MB of 3.4 MB", while 1200000 with -1 expected gives just "1.2 MB".
QString downloadProgressText(qint64 received, qint64 expected)
{
    if (received <= 0)
        return QStringLiteral("Fetching\u2026");
    if (expected > 0)
        return formatByteCount(received) + QStringLiteral(" of ") + formatByteCount(expected);
    return formatByteCount(received);
}

AddSourcesModel::AddSourcesModel(BrowserImports &imports, std::function<void(const LibraryItem &)> fileItem,
                                 QObject *parent)
    : QObject(parent), m_imports(imports), m_fileItem(std::move(fileItem))
{
}

void AddSourcesModel::setLinkText(const QString &text)
{
    // Setting the same text again emits nothing, so a view that writes the text back in reply to
    // linkTextChanged starts no endless round.
    if (text == m_linkText)
        return;
    m_linkText = text;
    emit linkTextChanged();
}

QList<QUrl> AddSourcesModel::parsedLinks() const { return vesk::parsedLinks(m_linkText); }

// The text is parsed afresh on each call, so the answer depends on both the text and the importing
// flag and can change with either signal.
bool AddSourcesModel::canAddLinks() const { return !m_importing && !parsedLinks().isEmpty(); }

void AddSourcesModel::setImporting(bool importing)
{
    if (importing == m_importing)
        return;
    m_importing = importing;
    emit importingChanged();
}

// Emits no signal itself: the callers add a whole batch and then emit rowsChanged once. The
// returned id is the lasting handle to the row, since later inserts at the top shift its position.
QUuid AddSourcesModel::addRow(const QString &title, const std::optional<QString> &detail, qsizetype position)
{
    AddSourceProgressRow row;
    row.id = QUuid::createUuid();
    row.title = title;
    row.detail = detail;
    m_rows.insert(position, row);
    return row.id;
}

// An empty title keeps the old one, but an empty detail clears the detail. An unknown id changes
// nothing and emits nothing.
void AddSourcesModel::updateRow(const QUuid &id, const std::optional<QString> &title,
                                AddSourceProgressRow::Status status, const std::optional<QString> &detail)
{
    for (AddSourceProgressRow &row : m_rows) {
        if (row.id != id)
            continue;
        if (title)
            row.title = *title;
        row.status = status;
        row.detail = detail;
        // Byte counts belong to a running download only, so a finished row goes back to unknown.
        if (status != AddSourceProgressRow::Status::running)
            row.received = row.expected = -1;
        emit rowsChanged();
        return;
    }
}

void AddSourcesModel::setProgress(const QUuid &id, qint64 received, qint64 expected)
{
    for (AddSourceProgressRow &row : m_rows) {
        if (row.id != id)
            continue;
        if (row.status != AddSourceProgressRow::Status::running)
            return; // a late report after the row finished
        row.received = received;
        row.expected = expected;
        row.detail = downloadProgressText(received, expected);
        emit rowsChanged();
        return;
    }
}

// The list is taken by value, so the coroutine keeps its own copy across the suspensions between
// files.
QCoro::Task<void> AddSourcesModel::importFiles(QList<QUrl> files)
{
    if (files.isEmpty())
        co_return;
    QPointer<AddSourcesModel> self(this);
    // A call stops when the counter no longer equals this copy. If it began at 0 and a cancel
    // makes the counter 1, it ends, while an import begun afterwards copies 1 and runs on.
    const quint64 epoch = m_cancelEpoch;
    setImporting(true);
    // The rows of one call stand in reverse order above the older rows.
    QList<QUuid> ids;
    // The ids stay in file order although the rows are stacked in reverse, so ids.at(i) belongs to
    // files.at(i).
    for (const QUrl &file : files)
        ids.append(addRow(QFileInfo(file.toLocalFile()).fileName(), file.toLocalFile(), 0));
    emit rowsChanged();
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Back to the event loop between files (the rows repaint, Cancel
        // can be pressed); a file once begun is imported whole.
        if (i > 0) {
            QCoro::Task<> turn = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await turn;
            if (!self)
                co_return;
        }
        if (m_cancelEpoch != epoch) {
            // With four files and a cancel noticed at i = 2, rows 2 and 3 are failed here and rows
            // 0 and 1 keep their outcome. The break still reaches the clearing of the flag below.
            for (qsizetype rest = i; rest < files.size(); ++rest)
                updateRow(ids.at(rest), std::nullopt, AddSourceProgressRow::Status::failure, QStringLiteral("Cancelled"));
            break;
        }
        const QString path = files.at(i).toLocalFile();
        updateRow(ids.at(i), std::nullopt, AddSourceProgressRow::Status::running, path);
        const FileImportResult result = m_imports.importFileReporting(path);
        const std::optional<LibraryItem> &item = result.item;
        if (!item) {
            updateRow(ids.at(i), std::nullopt, AddSourceProgressRow::Status::failure,
                      result.refusal.value_or(QStringLiteral("Unsupported or failed file")));
            continue;
        }
        // A file already in the library is filed too, and before it is selected.
        if (m_fileItem)
            m_fileItem(*item);
        if (result.alreadyInLibrary) {
            updateRow(ids.at(i), item->title, AddSourceProgressRow::Status::success,
                      QStringLiteral("Already in the library"));
            if (selectItem)
                selectItem(*item);
            continue;
        }
        updateRow(ids.at(i), item->title, AddSourceProgressRow::Status::success, kindLabel(*item));
    }
    setImporting(false);
}

// Aborts nothing by itself; the loops notice the new value before their next source. With no
// import running it has no effect on later ones.
void AddSourcesModel::cancelImports()
{
    ++m_cancelEpoch;
}

QCoro::Task<void> AddSourcesModel::importLinks()
{
    // A snapshot of the links: editing the box during the import does not change what is imported.
    const QList<QUrl> links = parsedLinks();
    if (links.isEmpty())
        co_return;
    const quint64 epoch = m_cancelEpoch;
    setImporting(true);
    QList<QUuid> ids;
    for (const QUrl &link : links)
        ids.append(addRow(link.toString(), std::nullopt, 0));
    emit rowsChanged();
    QPointer<AddSourcesModel> self(this);
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QUuid id = ids.at(i);
        if (m_cancelEpoch != epoch) {
            updateRow(id, std::nullopt, AddSourceProgressRow::Status::failure, QStringLiteral("Cancelled"));
            // Going on instead of breaking lets each remaining row be marked in its own pass. This
            // path never suspends, so they all finish in one go.
            continue;
        }
        updateRow(id, std::nullopt, AddSourceProgressRow::Status::running, QStringLiteral("Fetching\u2026"));
        // The callback holds the guard and the row id by value, so a report that comes after the
        // model is gone is dropped.
        BrowserImports::Progress progress = [self, id](qint64 received, qint64 expected) {
            if (self)
                self->setProgress(id, received, expected);
        };
        QCoro::Task<LinkImportResult> task = m_imports.importURL(links.at(i), std::move(progress));
        const LinkImportResult result = co_await std::move(task);
        // Must come before the filing callback and the row update, as both reach into the model.
        if (!self)
            co_return;
        if (result.item) {
            if (m_fileItem)
                m_fileItem(*result.item);
            updateRow(id, result.item->title, AddSourceProgressRow::Status::success, kindLabel(*result.item));
        } else {
            updateRow(id, std::nullopt, AddSourceProgressRow::Status::failure,
                      result.error ? *result.error : QStringLiteral("Import failed"));
        }
    }
    setLinkText(QString());
    setImporting(false);
}

} // namespace vesk
