#pragma once

// A deck of quiz cards inside a chat answer, as a carousel: one real card
// view at a time (made anew on each page change) over two placeholder
// cards, page dots, previous and next with a counter, a horizontal drag to
// page, Save and Save all through the owner's action, and an expand button
// that opens the same deck in a modal sheet. The sheet's deck and the inline
// deck share their saved marks both ways, so a card saved in one is never
// offered for saving again in the other. Main thread.

#include "quiz/QuizContent.h"
#include "quiz/views/QuizViewStyles.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace vesk {

class InlineQuizView;
class QuizLabelButton;
class QuizTypeBadge;
class DeckCardArea;
class DeckPageDots;
class DeckNavButton;
class FullScreenDeckView;

// Positions of a deck saved through any view of it; only grows.
class QuizDeckSaveMarks final : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] bool contains(int index) const { return m_saved.contains(index); }
    [[nodiscard]] const QSet<int> &indices() const { return m_saved; }
    void insert(int index);

signals:
    void changed();

private:
    QSet<int> m_saved;
};

class InlineDeckView final : public QWidget
{
    Q_OBJECT
    // The accent strip's colour, eased towards deckAccent on a change.
    Q_PROPERTY(QColor stripColor READ stripColor WRITE setStripColor)
public:
    static constexpr int savePopMs = 250;
    static constexpr int saveAllFailedMs = 1500;
    static constexpr qreal dragStartDistance = 24;
    static constexpr qreal dragPageDistance = 40;

    // `marks`: shared with another view of the same deck; a fresh set when null.
    InlineDeckView(QuizDeck deck, QuizCardSaveCallback onSaveCard, bool embeddedInSheet, QWidget *parent = nullptr,
                   std::shared_ptr<QuizDeckSaveMarks> marks = nullptr);
    ~InlineDeckView() override;

    void goTo(int index);
    void next();
    void previous();
    void saveCurrentCard();
    void saveAllCards();
    // The expand button: presents the sheet (window-modal, not blocking).
    void openFullScreen();
    // A drag on the card area ended with this horizontal translation.
    void endDrag(qreal translationX);

    [[nodiscard]] const QuizDeck &deck() const { return m_deck; }
    [[nodiscard]] int currentIndex() const { return m_currentIndex; }
    [[nodiscard]] int displayIndex() const;
    [[nodiscard]] int navDirection() const { return m_navDirection; }
    [[nodiscard]] bool isFullScreen() const { return m_isFullScreen; }
    [[nodiscard]] QSet<int> savedIndices() const { return m_marks->indices(); }
    [[nodiscard]] bool isCurrentSaved() const;
    [[nodiscard]] bool savePop() const { return m_savePop; }
    [[nodiscard]] bool saveAllFailed() const { return m_saveAllFailed; }
    [[nodiscard]] QColor deckAccent() const;
    [[nodiscard]] const std::shared_ptr<QuizDeckSaveMarks> &marks() const { return m_marks; }
    [[nodiscard]] QColor stripColor() const { return m_stripColor; }
    void setStripColor(const QColor &color);

    [[nodiscard]] QuizTypeBadge *badge() const { return m_badge; }
    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    [[nodiscard]] DeckPageDots *dots() const { return m_dots; }
    [[nodiscard]] QWidget *expandButton() const { return m_expand; }
    [[nodiscard]] DeckCardArea *cardArea() const { return m_area; }
    [[nodiscard]] InlineQuizView *currentCardView() const;
    [[nodiscard]] QWidget *navigationRow() const { return m_nav; }
    [[nodiscard]] DeckNavButton *previousButton() const { return m_previous; }
    [[nodiscard]] DeckNavButton *nextButton() const { return m_next; }
    [[nodiscard]] QLabel *counterLabel() const { return m_counter; }
    [[nodiscard]] QuizLabelButton *saveButton() const { return m_save; }
    [[nodiscard]] QuizLabelButton *saveAllButton() const { return m_saveAll; }
    [[nodiscard]] FullScreenDeckView *fullScreenView() const { return m_sheet; }

signals:
    // The shown card was replaced (a page change).
    void pageChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void refreshBadge();

