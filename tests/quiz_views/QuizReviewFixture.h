#pragma once

// A real catalogue in a fresh HOME with one item, cards stored through the
// card service, a quiz model over them, a preferences file of its own and
// springs that jump.

#include "library/support/Preferences.h"
#include "quiz/QuizCardsViewModel.h"
#include "quiz/QuizCatalogFixture.h"
#include "quiz/views/QuizSpring.h"

#include <QKeyEvent>
#include <QWidget>

#include <memory>

namespace quiz_review_test {

using namespace vesk;

// Records the keys its children leave unhandled.
class KeyRecorder final : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

class QuizReviewFixture : public vesk::test::QuizCatalogFixture
{
protected:
    void SetUp() override
    {
        QuizCatalogFixture::SetUp();
        setSpringTimeScale(0);
        itemId = addItem(storageKey);
        prefs = std::make_unique<Preferences>(home.path() + QStringLiteral("/quiz-prefs.conf"));
    }
    void TearDown() override
    {
        prefs.reset();
        setSpringTimeScale(1);
        QuizCatalogFixture::TearDown();
    }

    // Stores a card through the card service, due `order` minutes after a
    // day ago, so the due list keeps the order of `order`.
    QuizCardRecord addCard(const QuizContent &content, int order, qint64 lapses = 0)
    {
        QuizCardRecord r = cardRecord(itemId, now.addDays(-1).addSecs(60 * order));
        r.type = toRawValue(content.type());
        r.contentJson = QString::fromUtf8(content.toJson());
        r.lapses = lapses;
        const QuizCardService cards = service();
        queue().write([&](db::Database &db) { cards.insertCard(db, r); });
        return r;
    }
    // A review card that one more lapse turns into a leech with `lapsesAfter` lapses.
    QuizCardRecord addNearLeech(const QString &front, int order, qint64 lapsesAfter = 8)
    {
        QuizCardRecord r = cardRecord(itemId, now.addDays(-1).addSecs(60 * order), front);
        r.state = QStringLiteral("review");
        r.stability = 3;
        r.difficulty = 7;
        r.lapses = lapsesAfter - 1;
        r.reps = 12;
        r.lastReviewAt = CatalogDatabase::formatDate(now.addDays(-4));
        const QuizCardService cards = service();
        queue().write([&](db::Database &db) { cards.insertCard(db, r); });
        return r;
    }
    std::unique_ptr<QuizCardsViewModel> model()
    {
        return std::make_unique<QuizCardsViewModel>(service(), storageKey);
    }
    // Both the card service's settings and the screen's preferences.
    void setSetting(const QString &key, const QVariant &value)
    {
        storedSettings.insert(key, value);
        prefs->setValue(key, value);
    }

    static FlashcardContent flash(const QString &front) { return {front, front + QStringLiteral(" back")}; }
    // The front of the model's current card, or "" without one.
    static QString currentFront(const QuizCardsViewModel &vm)
    {
        const auto card = vm.currentCard();
        return card ? card->previewText() : QString();
    }

    QString itemId;
    std::unique_ptr<Preferences> prefs;
    const QString storageKey = QStringLiteral("QUIZDOC1");
};

} // namespace quiz_review_test
