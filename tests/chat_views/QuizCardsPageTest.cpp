// Quiz cards in answers, answered in the real transcript page: each card
// type's answering, no answer in the page before it is asked for, Save to
// Deck, Save and Save all of a deck with a saver that fails, the
// full-screen deck sharing the inline deck's answers and saved marks, and
// decks that are large or still streaming.
#include "ChatPageSupport.h"
#include "support/TempHome.h"

#include "chat/ChatViewModel.h"
#include "chat/views/AIChatView.h"
#include "chat/views/ChatTranscriptView.h"
#include "quiz/QuizContent.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPointer>
#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace quiz_cards_page_test {

using namespace vesk;
using namespace chat_page_support;
using agent::ToolUseRecord;
using agent::ToolUseStatus;
using agent::Turn;

// Holds a library chat, a panel over it and the panel's transcript page. Tests put answers into
// the chat, act on the page by script or mouse, and read the outcome from the page or from the
// cards the saver accepted.
class QuizPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VESK_REQUIRE_SERVICE(hasDisplay(), "an X display");
        chat.reset(ChatViewModel::initForLibrary());
        // Stands in for the deck storage. A card is recorded first and taken out again if the test
        // refuses it, so the list holds just the accepted cards, in the order they came; returning
        // false is what the page shows as a failed save.
        panel = std::make_unique<AIChatView>(chat.get(), nullptr, [this](const QuizContent &content) {
            saved.append(content);
            if (refuse && refuse(content)) {
                saved.removeLast();
                return false;
            }
            return true;
        });
        panel->resize(520, 900);
        panel->show();
        view = panel->transcriptView();
        // The page loads asynchronously and scripts need its content, so no test starts before it
        // is ready; the long limit allows for a slow start of the web engine.
        ASSERT_TRUE(waitUntil([&] { return view->isPageReady(); }, 30000)) << "the page never loaded";
    }
    void TearDown() override
    {
        // The panel goes first because it works on the chat by plain pointer. Its saver also uses
        // the list and the refusal below, which are declared after it and would otherwise be
        // destroyed before it.
        panel.reset();
        chat.reset();
    }

    // An answer whose quiz tool call holds these cards (JSON texts); a
    // streaming call grows the last answer, any other is a new answer.
    void showDeck(const QStringList &cards, const QString &title = QString(), bool streaming = false)
    {
        // A completed deck after an earlier one gets a new turn, so no answers given to the old
        // cards carry over. A streaming call keeps the turn, which is what lets its cards grow in
        // place.
        if (!streaming && !answer.toolUses.isEmpty())
            answer = Turn::make(Turn::Role::assistant, QString());
        ai::JSONValue::Array list;
        // The parse result is dereferenced unchecked, so each text must be valid JSON; a card may
        // still lack fields, which is how an unreadable card is made.
        for (const QString &c : cards)
            list.push_back(*ai::JSONValue::fromJsonText(c.toUtf8()));
        ToolUseRecord call;
        call.id = QStringLiteral("quiz-call");
        call.name = QStringLiteral("quiz_cards");
        call.status = streaming ? ToolUseStatus::executing : ToolUseStatus::completed;
        // A call in progress carries its arguments as raw, unfinished text. With one card that is
        // {"cards":[ followed by the card and a comma, with neither the list nor the object
        // closed, and without a title.
        if (streaming)
            call.input = {{"_partial", ai::JSONValue::string(QStringLiteral(R"({"cards":[)") + cards.join(QLatin1Char(',')) + QLatin1Char(','))}};
        else
            call.input = {{"title", ai::JSONValue::string(title)}, {"cards", ai::JSONValue::array(list)}};
        answer.toolUses = {call};
        answer.isStreaming = streaming;
        chat->setTurns({answer});
        // A deck builds just its current card, so one body, or one error in its place, means it is
        // shown. After an earlier deck this can hold already for the old card, so a test that
        // shows a second deck waits for that deck's own content too.
        ASSERT_TRUE(waitUntil([&] { return js("document.querySelectorAll('.decks-slot .qz-body, .decks-slot .qz-card-error').length").toInt() == 1; }))
            << "no card shown";
    }

    QVariant js(const QString &script) { return runScript(view->page(), script); }
    QVariant js(const char *script) { return js(QString::fromUtf8(script)); }
    // Clicks by script, which reaches elements that are scrolled out of sight. The index counts
    // the elements matching at that moment, and the closing 0 gives the script a plain result.
    void click(const QString &selector, int nth = 0)
    {
        js(QStringLiteral("document.querySelectorAll(%1)[%2].click(); 0").arg(quoted(selector)).arg(nth));
    }
    void click(const char *selector, int nth = 0) { click(QString::fromUtf8(selector), nth); }
    // A click of the mouse on the element's middle, as the window system
    // delivers it to the page.
    void press(const QString &selector, int nth = 0)
    {
        // The element is scrolled into view before it is measured, since a mouse event can reach
        // only what lies inside the viewport.
        const QJsonArray at = runJson(view->page(), QStringLiteral("(() => { const e = document.querySelectorAll(%1)[%2];"
                                                                   " e.scrollIntoView({block: 'center'});"
                                                                   " const r = e.getBoundingClientRect();"
                                                                   " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                                                       .arg(quoted(selector))
                                                       .arg(nth))
                                  .array();
        ASSERT_EQ(at.size(), 2) << "no " << selector.toStdString();
        // The page measures in CSS pixels and the widget in its own, which differ by the zoom: at
        // 1.25 a middle of (100, 40) becomes the point (125, 50).
        const double zoom = view->zoomFactor();
        const QPoint point(qRound(at[0].toDouble() * zoom), qRound(at[1].toDouble() * zoom));
        // A web view takes its input through an inner widget that it names as its focus proxy, so
        // the event goes there if one is set.
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(target, Qt::LeftButton, {}, point);
    }
    void press(const char *selector, int nth = 0) { press(QString::fromUtf8(selector), nth); }
    QString pageText() { return js("document.body.innerText").toString(); }
    int count(const char *selector) { return js(QStringLiteral("document.querySelectorAll(%1).length").arg(quoted(QString::fromUtf8(selector)))).toInt(); }
    QString text(const char *selector)
    {
        // A missing element reads as empty text instead of making the script throw, so this can be
        // polled before the element exists.
        return js(QStringLiteral("(document.querySelector(%1) || {innerText: ''}).innerText").arg(quoted(QString::fromUtf8(selector)))).toString();
    }
    // Everything in the page's document, markup and attributes included.
    QString wholePage() { return js("document.documentElement.outerHTML").toString(); }
    // Asks the page's own script to describe a deck. Decks count in document order: 0 is the
    // inline deck, and 1 the full-screen one while the sheet is open.
    QJsonObject deck(int i = 0)
    {
        return runJson(view->page(), QStringLiteral("vk.quiz().describeDeck(document.querySelectorAll('.quiz-deck')[%1])").arg(i)).object();
    }
    // Makes a single-quoted JavaScript string; a quote inside is escaped, so it's becomes 'it\'s'.
    static QString quoted(const QString &s) { return QStringLiteral("'") + QString(s).replace(u'\'', QStringLiteral("\\'")) + QLatin1Char('\''); }
    // Both places take the number, so flash(2) has the front "Front 2" and the back "Back 2", and
    // either text tells which card it is.
    static QString flash(int n) { return QStringLiteral(R"({"type":"flashcard","data":{"front":"Front %1","back":"Back %1"}})").arg(n); }

    // Declared first, so it is there before the chat and the panel are made and lasts until both
    // are gone.
    test::TempHome home;
    std::unique_ptr<ChatViewModel> chat;
    std::unique_ptr<AIChatView> panel;
    // Owned by the panel; it must not be used once the panel is reset.
    ChatTranscriptView *view = nullptr;
    Turn answer = Turn::make(Turn::Role::assistant, QString());
    QList<QuizContent> saved;
    // While empty, every card is accepted; returning true turns a card down.
    std::function<bool(const QuizContent &)> refuse;
};

