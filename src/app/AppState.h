#pragma once

// The application state as far as the root view and the tab bar read it:
// the open tabs, the tab in front, the quiz review, the import notice and the
// three progress-sheet requests.
//
// Stand-in: the shell's application state (with its services, autosave and
// tab operations) replaces this and keeps these names. Main thread only;
// every setter notifies only when the value changes.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

#include "app/DocumentTab.h"
#include "app/ViewEnumerations.h"

namespace vesk {

// The running quiz review, shown as a tab of its own.
struct QuizReviewSession
{
    QUuid tabID;
    std::optional<QUuid> returnTabID;
    bool operator==(const QuizReviewSession &) const = default;
};

// What the Library tab shows of the selected collection.
struct CollectionLabel
{
    QString name;
    QString icon;
    bool operator==(const CollectionLabel &) const = default;
};

class AppState final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const QList<DocumentTab *> &openTabs() const { return m_tabs; }
    // Takes ownership, appends the tab and makes it active.
    void addTab(DocumentTab *tab);
    [[nodiscard]] DocumentTab *tab(const QUuid &id) const;

    [[nodiscard]] std::optional<QUuid> activeTabID() const { return m_activeTabID; }
    void setActiveTabID(std::optional<QUuid> id);
    // Selects an open tab or the quiz review tab and clears the window title;
    // any other id is ignored.
    void selectTab(const QUuid &id);
    // Removes the tab; the tab after it (else before it, else the library)
    // comes to the front when the closed one was in front.
    void closeTab(const QUuid &id);
    // The document tab in front; none for the library or the quiz review.
    [[nodiscard]] DocumentTab *activeTab() const;
    [[nodiscard]] bool isLibraryActive() const { return !m_activeTabID.has_value(); }

    [[nodiscard]] std::optional<QuizReviewSession> quizReviewSession() const { return m_quiz; }
    void startQuizReview();
    // Clears the session and brings back the tab that was in front; the
    // library when that tab has been closed meanwhile.
    void endQuizReview();

    [[nodiscard]] std::optional<QString> importNotification() const { return m_importNotification; }
    void setImportNotification(std::optional<QString> text);

    [[nodiscard]] bool isLibrarySidebarVisible() const { return m_librarySidebarVisible; }
    void setLibrarySidebarVisible(bool visible);
    [[nodiscard]] std::optional<LibraryDetailTab> libraryDetailTab() const { return m_libraryDetailTab; }
    void setLibraryDetailTab(std::optional<LibraryDetailTab> tab);

    // The library store's selected collection (none: "All Items").
    [[nodiscard]] std::optional<CollectionLabel> selectedCollection() const { return m_selectedCollection; }
    void setSelectedCollection(std::optional<CollectionLabel> collection);

    [[nodiscard]] bool showZoteroImport() const { return m_showZotero; }
    void setShowZoteroImport(bool v);
    [[nodiscard]] std::optional<QUrl> zoteroImportDataDir() const { return m_zoteroDir; }
    void setZoteroImportDataDir(std::optional<QUrl> v);
    [[nodiscard]] bool showBackupExport() const { return m_showExport; }
    void setShowBackupExport(bool v);
    [[nodiscard]] std::optional<QUrl> backupExportURL() const { return m_exportURL; }
    void setBackupExportURL(std::optional<QUrl> v);
    [[nodiscard]] bool showBackupRestore() const { return m_showRestore; }
    void setShowBackupRestore(bool v);
    [[nodiscard]] std::optional<QUrl> backupRestoreURL() const { return m_restoreURL; }
    void setBackupRestoreURL(std::optional<QUrl> v);

    // The main window; its title is cleared when a tab is selected. Held
    // weakly; any object with a "windowTitle" property serves.
    [[nodiscard]] QObject *window() const { return m_window.data(); }
    void setWindow(QObject *window) { m_window = window; }

signals:
    void tabsChanged();
    void activeTabChanged();
    void quizReviewChanged();
    void importNotificationChanged();
    void libraryChanged(); // sidebar flag, detail tab, selected collection
    void sheetsChanged();
    // A tab's own content changed (title, edited state, view state).
    void tabContentChanged(DocumentTab *tab);

private:
    template<typename T, typename Signal> void assign(T &field, const T &value, Signal signal)
    {
        if (field == value)
            return;
        field = value;
        emit (this->*signal)();
    }
    void clearWindowTitle();

    QList<DocumentTab *> m_tabs;
    std::optional<QUuid> m_activeTabID;
    std::optional<QuizReviewSession> m_quiz;
    std::optional<QString> m_importNotification;
    bool m_librarySidebarVisible = true;
    std::optional<LibraryDetailTab> m_libraryDetailTab;
    std::optional<CollectionLabel> m_selectedCollection;
    bool m_showZotero = false, m_showExport = false, m_showRestore = false;
    std::optional<QUrl> m_zoteroDir, m_exportURL, m_restoreURL;
    QPointer<QObject> m_window;
};

} // namespace vesk
