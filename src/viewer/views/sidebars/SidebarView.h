#pragma once

// The left sidebar of a document tab: a bar of four mode buttons
// (thumbnails, outline, annotations, search) over the view of the chosen
// mode. The mode lives in the tab's view state, so a change made elsewhere
// moves the highlight and the content too; each mode's view is made fresh
// when its mode is chosen. The thumbnail view borrows the tab's thumbnail
// cache, which renders on the worker pool handed in with setWorkerPool
// (the PDF view's). A click on a mode button slides the selected fill to
// it, eased in and out over 0.2 s, while the mode and the view below
// change at once. Main thread.

#include "ui/ViewEnumerations.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QThreadPool;
class QVariantAnimation;

namespace vesk {

class DocumentViewModel;
class SegmentSelection;

class SidebarModeButton final : public QWidget
{
    Q_OBJECT
public:
    SidebarModeButton(SidebarMode mode, QWidget *parent = nullptr);
    [[nodiscard]] SidebarMode mode() const { return m_mode; }
    [[nodiscard]] bool isCurrent() const { return m_current; }
    void setCurrent(bool current);
    [[nodiscard]] QSize sizeHint() const override { return {40, 22}; }

signals:
    void clicked(vesk::SidebarMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    SidebarMode m_mode;
    bool m_current = false;
};

class SidebarView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::array<SidebarMode, 4> modes = {SidebarMode::thumbnails, SidebarMode::outline,
                                                          SidebarMode::annotations, SidebarMode::search};

    explicit SidebarView(DocumentViewModel *model, QWidget *parent = nullptr);

    // The pool thumbnails render on; none: the cache's own.
    void setWorkerPool(QThreadPool *pool);

    [[nodiscard]] SidebarModeButton *button(SidebarMode mode) const;
    // The view below the bar (ThumbnailSidebarView, BookmarkSidebarView,
    // AnnotationListView or SearchSidebarView).
    [[nodiscard]] QWidget *content() const { return m_content; }
    [[nodiscard]] std::optional<SidebarMode> shownMode() const { return m_shown; }
    // A mode button's click.
    void choose(SidebarMode mode);

    static constexpr int kModeAnimationMs = 200;
    // 0 switches modes without animating.
    void setModeAnimationDuration(int milliseconds);
    // Progress 0 -> 1 of the running slide, ease-in-out.
    [[nodiscard]] QVariantAnimation *modeAnimation() const;
    // The rounded fill behind the current mode's button.
    [[nodiscard]] QWidget *selectionIndicator() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    QPointer<DocumentViewModel> m_model;
    QPointer<QThreadPool> m_pool;
    QWidget *m_bar;
    std::array<SidebarModeButton *, 4> m_buttons{};
    SegmentSelection *m_selection;
    bool m_clicked = false;
    QWidget *m_content = nullptr;
    std::optional<SidebarMode> m_shown;
};

} // namespace vesk