// Index 1 is correct. The pick goes to 1, then to 0, and is submitted: 0 turns wrong, 1 right, and
// 2, neither picked nor correct, stays idle.
TEST_F(QuizPage, ChoiceSubmitsOnlyAPickAndTintsRightAndWrong)
{
    showDeck({QStringLiteral(R"({"type":"choice","data":{"question":"Largest planet?","choices":["Mars","Jupiter","Venus"],)"
                             R"("correctIndex":1,"explanation":"Jupiter is a gas giant."}})")});
    EXPECT_EQ(count(".qz-option"), 3);
    // There is nothing to submit until an option is picked, and the button goes again once the
    // pick is submitted.
    EXPECT_EQ(count(".qz-submit"), 0);
    EXPECT_FALSE(wholePage().contains(QStringLiteral("gas giant")));
    click(".qz-option", 1);
    click(".qz-option", 0); // the pick moves before submitting
    // Values in an element's dataset are strings, hence the comparison with "0".
    ASSERT_EQ(js("document.querySelector('.qz-option.chosen').dataset.index").toString(), QStringLiteral("0"));
    ASSERT_EQ(count(".qz-submit"), 1);
    click(".qz-submit");
    const auto status = [&](int i) { return js(QStringLiteral("document.querySelectorAll('.qz-option')[%1].dataset.status").arg(i)).toString(); };
    ASSERT_TRUE(waitUntil([&] { return status(1) == QStringLiteral("right"); }));
    EXPECT_EQ(status(0), QStringLiteral("wrong"));
    EXPECT_EQ(status(1), QStringLiteral("right"));
    EXPECT_EQ(status(2), QStringLiteral("idle"));
    EXPECT_EQ(count(".qz-submit"), 0);
    EXPECT_EQ(text(".qz-explanation").trimmed(), QStringLiteral("Jupiter is a gas giant."));
    click(".qz-option", 2); // submitted: nothing changes
    EXPECT_EQ(status(2), QStringLiteral("idle"));
    EXPECT_EQ(status(0), QStringLiteral("wrong"));
}

