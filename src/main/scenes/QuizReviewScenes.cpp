// Screenshot scenes of the quiz review: every card face face down and
// revealed, the four-button rating row, the leech notice, the completion
// screen and the quiz settings page.
#include "../ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/support/Preferences.h"
#include "platform/db/Database.h"
#include "quiz/QuizCardService.h"
#include "quiz/QuizCardsViewModel.h"
#include "quiz/views/QuizCardReviewView.h"
#include "quiz/views/QuizCardSettingsView.h"
#include "quiz/views/QuizSpring.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPointer>

namespace vesk {
namespace quiz_review_scenes {

// Stores a short deck under one catalogue item, starts a review on it and drives the review view
// to the face a scene needs. startReview is the common path: modelWith replaces the item's cards
// and returns a view model bound to the storage key below, and the caller then reveals, picks or
// rates on the view it gets back. Card order matters throughout, because due times follow the list
// and the leech and completion scenes rate their way through it. Preferences a scene needs are
// written before its review starts. The settings page is apart from all this and opens in a window
// of its own.
const QString storageKey = QStringLiteral("QUIZSHOT");

// A small labelled diagram for the occlusion card.
QString diagramPath()
{
    // A fixed path, so each call overwrites the previous drawing.
    const QString path = QDir::homePath() + QStringLiteral("/quiz-cell-diagram.png");
    // The occlusion boxes in faceContent are fractions of this 640 by 360 size; moving a shape or
    // caption means adjusting them too.
    QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xFA, 0xF7, 0xF0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x55, 0x6B, 0x2F), 4));
    p.setBrush(QColor(0xD9, 0xEA, 0xC4));
    p.drawRoundedRect(QRectF(40, 40, 560, 280), 120, 120);
    p.setBrush(QColor(0xB5, 0x8C, 0xC9));
    p.drawEllipse(QRectF(250, 120, 150, 120));
    p.setBrush(QColor(0xF2, 0xB1, 0x5E));
    p.drawEllipse(QRectF(110, 110, 90, 50));
    p.drawEllipse(QRectF(450, 210, 90, 50));
    p.setPen(QColor(0x33, 0x33, 0x33));
    QFont f = p.font();
    // A size in pixels keeps the captions the same on screens of different density. The font is a
    // copy and takes effect only through setFont.
    f.setPixelSize(18);
    p.setFont(f);
    p.drawText(QRectF(250, 250, 150, 30), Qt::AlignCenter, QStringLiteral("nucleus"));
    p.drawText(QRectF(90, 165, 130, 30), Qt::AlignCenter, QStringLiteral("mitochondrion"));
    // Painting is ended before the image is written to disk.
    p.end();
    image.save(path);
    return path;
}

// Cards of the scene's item, due in list order, stored through the service.
QuizCardsViewModel *modelWith(AppState &state, const QList<QuizContent> &contents, int leechAt = -1)
{
    CatalogDatabase *catalog = state.catalog();
    if (!catalog)
        return nullptr;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QuizCardService service(*catalog);
    catalog->dbQueue().write([&](db::Database &db) {
        // Every scene (and the second appearance's pass) reuses the one
        // item and shows only its own cards.
        ItemRecord item;
        // The item row is kept and only its cards are deleted, so its id stays the same from scene
        // to scene.
        if (const auto existing = db.fetchScalar(QStringLiteral("SELECT id FROM items WHERE storage_key = ?"), {storageKey})) {
            item.id = existing->toString();
            db.execute(QStringLiteral("DELETE FROM quiz_cards WHERE item_id = ?"), {item.id});
        } else {
            item.id = CatalogDatabase::newIdText();
            item.userId = QStringLiteral("local");
            item.storageKey = storageKey;
            item.title = QStringLiteral("Cell Biology");
            item.syncStatus = QStringLiteral("local");
            item.processingStatus = QStringLiteral("none");
            item.createdAt = item.updatedAt = CatalogDatabase::formatDate(now);
            db.insert(item);
        }
        for (int i = 0; i < contents.size(); ++i) {
            QuizCardRecord r;
            r.id = CatalogDatabase::newIdText();
            r.itemId = item.id;
            r.type = toRawValue(contents.at(i).type());
            r.contentJson = QString::fromUtf8(contents.at(i).toJson());
            r.state = QStringLiteral("new");
            // Starts a day in the past and adds a minute per card, so the cards are due in list
            // order: index 0 is due 24 hours ago, index 2 is due 23 hours and 58 minutes ago. A
            // list would need more than 1440 cards to reach the present.
            r.dueAt = CatalogDatabase::formatDate(now.addDays(-1).addSecs(60 * i));
            r.createdAt = r.updatedAt = CatalogDatabase::formatDate(now);
            // The default of -1 matches no index, which leaves the whole deck new.
            if (i == leechAt) {
                r.state = QStringLiteral("review");
                r.stability = 3;
                r.difficulty = 7;
                r.reps = 14;
                // showLeech fails this card once more on top of these seven lapses.
                r.lapses = 7;
                r.lastReviewAt = CatalogDatabase::formatDate(now.addDays(-4));
            }
            service.insertCard(db, r);
        }
    });
    // Made after the cards are written and with the item's own storage key, which is the link
    // between the two.
    return new QuizCardsViewModel(QuizCardService(*catalog), storageKey, &state);
}

