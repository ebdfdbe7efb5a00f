#pragma once

// The state of the add-sources sheet: the links box, the progress rows
// (newest batch on top) and the importing flag, and the two imports.
//
// Rows go pending -> running -> success | failure within their call and
// never change again once finished; rows are never removed. importFiles
// runs its files one after another, back to the event loop between two;
// importLinks awaits each link in turn (never two at once) and empties the
// box at the end, whatever failed. `isImporting` is one flag shared by
// every call: each sets it when it starts and clears it when it ends.
// cancelImports() stops the running calls between two sources.
//
// Every item that arrives is filed into the collection selected in the
// sidebar unless that is a smart collection (through `fileItem`).
//
// Main thread. The model must outlive its running imports; the sheet
// keeps it until they end (a guard drops their late updates otherwise).

#include "browser/BrowserImports.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace vesk {

struct AddSourceProgressRow
{
    enum class Status { pending, running, success, failure };
    QUuid id;
    QString title;
    std::optional<QString> detail;
    Status status = Status::pending;
    // Bytes of a running download: received and expected (-1 unknown).
    qint64 received = -1;
    qint64 expected = -1;
    bool operator==(const AddSourceProgressRow &) const = default;
};

// The detail of a running download: "Fetching…" before any byte, then
// "1.2 MB of 3.4 MB" or "1.2 MB" while the length is unknown.
[[nodiscard]] QString downloadProgressText(qint64 received, qint64 expected);

class AddSourcesModel final : public QObject
{
    Q_OBJECT
public:
    // `imports` must outlive the model.
    AddSourcesModel(BrowserImports &imports, std::function<void(const LibraryItem &)> fileItem,
                    QObject *parent = nullptr);

    [[nodiscard]] const QString &linkText() const { return m_linkText; }
    void setLinkText(const QString &text);
    [[nodiscard]] QList<QUrl> parsedLinks() const;
    [[nodiscard]] const QList<AddSourceProgressRow> &rows() const { return m_rows; }
    [[nodiscard]] bool isImporting() const { return m_importing; }
    // Whether the add button can be pressed.
    [[nodiscard]] bool canAddLinks() const;

    // Imports the files in order; nothing for an empty list. Runs on the
    // caller's stack up to the end of the first file, then returns to the
    // event loop before each further one. A refused file's row says why; a
    // file already in the library says so and selects its item (through
    // `selectItem`).
    QCoro::Task<void> importFiles(QList<QUrl> files);
    std::function<void(const LibraryItem &)> selectItem;
    // Ends the running imports between two sources: the source under way
    // finishes, those not begun are failed as "Cancelled".
    void cancelImports();
    // Imports the box's links (at most 50) one after another.
    QCoro::Task<void> importLinks();

    // Changes the row with that id: title when given, status, detail.
    void updateRow(const QUuid &id, const std::optional<QString> &title, AddSourceProgressRow::Status status,
                   const std::optional<QString> &detail);

signals:
    void rowsChanged();
    void linkTextChanged();
    void importingChanged();

private:
    void setImporting(bool importing);
    QUuid addRow(const QString &title, const std::optional<QString> &detail, qsizetype position);
    void setProgress(const QUuid &id, qint64 received, qint64 expected);

    BrowserImports &m_imports;
    std::function<void(const LibraryItem &)> m_fileItem;
    QString m_linkText;
    QList<AddSourceProgressRow> m_rows;
    bool m_importing = false;
    // Cancels so far; a running import compares it with the one it began at.
    quint64 m_cancelEpoch = 0;
};

} // namespace vesk