// The text has three gaps but two ids: c1 twice and c2 once. Opening works by id, so the first
// click reveals two answers and leaves one gap.
TEST_F(QuizPage, ClozeKeepsItsAnswerOutOfThePageUntilItsGapIsClicked)
{
    showDeck({QStringLiteral(R"({"type":"cloze","data":{"text":"The capital of France is {{c1::Paris::metropole}}, of Italy {{c2::Rome}}; again {{c1::Paris}}.","hint":"Think of rivers"}})")});
    const QString before = wholePage();
    EXPECT_FALSE(before.contains(QStringLiteral("Paris")));
    EXPECT_FALSE(before.contains(QStringLiteral("Rome")));
    EXPECT_FALSE(before.contains(QStringLiteral("metropole")));
    EXPECT_EQ(count(".qz-gap"), 3);
    EXPECT_TRUE(text(".qz-cloze").contains(QStringLiteral("The capital of France is")));
    EXPECT_TRUE(text(".qz-hint").contains(QStringLiteral("Think of rivers")));
    click(".qz-gap", 0); // both c1 gaps open together
    ASSERT_TRUE(waitUntil([&] { return count(".qz-gap-answer") == 2; }));
    EXPECT_EQ(count(".qz-gap"), 1);
    EXPECT_EQ(text(".qz-gap-answer").trimmed(), QStringLiteral("Paris"));
    EXPECT_FALSE(wholePage().contains(QStringLiteral("Rome")));
    EXPECT_EQ(count(".qz-hint"), 1);
    // Opened gaps no longer match the selector, so index 0 now means the remaining c2 gap.
    click(".qz-gap", 0);
    ASSERT_TRUE(waitUntil([&] { return count(".qz-gap") == 0; }));
    EXPECT_TRUE(text(".qz-cloze").contains(QStringLiteral("Rome")));
    EXPECT_EQ(count(".qz-hint"), 1); // two ids for three gaps: the hint stays
    EXPECT_FALSE(wholePage().contains(QStringLiteral("metropole"))); // a gap's own hint shows nowhere
}

// Tries H2O with Salt first, which must not count as a match, and then makes both pairs, starting
// once from the right column and once from the left.
TEST_F(QuizPage, MatchingFlashesAWrongPairThenCompletes)
{
    showDeck({QStringLiteral(R"({"type":"matching","data":{"pairs":[{"left":"H2O","right":"Water"},{"left":"NaCl","right":"Salt"}]}})")});
    EXPECT_EQ(text(".qz-caption").trimmed(), QStringLiteral("Tap to match:"));
    // The right column's order is shuffled: find each text's position.
    const auto rightAt = [&](const QString &t) {
        return js(QStringLiteral("[...document.querySelectorAll('.qz-match-item[data-side=right]')].findIndex(b => b.innerText.trim() === %1)")
                      .arg(quoted(t))).toInt();
    };
    click(".qz-match-item[data-side=left]", 0);
    click(".qz-match-item[data-side=right]", rightAt(QStringLiteral("Salt")));
    EXPECT_TRUE(waitUntil([&] { return count(".qz-match-item.wrong") == 2; }));
    // The marks of the wrong pair, one on each side, go away by themselves; waiting for that keeps
    // the next click from falling into the old selection.
    ASSERT_TRUE(waitUntil([&] { return count(".qz-match-item.wrong") == 0 && count(".qz-match-item.selected") == 0; }));
    click(".qz-match-item[data-side=right]", rightAt(QStringLiteral("Water"))); // the right side first
    click(".qz-match-item[data-side=left]", 0);
    // Each pair marks two items, so one match gives 2 and both give 4; the closing text must not
    // appear before the second pair.
    ASSERT_TRUE(waitUntil([&] { return count(".qz-match-item.matched") == 2; }));
    EXPECT_EQ(count(".qz-complete"), 0);
    click(".qz-match-item[data-side=left]", 1);
    click(".qz-match-item[data-side=right]", rightAt(QStringLiteral("Salt")));
    ASSERT_TRUE(waitUntil([&] { return count(".qz-match-item.matched") == 4; }));
    EXPECT_EQ(text(".qz-complete").trimmed(), QStringLiteral("All matched!"));
}

