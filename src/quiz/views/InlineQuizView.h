#pragma once

// One quiz card inside a chat answer: the type badge, the card's own view
// and, when the owner gives a save action, "Save to Deck" with 1.5 s of
// feedback. Chromeless, it is the card's view alone (the deck draws its
// current card so). Nothing is stored except through the save action.
// Main thread.

#include "quiz/QuizContent.h"
#include "quiz/views/QuizViewStyles.h"

#include <QColor>
#include <QWidget>

class QFrame;
class QRandomGenerator;

namespace vesk {

class QuizLabelButton;

// The coloured capsule that names a card type.
class QuizTypeBadge final : public QWidget
{
    Q_OBJECT
public:
    explicit QuizTypeBadge(QuizType type, QWidget *parent = nullptr);

    [[nodiscard]] QuizType type() const { return m_type; }
    [[nodiscard]] static QString label(QuizType type);
    [[nodiscard]] static QString symbolName(QuizType type);
    [[nodiscard]] QColor color() const { return quizAccent(m_type); }
    [[nodiscard]] QColor fill() const { return withOpacity(color(), 0.12); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QuizType m_type;
};

// The card view of the content's type, fresh and unanswered. `random`
// shuffles matching and ordering cards (the global generator when null).
[[nodiscard]] QWidget *makeQuizCardView(const QuizContent &content, QWidget *parent, QRandomGenerator *random = nullptr);

class InlineQuizView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int feedbackMs = 1500;

    InlineQuizView(QuizContent content, QuizCardSaveCallback onSaveToDeck, bool chromeless,
                   QWidget *parent = nullptr, QRandomGenerator *random = nullptr);

    // The save button's click.
    void saveToDeck();

    [[nodiscard]] const QuizContent &content() const { return m_content; }
    [[nodiscard]] bool isChromeless() const { return m_chromeless; }
    [[nodiscard]] bool showSaved() const { return m_showSaved; }
    [[nodiscard]] bool showSaveFailed() const { return m_showSaveFailed; }
    [[nodiscard]] QWidget *cardView() const { return m_card; }
    [[nodiscard]] QuizTypeBadge *badge() const { return m_badge; }
    [[nodiscard]] QFrame *divider() const { return m_divider; }
    // Null without a save action or when chromeless.
    [[nodiscard]] QuizLabelButton *saveButton() const { return m_save; }
    // What the save button shows now, `showSaved` first.
    [[nodiscard]] QString saveText() const;
    [[nodiscard]] QString saveSymbol() const;
    [[nodiscard]] QColor saveColor() const;
    // The frame's outline: the type's accent at 0.18.
    [[nodiscard]] QColor outlineColor() const { return withOpacity(quizAccent(m_content.type()), 0.18); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshSave();

    QuizContent m_content;
    QuizCardSaveCallback m_onSave;
    bool m_chromeless;
    bool m_showSaved = false;
    bool m_showSaveFailed = false;
    QWidget *m_card = nullptr;
    QuizTypeBadge *m_badge = nullptr;
    QFrame *m_divider = nullptr;
    QuizLabelButton *m_save = nullptr;
};

} // namespace vesk
