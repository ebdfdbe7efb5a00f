/*
 * Lays out the quiz-card panel, a header above a stack of two pages, and fills it from the view
 * model. Both model signals lead to the panel's refresh, which works out the badge, the button and
 * the visible page afresh, so the order in which the signals arrive does not matter. Showing the
 * panel asks the model to refresh itself, and the Review button goes to the caller's callback or,
 * without one, to the model.
 */
#include "quiz/views/QuizCardsPanelView.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "quiz/QuizCardsViewModel.h"
#include "quiz/views/CollectionPanelFrame.h"
#include "quiz/views/QuizCardListView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The due count on an accent capsule.
class QuizDueBadge final : public QLabel
{
public:
    explicit QuizDueBadge(QWidget *parent) : QLabel(parent)
    {
        setFont(style::systemFont(11, QFont::Medium));
        setContentsMargins(6, 2, 6, 2);
        setAlignment(Qt::AlignCenter);
        QPalette p = palette();
        // White is set once for the text, while the accent behind it is fetched at each paint.
        p.setColor(QPalette::WindowText, Qt::white);
        setPalette(p);
    }

protected:
    // Paints the capsule first and lets QLabel draw the number over it. A radius of half the
    // height makes the ends full half circles.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(style::accent());
        const QRectF r(rect());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // The painter has to end here, because QLabel opens its own on the same widget and only
        // one may be active at a time.
        p.end();
        QLabel::paintEvent(event);
    }
};

// The equal stretches at the top and bottom keep the icon and texts centred vertically.
QWidget *quizPanelEmptyState(QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addStretch(1);
    auto *image = new QLabel(w);
    image->setAlignment(Qt::AlignCenter);
    // Rendered for the device pixel ratio at the time of building, so the icon is sharp on a
    // high-density screen.
    image->setPixmap(symbols::pixmap(QStringLiteral("rectangle.on.rectangle.angled"), style::tertiaryText(), 40,
                                     w->devicePixelRatioF()));
    column->addWidget(image);
    QLabel *title = panelTextLabel(QStringLiteral("No Quiz Cards Yet"), style::systemFont(16, QFont::DemiBold),
                         style::secondaryText(), w);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *message = panelTextLabel(
        QStringLiteral("Ask the chat for quiz cards, or add the Quiz skill in Settings and type /quiz, then save the ones you want to review."),
        style::systemFont(14), style::tertiaryText(), w);
    message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    message->setWordWrap(true);
    message->setContentsMargins(24, 0, 24, 0);
    column->addWidget(message);
    column->addStretch(1);
    return w;
}

} // namespace

QuizCardsPanelView::QuizCardsPanelView(QuizCardsViewModel *quizCardsVM, std::function<void()> onReview,
                                       QWidget *parent, Preferences *preferences)
    : QWidget(parent), m_viewModel(quizCardsVM), m_onReview(std::move(onReview))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->setSpacing(8);
    header->addWidget(panelTextLabel(QStringLiteral("Quiz Cards"), style::systemFont(16, QFont::DemiBold), style::primaryText(), this));
    m_badge = new QuizDueBadge(this);
    header->addWidget(m_badge);
    header->addStretch(1);
    m_review = new QToolButton(this);
    m_review->setText(QStringLiteral("Review"));
    m_review->setIcon(symbols::icon(QStringLiteral("play.fill"), style::primaryText(), 12));
    m_review->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_review->setFont(style::systemFont(12, QFont::Medium));
    m_review->setToolTip(QStringLiteral("Start review session"));
    m_review->setAutoRaise(false);
    m_review->setCursor(Qt::PointingHandCursor);
    connect(m_review, &QToolButton::clicked, this, &QuizCardsPanelView::review);
    header->addWidget(m_review);
    column->addLayout(header);

    m_body = new QStackedWidget(this);
    m_empty = quizPanelEmptyState(m_body);
    m_list = new QuizCardListView(quizCardsVM, m_body, preferences);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    // Without a model there is nothing to connect, and the panel stays on its empty state.
    if (m_viewModel) {
        connect(m_viewModel, &QuizCardsViewModel::cardsChanged, this, &QuizCardsPanelView::refresh);
        connect(m_viewModel, &QuizCardsViewModel::dueCountChanged, this, &QuizCardsPanelView::refresh);
    }
    // Sets the first state; it has to follow the creation of the badge, the button and both pages,
    // all of which it uses.
    refresh();
}

bool QuizCardsPanelView::showsList() const { return m_body->currentWidget() == m_list; }

// The due count and the card list are judged separately: with three cards and none due, the list
// shows while the badge and the button are hidden. A model that is null or already destroyed
// counts as no cards and none due.
void QuizCardsPanelView::refresh()
{
    const qint64 due = m_viewModel ? m_viewModel->dueCount() : 0;
    m_badge->setText(QString::number(due));
    m_badge->setVisible(due >= 1);
    m_review->setVisible(due >= 1);
    const bool hasCards = m_viewModel && !m_viewModel->cards().isEmpty();
    m_body->setCurrentWidget(hasCards ? static_cast<QWidget *>(m_list) : m_empty);
}

// The callback replaces the model's own start rather than adding to it, so a caller that passes
// one has to start the review itself.
void QuizCardsPanelView::review()
{
    if (m_onReview) {
        m_onReview();
        return;
    }
    if (m_viewModel)
        m_viewModel->startReview();
}

// Calls the model's refresh, not the panel's; the panel redraws only when the model then emits one
// of the two connected signals.
void QuizCardsPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_viewModel)
        m_viewModel->refresh();
}

} // namespace vesk