// The back is absent from the document, not merely hidden, until the first click brings it in; a
// second click turns the card to its front again.
TEST_F(QuizPage, FlashcardShowsItsBackOnlyWhenTurned)
{
    showDeck({QStringLiteral(R"({"type":"flashcard","data":{"front":"What is **ATP**?","back":"The cell's energy carrier"}})")});
    EXPECT_EQ(count(".qz-face-text strong"), 1); // Markdown, not raw markup
    EXPECT_FALSE(wholePage().contains(QStringLiteral("energy carrier")));
    EXPECT_TRUE(text(".qz-tap-hint").contains(QStringLiteral("Tap to reveal answer")));
    click(".qz-flashcard");
    ASSERT_TRUE(waitUntil([&] { return text(".qz-face.shown").contains(QStringLiteral("The cell's energy carrier")); }));
    EXPECT_TRUE(text(".qz-tap-hint").contains(QStringLiteral("Tap to see question")));
    click(".qz-flashcard");
    EXPECT_TRUE(text(".qz-face.shown").contains(QStringLiteral("ATP")));
}

TEST_F(QuizPage, OrderingChecksTheSequenceTheReaderMade)
{
    showDeck({QStringLiteral(R"({"type":"ordering","data":{"prompt":"Oldest first","items":["Bronze","Iron","Steam"]}})")});
    // Reads the rows as they stand now, joined by commas, so the item texts must not contain one.
    const auto order = [&] {
        return js("[...document.querySelectorAll('.qz-order-text')].map(e => e.innerText.trim()).join(',')").toString();
    };
    // The top row has nowhere to go up to.
    EXPECT_EQ(js("document.querySelector('.qz-move.up').disabled").toBool(), true);
    // Bubble the rows into the right order with the move buttons.
    const QStringList target{QStringLiteral("Bronze"), QStringLiteral("Iron"), QStringLiteral("Steam")};
    // A bubble sort through the page's buttons, with the order read again before each comparison.
    // Steam, Iron, Bronze becomes Iron, Steam, Bronze, then Iron, Bronze, Steam, and the second
    // round puts Bronze first.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i + 1 < 3; ++i) {
            const QStringList now = order().split(u',');
            if (target.indexOf(now[i]) > target.indexOf(now[i + 1]))
                click(".qz-move.down", i);
        }
    }
    ASSERT_EQ(order(), target.join(u','));
    click(".qz-check");
    ASSERT_TRUE(waitUntil([&] { return text(".qz-result").contains(QStringLiteral("Correct!")); }));
    EXPECT_EQ(count(".qz-order-text[data-result=right]"), 3);
    // A checked sequence is final, so the move buttons are gone.
    EXPECT_EQ(count(".qz-move"), 0);

    // A wrong order: rows red or green by their own place, the right order listed.
    showDeck({QStringLiteral(R"({"type":"ordering","data":{"prompt":"Smallest first","items":["1","2","3","4"]}})")});
    ASSERT_TRUE(waitUntil([&] { return text(".qz-question").contains(QStringLiteral("Smallest")); }));
    // Makes sure the order is wrong whatever the shuffle gave: if it reads 1,2,3,4, one click
    // makes it 2,1,3,4 and the loop ends.
    while (order() == QStringLiteral("1,2,3,4"))
        click(".qz-move.down", 0);
    click(".qz-check");
    ASSERT_TRUE(waitUntil([&] { return count(".qz-result") == 1; }));
    EXPECT_TRUE(text(".qz-result").contains(QStringLiteral("Not quite. The correct order is shown above.")));
    EXPECT_TRUE(text(".qz-correct-order").contains(QStringLiteral("Correct order:")));
    // The number of misplaced rows depends on the shuffle, but an order that differs from the
    // right one has at least two of them.
    EXPECT_GE(count(".qz-order-text[data-result=wrong]"), 2);
}

// Masks are given in fractions of the image. The third starts at x = 1.5, beyond the right edge at
// 1, so it earns the note, yet it is still counted among the masks.
TEST_F(QuizPage, OcclusionShowsTheImageWithNumberedMasksAndLabelsOnlyWhenUncovered)
{
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = home.path() + QStringLiteral("/diagram.png");
    ASSERT_TRUE(image.save(path));
    showDeck({QStringLiteral(R"({"type":"occlusion","data":{"imageURL":"%1","masks":[{"x":0.1,"y":0.1,"w":0.3,"h":0.3},)"
                             R"({"x":0.6,"y":0.5,"w":0.3,"h":0.3},{"x":1.5,"y":0.1,"w":0.2,"h":0.2}],"labels":["Nucleus","Membrane"]}})")
                  .arg(path)});
    EXPECT_TRUE(js("document.querySelector('.qz-image-picture').src.startsWith('data:image/')").toBool());
    // The picture is embedded in the page as a data URL; its natural width is 400 only once it has
    // been decoded, and the shape is measured after that.
    ASSERT_TRUE(waitUntil([&] { return js("document.querySelector('.qz-image-picture').naturalWidth").toInt() == 400; }));
    EXPECT_EQ(count(".qz-mask"), 3);
    EXPECT_FALSE(wholePage().contains(QStringLiteral("Nucleus")));
    EXPECT_FALSE(wholePage().contains(QStringLiteral("Membrane")));
    EXPECT_TRUE(text(".qz-note").contains(QStringLiteral("One mask lies outside the image.")));
    // The area keeps the image's shape: 2 : 1.
    const double ratio = js("(() => { const r = document.querySelector('.qz-image').getBoundingClientRect(); return r.width / r.height; })()").toDouble();
    // The file is 400 by 200 pixels, so width over height is 2; the tolerance allows for layout
    // rounding.
    EXPECT_NEAR(ratio, 2.0, 0.02);
    // Uncovering the second mask first shows that a click brings in its own label and leaves the
    // other out of the page.
    click(".qz-mask", 1);
    ASSERT_TRUE(waitUntil([&] { return text(".qz-legend").contains(QStringLiteral("Membrane")); }));
    EXPECT_FALSE(wholePage().contains(QStringLiteral("Nucleus")));
    click(".qz-mask", 0);
    ASSERT_TRUE(waitUntil([&] { return count(".qz-legend-row") == 2; }));
    // Nucleus was uncovered last but stands in the first row, so the legend follows the order of
    // the masks and not that of the clicks.
    EXPECT_EQ(js("document.querySelectorAll('.qz-legend-row')[0].innerText").toString().contains(QStringLiteral("Nucleus")), true);

    // The path lies in the test's own directory, where no such file was written. Without a picture
    // the card shows a message and draws no masks.
    showDeck({QStringLiteral(R"({"type":"occlusion","data":{"imageURL":"%1/none.png","masks":[{"x":0,"y":0,"w":1,"h":1}],"labels":["Hidden"]}})")
                  .arg(home.path())});
    ASSERT_TRUE(waitUntil([&] { return text(".qz-image-missing").contains(QStringLiteral("Image not found")); }));
    EXPECT_EQ(count(".qz-mask"), 0);
}

// Every kind of card in an answer's text, each answer behind a marker:
// neither the page's document (attributes included) nor its text holds one
// before it is asked for, and a click in the page brings each one in.
TEST_F(QuizPage, AnswersOfEveryKindStayOutOfThePageUntilAskedFor)
{
    QImage image(300, 150, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = home.path() + QStringLiteral("/cells.png");
    ASSERT_TRUE(image.save(path));
    // The cards are written as tags in the answer's own text, not passed in a tool call, so they
    // appear among the text segments and not in the deck slot.
    answer.content =
        QStringLiteral("Some cards:\n\n"
                       "<quiz type=\"choice\"><question>Pick one</question><option>Mars</option>"
                       "<option correct=\"true\">Jupiter</option><explanation>Markexplain gas giant</explanation></quiz>\n\n"
                       "<quiz type=\"cloze\"><text>The capital is {{c1::Markcloze}}.</text></quiz>\n\n"
                       "<quiz type=\"flashcard\"><front>What is ATP?</front><back>Markback carrier</back></quiz>\n\n"
                       "<quiz type=\"occlusion\"><image>%1</image><mask x=\"0.1\" y=\"0.1\" w=\"0.4\" h=\"0.4\" label=\"Marklabel\"/></quiz>\n\n"
                       "<quiz type=\"ordering\"><prompt>Oldest first</prompt><item>Bronze</item><item>Iron</item><item>Steam</item></quiz>\n\n"
                       "<quiz type=\"matching\"><pair><left>H2O</left><right>Water</right></pair>"
                       "<pair><left>NaCl</left><right>Salt</right></pair></quiz>\n\n"
                       "<deck title=\"Cells\"><quiz type=\"flashcard\"><front>Deck front</front><back>Markdeckback</back></quiz></deck>")
            .arg(path);
    chat->setTurns({answer});
    // Six single cards and the one visible card of the deck make seven bodies.
    ASSERT_TRUE(waitUntil([&] { return count(".segments .qz-body") == 7; }, 30000)) << "the cards were not shown";
    // No marker is contained in another (Markdeckback does not contain Markback), so each check
    // stands for one answer. The last is a field name, which would show that a card's raw data had
    // reached the page.
    const QStringList markers{QStringLiteral("Markexplain"), QStringLiteral("Markcloze"), QStringLiteral("Markback"),
                              QStringLiteral("Marklabel"), QStringLiteral("Markdeckback"), QStringLiteral("correctIndex")};
    // Both are taken once, before any click, so all markers are checked against the same untouched
    // page.
    const QString page = wholePage();
    const QString shown = pageText();
    for (const QString &marker : markers) {
        EXPECT_FALSE(page.contains(marker, Qt::CaseInsensitive)) << marker.toStdString() << " is in the document";
        EXPECT_FALSE(shown.contains(marker, Qt::CaseInsensitive)) << marker.toStdString() << " is in the text";
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("Pick one")));
    EXPECT_TRUE(shown.contains(QStringLiteral("What is ATP?")));
    // The ordering items are not listed in their right order.
    EXPECT_NE(js("[...document.querySelectorAll('.qz-order-text')].map(e => e.innerText.trim()).join(',')").toString(),
              QStringLiteral("Bronze,Iron,Steam"));

    // Submitted: the right option is marked, the explanation shown, and
    // nothing else came in.
    press(".segments .qz-choice .qz-option", 0);
    ASSERT_TRUE(waitUntil([&] { return count(".segments .qz-submit") == 1; }));
    press(".segments .qz-submit");
    ASSERT_TRUE(waitUntil([&] { return pageText().contains(QStringLiteral("Markexplain gas giant")); }));
    EXPECT_EQ(js("document.querySelectorAll('.segments .qz-choice .qz-option')[1].dataset.status").toString(), QStringLiteral("right"));
    EXPECT_EQ(js("document.querySelectorAll('.segments .qz-choice .qz-option')[0].dataset.status").toString(), QStringLiteral("wrong"));
    EXPECT_FALSE(wholePage().contains(QStringLiteral("Markback")));

    press(".segments .qz-gap");
    ASSERT_TRUE(waitUntil([&] { return text(".segments .qz-gap-answer").contains(QStringLiteral("Markcloze")); }));
    // The single flashcard and the one in the deck look alike in the page; the enclosing quiz-card
    // or quiz-deck class tells them apart.
    press(".segments .quiz-card .qz-flashcard");
    ASSERT_TRUE(waitUntil([&] { return text(".segments .quiz-card .qz-face.shown").contains(QStringLiteral("Markback carrier")); }));
    EXPECT_FALSE(wholePage().contains(QStringLiteral("Markdeckback")));
    press(".segments .qz-mask");
    ASSERT_TRUE(waitUntil([&] { return text(".segments .qz-legend").contains(QStringLiteral("Marklabel")); }));
    press(".segments .quiz-deck .qz-flashcard");
    ASSERT_TRUE(waitUntil([&] { return text(".segments .quiz-deck .qz-face.shown").contains(QStringLiteral("Markdeckback")); }));

    // Checked as shown: the application says it is not the right order and
    // gives that order.
    press(".segments .qz-check");
    ASSERT_TRUE(waitUntil([&] { return count(".segments .qz-result") == 1; }));
    EXPECT_TRUE(text(".segments .qz-result").contains(QStringLiteral("Not quite.")));
    // Whitespace is folded to single spaces, so the comparison does not depend on how the number
    // and the text of a line are laid out.
    EXPECT_EQ(js("[...document.querySelectorAll('.segments .qz-correct-line')].map(e => e.innerText.replace(/\\s+/g, ' ').trim()).join('|')")
                  .toString(),
              QStringLiteral("1. Bronze|2. Iron|3. Steam"));
}

// Follows the label of one button: Save to Deck, Save Failed, back to Save to Deck, then Saved to
// Deck and finally Saved.
TEST_F(QuizPage, InlineCardSavesOnceWithFeedback)
{
    answer.content = QStringLiteral("Try this:\n\n<quiz type=\"flashcard\"><front>Q1</front><back>A1</back></quiz>");
    chat->setTurns({answer});
    ASSERT_TRUE(waitUntil([&] { return count(".segments .quiz-card") == 1; }, 30000));
    EXPECT_EQ(js("document.querySelector('.quiz-card .qz-badge').innerText.trim()").toString(), QStringLiteral("Flashcard"));
    EXPECT_EQ(text(".qz-save-inline").trimmed(), QStringLiteral("Save to Deck"));
    refuse = [](const QuizContent &) { return true; };
    click(".qz-save-inline");
    EXPECT_EQ(text(".qz-save-inline").trimmed(), QStringLiteral("Save Failed"));
    // The failure message clears by itself and the button offers the save again, so the retry
    // below starts from the normal label.
    ASSERT_TRUE(waitUntil([&] { return text(".qz-save-inline").trimmed() == QStringLiteral("Save to Deck"); }));
    refuse = nullptr;
    click(".qz-save-inline");
    EXPECT_EQ(text(".qz-save-inline").trimmed(), QStringLiteral("Saved to Deck"));
    // The refused attempt was taken out of the list by the saver, so one entry means one
    // successful save.
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].as<FlashcardContent>()->front, QStringLiteral("Q1"));
    ASSERT_TRUE(waitUntil([&] { return text(".qz-save-inline").trimmed() == QStringLiteral("Saved"); }));
    click(".qz-save-inline"); // in the deck already: not stored twice
    EXPECT_EQ(saved.size(), 1);
}

