#pragma once

// A multiple-choice card to practise: pick an option, Submit, and see which
// option was right and why. The answer lives only in the view. Main thread.

#include "quiz/QuizContent.h"
#include "quiz/views/QuizTile.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace vesk {

// Symbol, border and fill of option `index`; `selected` the chosen option.
[[nodiscard]] QuizTile::Look choiceRowLook(int index, std::optional<int> selected, bool submitted,
                                           qint64 correctIndex);

class ChoiceQuizView final : public QWidget
{
    Q_OBJECT
public:
    explicit ChoiceQuizView(ChoiceContent content, QWidget *parent = nullptr);

    // A click on option `index`; nothing once submitted.
    void choose(int index);
    // Nothing before a choice or a second time.
    void submit();

    [[nodiscard]] std::optional<int> selectedIndex() const { return m_selected; }
    [[nodiscard]] bool isSubmitted() const { return m_submitted; }
    [[nodiscard]] const QList<QuizTile *> &rows() const { return m_rows; }
    // Shown only while the Submit button is; null never.
    [[nodiscard]] QPushButton *submitButton() const { return m_submit; }
    [[nodiscard]] QLabel *explanationLabel() const { return m_explanation; }

private:
    void refresh();

    ChoiceContent m_content;
    std::optional<int> m_selected;
    bool m_submitted = false;
    QList<QuizTile *> m_rows;
    QPushButton *m_submit = nullptr;
    QLabel *m_explanation = nullptr;
};

} // namespace vesk
