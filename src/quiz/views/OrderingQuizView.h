#pragma once

// An ordering card to practise: the items start shuffled, move one step at
// a time with up and down buttons, and "Check Order" colours each position
// and, after a wrong answer, lists the correct order. Main thread.

#include "quiz/QuizContent.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QRandomGenerator;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class QuizTile;

class OrderingQuizView final : public QWidget
{
    Q_OBJECT
public:
    // `random` is only read while shuffling; the global generator when null.
    explicit OrderingQuizView(OrderingContent content, QRandomGenerator *random = nullptr, QWidget *parent = nullptr);

    void shuffleIfNeeded();
    void moveUp(int position);
    void moveDown(int position);
    void checkOrder();
    [[nodiscard]] QColor rowBackground(int position) const;

    [[nodiscard]] const QStringList &userOrder() const { return m_userOrder; }
    [[nodiscard]] bool isSubmitted() const { return m_submitted; }
    [[nodiscard]] bool isCorrect() const { return m_correct; }

    struct Row
    {
        QuizTile *item = nullptr;
        QToolButton *up = nullptr;
        QToolButton *down = nullptr;
    };
    [[nodiscard]] const QList<Row> &rows() const { return m_rows; }
    [[nodiscard]] QPushButton *checkButton() const { return m_check; }
    [[nodiscard]] QLabel *resultLabel() const { return m_resultText; }
    [[nodiscard]] QWidget *resultRow() const { return m_result; }
    // The "Correct order:" block; its lines after the heading.
    [[nodiscard]] QWidget *correctOrderBlock() const { return m_correctBlock; }
    [[nodiscard]] QStringList correctOrderLines() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildRows();
    void refresh();

    OrderingContent m_content;
    QRandomGenerator *m_random;
    QStringList m_userOrder;
    bool m_filled = false;
    bool m_submitted = false;
    bool m_correct = false;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<Row> m_rows;
    QPushButton *m_check = nullptr;
    QWidget *m_result = nullptr;
    QLabel *m_resultIcon = nullptr;
    QLabel *m_resultText = nullptr;
    QWidget *m_correctBlock = nullptr;
    QList<QLabel *> m_correctLines;
};

} // namespace vesk