// With card 2 refused, the first Save all stores 1, 3 and 4; the second sends card 2 alone, which
// makes four entries. A repeat of the cards already stored would show as a larger count.
TEST_F(QuizPage, SaveAllRetriesOnlyWhatFailedAndTheSheetSharesTheCards)
{
    showDeck({flash(1), flash(2), flash(3), flash(4)}, QStringLiteral("Cells"));
    EXPECT_EQ(deck()[QStringLiteral("count")].toString(), QStringLiteral("1 / 4"));
    EXPECT_EQ(deck()[QStringLiteral("dots")].toInt(), 4);
    refuse = [](const QuizContent &c) { return c.as<FlashcardContent>()->front == QStringLiteral("Front 2"); };
    click(".deck-save-all");
    ASSERT_TRUE(waitUntil([&] { return deck()[QStringLiteral("saveAll")].toString() == QStringLiteral("Save Failed"); }));
    EXPECT_EQ(saved.size(), 3);
    click(".deck-step.next", 0);
    ASSERT_TRUE(waitUntil([&] { return deck()[QStringLiteral("count")].toString() == QStringLiteral("2 / 4"); }));
    // Saved cards are listed by index from 0, so 0, 2 and 3 are cards 1, 3 and 4. The deck stands
    // on card 2, whose own button therefore still offers to save.
    EXPECT_EQ(deck()[QStringLiteral("saved")].toArray(), (QJsonArray{0, 2, 3}));
    EXPECT_EQ(deck()[QStringLiteral("save")].toString(), QStringLiteral("Save"));
    ASSERT_TRUE(waitUntil([&] { return deck()[QStringLiteral("saveAll")].toString() == QStringLiteral("Save all"); }));
    refuse = nullptr;
    click(".deck-save-all");
    ASSERT_TRUE(waitUntil([&] { return saved.size() == 4; }));
    EXPECT_EQ(saved.last().as<FlashcardContent>()->front, QStringLiteral("Front 2"));
    click(".deck-save-all"); // all saved: no call
    EXPECT_EQ(saved.size(), 4);
    EXPECT_EQ(deck()[QStringLiteral("save")].toString(), QStringLiteral("Saved"));

    // Turn card 2 inline, then open the sheet: it shows the same answer
    // and the same saved marks, and what is answered there shows inline.
    click(".decks-slot .qz-flashcard");
    click(".deck-expand");
    ASSERT_EQ(count(".deck-sheet"), 1);
    // The view lies over the whole window while the sheet shows.
    ASSERT_TRUE(waitUntil([&] { return view->isShowingSheet(); }));
    // The panel has no parent in this test and is its own window, so the view that covers the
    // window becomes a direct child of the panel.
    EXPECT_EQ(view->parentWidget(), panel.get());
    EXPECT_EQ(view->geometry(), panel->rect());
    EXPECT_EQ(text(".deck-sheet-title").trimmed(), QStringLiteral("Cells"));
    // The sheet is the expanded form already and offers no further expanding.
    EXPECT_EQ(count(".deck-sheet .deck-expand"), 0);
    EXPECT_TRUE(waitUntil([&] { return text(".deck-sheet .qz-face.shown").contains(QStringLiteral("Back 2")); }));
    EXPECT_EQ(deck(1)[QStringLiteral("save")].toString(), QStringLiteral("Saved"));
    // Moves the sheet on to card 3 and turns it there; the inline deck stays on card 2.
    click(".deck-sheet .deck-step.next");
    click(".deck-sheet .qz-flashcard");
    js("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'})); 0");
    ASSERT_EQ(count(".deck-sheet"), 0);
    ASSERT_TRUE(waitUntil([&] { return !view->isShowingSheet(); }));
    EXPECT_NE(view->parentWidget(), panel.get());
    EXPECT_TRUE(view->isVisibleTo(panel.get())) << "back in its place in the panel";
    EXPECT_EQ(deck()[QStringLiteral("count")].toString(), QStringLiteral("2 / 4")); // its own place kept
    // Card 3 has not been clicked inline, so its back can show only because the answer given in
    // the sheet is shared.
    click(".deck-step.next", 0);
    EXPECT_TRUE(waitUntil([&] { return text(".decks-slot .qz-face.shown").contains(QStringLiteral("Back 3")); }));
    EXPECT_EQ(saved.size(), 4);
}

