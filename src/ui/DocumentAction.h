#pragma once

// The commands that act on the document in front, and the in-process
// notices around them. The menu, the command palette and the delegate's
// handlers hand a DocumentAction to the active tab's model and then post it
// through DocumentNotifications; the tab's content view listens there.
// Main thread.

#include <QObject>
#include <QString>

#include "library/support/RawValue.h"

namespace vesk {

// Raw values are the case names, compared exactly.
enum class DocumentAction {
    toggleSidebar,
    toggleInspector,
    zoomIn,
    zoomOut,
    zoomToFit,
    displaySingle,
    displaySingleContinuous,
    displayTwoUp,
    displayTwoUpContinuous,
    find,
    accessibilityCheck,
    rotateRight,
    rotateLeft,
    exportImages,
    snapshot,
    navigateBack,
    previousPage,
    nextPage,
    firstPage,
    lastPage,
    toggleZenMode,
    togglePresentationMode,
};

[[nodiscard]] QString toRawValue(DocumentAction action);
template<> [[nodiscard]] std::optional<DocumentAction> fromRawValue<DocumentAction>(const QString &raw);
template<> [[nodiscard]] QList<DocumentAction> allCases<DocumentAction>();

namespace notification {
inline const QString documentAction = QStringLiteral("VeskloreDocumentAction");
inline const QString searchIndexRebuildRequested = QStringLiteral("VeskloreSearchIndexRebuildRequested");
inline const QString settingsNavigateToTab = QStringLiteral("VeskloreSettingsNavigateToTab");
// The one user-info key of settingsNavigateToTab.
inline const QString settingsTabKey = QStringLiteral("tab");
} // namespace notification

// The process-wide centre of the three in-process notices. Signals are
// delivered directly on the posting (main) thread; a notice without a
// receiver is dropped.
class DocumentNotifications final : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] static DocumentNotifications &shared();

    void postDocumentAction(DocumentAction action) { emit documentActionPosted(action); }
    void postSearchIndexRebuildRequested() { emit searchIndexRebuildRequested(); }
    // `tab` is a settings tab's raw value ("general", "ai", ...).
    void postSettingsNavigateToTab(const QString &tab) { emit settingsNavigateToTab(tab); }
    // Asks the shell to show the settings window on that tab.
    void postSettingsWindowRequested(const QString &tab) { emit settingsWindowRequested(tab); }
    // `index`: a heading's position among the document's headings, from 0;
    // every open Markdown preview scrolls to it.
    void postMarkdownScrollToLine(int index) { emit markdownScrollToLine(index); }

signals:
    void documentActionPosted(vesk::DocumentAction action);
    void searchIndexRebuildRequested();
    void settingsNavigateToTab(const QString &tab);
    void settingsWindowRequested(const QString &tab);
    void markdownScrollToLine(int index);

private:
    DocumentNotifications() = default;
};

} // namespace vesk
