/*
 * Lets the user sort shuffled items with up and down buttons and then checks the result once. The
 * rows are built a single time, on first show or first check, and stay in place; a move swaps two
 * texts in m_userOrder, and refresh writes every text, colour and button state again from the
 * members. After checkOrder the order is frozen, and there is no way back to the editing state.
 */
#include "quiz/views/OrderingQuizView.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "quiz/views/MatchingQuizView.h"
#include "quiz/views/QuizTile.h"
#include "quiz/views/QuizViewStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

QToolButton *moveButton(const QString &symbol, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbols::icon(symbol, style::secondaryText(), 10));
    button->setIconSize({10, 10});
    button->setFixedSize(18, 12);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The generator is kept as a pointer and used later, at the first shuffle, so one passed in must
// live until then.
OrderingQuizView::OrderingQuizView(OrderingContent content, QRandomGenerator *random, QWidget *parent)
    : QWidget(parent), m_content(std::move(content)), m_random(random ? random : QRandomGenerator::global())
{
    setObjectName(QStringLiteral("orderingQuizView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(quizLabel(m_content.prompt, 13, QFont::Medium, QColor(), this));

    // Stays empty until buildRows; adding it here fixes its place between the prompt and the check
    // button.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(10);
    column->addLayout(m_rowsLayout);

    m_check = new QPushButton(tr("Check Order"), this);
    m_check->setObjectName(QStringLiteral("orderingCheck"));
    m_check->setFont(quizFont(11));
    connect(m_check, &QPushButton::clicked, this, &OrderingQuizView::checkOrder);
    column->addWidget(m_check, 0, Qt::AlignLeft);

    m_result = new QWidget(this);
    auto *result = new QHBoxLayout(m_result);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(4);
    m_resultIcon = new QLabel(m_result);
    result->addWidget(m_resultIcon);
    m_resultText = quizLabel(QString(), 12, QFont::Normal, style::systemGreen(), m_result);
    m_resultText->setObjectName(QStringLiteral("orderingResult"));
    result->addWidget(m_resultText, 1);

    m_correctBlock = new QWidget(this);
    m_correctBlock->setObjectName(QStringLiteral("orderingCorrectOrder"));
    auto *block = new QVBoxLayout(m_correctBlock);
    block->setContentsMargins(0, 4, 0, 0);
    block->setSpacing(2);
    block->addWidget(quizLabel(tr("Correct order:"), 11, QFont::Medium, style::secondaryText(), m_correctBlock));
    for (int i = 0; i < m_content.items.size(); ++i) {
        // The number is filled in first, so a percent sign in the item's text is not taken for a
        // placeholder.
        QLabel *line = quizLabel(QStringLiteral("%1. %2").arg(i + 1).arg(m_content.items.at(i)), 12, QFont::Normal,
                                 style::secondaryText(), m_correctBlock);
        block->addWidget(line);
        m_correctLines.append(line);
    }
    // Before the result line, whose text points up at it.
    column->addWidget(m_correctBlock);
    column->addWidget(m_result);
    // There are no rows yet; this hides the result line and the correct order.
    refresh();
}

void OrderingQuizView::showEvent(QShowEvent *event)
{
    // Filled before the base handler runs. Later shows find m_filled set and keep the user's
    // order.
    shuffleIfNeeded();
    QWidget::showEvent(event);
}

// Sets m_filled first and works only once, since a second run would append a second set of rows
// and lose the user's moves.
void OrderingQuizView::shuffleIfNeeded()
{
    if (m_filled)
        return;
    m_filled = true;
    m_userOrder = m_content.items;
    quizShuffle(m_userOrder, *m_random);
    buildRows();
    refresh();
}

void OrderingQuizView::buildRows()
{
    for (int i = 0; i < m_userOrder.size(); ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel *number = quizLabel(QStringLiteral("%1.").arg(i + 1), 12, QFont::Medium, style::secondaryText(), this);
        number->setWordWrap(false);
        number->setFixedWidth(20);
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(number);
        auto *item = new QuizTile(m_userOrder.at(i), 13, QFont::Normal, this);
        item->setObjectName(QStringLiteral("orderingItem"));
        // The tile only displays its text; moving is done with the buttons.
        item->setClickable(false);
        item->setCornerRadius(6);
        item->setPadding({8, 6, 8, 6});
        row->addWidget(item, 1);
        auto *moves = new QVBoxLayout;
        moves->setSpacing(2);
        Row r{item, moveButton(namedSymbol(u"chevron.up"), this), moveButton(namedSymbol(u"chevron.down"), this)};
        // The handler keeps the position and not the item. That stays right because rows never
        // move, only the texts in them do.
        connect(r.up, &QToolButton::clicked, this, [this, i] { moveUp(i); });
        connect(r.down, &QToolButton::clicked, this, [this, i] { moveDown(i); });
        moves->addWidget(r.up);
        moves->addWidget(r.down);
        row->addLayout(moves);
        m_rowsLayout->addLayout(row);
        m_rows.append(r);
    }
}

// Swaps with the item above. In C, A, B position 2 gives C, B, A. Position 0, positions past the
// end and moves after the check are ignored.
void OrderingQuizView::moveUp(int position)
{
    if (m_submitted || position < 1 || position >= m_userOrder.size())
        return;
    m_userOrder.swapItemsAt(position, position - 1);
    refresh();
}

// The mirror of moveUp: the last position has nothing below it and is ignored.
void OrderingQuizView::moveDown(int position)
{
    if (m_submitted || position < 0 || position >= m_userOrder.size() - 1)
        return;
    m_userOrder.swapItemsAt(position, position + 1);
    refresh();
}

// Final: further calls return at once, so m_correct is set a single time.
void OrderingQuizView::checkOrder()
{
    if (m_submitted)
        return;
    // A check may come before the first show; without this, an empty order would be compared with
    // the items.
    shuffleIfNeeded();
    m_submitted = true;
    // Compares texts and not original positions, so items with the same text can stand in for each
    // other.
    m_correct = m_userOrder == m_content.items;
    refresh();
}

// Neutral until the check, then judged place by place. With items A, B, C and the answer B, A, C
// the first two rows are red and the third is green.
QColor OrderingQuizView::rowBackground(int position) const
{
    if (!m_submitted)
        return controlBackground(this);
    const bool right = position >= 0 && position < m_userOrder.size() && position < m_content.items.size()
                       && m_userOrder.at(position) == m_content.items.at(position);
    return withOpacity(right ? style::systemGreen() : style::systemRed(), 0.1);
}

QStringList OrderingQuizView::correctOrderLines() const
{
    QStringList out;
    for (QLabel *line : m_correctLines)
        out.append(line->text());
    return out;
}

// Sets everything that depends on the state, so each change of m_userOrder or m_submitted must be
// followed by a call. It can run before the rows exist.
void OrderingQuizView::refresh()
{
    const int last = int(m_userOrder.size()) - 1;
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row &r = m_rows.at(i);
        r.item->setText(m_userOrder.value(i));
        QuizTile::Look look;
        look.fill = rowBackground(i);
        r.item->setLook(look);
        r.up->setVisible(!m_submitted);
        r.down->setVisible(!m_submitted);
        // The first row cannot go up and the last cannot go down; a single row has both buttons
        // disabled.
        r.up->setEnabled(i > 0);
        r.down->setEnabled(i < last);
    }
    m_check->setVisible(!m_submitted);
    m_result->setVisible(m_submitted);
    if (m_submitted) {
        const QColor color = m_correct ? style::systemGreen() : style::systemRed();
        m_resultIcon->setPixmap(symbols::pixmap(m_correct ? namedSymbol(u"checkmark.circle.fill")
                                                          : namedSymbol(u"xmark.circle.fill"),
                                                color, 12, devicePixelRatioF()));
        m_resultText->setText(m_correct ? tr("Correct!") : tr("Not quite. The correct order is shown above."));
        // The label was made green, so its text colour has to be set again for a wrong answer.
        QPalette p = m_resultText->palette();
        p.setColor(QPalette::WindowText, color);
        m_resultText->setPalette(p);
    }
    // Needed only after a wrong answer; a right one already shows this order in the rows.
    m_correctBlock->setVisible(m_submitted && !m_correct);
}

} // namespace vesk
