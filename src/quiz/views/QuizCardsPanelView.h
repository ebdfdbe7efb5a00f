#pragma once

// The quiz-card panel of a document tab: the title, the due badge and the
// Review button (both only while a card is due), then the card list or, for
// a document without cards, an empty state saying how cards are made. A
// pure function of the model's cards and due count: it redraws on their
// change signals and keeps nothing else. Main thread.

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace vesk {

class Preferences;
class QuizCardListView;
class QuizCardsViewModel;

class QuizCardsPanelView final : public QWidget
{
    Q_OBJECT
public:
    // Without `onReview`, Review starts the review in the model itself.
    QuizCardsPanelView(QuizCardsViewModel *quizCardsVM, std::function<void()> onReview = {},
                       QWidget *parent = nullptr, Preferences *preferences = nullptr);

    [[nodiscard]] QuizCardsViewModel *viewModel() const { return m_viewModel; }
    [[nodiscard]] QLabel *badge() const { return m_badge; }
    [[nodiscard]] QToolButton *reviewButton() const { return m_review; }
    [[nodiscard]] QuizCardListView *listView() const { return m_list; }
    [[nodiscard]] QWidget *emptyState() const { return m_empty; }
    // Whether the list (not the empty state) is shown.
    [[nodiscard]] bool showsList() const;

    void review();

protected:
    // Coming to the front (its tab or its panel) reads the due list again.
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    QPointer<QuizCardsViewModel> m_viewModel;
    std::function<void()> m_onReview;
    QLabel *m_badge;
    QToolButton *m_review;
    QStackedWidget *m_body;
    QWidget *m_empty;
    QuizCardListView *m_list;
};

} // namespace vesk
