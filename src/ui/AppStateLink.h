#pragma once

// What the feature areas may ask of the application state, without
// including it: the application state implements this interface, and a
// document model holds it weakly (QPointer). Areas add what they read.
// Main thread.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace vesk {

class DocumentViewModel;
class FTSIndexService;
class LibraryCoverService;
class LibraryStore;
class FullScreenWindow;
class QuizCardsViewModel;
struct LibraryItem;

// One open document tab as the feature areas see it: its id, the title
// the strip shows at the moment of reading, and its document model (held
// weakly: a tab closed meanwhile reads as none).
struct OpenTabLink
{
    QUuid id;
    QString title;
    QPointer<DocumentViewModel> model;
};

class AppStateLink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AppStateLink() override = default;

    // The main window (any object with a "windowTitle" property); none
    // before it is shown.
    [[nodiscard]] virtual QObject *window() const = 0;
    // The main window's full screen; none before the window exists.
    [[nodiscard]] virtual FullScreenWindow *fullScreenWindow() const { return nullptr; }
    // Opens a review tab over the cards and starts the review on them.
    virtual void startQuizReview(QuizCardsViewModel *cards) = 0;

    // The open document tabs, in strip order.
    [[nodiscard]] virtual QList<OpenTabLink> openTabLinks() const = 0;
    // The document tab in front; none while the library or a quiz review
    // is in front.
    [[nodiscard]] virtual std::optional<OpenTabLink> activeTabLink() const = 0;
    // The library store over the catalogue; none before the services are
    // started (or in a shell without a real store).
    [[nodiscard]] virtual LibraryStore *libraryItemStore() const = 0;
    // The cover service of the library items; none before the services
    // are started.
    [[nodiscard]] virtual std::shared_ptr<LibraryCoverService> coverService() const { return nullptr; }
    // The full-text index; none until the background task has opened it.
    [[nodiscard]] virtual FTSIndexService *ftsIndexService() const = 0;
    // Marks the item opened and opens it in a tab of its kind (an audio
    // item opens nothing). Reports nothing; the tab opened or brought to
    // the front, or none.
    virtual QObject *openLibraryItem(const LibraryItem &item) = 0;
    // Selects exactly these items in the library table.
    virtual void setSelectedLibraryItemIDs(const QSet<QUuid> &ids) { Q_UNUSED(ids); }
};

} // namespace vesk
