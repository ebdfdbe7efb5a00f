/*
 * Switches a document tab's sidebar between its four views. A click travels from SidebarModeButton
 * through choose() into the tab's DocumentState, whose changed signal comes back to sync(); that
 * marks the button, moves the selection fill and replaces the content widget, so a mode set
 * elsewhere takes the same route. m_shown remembers the mode last built, and m_clicked tells
 * sync() that the change came from a click.
 */
#include "viewer/views/sidebars/SidebarView.h"

#include "ui/VeskStyle.h"
#include "ui/controls/SegmentSelection.h"
#include "ui/controls/Symbols.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/ThumbnailCache.h"
#include "viewer/views/sidebars/AnnotationListView.h"
#include "viewer/views/sidebars/BookmarkSidebarView.h"
#include "viewer/views/sidebars/SearchSidebarView.h"
#include "viewer/views/sidebars/ThumbnailSidebarView.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QVBoxLayout>

namespace vesk {

namespace sidebar_switcher_detail {

QString tooltipFor(SidebarMode mode)
{
    // Without a default label, compilers can warn when a new mode has no tooltip here.
    switch (mode) {
    case SidebarMode::thumbnails: return QStringLiteral("Thumbnails");
    case SidebarMode::outline: return QStringLiteral("Outline");
    case SidebarMode::annotations: return QStringLiteral("Annotations");
    case SidebarMode::search: return QStringLiteral("Search");
    }
    return {};
}

} // namespace sidebar_switcher_detail
using namespace sidebar_switcher_detail;

SidebarModeButton::SidebarModeButton(SidebarMode mode, QWidget *parent) : QWidget(parent), m_mode(mode)
{
    setToolTip(tooltipFor(mode));
    setFixedHeight(22);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(QStringLiteral("sidebarMode-") + toRawValue(mode));
}

void SidebarModeButton::setCurrent(bool current)
{
    // sync() calls this on all the buttons, so those whose state stays the same skip the repaint.
    if (current == m_current)
        return;
    m_current = current;
    update();
}

void SidebarModeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The selected fill is the bar's SegmentSelection, under the buttons.
    const QRectF cell = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    symbols::paint(p, cell, icon(m_mode), m_current ? style::primaryText() : style::secondaryText(), 13);
}

void SidebarModeButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the button and released outside does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_mode);
}

SidebarView::SidebarView(DocumentViewModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("documentSidebar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("sidebarModeBar"));
    auto *outer = new QHBoxLayout(m_bar);
    // 10 / 6 around the rounded bar, 3 / 4 inside it.
    outer->setContentsMargins(10 + 3, 6 + 4, 10 + 3, 6 + 4);
    outer->setSpacing(2);
    // Made before the buttons so that it lies beneath them, since later siblings stack on top.
    m_selection = new SegmentSelection(m_bar);
    m_selection->setObjectName(QStringLiteral("sidebarModeSelection"));
    m_selection->setDuration(kModeAnimationMs);
    for (size_t i = 0; i < modes.size(); ++i) {
        m_buttons[i] = new SidebarModeButton(modes[i], m_bar);
        outer->addWidget(m_buttons[i]);
        connect(m_buttons[i], &SidebarModeButton::clicked, this, &SidebarView::choose);
    }
    column->addWidget(m_bar);
    if (m_model)
        connect(m_model->state(), &DocumentState::changed, this, &SidebarView::sync);
    // Comes last, as it needs the buttons and the fill. m_shown is still empty, so this call
    // builds the first view.
    sync();
}

void SidebarView::setWorkerPool(QThreadPool *pool)
{
    // Kept for later thumbnail views and also handed on now, because the constructor has run
    // sync() before a pool could be set.
    m_pool = pool;
    if (ThumbnailCache *cache = ThumbnailSidebarView::cacheFor(m_model))
        cache->setPool(pool);
}

SidebarModeButton *SidebarView::button(SidebarMode mode) const
{
    for (SidebarModeButton *b : m_buttons)
        if (b->mode() == mode)
            return b;
    return nullptr;
}

void SidebarView::choose(SidebarMode mode)
{
    if (!m_model)
        return;
    // The state tells sync() at once; only a click slides the fill.
    m_clicked = true;
    m_model->state()->setSidebarMode(mode);
    // Works because sync() runs within the call above; a queued one would find the flag cleared
    // and place the fill without a slide.
    m_clicked = false;
}

void SidebarView::setModeAnimationDuration(int milliseconds) { m_selection->setDuration(milliseconds); }

QVariantAnimation *SidebarView::modeAnimation() const { return m_selection->animation(); }

QWidget *SidebarView::selectionIndicator() const { return m_selection; }

void SidebarView::sync()
{
    const SidebarMode mode = m_model ? m_model->state()->sidebarMode() : SidebarMode::thumbnails;
    for (SidebarModeButton *b : m_buttons)
        b->setCurrent(b->mode() == mode);
    m_selection->select(button(mode), m_clicked && isVisible());
    // With the mode unchanged the current view is kept, along with its scroll position and typed
    // text.
    if (m_shown == mode)
        return;
    m_shown = mode;
    // Null on the first pass, which delete allows. A deleted child widget also leaves the layout
    // by itself.
    delete m_content;
    switch (mode) {
    case SidebarMode::thumbnails: {
        ThumbnailCache *cache = ThumbnailSidebarView::cacheFor(m_model);
        if (cache && m_pool)
            cache->setPool(m_pool);
        m_content = new ThumbnailSidebarView(m_model, cache, ThumbnailSidebarView::organizerFor(m_model), this);
        break;
    }
    case SidebarMode::outline: m_content = new BookmarkSidebarView(m_model, this); break;
    case SidebarMode::annotations: m_content = new AnnotationListView(m_model, this); break;
    case SidebarMode::search: m_content = new SearchSidebarView(m_model, this); break;
    }
    static_cast<QVBoxLayout *>(layout())->addWidget(m_content, 1);
    // A child made under a visible parent starts out hidden. For the search mode, showing it also
    // puts the focus in the find field.
    m_content->show();
}

void SidebarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Undoes the outer part of the layout margins: buttons 22 high make m_bar 42 high, and the bar
    // painted behind it is 30, which leaves 4 above and below them.
    const QRectF bar = QRectF(m_bar->geometry()).adjusted(10, 6, -10, -6);
    p.setPen(Qt::NoPen);
    p.setBrush(style::primary(0.05));
    p.drawRoundedRect(bar, 8, 8);
}

} // namespace vesk
