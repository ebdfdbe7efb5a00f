/*
 * Shows a pill over the page area while a markup tool is on, and ends that mode from its button or
 * from Escape. Changes in the document state or the annotation view model lead to refresh, which
 * works out the tool anew, switches the shortcut and shows or hides the sign. place measures the
 * texts and sets the geometry; paintEvent draws within it, using the same fonts and taking the
 * button's position as the right limit of the text. endMode changes just the model, and the sign
 * goes when refresh hears of it.
 */
#include "viewer/views/MarkupModeSign.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>

#include <cmath>

namespace vesk {

namespace markup_mode_sign_detail {

constexpr int kMargin = 10;     // from the top of the page area
constexpr int kPadding = 12;    // inside the pill
constexpr int kIconSide = 18;
constexpr int kHeight = 40;

QFont titleFont() { return style::systemFont(12, QFont::DemiBold); }
QFont captionFont() { return style::systemFont(11); }

} // namespace markup_mode_sign_detail
using namespace markup_mode_sign_detail;

// The parent must not be null: the event filter is installed on it. The shortcut belongs to the
// parent, not to this widget, because a shortcut whose owner is hidden does not fire.
MarkupModeSign::MarkupModeSign(DocumentViewModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_done(new QPushButton(QStringLiteral("Done"), this)),
      m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), parent))
{
    setObjectName(QStringLiteral("markupModeSign"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_done->setObjectName(QStringLiteral("markupModeDone"));
    m_done->setCursor(Qt::ArrowCursor);
    m_done->setFocusPolicy(Qt::NoFocus); // the page keeps the keys
    connect(m_done, &QPushButton::clicked, this, &MarkupModeSign::endMode);
    // Only while the mode is on, so Escape stays free for others otherwise.
    m_escape->setContext(Qt::WindowShortcut);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, &MarkupModeSign::endMode);
    parent->installEventFilter(this);
    if (model) {
        connect(model->state(), &DocumentState::changed, this, &MarkupModeSign::refresh);
        connect(model->annotation(), &AnnotationViewModel::changed, this, &MarkupModeSign::refresh);
    }
    // Without an explicit hide, a child widget appears together with its parent.
    hide();
    refresh();
}

QString MarkupModeSign::titleFor(AnnotationTool tool)
{
    switch (tool) {
    case AnnotationTool::highlight:
        return QStringLiteral("Highlighter on");
    case AnnotationTool::underline:
        return QStringLiteral("Underliner on");
    case AnnotationTool::none:
        break;
    }
    return {};
}

QString MarkupModeSign::captionFor(AnnotationTool tool)
{
    switch (tool) {
    case AnnotationTool::highlight:
        return QStringLiteral("Every selection is highlighted. Ctrl+drag selects only. Esc to stop");
    case AnnotationTool::underline:
        return QStringLiteral("Every selection is underlined. Ctrl+drag selects only. Esc to stop");
    case AnnotationTool::none:
        break;
    }
    return {};
}

// The mode counts as well as the tool: a tool that is still set outside annotate mode gives none
// here, so the sign hides and Escape is released.
void MarkupModeSign::refresh()
{
    AnnotationTool tool = AnnotationTool::none;
    if (m_model && m_model->state()->editorMode() == EditorMode::annotate)
        tool = m_model->annotation()->currentTool();
    const bool changedTool = tool != m_tool;
    m_tool = tool;
    m_escape->setEnabled(tool != AnnotationTool::none);
    if (tool == AnnotationTool::none) {
        hide();
        return;
    }
    // A new tool has texts of another length, so the pill is measured again. isVisible is also
    // false while the page area itself is not on screen; each refresh then places the sign anew.
    if (changedTool || !isVisible()) {
        place();
        show();
        raise();
    }
    // Needed even when the tool is the same, since the stroke colour drawn as the rim may have
    // changed.
    QWidget::update();
}

// Clearing the tool is enough to hide the sign; setting the mode also takes the tab out of
// annotate mode.
void MarkupModeSign::endMode()
{
    if (!m_model)
        return;
    m_model->annotation()->setCurrentTool(AnnotationTool::none);
    m_model->state()->setEditorMode(EditorMode::viewer);
}

// With a title of 90, a caption of 380 and a button 60 wide, the text takes 478 and the pill 12 +
// 18 + 8 + 478 + 12 + 60 + 6 = 594. In a host 800 wide it starts at 103; in one 400 wide it is cut
// to 380 and starts at 10.
void MarkupModeSign::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    const QFontMetricsF titleMetrics(titleFont()), captionMetrics(captionFont());
    const QSize button = m_done->sizeHint();
    const int textWidth = int(std::ceil(titleMetrics.horizontalAdvance(title()) + 8
                                        + captionMetrics.horizontalAdvance(caption())));
    const int width = std::min(host->width() - 2 * kMargin,
                               kPadding + kIconSide + 8 + textWidth + 12 + button.width() + kPadding / 2);
    // A host narrower than both margins gives a negative width, which becomes 0 here.
    setGeometry((host->width() - width) / 2, kMargin, std::max(0, width), kHeight);
    m_done->setGeometry(this->width() - kPadding / 2 - button.width(), (kHeight - button.height()) / 2,
                        button.width(), button.height());
}

// Only watches: the event goes on to the parent, whose size is already the new one when this runs.
bool MarkupModeSign::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void MarkupModeSign::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A solid pill in the window's colour with a rim in the tool's colour:
    // it stands out from the page in either appearance.
    const QColor tint = m_model ? m_model->annotation()->strokeColor() : style::accent();
    // Half of the 2 wide rim falls outside the path, so the inset of 1 keeps it from being clipped
    // at the widget's edge.
    const QRectF pill = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.fillPath(path, style::windowBackground());
    p.fillPath(path, style::primary(0.04));
    QColor rim = tint;
    // The tool's colour may be translucent; the rim is drawn opaque all the same.
    rim.setAlphaF(1.0f);
    p.setPen(QPen(rim, 2));
    p.drawPath(path);

    const QIcon icon = symbols::icon(m_tool == AnnotationTool::underline ? QStringLiteral("underline")
                                                                         : QStringLiteral("highlighter"),
                                     style::primaryText(), kIconSide);
    const QRect iconRect(kPadding, (height() - kIconSide) / 2, kIconSide, kIconSide);
    icon.paint(&p, iconRect);

    // QRect::right is left + width - 1, so an icon at 12 with side 18 ends at 29 and the text
    // starts at 37.
    const qreal textLeft = iconRect.right() + 8;
    const qreal textRight = m_done->geometry().left() - 12;
    const QRectF textArea(textLeft, 0, std::max<qreal>(0, textRight - textLeft), height());
    p.setFont(titleFont());
    p.setPen(style::primaryText());
    const QFontMetricsF titleMetrics(titleFont());
    // The title takes its space first and the caption gets what is left, so in a narrow window the
    // caption is shortened before the title. The limits at 0 keep both areas from getting a
    // negative width.
    const QString titleText = titleMetrics.elidedText(title(), Qt::ElideRight, textArea.width());
    p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, titleText);
    const qreal captionLeft = textLeft + titleMetrics.horizontalAdvance(titleText) + 8;
    const QRectF captionArea(captionLeft, 0, std::max<qreal>(0, textRight - captionLeft), height());
    p.setFont(captionFont());
    p.setPen(style::secondaryText());
    p.drawText(captionArea, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(captionFont()).elidedText(caption(), Qt::ElideRight, captionArea.width()));
}

} // namespace vesk
