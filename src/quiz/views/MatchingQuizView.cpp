/*
 * Lets the user pair left tiles with right tiles that stand in shuffled order. The left column is
 * built at construction, the right one on the first show. A click stores a selection, the pair is
 * compared once both sides have one, and the tiles are then restyled from the stored state. Left
 * items are tracked by pair index and right items by shuffled position, so the two kinds of number
 * must not be mixed.
 */
#include "quiz/views/MatchingQuizView.h"

#include "ui/VeskStyle.h"
#include "quiz/views/QuizViewStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QVBoxLayout>

namespace vesk {

// Fill and border rank the flags differently: wrong affects only the fill. A tile in a wrong pair
// that is still selected therefore shows a red fill inside an accent border.
QuizTile::Look matchingItemLook(const MatchingItemFlags &flags, const QWidget *palette)
{
    QuizTile::Look look;
    if (flags.wrong)
        look.fill = withOpacity(style::systemRed(), 0.15);
    else if (flags.matched)
        look.fill = withOpacity(style::systemGreen(), 0.1);
    else if (flags.selected)
        look.fill = style::accent(0.1);
    else
        look.fill = controlBackground(palette);
    if (flags.matched)
        look.border = withOpacity(style::systemGreen(), 0.3);
    else if (flags.selected)
        look.border = style::accent(0.5);
    else
        look.border = withOpacity(style::secondaryText(), 0.2);
    look.borderWidth = 1;
    look.opacity = flags.matched ? 0.5 : 1;
    return look;
}

// Swaps each place, from the last down to the second, with a random place at or before it. The
// bound is exclusive, hence the + 1: for i = 3, j is 0 to 3, so an item may also stay put. Lists
// of zero or one item are left alone and draw no number.
void quizShuffle(QStringList &list, QRandomGenerator &random)
{
    for (qsizetype i = list.size() - 1; i > 0; --i) {
        const auto j = qsizetype(random.bounded(quint64(i) + 1));
        list.swapItemsAt(i, j);
    }
}

namespace {

QuizTile *itemTile(const QString &text, QWidget *parent)
{
    auto *tile = new QuizTile(text, 12, QFont::Normal, parent);
    tile->setMaximumLines(2);
    tile->setCornerRadius(6);
    tile->setPadding({8, 6, 8, 6});
    return tile;
}

} // namespace

MatchingQuizView::MatchingQuizView(MatchingContent content, QRandomGenerator *random, QWidget *parent)
    : QWidget(parent), m_content(std::move(content)), m_random(random ? random : QRandomGenerator::global())
{
    setObjectName(QStringLiteral("matchingQuizView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(quizLabel(tr("Tap to match:"), 12, QFont::Medium, style::secondaryText(), this));

    auto *columns = new QHBoxLayout;
    columns->setSpacing(12);
    auto *leftColumn = new QVBoxLayout;
    leftColumn->setSpacing(6);
    m_rightColumn = new QVBoxLayout;
    m_rightColumn->setSpacing(6);
    for (int i = 0; i < m_content.pairs.size(); ++i) {
        QuizTile *tile = itemTile(m_content.pairs.at(i).left, this);
        tile->setObjectName(QStringLiteral("matchingLeft"));
        connect(tile, &QuizTile::clicked, this, [this, i] { clickLeft(i); });
        leftColumn->addWidget(tile);
        m_left.append(tile);
    }
    leftColumn->addStretch(1);
    // The stretch goes in before any right tile exists; the tiles are later inserted above it.
    m_rightColumn->addStretch(1);
    columns->addLayout(leftColumn, 1);
    columns->addLayout(m_rightColumn, 1);
    column->addLayout(columns);

    m_complete = quizLabel(tr("All matched!"), 12, QFont::Medium, style::systemGreen(), this);
    m_complete->setObjectName(QStringLiteral("matchingComplete"));
    column->addWidget(m_complete);
    refresh();
}

void MatchingQuizView::showEvent(QShowEvent *event)
{
    shuffleIfNeeded();
    QWidget::showEvent(event);
}

// Runs its body once: a filled list means the order is fixed, so hiding and showing the card again
// keeps tiles and matches in place. The generator is first used here, not in the constructor, so
// one passed in must live until the first show.
void MatchingQuizView::shuffleIfNeeded()
{
    if (!m_shuffledRight.isEmpty() || m_content.pairs.isEmpty())
        return;
    for (const MatchingContent::Pair &pair : std::as_const(m_content.pairs))
        m_shuffledRight.append(pair.right);
    quizShuffle(m_shuffledRight, *m_random);
    for (int j = 0; j < m_shuffledRight.size(); ++j) {
        QuizTile *tile = itemTile(m_shuffledRight.at(j), this);
        tile->setObjectName(QStringLiteral("matchingRight"));
        connect(tile, &QuizTile::clicked, this, [this, j] { clickRight(j); });
        // Inserting at j keeps the column in list order, which clickRight relies on, and pushes
        // the stretch down.
        m_rightColumn->insertWidget(j, tile);
        m_right.append(tile);
    }
    refresh();
}

void MatchingQuizView::clickLeft(int index)
{
    // Matched items ignore clicks; clicking another unmatched item on the same side just moves the
    // selection.
    if (index < 0 || index >= m_content.pairs.size() || m_matchedPairs.contains(index))
        return;
    m_selectedLeft = index;
    checkMatch();
    refresh();
}

void MatchingQuizView::clickRight(int position)
{
    if (position < 0 || position >= m_shuffledRight.size() || m_matchedRight.contains(position))
        return;
    m_selectedRight = position;
    checkMatch();
    refresh();
}

void MatchingQuizView::checkMatch()
{
    if (!m_selectedLeft || !m_selectedRight)
        return;
    const int left = *m_selectedLeft, right = *m_selectedRight;
    // Compares texts, not pair indices, so equal right texts are interchangeable. With pairs A-1
    // and B-1, A may take either tile reading 1 and B still finds the other.
    if (m_shuffledRight.at(right) == m_content.pairs.at(left).right) {
        m_matchedPairs.insert(left);
        m_matchedRight.insert(right);
        m_selectedLeft.reset();
        m_selectedRight.reset();
        m_wrongPair.reset();
        if (m_matchedPairs.size() == m_content.pairs.size())
            m_isComplete = true;
        return;
    }
    // The selection stays set along with the wrong pair, until the delayed call clears both.
    m_wrongPair = std::pair{left, right};
    // Each wrong attempt schedules its own clearing, which clears whatever
    // is selected when it runs.
    quizAfterDelay(this, wrongFlashMs, [this] {
        m_wrongPair.reset();
        m_selectedLeft.reset();
        m_selectedRight.reset();
        refresh();
    });
}

void MatchingQuizView::refresh()
{
    for (int i = 0; i < m_left.size(); ++i) {
        MatchingItemFlags flags;
        flags.matched = m_matchedPairs.contains(i);
        // An empty optional never equals an index, so nothing is marked when there is no
        // selection.
        flags.selected = m_selectedLeft == i;
        flags.wrong = m_wrongPair && m_wrongPair->first == i;
        m_left.at(i)->setLook(matchingItemLook(flags, this));
        m_left.at(i)->setClickable(!flags.matched);
    }
    // Before the first show there are no right tiles and this loop does nothing.
    for (int j = 0; j < m_right.size(); ++j) {
        MatchingItemFlags flags;
        flags.matched = m_matchedRight.contains(j);
        flags.selected = m_selectedRight == j;
        flags.wrong = m_wrongPair && m_wrongPair->second == j;
        m_right.at(j)->setLook(matchingItemLook(flags, this));
        m_right.at(j)->setClickable(!flags.matched);
    }
    m_complete->setVisible(m_isComplete);
}

} // namespace vesk
