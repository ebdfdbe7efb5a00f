#pragma once

// The settings window's "skills" tab: the header, the search field and
// the filter menu over the catalogue's sections, or one skill's detail
// view in their place. It reads SkillsPageModel and rebuilds on its change
// signals. The sections are one grid that makes items only for the rows
// in view and reuses them as rows come and go (SkillCatalogGrid). The
// catalogue is loaded each time the pane appears. Actions from items and
// the detail view run queued, after the click that asked for them has
// returned. Main thread.

#include "settings/SkillsPageModel.h"
#include "settings/views/SettingsPane.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class SkillCatalogGrid;
class SkillCatalogItem;
class SkillCatalogSection;
class SkillDetailView;

class SkillManagementView final : public SettingsPane
{
    Q_OBJECT
public:
    // The built-in skills come from `builtInFolder` (the shipped folder
    // unless a test gives its own).
    explicit SkillManagementView(QWidget *parent = nullptr,
                                 const QString &builtInFolder = skills_page::builtInSkillsDirectory());
    ~SkillManagementView() override;

    [[nodiscard]] SkillsPageModel &model() { return *m_model; }

    [[nodiscard]] QLabel *headerLabel() const { return m_header; }
    [[nodiscard]] QLineEdit *searchField() const { return m_search; }
    [[nodiscard]] QToolButton *clearButton() const { return m_clear; }
    [[nodiscard]] QToolButton *filterButton() const { return m_filter; }
    [[nodiscard]] QMenu *filterMenu() const { return m_filterMenu; }
    [[nodiscard]] QPushButton *openFolderButton() const { return m_openFolder; }
    [[nodiscard]] QWidget *emptyState() const { return m_empty; }
    [[nodiscard]] QLabel *emptyTitle() const { return m_emptyTitle; }
    [[nodiscard]] QList<SkillCatalogSection *> sections() const;
    // The item of a skill whose row is in view; none for other rows.
    [[nodiscard]] SkillCatalogItem *item(const QString &name) const;
    [[nodiscard]] SkillCatalogGrid *grid() const { return m_grid; }
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    [[nodiscard]] SkillDetailView *detailView() const;
    // The rebuilds so far (tests and the benchmark count them).
    [[nodiscard]] int rebuildCount() const { return m_rebuilds; }

    // "Open Folder": creates the user skills folder when missing and shows
    // it in the file manager.
    void openSkillsFolder();

protected:
    void paneDidAppear() override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void rebuildList();
    void showDetail(const agent::AgentSkill &skill);
    void updateFilterLabel();
    void applyFonts();
    [[nodiscard]] std::optional<agent::AgentSkill> catalogSkill(const QString &name) const;
    void later(std::function<void()> action);
    void showAlert(const QString &text);

    SkillsPageModel *m_model = nullptr;
    QWidget *m_listPart = nullptr;
    QLabel *m_header = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QToolButton *m_filter = nullptr;
    QMenu *m_filterMenu = nullptr;
    QPushButton *m_openFolder = nullptr;
    QScrollArea *m_scroll = nullptr;
    SkillCatalogGrid *m_grid = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyText = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<SkillDetailView> m_detail;
    struct DetailKey
    {
        QString name;
        bool installed = false;
        bool disabled = false;
        bool update = false;
        bool operator==(const DetailKey &) const = default;
    };
    DetailKey m_detailKey;
    int m_rebuilds = 0;
    std::optional<skills_page::SkillListFilter> m_shownFilter; // what the filter label and marks show
};

} // namespace vesk