// While the sheet is open the transcript is a child of the window and no longer of the panel, so
// deleting the panel does not delete it through Qt's parent chain; the panel has to see to it.
TEST_F(QuizPage, APanelClosedWhileItsSheetShowsTakesItsTranscriptAlong)
{
    QWidget window;
    window.resize(900, 700);
    // Gives the panel a window other than itself, so that opening the sheet really moves the view
    // out of the panel.
    panel->setParent(&window);
    window.show();
    showDeck({flash(1), flash(2)});
    click(".deck-expand");
    ASSERT_TRUE(waitUntil([&] { return view->isShowingSheet(); }));
    ASSERT_EQ(view->parentWidget(), &window);
    QPointer<ChatTranscriptView> transcript = view;
    panel.reset();
    // Objects handed to deleteLater go only when this event is delivered, so it is sent at once
    // instead of waiting for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(transcript.isNull()) << "left over the window";
    // The view is gone, and the fixture's plain pointer must not be used again.
    view = nullptr;
}

// The second card has no choices. It keeps its place in the count, so the third stays number 3,
// and Save all passes over it without reporting a failure.
TEST_F(QuizPage, ACardThatDoesNotReadSaysSoInItsPlaceAndIsNotSaved)
{
    showDeck({flash(1), QStringLiteral(R"({"type":"choice","data":{"question":"No options given"}})"), flash(3)});
    EXPECT_EQ(deck()[QStringLiteral("count")].toString(), QStringLiteral("1 / 3"));
    click(".deck-step.next");
    EXPECT_TRUE(deck()[QStringLiteral("card")].toString().contains(QStringLiteral("This card could not be read")))
        << deck()[QStringLiteral("card")].toString().toStdString();
    // The unreadable card has no save button, which the description gives as null and not as an
    // empty label.
    EXPECT_TRUE(deck()[QStringLiteral("save")].isNull()) << "nothing to save";
    click(".deck-save-all");
    ASSERT_TRUE(waitUntil([&] { return saved.size() == 2; }));
    EXPECT_EQ(deck()[QStringLiteral("saveAll")].toString(), QStringLiteral("Save all")) << "no failure for it";
    click(".deck-step.next");
    EXPECT_EQ(deck()[QStringLiteral("save")].toString(), QStringLiteral("Saved"));
    // The key of a card follows its place in the deck, so the skipped card must not shift the
    // saved mark or the stored content of the one after it.
    EXPECT_EQ(saved.last().as<FlashcardContent>()->front, QStringLiteral("Front 3")) << "the third card, by its own key";
}

