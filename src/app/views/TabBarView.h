#pragma once

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace vesk {

class AppState;
class DocumentTabView;
class QuizTabView;
class TabStripView;
class SymbolButton;
class LibraryTabButton;
class CapsuleButton;

// The 40-point strip across the top of the window: the sidebar button, the
// Library tab, the scrolling strip of document tabs (and the quiz review
// tab), flexible space, and the right-end buttons that choose the front
// document's right panel or the library's detail pane. Redraws from the
// application state; main thread.
class TabBarView final : public QWidget
{
    Q_OBJECT
public:
    explicit TabBarView(AppState *appState, QWidget *parent = nullptr);

    static constexpr int kTrafficLightPadding = 80;
    static constexpr int kFullScreenPadding = 8;

    [[nodiscard]] bool isFullScreen() const { return m_fullScreen; }
    [[nodiscard]] int leadingPadding() const;

    // Parts, for tests and the root view.
    [[nodiscard]] SymbolButton *sidebarButton() const { return m_sidebarButton; }
    [[nodiscard]] LibraryTabButton *libraryTab() const { return m_libraryTab; }
    [[nodiscard]] TabStripView *tabStrip() const { return m_strip; }
    // True while the strip is shown (open tabs or a quiz review).
    [[nodiscard]] bool isStripVisible() const;
    [[nodiscard]] QList<CapsuleButton *> rightButtons() const { return m_rightButtons; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildStrip();
    void refreshStripState();
    void rebuildRightButtons();
    void refreshLibraryTab();
    void refreshSidebarButton();
    void settingsChanged(const QString &key);
    void setFullScreen(bool fullScreen);

    QPointer<AppState> m_appState;
    QHBoxLayout *m_row;
    SymbolButton *m_sidebarButton;
    LibraryTabButton *m_libraryTab;
    QScrollArea *m_scroll;
    TabStripView *m_strip;
    QWidget *m_rightBox;
    QHBoxLayout *m_rightLayout;
    QList<CapsuleButton *> m_rightButtons;
    // What the right buttons were made for: the front tab's state (none for
    // the library) and the panels or detail tabs they stand for, in order.
    QPointer<QObject> m_rightButtonsOwner;
    bool m_rightButtonsForLibrary = false;
    QList<int> m_rightButtonKinds;
    QHash<QUuid, DocumentTabView *> m_tabViews;
    QuizTabView *m_quizView = nullptr;
    QPointer<QWidget> m_watchedWindow;
    bool m_fullScreen = false;
};

} // namespace vesk
