#pragma once

// The library window: the sidebar (LibrarySidebarView), and a split of the table pane (toolbar, divider, table) and the
// optional detail pane. The detail pane shows, first match wins: the
// library chat (chat tab), the duplicates merge view (Duplicates selected),
// the inspector of the selected item (the first selected in table order),
// else the collection panel of the tab.
//
// Widths: W is what the sidebar leaves. The table pane keeps at least
// 0.382 W; the detail pane is at most 0.618 W and starts at the smaller of
// 480 and 0.618 W (the two limits cannot both hold in narrow windows).
//
// The chat panel is AIChatView over ensureLibraryChatVM(). The inspector (LibraryItemInspector) gets the item's fresh
// copy on every store revision; the merge view follows the store itself.
//
// Main thread; keeps no state of its own beyond the views it shows.

#include "library/model/LibraryItem.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QSplitter;
class QStackedLayout;

namespace vesk {

class LibraryWindowLink;
class BrowserImports;
class LibraryTableToolbar;
class LibraryTableView;

enum class DetailPaneContent { none, chat, duplicates, inspector, collection };

class LibraryRootView final : public QWidget
{
    Q_OBJECT
public:
    // `imports` (may be null: the application state's) must outlive the view.
    explicit LibraryRootView(LibraryWindowLink *appState, BrowserImports *imports = nullptr, QWidget *parent = nullptr);
    ~LibraryRootView() override;

    [[nodiscard]] LibraryTableToolbar *toolbar() const { return m_toolbar; }
    [[nodiscard]] LibraryTableView *table() const { return m_table; }
    [[nodiscard]] QWidget *sidebar() const { return m_sidebar; }
    [[nodiscard]] QWidget *tablePane() const { return m_tablePane; }
    [[nodiscard]] QWidget *detailPane() const { return m_detailPane; }
    [[nodiscard]] QWidget *detailContent() const { return m_detailContent; }
    [[nodiscard]] DetailPaneContent detailKind() const { return m_kind; }
    [[nodiscard]] QSplitter *splitter() const { return m_splitter; }

    // The item the inspector shows: the first of filteredItems that is
    // selected; none when no selected id is listed.
    [[nodiscard]] std::optional<LibraryItem> selectedItem() const;
    // Which content the pane shows now, by the rules above.
    [[nodiscard]] DetailPaneContent decideDetail() const;
    void sync();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidths();

    QPointer<LibraryWindowLink> m_appState;
    std::unique_ptr<BrowserImports> m_imports;
    QWidget *m_sidebar = nullptr;
    QWidget *m_sidebarDivider = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_tablePane = nullptr;
    QWidget *m_detailPane = nullptr;
    QWidget *m_detailContent = nullptr;
    LibraryTableToolbar *m_toolbar = nullptr;
    LibraryTableView *m_table = nullptr;
    DetailPaneContent m_kind = DetailPaneContent::none;
    bool m_paneSized = false;
};

} // namespace vesk
