// Screenshot scenes of the quiz cards in chat answers: the six card views
// unanswered and answered, the save feedback of an inline card, decks at
// their first, middle and last card, and the full-screen sheet.
#include "../ScreenshotScenes.h"

#include "quiz/views/ChoiceQuizView.h"
#include "quiz/views/ClozeQuizView.h"
#include "quiz/views/FlashcardQuizView.h"
#include "quiz/views/InlineDeckView.h"
#include "quiz/views/InlineQuizView.h"
#include "quiz/views/MatchingQuizView.h"
#include "quiz/views/OcclusionQuizView.h"
#include "quiz/views/OrderingQuizView.h"

#include <QGridLayout>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {
namespace quiz_review_scenes {
// Declared here without a header, so the namespace and signature must match the definition exactly
// or the link fails.
QString diagramPath(); // the labelled cell diagram of the review scenes
} // namespace quiz_review_scenes

namespace quiz_card_scenes {

// The window that gets grabbed. As a QPointer it turns null when the window is deleted, so the
// grab callback never returns a dangling pointer.
QPointer<QWidget> galleryWindow;

// The order matters to the callers, which pick cards by index: 0 is the cloze card, 2 the
// flashcard and 5 the ordering card. Inserting a card before these changes what the other scenes
// show.
QList<QuizContent> galleryCards()
{
    return {
        ClozeContent{QStringLiteral("The {{c1::mitochondrion}} makes most of the cell's {{c2::ATP}}."),
                     QStringLiteral("Think of the cell's power plant")},
        ChoiceContent{QStringLiteral("Which organelle holds the genome?"),
                      {QStringLiteral("Ribosome"), QStringLiteral("Nucleus"), QStringLiteral("Golgi apparatus")},
                      1,
                      QStringLiteral("The nucleus stores the cell's DNA.")},
        FlashcardContent{QStringLiteral("What does **ATP** stand for?"),
                         QStringLiteral("*Adenosine triphosphate*, the cell's energy currency.")},
        OcclusionContent{quiz_review_scenes::diagramPath(),
                         {{{QStringLiteral("x"), 0.39}, {QStringLiteral("y"), 0.33}, {QStringLiteral("w"), 0.24},
                           {QStringLiteral("h"), 0.34}},
                          {{QStringLiteral("x"), 0.15}, {QStringLiteral("y"), 0.28}, {QStringLiteral("w"), 0.2},
                           {QStringLiteral("h"), 0.18}}},
                         {QStringLiteral("nucleus"), QStringLiteral("mitochondrion")}},
        MatchingContent{{{QStringLiteral("Nucleus"), QStringLiteral("Holds DNA")},
                         {QStringLiteral("Ribosome"), QStringLiteral("Builds proteins")},
                         {QStringLiteral("Lysosome"), QStringLiteral("Digests waste")}}},
        OrderingContent{QStringLiteral("Order the phases of mitosis"),
                        {QStringLiteral("Prophase"), QStringLiteral("Metaphase"), QStringLiteral("Anaphase"),
                         QStringLiteral("Telophase")}},
    };
}

QWidget *newWindow(const QString &title, QSize size)
{
    // On the first call, or after the window was closed, the pointer is null and the delete does
    // nothing.
    delete galleryWindow.data();
    // The window has no parent, so it lives until it is closed or the next call deletes it.
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->resize(size);
    galleryWindow = window;
    return window;
}

// These two stand in for the real save callback: they only report a result, so no scene stores a
// card.
bool saveOk(const QuizContent &) { return true; }
bool saveFails(const QuizContent &) { return false; }

// Answers a card view the way a user would have.
void answer(QWidget *card)
{
    // Each cast matches one card type, and a widget of another type is left as it is.
    if (auto *v = qobject_cast<ChoiceQuizView *>(card)) {
        // Options count from 0. In the gallery card the right one is 1, "Nucleus", so 2 picks
        // "Golgi apparatus" and shows a wrong answer.
        v->choose(2);
        v->submit();
    } else if (auto *v = qobject_cast<ClozeQuizView *>(card)) {
        // Only the first blank is opened; c2 stays hidden, so both states appear on one card.
        v->reveal(QStringLiteral("c1"));
    } else if (auto *v = qobject_cast<FlashcardQuizView *>(card)) {
        v->flip();
    } else if (auto *v = qobject_cast<OcclusionQuizView *>(card)) {
        // The reveal has to wait for the image, so it runs from the signal, after this function
        // has returned. Index 1 is the second region, the mitochondrion.
        QObject::connect(v, &OcclusionQuizView::imageReady, v, [v] { v->reveal(1); });
    } else if (auto *v = qobject_cast<MatchingQuizView *>(card)) {
        // The right column must be shuffled before its positions are looked up below, as the
        // clicks go by shuffled position.
        v->shuffleIfNeeded();
        v->clickLeft(0);
        v->clickRight(int(v->shuffledRight().indexOf(QStringLiteral("Holds DNA"))));
        // Left 1 is "Ribosome", whose partner is "Builds proteins", so this pair is wrong while
        // the first is right. "Lysosome" stays unmatched.
        v->clickLeft(1);
        v->clickRight(int(v->shuffledRight().indexOf(QStringLiteral("Digests waste"))));
    } else if (auto *v = qobject_cast<OrderingQuizView *>(card)) {
        v->shuffleIfNeeded();
        // Nothing is moved before the check, so the result depends on the shuffle alone.
        v->checkOrder();
    }
}

void showCards(bool answered)
{
    QWidget *window = newWindow(QStringLiteral("Quiz cards"), {1280, 900});
    auto *grid = new QGridLayout(window);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setSpacing(16);
    // The fixed seed makes the shuffles repeat from run to run. It is static because the views are
    // given its address and outlive this call; a second call in the same run carries on the
    // sequence instead of restarting it.
    static QRandomGenerator random(5);
    const QList<QuizContent> cards = galleryCards();
    for (int i = 0; i < cards.size(); ++i) {
        auto *view = new InlineQuizView(cards.at(i), saveOk, false, window, &random);
        // Three cards to a row: card 4 lands in row 1, column 1.
        grid->addWidget(view, i / 3, i % 3, Qt::AlignTop);
        if (answered)
            answer(view->cardView());
    }
    // The six cards fill rows 0 and 1, so the empty row 2 takes up the spare height.
    grid->setRowStretch(2, 1);
    window->show();
}

void showSaveStates()
{
    QWidget *window = newWindow(QStringLiteral("Save states"), {1100, 420});
    auto *grid = new QGridLayout(window);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setSpacing(16);
    const QuizContent card = galleryCards().at(2);
    auto *idle = new InlineQuizView(card, saveOk, false, window);
    auto *saved = new InlineQuizView(card, saveOk, false, window);
    auto *failed = new InlineQuizView(card, saveFails, false, window);
    // Built with an empty save callback, to set beside the cards that have one.
    auto *bare = new InlineQuizView(card, {}, false, window);
    grid->addWidget(idle, 0, 0, Qt::AlignTop);
    grid->addWidget(saved, 0, 1, Qt::AlignTop);
    grid->addWidget(failed, 0, 2, Qt::AlignTop);
    grid->addWidget(bare, 1, 0, Qt::AlignTop);
    grid->addWidget(new InlineQuizView(galleryCards().at(0), saveOk, true, window), 1, 1, 1, 2, Qt::AlignTop);
    window->show();
    // Long enough to outlast the grab delay.
    setQuizDelayScheduler([](QObject *context, int, std::function<void()> task) {
        // The requested delay is ignored, so whatever the card schedules after a save waits a
        // minute, while the grab comes after 1800 ms. Passing the context drops the task if that
        // object is deleted first.
        QTimer::singleShot(60000, context, std::move(task));
    });
    saved->saveToDeck();
    failed->saveToDeck();
    // The scheduler isn't tied to one card, so the override is lifted right after the two saves.
    // Timers already started keep their minute.
    setQuizDelayScheduler({});
}

QuizDeck galleryDeck(const QString &title)
{
    // Each deck gets the same null id, so the decks can't be told apart by it.
    return QuizDeck{QUuid(), title, galleryCards()};
}

void showDecks()
{
    QWidget *window = newWindow(QStringLiteral("Decks"), {1500, 560});
    auto *grid = new QGridLayout(window);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setSpacing(16);
    auto *first = new InlineDeckView(galleryDeck(QStringLiteral("Cell biology")), saveOk, false, window);
    auto *middle = new InlineDeckView(galleryDeck(QString()), saveOk, false, window);
    auto *last = new InlineDeckView(galleryDeck(QStringLiteral("Cell biology")), {}, false, window);
    grid->addWidget(first, 0, 0, Qt::AlignTop);
    grid->addWidget(middle, 0, 1, Qt::AlignTop);
    grid->addWidget(last, 0, 2, Qt::AlignTop);
    window->show();
    // Saving acts on the card being shown, so the saves and moves must alternate: cards 0 and 2
    // are saved, card 1 is skipped, and the deck ends on card 3.
    middle->saveCurrentCard();
    middle->goTo(2);
    middle->saveCurrentCard();
    middle->goTo(3);
    // Indexes start at 0, so 5 is the last of the six cards.
    last->goTo(5);
}

void showSheet()
{
    QWidget *window = newWindow(QStringLiteral("Deck sheet"), {1200, 900});
    auto *column = new QVBoxLayout(window);
    auto *deck = new InlineDeckView(galleryDeck(QString()), saveOk, false, window);
    column->addWidget(deck);
    column->addStretch(1);
    window->show();
    // Saved while the inline deck is still on its first card, before the sheet opens and moves on
    // to the second.
    deck->saveCurrentCard();
    deck->openFullScreen();
    if (FullScreenDeckView *sheet = deck->fullScreenView()) {
        sheet->deckView()->goTo(1);
        // The grab must take the sheet and not the window behind it. If no sheet opened,
        // galleryWindow still points at that window.
        galleryWindow = sheet;
    }
}

ScreenshotScene scene(const char *name, std::function<void()> show)
{
    // The window callback reads galleryWindow when it is called, not when the scene is registered,
    // so it sees the window that show has just made.
    return {.name = QString::fromLatin1(name),
            .withDocuments = false,
            .apply = [show](AppDelegate &) { show(); },
            .window = [](AppDelegate &) -> QWidget * { return galleryWindow.data(); },
            .grabDelayMs = 1800};
}

const ScreenshotSceneRegistration registration{{
    scene("quiz-cards-unanswered", [] { showCards(false); }),
    scene("quiz-cards-answered", [] { showCards(true); }),
    scene("quiz-cards-save-states", showSaveStates),
    scene("quiz-decks", showDecks),
    scene("quiz-deck-sheet", showSheet),
}};

} // namespace quiz_card_scenes
} // namespace vesk
