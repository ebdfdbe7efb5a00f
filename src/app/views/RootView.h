#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

#include "ui/controls/ProgressOverlay.h"

class QLabel;
class QVBoxLayout;

namespace vesk {

class AppState;
class ContentView;
class TabBarView;
class ToastView;

// The main window's content: the tab bar over a tab area where exactly one of
// the library, an open document tab or the quiz review is in front. Hidden
// layers stay alive (a tab's view is made when it opens and dropped when it
// closes, never rebuilt by a switch). Also shows the import notice as a toast
// 48 points below the top that clears itself 3 s after it appears, the
// presentation overlay, and the three progress sheets. Main thread.
class RootView final : public QWidget
{
    Q_OBJECT
public:
    explicit RootView(AppState *appState, QWidget *parent = nullptr);

    [[nodiscard]] TabBarView *tabBar() const { return m_tabBar; }
    [[nodiscard]] QWidget *libraryLayer() const { return m_library; }
    [[nodiscard]] ContentView *contentView(const QUuid &tabId) const { return m_contentViews.value(tabId); }
    [[nodiscard]] QWidget *quizLayer() const { return m_quiz.data(); }
    [[nodiscard]] QWidget *presentationOverlay() const { return m_presentation.data(); }
    // The layers in the tab area, back to front.
    [[nodiscard]] QList<QWidget *> layers() const;

    [[nodiscard]] ToastView *toast() const { return m_toast; }
    // Over the whole window while an import's copy has run 0.5 s.
    [[nodiscard]] ProgressOverlay *importOverlay() const { return m_importOverlay.data(); }
    // How long a toast stays before it clears the notice; 3000 ms.
    static constexpr int kToastDuration = 3000;
    // Runs a job after a delay; a single-shot timer tied to this view unless
    // a test gives its own clock.
    using DelayedJobRunner = std::function<void(int milliseconds, std::function<void()> job)>;
    void setDelayedJobRunner(DelayedJobRunner runner) { m_runLater = std::move(runner); }

    // The sheet open now, if any.
    [[nodiscard]] QDialog *openSheet() const { return m_sheet.data(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncLayers();
    void syncImportOverlay();
    void syncFront();
    void syncToast();
    void syncSheets();
    void syncPresentation();

    QPointer<AppState> m_appState;
    TabBarView *m_tabBar;
    QWidget *m_area;
    QWidget *m_library;
    QHash<QUuid, ContentView *> m_contentViews;
    QPointer<QWidget> m_quiz;
    QPointer<QWidget> m_presentation;
    ToastView *m_toast;
    QPointer<ProgressOverlay> m_importOverlay;
    DelayedJobRunner m_runLater;
    QPointer<QDialog> m_sheet;
    int m_sheetKind = -1;
};

// The import notice: a rounded card with the text, sliding in from the top.
class ToastView final : public QWidget
{
    Q_OBJECT
public:
    explicit ToastView(QWidget *parent);
    void setText(const QString &text);
    [[nodiscard]] QString text() const { return m_text; }
    // True from the moment it starts to appear until it has slid out.
    [[nodiscard]] bool isShown() const { return m_shown; }
    void present();
    void dismiss();
    void place();
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    bool m_shown = false;
};

} // namespace vesk