// Returns null when the app state, the catalogue, the main window or the review view is missing,
// so callers test the result before they drive it.
QuizCardReviewView *startReview(AppDelegate &delegate, const QList<QuizContent> &contents, int leechAt = -1)
{
    // Set before the review view comes up, so that its springs have scale zero from the first card
    // on. Nothing here sets the scale back.
    setSpringTimeScale(0);
    AppState *state = delegate.appState();
    QuizCardsViewModel *vm = state ? modelWith(*state, contents, leechAt) : nullptr;
    if (!vm)
        return nullptr;
    state->startQuizReview(vm);
    return delegate.mainWindow() ? delegate.mainWindow()->findChild<QuizCardReviewView *>() : nullptr;
}

// The card under test goes first because modelWith gives the first entry the earliest due time.
// showCompletion relies on the length of three.
QList<QuizContent> deckStartingWith(const QuizContent &first)
{
    return {first, FlashcardContent{QStringLiteral("What does ATP stand for?"), QStringLiteral("Adenosine triphosphate")},
            ClozeContent{QStringLiteral("The {{c1::ribosome}} builds proteins."), std::nullopt}};
}

// One sample per card type, with Markdown and formulas in several texts so that the faces show
// formatted content.
QuizContent faceContent(QuizType type)
{
    switch (type) {
    case QuizType::flashcard:
        return FlashcardContent{QStringLiteral("Which organelle is called the **powerhouse** of the cell?"),
                                QStringLiteral("The *mitochondrion*: it makes most of the cell's `ATP` by "
                                               "oxidative phosphorylation.")};
    case QuizType::cloze:
        // Two gaps with different numbers; the second also carries a hint, "organelle", after its
        // answer.
        return ClozeContent{QStringLiteral("The {{c1::nucleus}} holds the cell's DNA, and the "
                                           "{{c2::Golgi apparatus::organelle}} packages proteins."),
                            QStringLiteral("Both are membrane-bound.")};
    case QuizType::choice:
        // The 1 after the options is the index of the right answer, counted from zero: the second
        // formula.
        return ChoiceContent{QStringLiteral("Which relation gives the *rest energy* of a mass $m$?"),
                             {QStringLiteral("$E = \\frac{1}{2} m v^2$"), QStringLiteral("$E = mc^2$"), QStringLiteral("$E = h \\nu$"),
                              QStringLiteral("**None** of these")},
                             1, QStringLiteral("Einstein's *mass–energy* relation, with $c$ the speed of light.")};
    case QuizType::matching:
        return MatchingContent{{{QStringLiteral("Nucleus"), QStringLiteral("Stores genetic material")},
                                {QStringLiteral("*Ribosome*"), QStringLiteral("Synthesises **proteins**")},
                                {QStringLiteral("Lysosome"), QStringLiteral("Breaks down waste")}}};
    case QuizType::ordering:
        return OrderingContent{QStringLiteral("Put the phases of **mitosis** in order."),
                               {QStringLiteral("**Prophase**: chromosomes condense"), QStringLiteral("Metaphase"),
                                QStringLiteral("Anaphase: $2n \\to n$ per pole"), QStringLiteral("Telophase")}};
    case QuizType::occlusion:
        // Each box is a share of the picture's width and height. The first starts at 0.37 * 640 =
        // 237 and 0.68 * 360 = 245 and is 192 by 40 pixels, which covers the caption drawn at 250,
        // 250. The second covers the other caption. The third covers the right-hand ellipse, which
        // has no caption, and its label is empty.
        return OcclusionContent{diagramPath(),
                                {{{"x", 0.37}, {"y", 0.68}, {"w", 0.3}, {"h", 0.11}},
                                 {{"x", 0.13}, {"y", 0.45}, {"w", 0.23}, {"h", 0.1}},
                                 {{"x", 0.69}, {"y", 0.57}, {"w", 0.17}, {"h", 0.16}}},
                                {QStringLiteral("Nucleus"), QStringLiteral("Mitochondrion"), QString()}};
    }
    // Reached only by a value outside the cases above. The switch has no default, which lets a
    // compiler warn when a new type is not handled.
    return {};
}

