#pragma once

// The chat's tests: a temporary HOME with a real catalogue and library
// store, PDFs imported into it (with a cite key when asked), the document
// sub-model makers installed, and an application-state link over open
// document models that records what it was asked to open.

#include "ui/AppStateLink.h"
#include "chat/ChatViewModel.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/model/LibraryItem.h"
#include "library/store/LibraryStore.h"
#include "support/TempHome.h"
#include "viewer/VeskloreDocument.h"
#include "VeskAgent/EventStream.h"
#include "VeskAgent/SessionEvent.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesk::chat_test {

// A PDF of `pages` pages, each with the line "Page <n>".
QString writePDF(const QString &path, int pages);

// A stream the test feeds: push events, then finish it (with a failure).
struct FedStream
{
    std::shared_ptr<agent::StreamChannel<agent::SessionEvent>> channel =
        std::make_shared<agent::StreamChannel<agent::SessionEvent>>();
    [[nodiscard]] agent::EventStream<agent::SessionEvent> stream() const
    {
        return agent::EventStream<agent::SessionEvent>(channel);
    }
};

// Runs the event loop until `done` holds (at most `ms`).
bool waitUntil(const std::function<bool()> &done, int ms = 5000);

// The application state as the chat reads it: open tabs over document
// models the test made, the one in front, the store, and the items asked
// to be opened (each opens a PDF tab over the item's file, in front).
class FakeAppState final : public AppStateLink
{
    Q_OBJECT
public:
    explicit FakeAppState(LibraryStore *store, CatalogDatabase *catalog) : m_store(store), m_catalog(catalog) {}

    [[nodiscard]] QObject *window() const override { return nullptr; }
    void startQuizReview(QuizCardsViewModel *) override {}
    [[nodiscard]] QList<OpenTabLink> openTabLinks() const override;
    [[nodiscard]] std::optional<OpenTabLink> activeTabLink() const override;
    [[nodiscard]] LibraryStore *libraryItemStore() const override { return m_store; }
    [[nodiscard]] FTSIndexService *ftsIndexService() const override { return nullptr; }
    QObject *openLibraryItem(const LibraryItem &item) override;

    // Adds a tab over a document read from the item's file, in front.
    DocumentViewModel *openPDF(const LibraryItem &item);
    void setActive(std::optional<qsizetype> index) { m_active = index; }

    QList<LibraryItem> opened;

private:
    LibraryStore *m_store;
    CatalogDatabase *m_catalog;
    std::vector<std::unique_ptr<VeskloreDocument>> m_documents;
    QList<OpenTabLink> m_tabs;
    std::optional<qsizetype> m_active;
};

class ChatFixture : public ::testing::Test
{
protected:
    ChatFixture();
    ~ChatFixture() override;

    // Imports a PDF of `pages` pages named `name`; sets its cite key when
    // given. Fails the test when the import fails.
    LibraryItem importPDF(const QString &name, int pages, const std::optional<QString> &citeKey = std::nullopt);
    [[nodiscard]] QString path(const QString &name) const { return m_files.filePath(name); }

    test::TempHome m_home;
    QTemporaryDir m_files;
    CatalogDatabase m_catalog;
    LibraryStore m_store{m_catalog};
};

} // namespace vesk::chat_test
