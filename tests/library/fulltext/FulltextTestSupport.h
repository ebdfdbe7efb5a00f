#pragma once

// A real catalogue and index in a temporary HOME, items with files in their
// attachment folders, a capture of the "fts" log, and a pause the test
// controls instead of a timer.

#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/FTSDatabase.h"
#include "library/fulltext/FTSIndexService.h"
#include "library/fulltext/IndexCancellation.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace vesk::test {

inline void writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    f.write(bytes);
}

// One catalogue item with its primary attachment and, optionally, a
// citation row. Files are written into the attachment folder.
struct ItemRow
{
    QString id;
    QString title = QStringLiteral("Untitled");
    QString author;
    std::optional<QString> citeKey;
    std::optional<QString> contentType = QStringLiteral("pdf"); // none: no attachment row
    QString fileName = QStringLiteral("file.pdf");
    int pageCount = 0;
    bool isPrimary = true;
    std::optional<QString> lastOpenedAt;
    QString createdAt = QStringLiteral("2026-01-01T00:00:00.000Z");
    std::optional<QString> deletedAt;
    std::map<QString, QByteArray> files; // name in the attachment folder -> bytes
    bool citation = false;
    std::optional<QString> abstract;
    std::optional<int> year;
    std::optional<QString> doi;
    std::optional<QString> journal;
    // Raw storage keys, to build crafted rows.
    std::optional<QString> itemKey;
    std::optional<QString> attachmentKey;
};

// Log lines of the "fts" category, "info: ..." / "error: ...", in order.
class LogCapture final
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    [[nodiscard]] QStringList lines() const;
    [[nodiscard]] QStringList linesStartingWith(const QString &prefix) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static LogCapture *s_current;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// Pauses that end at once; counts them and lets the test act at the Nth.
struct ManualPause
{
    struct State
    {
        int count = 0;
        std::function<void(int)> onPause; // with the 1-based number of the pause
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    [[nodiscard]] IndexPause pause() const;
    [[nodiscard]] int count() const { return state->count; }
};

class FulltextFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void addItem(const ItemRow &item);
    [[nodiscard]] QString attachmentFolder(const QString &itemId) const;
    [[nodiscard]] std::vector<FTSChunk> chunksOf(const QString &itemId);
    [[nodiscard]] QStringList chunkTextsOf(const QString &itemId);
    void exec(const QString &sql, const QVariantList &args = {});

    // Runs a task to its end on this thread's event loop (results need not
    // be default-constructible).
    template <class T>
    T run(QCoro::Task<T> task)
    {
        std::optional<T> out;
        QCoro::waitFor([](QCoro::Task<T> t, std::optional<T> &o) -> QCoro::Task<void> {
            o.emplace(co_await std::move(t));
        }(std::move(task), out));
        return std::move(*out);
    }
    void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

    TempHome home;
    LogCapture log;
    ManualPause pauses;
    std::unique_ptr<CatalogDatabase> catalog;
    std::shared_ptr<FTSDatabase> fts;
    std::shared_ptr<FTSIndexService> service;
    QHash<QString, QString> folders; // item id -> attachment folder
    int keyCounter = 0;
};

} // namespace vesk::test
