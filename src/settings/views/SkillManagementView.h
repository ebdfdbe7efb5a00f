#pragma once

// The settings window's "skills" tab: the header, the search field and
// the filter menu over the catalogue's sections, or one skill's detail
// view in their place. It reads SkillsPageModel and rebuilds on its change
// signals; items are kept by skill name and reused across rebuilds. The
// catalogue is loaded each time the pane appears. Actions from items and
// the detail view run queued, after the click that asked for them has
// returned. Main thread.

#include "settings/SkillsPageModel.h"
#include "settings/views/SettingsPane.h"

#include <QHash>
#include <QPointer>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vesk {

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
    [[nodiscard]] SkillCatalogItem *item(const QString &name) const;
    [[nodiscard]] SkillDetailView *detailView() const;
    // The rebuilds so far (tests and the benchmark count them).
    [[nodiscard]] int rebuildCount() const { return m_rebuilds; }
    // Items that reappear after a search or filter are shown this many per
    // turn of the event loop, in list order, so no rebuild stalls long.
    static constexpr int kItemsPerTurn = 16;
    [[nodiscard]] bool hasPendingItems() const { return !m_pendingShow.empty(); }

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
    // Shows the next few items waiting to be shown, and schedules the rest.
    void showPendingItems(quint64 generation);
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
    QWidget *m_sectionsBox = nullptr;
    QVBoxLayout *m_sectionsLayout = nullptr;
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
    QHash<QString, SkillCatalogItem *> m_items;
    QList<SkillCatalogSection *> m_sections;
    int m_rebuilds = 0;
    std::vector<QPointer<SkillCatalogItem>> m_pendingShow;
    quint64 m_showGeneration = 0;
};

} // namespace vesk