// Compares the plain form of a card in a running call with the rich form after it ends. In both
// the bold tag stays visible text and the formula is set; the Markdown stars turn into bold only
// at the end.
TEST_F(QuizPage, AStreamingCardShowsItsTextAsTextWithItsMathSet)
{
    // In this raw string the doubled backslash is JSON's escape for one, so the formula that
    // reaches the card is a\,x^2.
    const QString front = QStringLiteral(R"({"type":"flashcard","data":{"front":"Is <b>this</b> $a\\,x^2$ **big**?","back":"B"}})");
    showDeck({front}, QString(), true);
    EXPECT_EQ(count(".qz-face-text b"), 0);
    EXPECT_TRUE(text(".qz-face.shown").contains(QStringLiteral("<b>this</b>")));
    ASSERT_TRUE(waitUntil([&] { return count(".qz-face.shown .katex") == 1; }));
    // KaTeX keeps the source of a formula in an annotation element, which shows exactly what text
    // it was given.
    EXPECT_TRUE(js("document.querySelector('.qz-face.shown annotation').textContent").toString().contains(QStringLiteral("a\\,x^2")))
        << "the TeX keeps its backslash";
    // Finished: the Markdown renders, raw HTML still shows as text.
    showDeck({front});
    ASSERT_TRUE(waitUntil([&] { return count(".qz-face-text strong") == 1; }));
    EXPECT_EQ(count(".qz-face-text b"), 0);
    EXPECT_EQ(count(".qz-face.shown .katex"), 1);
}

