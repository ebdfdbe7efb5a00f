/*
 * Paints a two-sided card from one number, m_turn: the angle and opacity of each face and the fade
 * of the two hints are worked out from it at paint time. A click calls flip(), which changes
 * m_flipped at once and starts a spring; the spring writes "turn" through setTurn, and each write
 * repaints. The faces live in two text documents that measuring and painting share, so both set
 * the text width before they use one. The documents carry the text colour and are rebuilt when the
 * palette changes.
 */
#include "quiz/views/FlashcardQuizView.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "quiz/views/QuizMarkdownLabel.h"
#include "quiz/views/QuizViewStyles.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

constexpr int partSpacing = 12;
constexpr int faceSpacing = 10;
constexpr int hintHeight = 16;

QFont faceLabelFont()
{
    QFont font = quizFont(9, QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

// The colour is written into the style sheet, so a document keeps its old colour until it is
// rebuilt. The sheet has to be set before setHtml, because Qt applies it only to HTML read
// afterwards.
std::unique_ptr<QTextDocument> faceDocument(const QString &markdown, const QColor &text)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(0);
    doc->setDefaultFont(quizFont(16));
    doc->setDefaultStyleSheet(QStringLiteral("body { color: %1; } p { margin: 0; }").arg(text.name(QColor::HexArgb)));
    const QString html = quizMarkdownToHtml(shownQuizMarkdown(markdown, QuizMarkdownLabel::maxMarkdownLength));
    doc->setHtml(QStringLiteral("<body>%1</body>").arg(html));
    return doc;
}

} // namespace

FlashcardQuizView::FlashcardQuizView(FlashcardContent content, bool isFlipped, QColor accent, QWidget *parent)
    : QWidget(parent), m_content(std::move(content)), m_flipped(isFlipped), m_accent(accent),
      m_turn(isFlipped ? 1 : 0)
{
    setObjectName(QStringLiteral("flashcardQuizView"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rebuildDocuments();
}

// Defined here because the header only forward-declares QTextDocument, and unique_ptr needs the
// complete type to delete it.
FlashcardQuizView::~FlashcardQuizView() = default;

void FlashcardQuizView::rebuildDocuments()
{
    const QColor text = palette().color(QPalette::WindowText);
    m_front = faceDocument(m_content.front, text);
    m_back = faceDocument(m_content.back, text);
    updateGeometry();
    update();
}

void FlashcardQuizView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        rebuildDocuments();
    QWidget::changeEvent(event);
}

void FlashcardQuizView::flip()
{
    m_flipped = !m_flipped;
    // m_flipped is already the side being turned to while m_turn still runs after it, so
    // hintText() names the new side before the turn ends.
    animateSpring(this, "turn", m_flipped ? 1.0 : 0.0, flashcardFlipSpring);
    update();
}

void FlashcardQuizView::setTurn(qreal turn)
{
    m_turn = turn;
    update();
}

QString FlashcardQuizView::hintText() const
{
    return m_flipped ? tr("Tap to see question") : tr("Tap to reveal answer");
}

QString FlashcardQuizView::frontText() const { return m_front->toPlainText(); }
QString FlashcardQuizView::backText() const { return m_back->toPlainText(); }

int FlashcardQuizView::faceHeight(bool back, int width) const
{
    QTextDocument *doc = back ? m_back.get() : m_front.get();
    // This lays out the shared document anew even though the method is const. The floor of 1 keeps
    // out negative widths, which QTextDocument takes as "do not wrap".
    doc->setTextWidth(std::max(1, width));
    const int label = int(std::ceil(QFontMetricsF(faceLabelFont()).height()));
    return label + faceSpacing + int(std::ceil(doc->size().height()));
}

int FlashcardQuizView::cardHeight(int width) const { return std::max(faceHeight(false, width), faceHeight(true, width)); }

// A card 200 high gives 200 + 12 + 16 = 228.
int FlashcardQuizView::heightForWidth(int width) const { return cardHeight(width) + partSpacing + hintHeight; }

QSize FlashcardQuizView::sizeHint() const
{
    const int w = std::max(240, width());
    return {w, heightForWidth(w)};
}

QSize FlashcardQuizView::minimumSizeHint() const { return {120, heightForWidth(120)}; }

// The faces stay 180 degrees apart: at turn 0.25 the question is at 45 and the answer at -135. The
// answer reaches 0 at turn 1, so its text ends up unmirrored.
qreal FlashcardQuizView::faceAngle(bool back) const { return back ? -180 + 180 * m_turn : 180 * m_turn; }

qreal FlashcardQuizView::faceOpacity(bool back) const
{
    // The clamp covers a turn outside 0 to 1: at 1.1 the question would otherwise get -0.1 and the
    // answer 1.1.
    return std::clamp(back ? m_turn : 1 - m_turn, 0.0, 1.0);
}

void FlashcardQuizView::paintFace(QPainter &p, bool back, const QRectF &area) const
{
    const qreal opacity = faceOpacity(back);
    if (opacity <= 0.001)
        return;
    p.save();
    p.setOpacity(opacity);
    // Turned about the vertical axis through the face's centre.
    QTransform turn;
    // QTransform applies the last call first: a point is moved so that the centre is the origin,
    // then turned, then moved back.
    turn.translate(area.center().x(), area.center().y());
    turn.rotate(faceAngle(back), Qt::YAxis);
    turn.translate(-area.center().x(), -area.center().y());
    p.setTransform(turn, true);
    p.setFont(faceLabelFont());
    p.setPen(m_accent);
    const qreal labelH = QFontMetricsF(faceLabelFont()).height();
    p.drawText(QRectF(area.left(), area.top(), area.width(), labelH), Qt::AlignLeft | Qt::AlignVCenter,
               back ? tr("ANSWER") : tr("QUESTION"));
    QTextDocument *doc = back ? m_back.get() : m_front.get();
    // Set again here because the last measurement may have used another width, such as the 120 of
    // minimumSizeHint().
    doc->setTextWidth(std::max(1.0, area.width()));
    p.translate(area.left(), area.top() + labelH + faceSpacing);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    doc->documentLayout()->draw(&p, ctx);
    p.restore();
}

void FlashcardQuizView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int w = width();
    const QRectF card(0, 0, w, cardHeight(w));
    paintFace(p, false, card);
    paintFace(p, true, card);

    // The two hints cross-fade as the card turns.
    const QRectF hint(0, card.bottom() + partSpacing, w, hintHeight);
    const QColor tertiary = style::tertiaryText();
    const QFont font = quizFont(11, QFont::Medium);
    const QFontMetricsF fm(font);
    for (const bool back : {false, true}) {
        const qreal opacity = faceOpacity(back);
        if (opacity <= 0.001)
            continue;
        const QString text = back ? tr("Tap to see question") : tr("Tap to reveal answer");
        // Icon 12, gap 4, then the text: with 84 of text the row is 100 wide and starts 50 left of
        // the centre.
        const qreal total = 12 + 4 + fm.horizontalAdvance(text);
        const qreal left = hint.center().x() - total / 2;
        p.setOpacity(opacity);
        symbols::paint(p, QRectF(left, hint.center().y() - 6, 12, 12), namedSymbol(u"hand.tap"), tertiary, 11);
        p.setFont(font);
        p.setPen(tertiary);
        p.drawText(QRectF(left + 16, hint.top(), total, hint.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

void FlashcardQuizView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        flip();
    QWidget::mouseReleaseEvent(event);
}

} // namespace vesk
