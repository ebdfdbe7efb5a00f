#pragma once

// A real catalogue in a temporary HOME with a store over it, a delay timer
// the test fires by hand, a capture of the "store" and "migration" logs,
// a count of the SQL statements the catalogue runs, and helpers that write
// rows and files the way the application lays them out.

#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vesk::test {

void writeFile(const QString &path, const QByteArray &bytes);
[[nodiscard]] QByteArray readFile(const QString &path);

// Fires only when the test says so.
class ManualDelay final : public SearchDelayTimer
{
public:
    struct State
    {
        std::function<void()> pending;
        int starts = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    void start(std::chrono::milliseconds, std::function<void()> fire) override
    {
        state->pending = std::move(fire);
        ++state->starts;
    }
    void stop() override { state->pending = {}; }
};

// "error: ..." / "info: ..." lines of the store and migration categories.
class StoreLogCapture final
{
public:
    StoreLogCapture();
    ~StoreLogCapture();
    StoreLogCapture(const StoreLogCapture &) = delete;
    StoreLogCapture &operator=(const StoreLogCapture &) = delete;

    [[nodiscard]] QStringList lines() const;
    [[nodiscard]] QStringList linesStartingWith(const QString &prefix) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static StoreLogCapture *s_current;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

struct NewAttachment
{
    QString fileName = QStringLiteral("paper.pdf");
    QString contentType = QStringLiteral("pdf");
    bool isPrimary = true;
    std::optional<QString> sourceURL;
    qint64 fileSize = 0;
    std::optional<QByteArray> cover; // written as cover.webp
    std::optional<QByteArray> content; // written under fileName
    std::optional<QString> id;
    std::optional<QString> storageKey;
};

struct NewItem
{
    std::optional<QString> id;
    QString title = QStringLiteral("Untitled");
    QString author;
    QString createdAt = QStringLiteral("2026-01-01T00:00:00.000Z");
    std::optional<QString> lastOpenedAt;
    std::optional<QString> deletedAt;
    std::optional<QString> citeKey;
    std::optional<QString> source;
    std::optional<QString> sourceKey;
    std::optional<QString> storageKey;
    std::optional<QString> cslJson; // a citations row
    QList<NewAttachment> attachments{NewAttachment{}};
};

struct AddedItem
{
    QString id;
    QString storageKey;
    QStringList attachmentIds;
    QStringList attachmentKeys;
    [[nodiscard]] QUuid uuid() const { return QUuid::fromString(id); }
    [[nodiscard]] QString attachmentFolder(int index = 0) const
    {
        return CatalogDatabase::attachmentDirectory(storageKey, attachmentKeys.value(index));
    }
};

class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A store over the catalogue with the manual delay (made on first use).
    LibraryStore &store();
    void makeStore();

    AddedItem addItem(const NewItem &wanted = {});
    QString addCollection(const QString &name, std::optional<QString> parentId = {}, bool smart = false,
                          std::optional<QString> rules = {}, qint64 sortOrder = 100);
    void addMembership(const QString &itemId, const QString &collectionId,
                       const QString &createdAt = QStringLiteral("2026-01-01T00:00:00.000Z"));
    QString addOption(const QUuid &propertyId, const QString &name, qint64 position);
    void addValue(const QString &itemId, const QUuid &propertyId, const std::optional<QString> &optionId,
                  const std::optional<QString> &text = {});
    QString addQuizCard(const QString &itemId, bool suspended = false);
    void exec(const QString &sql, const QVariantList &args = {});
    // With foreign keys off, for crafted rows another program might leave.
    void execUnchecked(const QString &sql, const QVariantList &args = {});
    [[nodiscard]] qint64 count(const QString &sql, const QVariantList &args = {});
    [[nodiscard]] std::optional<QVariant> scalar(const QString &sql, const QVariantList &args = {});

    // Statements the catalogue connection ran since the last reset.
    [[nodiscard]] int statements() const { return m_statements->load(); }
    void resetStatements() { m_statements->store(0); }

    // Fires the pending full-text delay; false when none was pending.
    bool fireDelay();

    TempHome home;
    StoreLogCapture log;
    // Before the catalogue: the connection's trace hook points at it.
    std::shared_ptr<std::atomic_int> m_statements = std::make_shared<std::atomic_int>(0);
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<CatalogDatabase> catalog;
    ManualDelay::State *delay = nullptr;
    std::shared_ptr<ManualDelay::State> delayState;
    std::unique_ptr<LibraryStore> m_store;
    int keyCounter = 0;
};

} // namespace vesk::test
