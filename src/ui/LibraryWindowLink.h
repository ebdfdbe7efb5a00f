#pragma once

// What the library window's views (the browser: table, sidebar, inspector,
// collection panels, duplicates) ask of the application state, without
// including it: its library-tab state, the services behind the library and
// the imports over them. The application state implements it; views hold
// it weakly (QPointer). Main thread.

#include "ui/AppStateLink.h"
#include "ui/ViewEnumerations.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace vesk {

class BrowserImports;
class ChatViewModel;
class ReferenceService;

class LibraryWindowLink : public AppStateLink
{
    Q_OBJECT
public:
    explicit LibraryWindowLink(QObject *parent = nullptr) : AppStateLink(parent) {}
    ~LibraryWindowLink() override = default;

    // Items selected in the library table.
    [[nodiscard]] virtual const QSet<QUuid> &selectedLibraryItemIDs() const = 0;
    [[nodiscard]] virtual bool isLibrarySidebarVisible() const = 0;
    [[nodiscard]] virtual std::optional<LibraryDetailTab> libraryDetailTab() const = 0;
    virtual void setLibraryDetailTab(std::optional<LibraryDetailTab> tab) = 0;
    // Whether the library, not a tab, is in front.
    [[nodiscard]] virtual bool isLibraryActive() const = 0;
    // Brings a tab to the front (none: the library).
    virtual void setActiveTabID(std::optional<QUuid> id) = 0;
    // The notice over the library after an import; none hides it.
    virtual void setImportNotification(std::optional<QString> text) = 0;

    // The library-wide chat, made on first use; later calls return it.
    [[nodiscard]] virtual ChatViewModel *ensureLibraryChatVM() = 0;
    // None before the services are started.
    [[nodiscard]] virtual ReferenceService *referenceService() const = 0;
    // Whether a library store link is installed (a real store or a
    // stand-in); libraryItemStore() is none for a stand-in.
    [[nodiscard]] virtual bool hasLibraryStoreLink() const = 0;
    // New imports over the store link and import service installed now
    // (importing nothing while they are missing); they hold this weakly.
    [[nodiscard]] virtual std::unique_ptr<BrowserImports> makeLibraryImports() = 0;

signals:
    void libraryChanged(); // sidebar flag, detail tab, selected collection and items
    void activeTabChanged();
    void ftsIndexServiceChanged();
};

} // namespace vesk
