#pragma once

// A flashcard to practise: the question and answer faces lie on the same
// spot and a click anywhere turns the card about its vertical axis. Both
// faces are laid out, so the card is as tall as the taller face whichever
// shows. Faces are Markdown at 16 points. Main thread.

#include "quiz/QuizContent.h"

#include <QColor>
#include <QWidget>

#include <memory>

class QTextDocument;

namespace vesk {

class FlashcardQuizView final : public QWidget
{
    Q_OBJECT
    // 0 with the question showing, 1 with the answer; the spring runs it.
    Q_PROPERTY(qreal turn READ turn WRITE setTurn)
public:
    FlashcardQuizView(FlashcardContent content, bool isFlipped, QColor accent, QWidget *parent = nullptr);
    ~FlashcardQuizView() override;

    void flip();
    [[nodiscard]] bool isFlipped() const { return m_flipped; }
    [[nodiscard]] qreal turn() const { return m_turn; }
    void setTurn(qreal turn);
    // The hint under the card for the side now showing.
    [[nodiscard]] QString hintText() const;
    // The two faces' plain text as laid out.
    [[nodiscard]] QString frontText() const;
    [[nodiscard]] QString backText() const;
    // Height of one face at the view's width: its label and text.
    [[nodiscard]] int faceHeight(bool back, int width) const;
    // Rotation (degrees about the vertical axis) and opacity of a face now.
    [[nodiscard]] qreal faceAngle(bool back) const;
    [[nodiscard]] qreal faceOpacity(bool back) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildDocuments();
    [[nodiscard]] int cardHeight(int width) const;
    void paintFace(QPainter &painter, bool back, const QRectF &area) const;

    FlashcardContent m_content;
    bool m_flipped;
    QColor m_accent;
    qreal m_turn;
    std::unique_ptr<QTextDocument> m_front;
    std::unique_ptr<QTextDocument> m_back;
};

} // namespace vesk