ScreenshotScene faceScene(const char *name, QuizType type, bool revealed, bool pick = false)
{
    // The content is built when the scene is applied and not while the registration is constructed
    // at program start. This matters for the occlusion card, whose diagram needs fonts and so a
    // running application.
    return {.name = QString::fromLatin1(name), .withDocuments = false, .apply = [type, revealed, pick](AppDelegate &d) {
                QuizCardReviewView *view = startReview(d, deckStartingWith(faceContent(type)));
                if (!view)
                    return;
                // A pick takes precedence over revealed: the picked scene passes true for both and
                // gets no reveal() call. Index 3 is the last option in faceContent, while the
                // right one is index 1, so this is a wrong answer.
                if (pick)
                    view->pickChoice(3);
                else if (revealed)
                    view->reveal();
            }};
}

void showFourButtons(AppDelegate &delegate)
{
    // Written before the review starts, so the view comes up with the setting in place. It goes
    // into the shared preferences and is not put back here.
    Preferences::shared().setValue(QuizSettings::ratingButtonCountKey, 4);
    if (QuizCardReviewView *view = startReview(delegate, deckStartingWith(faceContent(QuizType::flashcard))))
        view->reveal();
}

void showLeech(AppDelegate &delegate)
{
    Preferences::shared().setValue(QuizSettings::autoSuspendLeechKey, true);
    QList<QuizContent> deck = deckStartingWith(faceContent(QuizType::cloze));
    // The deck becomes cloze, flashcard and the two fixed cards. The new card sits at index 1, the
    // index passed as leechAt below, so it is the one with lapses.
    deck.insert(1, faceContent(QuizType::flashcard));
    QuizCardReviewView *view = startReview(delegate, deck, 1);
    if (!view)
        return;
    // The first card is rated good only to bring up the second, which is then failed. Each rating
    // follows a reveal.
    view->reveal();
    view->rate(ReviewRating::good);
    view->reveal();
    view->rate(ReviewRating::again);
}

void showCompletion(AppDelegate &delegate)
{
    QuizCardReviewView *view = startReview(delegate, deckStartingWith(faceContent(QuizType::choice)));
    if (!view)
        return;
    // One round for each of the three cards from deckStartingWith; the count must follow the
    // length of that deck.
    for (int i = 0; i < 3; ++i) {
        view->reveal();
        view->rate(ReviewRating::good);
    }
}

// Becomes null by itself when the window is deleted, which closing it does, so the scene's window
// function never returns a dangling pointer.
QPointer<QWidget> settingsWindow;

void showSettings(AppDelegate &)
{
    // Has no parent and is therefore a top-level window; WA_DeleteOnClose is what frees it.
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Quiz Cards"));
    auto *page = new QuizCardSettingsView(window);
    // There is no layout, so the page is placed by hand and must have the same size as the window.
    page->setGeometry(0, 0, 600, 560);
    window->resize(600, 560);
    window->show();
    settingsWindow = window;
}

// Only the last scene names a window, because its page is not part of the main window.
const ScreenshotSceneRegistration registration{{
    faceScene("quiz-review-flashcard", QuizType::flashcard, false),
    faceScene("quiz-review-flashcard-revealed", QuizType::flashcard, true),
    faceScene("quiz-review-cloze", QuizType::cloze, false),
    faceScene("quiz-review-cloze-revealed", QuizType::cloze, true),
    faceScene("quiz-review-choice", QuizType::choice, false),
    faceScene("quiz-review-choice-revealed", QuizType::choice, true),
    faceScene("quiz-review-choice-picked", QuizType::choice, true, true),
    faceScene("quiz-review-matching", QuizType::matching, false),
    faceScene("quiz-review-matching-revealed", QuizType::matching, true),
    faceScene("quiz-review-ordering", QuizType::ordering, false),
    faceScene("quiz-review-ordering-revealed", QuizType::ordering, true),
    faceScene("quiz-review-occlusion", QuizType::occlusion, false),
    faceScene("quiz-review-occlusion-revealed", QuizType::occlusion, true),
    {.name = QStringLiteral("quiz-review-four-buttons"), .withDocuments = false, .apply = showFourButtons},
    {.name = QStringLiteral("quiz-review-leech"), .withDocuments = false, .apply = showLeech},
    {.name = QStringLiteral("quiz-review-completion"), .withDocuments = false, .apply = showCompletion},
    {.name = QStringLiteral("quiz-settings"),
     .withDocuments = false,
     .apply = showSettings,
     .window = [](AppDelegate &) -> QWidget * { return settingsWindow.data(); }},
}};

} // namespace quiz_review_scenes
} // namespace vesk