// With 500 cards the dots are left out and the counter alone shows the place, whereas the deck of
// 4 above has one dot per card. Stepping on replaces the card, so there is still a single body.
TEST_F(QuizPage, ALargeDeckBuildsOneCardAndPagesByTheCounter)
{
    QStringList cards;
    for (int i = 1; i <= 500; ++i)
        cards.append(flash(i));
    showDeck(cards);
    EXPECT_EQ(deck()[QStringLiteral("count")].toString(), QStringLiteral("1 / 500"));
    EXPECT_EQ(deck()[QStringLiteral("dots")].toInt(), 0);
    EXPECT_EQ(count(".qz-body"), 1);
    click(".deck-step.next");
    EXPECT_EQ(deck()[QStringLiteral("count")].toString(), QStringLiteral("2 / 500"));
    EXPECT_EQ(count(".qz-body"), 1);
}

// Turns card 1 while it is the only one, then lets the deck grow to 50 one card at a time. The
// counter must end at 1 / 50, with the reader still on card 1 and its back still showing.
TEST_F(QuizPage, CardsStreamingInKeepTheCardBeingAnswered)
{
    showDeck({flash(1)}, QString(), true);
    click(".decks-slot .qz-flashcard");
    ASSERT_TRUE(text(".qz-face.shown").contains(QStringLiteral("Back 1")));
    QStringList cards{flash(1)};
    for (int n = 2; n <= 50; ++n) {
        cards.append(flash(n));
        // Each call sends the whole partial text again with one card more, on the same turn and
        // call id, so the page has to recognise the cards it already shows.
        showDeck(cards, QString(), true);
    }
    ASSERT_TRUE(waitUntil([&] { return deck()[QStringLiteral("count")].toString() == QStringLiteral("1 / 50"); }));
    EXPECT_TRUE(text(".qz-face.shown").contains(QStringLiteral("Back 1")));
    // The call completes: its cards come again in their rich form, the
    // answer given stays.
    ai::JSONValue::Array list;
    for (const QString &c : cards)
        list.push_back(*ai::JSONValue::fromJsonText(c.toUtf8()));
    // The record is changed in place because showDeck would start a new turn for a completed call,
    // and the answer given so far would be lost with the old one.
    answer.toolUses[0].input = {{"title", ai::JSONValue::string(QStringLiteral("Done"))}, {"cards", ai::JSONValue::array(list)}};
    answer.toolUses[0].status = ToolUseStatus::completed;
    answer.isStreaming = false;
    chat->setTurns({answer});
    // The streaming form had no title, so seeing this one proves that the page has taken over the
    // completed call before the card is checked.
    ASSERT_TRUE(waitUntil([&] { return deck()[QStringLiteral("title")].toString() == QStringLiteral("Done"); }));
    EXPECT_TRUE(text(".qz-face.shown").contains(QStringLiteral("Back 1")));
}

} // namespace quiz_cards_page_test
