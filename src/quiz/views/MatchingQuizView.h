#pragma once

// A matching card to practise: left texts in the card's order beside the
// right texts shuffled once. Click one item on each side; a right match is
// dimmed, a wrong one flashes red for 0.6 s. A right item's matched state
// is kept by its position, so pairs that share a right text can all be
// matched. Main thread.

#include "quiz/QuizContent.h"
#include "quiz/views/QuizTile.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>

class QLabel;
class QRandomGenerator;
class QVBoxLayout;

namespace vesk {

struct MatchingItemFlags
{
    bool matched = false;
    bool selected = false;
    bool wrong = false;
};
[[nodiscard]] QuizTile::Look matchingItemLook(const MatchingItemFlags &flags, const QWidget *palette);

// Fisher–Yates over `random`.
void quizShuffle(QStringList &list, QRandomGenerator &random);

class MatchingQuizView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int wrongFlashMs = 600;

    // `random` is only read while shuffling; the global generator when null.
    explicit MatchingQuizView(MatchingContent content, QRandomGenerator *random = nullptr, QWidget *parent = nullptr);

    // Fills the right column the first time; later calls keep its order.
    void shuffleIfNeeded();
    void clickLeft(int index);
    void clickRight(int position);

    [[nodiscard]] const QStringList &shuffledRight() const { return m_shuffledRight; }
    [[nodiscard]] std::optional<int> selectedLeft() const { return m_selectedLeft; }
    [[nodiscard]] std::optional<int> selectedRight() const { return m_selectedRight; }
    [[nodiscard]] const QSet<int> &matchedPairs() const { return m_matchedPairs; }
    [[nodiscard]] std::optional<std::pair<int, int>> wrongPair() const { return m_wrongPair; }
    [[nodiscard]] bool isComplete() const { return m_isComplete; }
    [[nodiscard]] const QList<QuizTile *> &leftItems() const { return m_left; }
    [[nodiscard]] const QList<QuizTile *> &rightItems() const { return m_right; }
    [[nodiscard]] QLabel *completeLabel() const { return m_complete; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void checkMatch();
    void refresh();

    MatchingContent m_content;
    QRandomGenerator *m_random;
    QStringList m_shuffledRight;
    std::optional<int> m_selectedLeft;
    std::optional<int> m_selectedRight;
    QSet<int> m_matchedPairs;
    QSet<int> m_matchedRight; // positions in m_shuffledRight
    std::optional<std::pair<int, int>> m_wrongPair;
    bool m_isComplete = false;
    QList<QuizTile *> m_left;
    QList<QuizTile *> m_right;
    QVBoxLayout *m_rightColumn = nullptr;
    QLabel *m_complete = nullptr;
};

} // namespace vesk
