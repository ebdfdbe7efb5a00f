#pragma once

// The settings window shell: 900 x 620, titled "Settings", a list of the
// visible settings tabs beside the selected tab's pane. Built anew each
// time it opens (so it starts on "general"), it follows the settings
// navigation notice. The panes themselves belong to the settings area;
// each is a placeholder here but the web-search page. Main thread.

#include <QString>
#include <QStringList>
#include <QWidget>

class QListWidget;
class QStackedWidget;

namespace vesk {

class SettingsWindow final : public QWidget
{
    Q_OBJECT
public:
    // The tabs in their order; extension tabs only for enabled extensions.
    [[nodiscard]] static QStringList computeVisibleTabs();
    [[nodiscard]] static QString labelForTab(const QString &tab);

    explicit SettingsWindow(QWidget *parent = nullptr);

    [[nodiscard]] QString selectedTab() const;
    [[nodiscard]] const QStringList &visibleTabs() const { return m_tabs; }
    // Selects a visible tab by raw value; others are ignored.
    void selectTab(const QString &tab);

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QStringList m_tabs;
    QListWidget *m_list;
    QStackedWidget *m_panes;
};

} // namespace vesk
