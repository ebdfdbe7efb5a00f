#include "app/views/ContentView.h"

#include <QHBoxLayout>

#include "app/common/SymbolMap.h"
#include "app/DocumentTab.h"
#include "app/views/PlaceholderPanel.h"
#include "app/views/ProgressOverlay.h"
#include "app/views/RightPanelContentView.h"

namespace vesk {
namespace {

QString kindName(TabContentKind kind)
{
    switch (kind) {
    case TabContentKind::pdf: return QStringLiteral("PDF document");
    case TabContentKind::html: return QStringLiteral("Web page");
    case TabContentKind::media: return QStringLiteral("Media");
    case TabContentKind::markdown: return QStringLiteral("Markdown document");
    }
    return {};
}

// A one-pixel separator in the label colour at low opacity.
QWidget *separator(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    QColor c = pal.color(QPalette::WindowText);
    c.setAlphaF(0.1f);
    pal.setColor(QPalette::Window, c);
    line->setPalette(pal);
    return line;
}

} // namespace

ContentView::ContentView(DocumentTab *tab, QWidget *parent) : QWidget(parent), m_tab(tab)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    const bool markdown = tab && tab->content() == TabContentKind::markdown;
    m_sidebar = new PlaceholderPanel(markdown ? sfSymbol(u"list.number") : sfSymbol(u"rectangle.grid.2x2"),
                                     markdown ? tr("Outline") : tr("Thumbnails"), QString(), this);
    m_sidebar->setBackgroundRole(QPalette::Window);
    m_sidebar->setFixedWidth(240);
    row->addWidget(m_sidebar);
    row->addWidget(separator(this));

    m_reader = new PlaceholderPanel(sfSymbol(u"doc.fill"), tab ? tab->title() : QString(),
                                    tab ? kindName(tab->content()) : QString(), this);
    row->addWidget(m_reader, 1);

    m_rightColumn = new QWidget(this);
    auto *rightRow = new QHBoxLayout(m_rightColumn);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->setSpacing(0);
    rightRow->addWidget(separator(m_rightColumn));
    m_right = new RightPanelContentView(tab ? tab->viewModel() : nullptr, m_rightColumn);
    rightRow->addWidget(m_right, 1);
    m_rightColumn->setFixedWidth(520);
    row->addWidget(m_rightColumn);

    if (tab) {
        connect(tab, &DocumentTab::changed, this, &ContentView::refresh);
        connect(tab, &DocumentTab::titleChanged, m_reader, &PlaceholderPanel::setHeadline);
    }
    refresh();
}

void ContentView::refresh()
{
    DocumentState *state = m_tab ? m_tab->viewModel()->state() : nullptr;
    m_sidebar->setVisible(state && state->isSidebarVisible());
    m_rightColumn->setVisible(state && state->rightPanelMode().has_value());
    const bool loading = state && state->isLoading();
    if (loading && !m_overlay) {
        m_overlay = new ProgressOverlay(this);
        m_overlay->setMessage(QStringLiteral("Processing..."));
        m_overlay->show();
        m_overlay->raise();
    } else if (!loading && m_overlay) {
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
}

} // namespace vesk