    QuizDeck m_deck;
    QuizCardSaveCallback m_onSave;
    bool m_embedded;
    std::shared_ptr<QuizDeckSaveMarks> m_marks;
    int m_currentIndex = 0;
    int m_navDirection = 1;
    bool m_isFullScreen = false;
    bool m_savePop = false;
    bool m_saveAllFailed = false;
    QColor m_stripColor;
    QColor m_stripTarget;

    QWidget *m_header = nullptr;
    QuizTypeBadge *m_badge = nullptr;
    QLabel *m_title = nullptr;
    DeckPageDots *m_dots = nullptr;
    QWidget *m_expand = nullptr;
    DeckCardArea *m_area = nullptr;
    QWidget *m_nav = nullptr;
    DeckNavButton *m_previous = nullptr;
    DeckNavButton *m_next = nullptr;
    QLabel *m_counter = nullptr;
    QuizLabelButton *m_save = nullptr;
    QuizLabelButton *m_saveAll = nullptr;
    QPointer<FullScreenDeckView> m_sheet;
};

// One dot per card: wide and in the accent for the shown card, the accent
// at 0.55 for a saved card, faint otherwise. A click pages to its card.
class DeckPageDots final : public QWidget
{
    Q_OBJECT
public:
    explicit DeckPageDots(InlineDeckView *deck);
    [[nodiscard]] QRectF dotRect(int index) const;
    [[nodiscard]] QColor dotColor(int index) const;

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void dotClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    InlineDeckView *m_deck;
};

// The round previous / next button.
class DeckNavButton final : public QWidget
{
    Q_OBJECT
public:
    DeckNavButton(QString symbol, InlineDeckView *deck);
    void click();

    [[nodiscard]] QSize sizeHint() const override { return {26, 26}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_symbol;
    InlineDeckView *m_deck;
};

// The 16:9 area of the current card, the two placeholder cards behind it,
// the page slide and the drag that pages.
class DeckCardArea final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal slide READ slide WRITE setSlide)
public:
    explicit DeckCardArea(InlineDeckView *deck);
    ~DeckCardArea() override;

    // Replaces the card view with a fresh one of the current card; the old
    // one slides out towards `direction`'s leading side.
    void showCard(const QuizContent *content, int direction, bool animated);
    [[nodiscard]] InlineQuizView *cardView() const { return m_card; }
    // Opacity of the placeholder `depth` cards behind (1 or 2).
    [[nodiscard]] qreal placeholderOpacity(int depth) const;
    [[nodiscard]] bool hasPlaceholders() const;
    void setBottomPadding(int padding);
    [[nodiscard]] int bottomPadding() const { return m_bottomPadding; }
    // The card's rectangle inside the area.
    [[nodiscard]] QRect cardRect() const;

    [[nodiscard]] qreal slide() const { return m_slide; }
    void setSlide(qreal slide);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCard();

    InlineDeckView *m_deck;
    QWidget *m_frame = nullptr;
    QScrollArea *m_scroll = nullptr;
    InlineQuizView *m_card = nullptr;
    QPixmap m_leaving;
    int m_direction = 1;
    qreal m_slide = 1;
    int m_bottomPadding = 14;
    // The drag: where the press was (global), and whether it moved far
    // enough to be a drag.
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
};

// The deck in a large modal sheet: a header with the title (or
// "Flashcards") and "Done" (Escape too), and the deck below it.
class FullScreenDeckView final : public QDialog
{
    Q_OBJECT
public:
    FullScreenDeckView(QuizDeck deck, QuizCardSaveCallback onSaveCard, std::shared_ptr<QuizDeckSaveMarks> marks,
                       QWidget *parent = nullptr);

    [[nodiscard]] InlineDeckView *deckView() const { return m_deck; }
    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    [[nodiscard]] QPushButton *doneButton() const { return m_done; }

private:
    InlineDeckView *m_deck = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_done = nullptr;
};

} // namespace vesk
