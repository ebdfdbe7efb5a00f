#pragma once

// The settings window: 900 x 620, fixed, titled "Settings", holding one
// SettingsView. Built anew each time it opens (so it starts on General);
// closing or destroying it tells the shown pane it disappears. The
// raw-value calls below are the shell's (command palette, scenes).
// Main thread.

#include "settings/views/SettingsView.h"

#include <QString>
#include <QStringList>
#include <QWidget>

namespace vesk {

class LibraryStore;

class SettingsWindow final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 900;
    static constexpr int kHeight = 620;

    // The tabs' raw values in sidebar order.
    [[nodiscard]] static QStringList computeVisibleTabs();
    [[nodiscard]] static QString labelForTab(const QString &tab);

    explicit SettingsWindow(LibraryStore *store = nullptr, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    [[nodiscard]] SettingsView *view() const { return m_view; }
    [[nodiscard]] QString selectedTab() const;
    [[nodiscard]] QStringList visibleTabs() const;
    // Selects a tab of the sidebar by raw value; others are ignored.
    void selectTab(const QString &tab);

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    SettingsView *m_view;
};

} // namespace vesk
