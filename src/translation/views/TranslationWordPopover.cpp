/*
 * Shows one word's explanation in a frame laid over the anchor's window, and keeps that frame
 * sized and placed as the text and the window change. setState switches between a spinner and the
 * scrolling text; open shows the frame and has reposition compute its geometry. Reposition also
 * runs when the body view signals a rendering and when the window resizes. An event filter hides
 * the frame on a press elsewhere in the window, whereas the close button just emits a signal and
 * leaves the hiding to its receiver.
 */
#include "translation/views/TranslationWordPopover.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/PopupControls.h"
#include "ui/controls/Symbols.h"
#include "translation/views/TranslationMarkdownView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

constexpr int kMargin = 12;     // inside the popover
constexpr int kWindowGap = 8;   // kept free at the window's edges
constexpr int kBodySpinnerHeight = 40;

} // namespace

TranslationWordPopover::TranslationWordPopover(QWidget *anchor)
    : QFrame(anchor->window()), m_anchor(anchor)
{
    setObjectName(QStringLiteral("translationWordPopover"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#translationWordPopover { background: palette(base); border: 1px solid "
                                 "palette(dark); border-radius: 8px; }"));
    setFixedWidth(kWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, 10, kMargin, kMargin);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    m_headerSpinner = new PopupSpinner(this);
    header->addWidget(m_headerSpinner);
    m_word = new QLabel(this);
    QFont wordFont = style::systemFont(12, QFont::DemiBold);
    m_word->setFont(wordFont);
    m_word->setForegroundRole(QPalette::PlaceholderText);
    // Plain text keeps a word that contains markup characters from being read as rich text.
    m_word->setTextFormat(Qt::PlainText);
    header->addWidget(m_word, 1);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setIcon(symbols::icon(namedSymbol(u"xmark"), palette().color(QPalette::PlaceholderText), 10));
    m_close->setIconSize(QSize(10, 10));
    m_close->setAccessibleName(tr("Close"));
    connect(m_close, &QToolButton::clicked, this, &TranslationWordPopover::closeRequested);
    header->addWidget(m_close);
    layout->addLayout(header);

    m_bodySpinnerArea = new QWidget(this);
    m_bodySpinnerArea->setMinimumHeight(kBodySpinnerHeight);
    auto *spinnerLayout = new QHBoxLayout(m_bodySpinnerArea);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(new PopupSpinner(m_bodySpinnerArea), 0, Qt::AlignCenter);
    layout->addWidget(m_bodySpinnerArea);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body sits on the popover's own background.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body = new TranslationMarkdownView(m_scroll);
    // The view gets its full content height in reposition, so scrolling is left to the surrounding
    // area and two nested scroll bars can't appear.
    m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->setFont(style::systemFont(13));
    m_scroll->setWidget(m_body);
    layout->addWidget(m_scroll);
    connect(m_body, &TranslationMarkdownView::rendered, this, &TranslationWordPopover::reposition);

    // An explicit hide keeps Qt from showing this child along with its parent window; it then
    // waits for open().
    hide();
    // The application filter sees presses on widgets throughout the program; the window filter is
    // there for resizes.
    qApp->installEventFilter(this);
    anchor->window()->installEventFilter(this);
}

TranslationWordPopover::~TranslationWordPopover()
{
    qApp->removeEventFilter(this);
}

void TranslationWordPopover::setState(const QString &word, const QString &explanation, bool explaining)
{
    m_word->setText(word);
    m_headerSpinner->setVisible(explaining);
    // The first piece of text ends the waiting state, though the header spinner stays until
    // explaining is false. An empty text that is no longer being explained shows the empty body,
    // not a spinner.
    const bool waiting = explanation.isEmpty() && explaining;
    m_bodySpinnerArea->setVisible(waiting);
    m_scroll->setVisible(!waiting);
    m_body->setMarkdown(explanation, explaining);
}

bool TranslationWordPopover::isBodySpinnerShown() const
{
    // isHidden reads the widget's own flag, so the answer holds even while the whole popover is
    // closed; isVisible would then be false.
    return !m_bodySpinnerArea->isHidden();
}

bool TranslationWordPopover::isHeaderSpinnerShown() const
{
    return !m_headerSpinner->isHidden();
}

void TranslationWordPopover::open()
{
    // Must come before reposition, which returns at once while the popover isn't visible.
    show();
    raise();
    reposition();
}

void TranslationWordPopover::close()
{
    hide();
}

void TranslationWordPopover::reposition()
{
    QWidget *window = parentWidget();
    if (!m_anchor || !window || !isVisible())
        return;
    m_body->flush();
    const int bodyWidth = kWidth - 2 * kMargin;
    // The width, 280 - 2 * 12 = 256, must be set before the height is read, because line wrapping
    // decides the height.
    m_body->document()->setTextWidth(bodyWidth);
    const int textHeight = m_scroll->isHidden() ? 0 : m_body->contentHeight() + 4;
    m_body->setMinimumHeight(textHeight);
    const QRect box(m_anchor->mapTo(window, QPoint(0, 0)), m_anchor->size());
    // Mirrors the layout's top margin, header row, spacing and bottom margin; change these numbers
    // together with the constructor's.
    const int headerHeight = 10 + std::max(m_word->sizeHint().height(), m_close->sizeHint().height()) + 8 + kMargin;
    const int wanted = headerHeight + (m_scroll->isHidden() ? kBodySpinnerHeight : textHeight);
    const int below = window->height() - box.bottom() - kWindowGap;
    const int above = box.top() - kWindowGap;
    // Below wins if the popover fits there or has at least as much room as above. With wanted 354,
    // a window 600 high and an anchor from 300 to 399, below is 193 and above 292, so it opens
    // upwards, 292 high at y 8, and scrolls.
    const bool downwards = below >= wanted || below >= above;
    const int room = std::max(80, downwards ? below : above);
    const int height = std::min(wanted, room);
    int x = box.center().x() - kWidth / 2;
    // The inner max keeps the upper bound from falling under the lower one in a narrow window,
    // which std::clamp doesn't allow.
    x = std::clamp(x, kWindowGap, std::max(kWindowGap, window->width() - kWidth - kWindowGap));
    const int y = downwards ? box.bottom() + 1 : box.top() - height;
    m_scroll->setVerticalScrollBarPolicy(height < wanted ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setGeometry(x, std::max(0, y), kWidth, height);
}

bool TranslationWordPopover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        reposition();
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == window() && widget != this && !isAncestorOf(widget)) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // A press inside that a child leaves unhandled travels on to the parent widgets, so
            // the position is tested as well as the receiver.
            if (!rect().contains(mapFromGlobal(mouse->globalPosition().toPoint()))) {
                // Hiding first makes isVisible false, so the same press passed on to further
                // widgets doesn't emit dismissed again. The press itself isn't consumed and still
                // reaches its target.
                hide();
                emit dismissed();
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace vesk
