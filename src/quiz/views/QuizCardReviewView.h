#pragma once

// The review screen: the due cards of one quiz model, one at a time.
//
// States, all derived from the screen's own state and the model:
//   face down     a current card, not revealed: Show Answer in the bottom bar
//   answer shown  revealed: the rating row (two or four buttons)
//   leech notice  the model's leech card is set: the notice replaces the bar
//   completion    no current card (also for a model that is gone)
// The reveal state resets whenever the model's review position changes, so
// the card at the new position starts face down; nothing else resets it.
//
// Keys go to the root, which takes the focus when shown (no child takes
// it): Escape finishes, Space reveals a face-down card and is passed on
// otherwise, and a digit acts as a click on the rating button of that key
// while the rating row shows. Finishing ends the model's review first, then
// runs onDismiss. When the model is destroyed (its document tab closed)
// the screen dismisses itself.
//
// The button count and the auto-suspend line follow the "quizCard_"
// settings live. Main thread.

#include "quiz/QuizCardsViewModel.h"
#include "quiz/QuizSettings.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace vesk {

class Preferences;
class QuizCardFaceView;
class QuizCapsuleButton;
class QuizProgressBar;
class QuizRatingButton;
class QuizShowAnswerButton;
class QuizTintButton;

class QuizCardReviewView final : public QWidget
{
    Q_OBJECT
public:
    // `preferences` defaults to the application's store.
    QuizCardReviewView(QuizCardsViewModel *quizCardsVM, std::function<void()> onDismiss,
                       QWidget *parent = nullptr, Preferences *preferences = nullptr);
    ~QuizCardReviewView() override;

    [[nodiscard]] QuizCardsViewModel *quizCardsVM() const { return m_vm.data(); }
    [[nodiscard]] bool isRevealed() const { return m_revealed; }
    [[nodiscard]] std::optional<int> selectedChoiceIndex() const { return m_selected; }
    [[nodiscard]] qint64 ratingButtonCount() const { return m_settings.ratingButtonCount; }
    [[nodiscard]] bool autoSuspendLeech() const { return m_settings.autoSuspendLeech; }
    [[nodiscard]] bool isDarkAppearance() const;
    [[nodiscard]] bool showsCompletion() const;
    // Cards rated in this screen's session: the completion screen's count.
    [[nodiscard]] int ratedCount() const { return m_ratedCount; }

    // Where a card's page link goes ("Page 3" above a card that cites a
    // page): the review ends first. Without it no link is shown.
    void setSourceOpener(std::function<void(const QString &link)> opener);
    void openSource();

    // The parts, for the hosts' and tests' eyes.
    [[nodiscard]] QLabel *counterLabel() const { return m_counter; }
    [[nodiscard]] QuizTintButton *sourceButton() const { return m_source; }
    [[nodiscard]] QuizProgressBar *progressBar() const { return m_progress; }
    [[nodiscard]] QuizCardFaceView *face() const { return m_face; }
    [[nodiscard]] QuizShowAnswerButton *showAnswerButton() const { return m_showAnswer; }
    [[nodiscard]] QList<QuizRatingButton *> ratingButtons() const { return m_ratingButtons; }
    [[nodiscard]] QWidget *leechPanel() const { return m_leechPanel; }
    [[nodiscard]] QLabel *leechTitle() const { return m_leechTitle; }
    [[nodiscard]] QLabel *leechAutoSuspendedLine() const { return m_leechAuto; }
    [[nodiscard]] QuizTintButton *leechButton(const QString &title) const;
    [[nodiscard]] QWidget *bottomBar() const { return m_bottomBar; }
    [[nodiscard]] QWidget *completionView() const { return m_completion; }
    [[nodiscard]] QLabel *completionMessage() const { return m_completionMessage; }
    [[nodiscard]] QuizCapsuleButton *doneButton() const { return m_done; }

    // The actions, as the controls and keys run them.
    void reveal();
    void pickChoice(int index);
    void rate(ReviewRating rating);
    void finish();
    void suspendLeech();
    void regenerateLeech();
    void deleteLeech();
    void continueAfterLeech();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildReviewPage();
    void buildCompletionPage();
    void readSettings();
    void resetFaceState();
    void refresh();
    void rebuildRatingRow();
    // The rating button of a digit key while the rating row shows.
    [[nodiscard]] QuizRatingButton *ratingButtonForKey(const QString &key) const;
    [[nodiscard]] bool ratingRowShown() const;

    QPointer<QuizCardsViewModel> m_vm;
    std::function<void()> m_onDismiss;
    Preferences *m_preferences;
    QuizSettings m_settings;
    bool m_revealed = false;
    std::optional<int> m_selected;
    int m_ratedCount = 0;
    std::optional<QUuid> m_faceCardId;

    QStackedWidget *m_pages = nullptr;
    QWidget *m_reviewPage = nullptr;
    QLabel *m_counter = nullptr;
    QuizTintButton *m_source = nullptr;
    std::function<void(const QString &)> m_openSource;
    QuizProgressBar *m_progress = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_card = nullptr;
    QuizCardFaceView *m_face = nullptr;
    QWidget *m_leechRow = nullptr;
    QWidget *m_leechPanel = nullptr;
    QLabel *m_leechTitle = nullptr;
    QLabel *m_leechAuto = nullptr;
    QList<QuizTintButton *> m_leechButtons;
    QWidget *m_bottomRow = nullptr;
    QWidget *m_bottomBar = nullptr;
    QuizShowAnswerButton *m_showAnswer = nullptr;
    QWidget *m_ratingRow = nullptr;
    QList<QuizRatingButton *> m_ratingButtons;
    qint64 m_ratingRowCount = 0;
    QWidget *m_completion = nullptr;
    QLabel *m_completionMessage = nullptr;
    QuizCapsuleButton *m_done = nullptr;
};

} // namespace vesk
