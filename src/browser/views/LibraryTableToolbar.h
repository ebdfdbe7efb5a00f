#pragma once

// The bar above the item table: the search field with its title or
// full-text switch, the filter menu (Type, Tags, Status), the sort menu
// and the button that opens the add-sources sheet. Every choice is
// written into the library store at once (ToolbarActions); the bar keeps
// only the field's text and the open sheet. The menus are rebuilt each
// time they open. Main thread.

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QMenu;
class QToolButton;

namespace vesk {

class AddSourcesSheet;
class LibraryWindowLink;
class BrowserImports;
class LibraryStore;

class LibraryTableToolbar final : public QWidget
{
    Q_OBJECT
public:
    // `imports` (may be null: the application state's) must outlive the bar.
    explicit LibraryTableToolbar(LibraryWindowLink *appState, BrowserImports *imports = nullptr, QWidget *parent = nullptr);
    ~LibraryTableToolbar() override;

    [[nodiscard]] QLineEdit *searchField() const { return m_field; }
    [[nodiscard]] QToolButton *modeButton() const { return m_mode; }
    [[nodiscard]] QToolButton *filterButton() const { return m_filter; }
    [[nodiscard]] QToolButton *sortButton() const { return m_sort; }
    [[nodiscard]] QToolButton *addButton() const { return m_add; }
    [[nodiscard]] QToolButton *clearButton() const { return m_clear; }
    // The menus as they would open now (owned by the caller).
    [[nodiscard]] QMenu *makeFilterMenu(QWidget *parent);
    [[nodiscard]] QMenu *makeSortMenu(QWidget *parent);
    // Opens the sheet (the add button); the sheet open now, if any.
    void showAddSources();
    [[nodiscard]] AddSourcesSheet *addSourcesSheet() const { return m_sheet; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    [[nodiscard]] LibraryStore *store() const;
    void refresh();
    void setInkedIcons(); // the icons drawn in the palette's ink

    QPointer<LibraryWindowLink> m_appState;
    std::unique_ptr<BrowserImports> m_ownImports;
    BrowserImports *m_imports = nullptr;
    QToolButton *m_mode = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_progress = nullptr;
    QToolButton *m_clear = nullptr;
    QToolButton *m_filter = nullptr;
    QToolButton *m_sort = nullptr;
    QToolButton *m_add = nullptr;
    QPointer<AddSourcesSheet> m_sheet;
};

} // namespace vesk
