/*
 * Turns cloze text into a flow of labels and clickable gaps, and tracks which gap ids are open.
 * The constructor cuts the text once and builds one widget per segment. A click travels from the
 * gap's clicked signal to reveal(), which records the id, and refresh() then opens the matching
 * gaps and updates the hint row. The set of ids in the card decides what is open; a gap does not
 * open itself, it only animates the change it is told about.
 */
#include "quiz/views/ClozeQuizView.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/FlowLayout.h"
#include "ui/controls/Symbols.h"
#include "quiz/views/QuizViewStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QGlyphRun>
#include <QRegularExpression>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

const QString placeholderText = QStringLiteral("\uFF1F\uFF1F\uFF1F");

// What the placeholder paints: the full-width marks, or plain ones where no
// installed font has a glyph for them (a box would read as a fault).
const QString &paintedPlaceholder()
{
    // Worked out once, on the first call, and kept for the life of the program. The text is really
    // laid out so that font fallback has its say first; glyph index 0 in a resulting run means
    // that no font could supply the character.
    static const QString painted = [] {
        QTextLayout layout(placeholderText, quizFont(13, QFont::DemiBold));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun &run : layout.glyphRuns())
            for (quint32 glyph : run.glyphIndexes())
                if (glyph == 0)
                    return QStringLiteral("? ? ?");
        return placeholderText;
    }();
    return painted;
}

QFont answerFont() { return quizFont(15, QFont::DemiBold); }
QFont placeholderFont() { return quizFont(13, QFont::DemiBold); }

} // namespace

// The lazy answer stops at the first "::", and whatever follows it up to the braces is matched but
// dropped. "The {{c1::heart::organ}} pumps" gives text "The ", a gap "heart" with id c1, and text
// " pumps". An answer cannot contain "}", and markup that does not match stays in the text.
QList<ClozeSegment> ClozeQuizView::parseSegments(const QString &text)
{
    // Built anew on each call, as the content is.
    const QRegularExpression gap(QStringLiteral(R"(\{\{(c\d+)::([^}]*?)(?:::[^}]*)?\}\})"));
    if (!gap.isValid())
        return text.isEmpty() ? QList<ClozeSegment>{} : QList<ClozeSegment>{{ClozeSegment::Kind::text, text, {}}};
    QList<ClozeSegment> out;
    qsizetype start = 0;
    auto it = gap.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Skipped when two gaps touch or the text begins with one, so no empty text segment
        // arises.
        if (m.capturedStart() > start)
            out.append({ClozeSegment::Kind::text, text.mid(start, m.capturedStart() - start), {}});
        out.append({ClozeSegment::Kind::cloze, m.captured(2), m.captured(1)});
        start = m.capturedEnd();
    }
    // The tail after the last gap, or the whole text when there was none; empty input gives an
    // empty list.
    if (start < text.size())
        out.append({ClozeSegment::Kind::text, text.mid(start), {}});
    return out;
}

int ClozeQuizView::gapCount(const QString &text)
{
    const QRegularExpression opening(QStringLiteral(R"(\{\{(c\d+)::)"));
    // -1 stands for a pattern that did not compile; isHintShown() then keeps the hint hidden.
    if (!opening.isValid())
        return -1;
    int count = 0;
    auto it = opening.globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

ClozeQuizView::ClozeQuizView(ClozeContent content, QSet<QString> revealed, QColor accent, QWidget *parent)
    : QWidget(parent), m_content(std::move(content)), m_revealed(std::move(revealed)), m_accent(accent)
{
    setObjectName(QStringLiteral("clozeQuizView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *flowHost = new QWidget(this);
    flowHost->setObjectName(QStringLiteral("clozeFlow"));
    // A long unbroken run must not widen the whole answer: it is clipped.
    flowHost->setMinimumWidth(1);
    auto *flow = new FlowLayout(flowHost, 3);
    flow->setContentsMargins(0, 0, 0, 0);
    // m_segments and m_segmentViews are filled in the same order and stay parallel.
    m_segments = parseSegments(m_content.text);
    for (const ClozeSegment &segment : std::as_const(m_segments)) {
        if (segment.kind == ClozeSegment::Kind::text) {
            QLabel *label = quizLabel(segment.text, 15, QFont::Normal, QColor(), flowHost,
                                      false);
            flow->addWidget(label);
            m_segmentViews.append(label);
        } else {
            // An id already in the revealed set starts open and at full progress, so it appears
            // without the animation.
            auto *gap = new ClozeGapView(segment.id, segment.text, m_accent, m_revealed.contains(segment.id), flowHost);
            connect(gap, &ClozeGapView::clicked, this, &ClozeQuizView::reveal);
            flow->addWidget(gap);
            m_segmentViews.append(gap);
        }
    }
    column->addWidget(flowHost);

    m_hintRow = new QWidget(this);
    m_hintRow->setObjectName(QStringLiteral("clozeHint"));
    auto *hintLayout = new QHBoxLayout(m_hintRow);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(5);
    auto *bulb = new QLabel(m_hintRow);
    bulb->setPixmap(symbols::pixmap(namedSymbol(u"lightbulb"), style::tertiaryText(), 10, devicePixelRatioF()));
    hintLayout->addWidget(bulb, 0, Qt::AlignTop);
    QLabel *hintText = quizLabel(m_content.hint.value_or(QString()), 12, QFont::Normal, style::tertiaryText(), m_hintRow);
    hintText->setObjectName(QStringLiteral("clozeHintText"));
    hintText->setFont(clozeHintFont());
    hintLayout->addWidget(hintText, 1);
    column->addWidget(m_hintRow);
    refresh();
}

bool ClozeQuizView::isHintShown() const
{
    if (!m_content.hint || m_content.hint->isEmpty())
        return false;
    const int openings = gapCount(m_content.text);
    return openings >= 0 && m_revealed.size() < openings;
}

void ClozeQuizView::reveal(const QString &id)
{
    if (m_revealed.contains(id))
        return;
    // The id must be in the set before refresh(), which reads the set to decide which gaps open.
    m_revealed.insert(id);
    refresh();
}

// Safe to repeat: a gap already in the wanted state returns early and does not restart its
// animation. Text labels fail the cast and are passed over.
void ClozeQuizView::refresh()
{
    for (QWidget *w : std::as_const(m_segmentViews))
        if (auto *gap = qobject_cast<ClozeGapView *>(w))
            gap->setRevealed(m_revealed.contains(gap->id()));
    m_hintRow->setVisible(isHintShown());
}

// --- gap

ClozeGapView::ClozeGapView(QString id, QString answer, QColor accent, bool revealed, QWidget *parent)
    : QWidget(parent), m_id(std::move(id)), m_answer(std::move(answer)), m_accent(accent), m_revealed(revealed),
      m_progress(revealed ? 1 : 0)
{
    setObjectName(QStringLiteral("clozeGap"));
    setCursor(revealed ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Fixed in both directions, so the layout keeps the gap at its sizeHint() and the capsule hugs
    // its text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ClozeGapView::setRevealed(bool revealed)
{
    if (revealed == m_revealed || !revealed) // a gap never hides again
        return;
    m_revealed = true;
    setCursor(Qt::ArrowCursor);
    // The answer rarely measures the same as the placeholder, so the layout must ask for the size
    // again.
    updateGeometry();
    m_progress = 0;
    // The property is addressed by name, so the string must match the Q_PROPERTY in the class. Its
    // setter repaints at each new value.
    animateSpring(this, "revealProgress", 1.0, clozeRevealSpring);
    update();
}

QString ClozeGapView::shownText() const { return m_revealed ? m_answer : placeholderText; }

void ClozeGapView::setRevealProgress(qreal progress)
{
    m_progress = progress;
    update();
}

// The size depends on the state, not on the animation progress. An answer 30.2 wide gives 31 + 14
// = 45, the 14 leaving 7 on either side of the centred text; a placeholder is at least 46 + 14 =
// 60 wide.
QSize ClozeGapView::sizeHint() const
{
    if (m_revealed) {
        const QFontMetricsF fm(answerFont());
        return {int(std::ceil(fm.horizontalAdvance(m_answer))) + 14, int(std::ceil(fm.height())) + 2};
    }
    const QFontMetricsF fm(placeholderFont());
    const int w = std::max(46, int(std::ceil(fm.horizontalAdvance(placeholderText))));
    // As tall as a line of the text around it.
    const int h = std::max(int(std::ceil(fm.height())), int(std::ceil(QFontMetricsF(quizFont(15)).height())));
    return {w + 14, h + 2};
}

void ClozeGapView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const qreal radius = box.height() / 2;
    if (m_revealed) {
        // Scales up from 0.6 about the centre while it fades in.
        const qreal t = std::clamp(m_progress, 0.0, 1.5);
        // Progress may overshoot 1. Opacity stops at 1 while the scale follows up to 0.6 + 0.4 *
        // 1.5 = 1.2, which keeps the bounce visible.
        p.setOpacity(std::clamp(t, 0.0, 1.0));
        const qreal scale = 0.6 + 0.4 * t;
        // Moves the centre to the origin, scales, and moves it back; without the pair of shifts
        // the capsule would grow out of its top left corner.
        p.translate(box.center());
        p.scale(scale, scale);
        p.translate(-box.center());
        QPainterPath capsule;
        capsule.addRoundedRect(box, radius, radius);
        p.fillPath(capsule, withOpacity(m_accent, 0.14));
        p.setFont(answerFont());
        p.setPen(m_accent);
        p.drawText(box, Qt::AlignCenter, m_answer);
        return;
    }
    QPainterPath capsule;
    capsule.addRoundedRect(box, radius, radius);
    p.fillPath(capsule, withOpacity(m_accent, 0.06));
    QPen dash(withOpacity(m_accent, 0.5), 1);
    dash.setDashPattern({3, 2});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    // The 1-wide pen is centred on its path, so half a unit of inset keeps the whole outline
    // inside the widget.
    const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    p.setFont(placeholderFont());
    p.setPen(m_accent);
    p.drawText(box, Qt::AlignCenter, paintedPlaceholder());
}

void ClozeGapView::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release with the pointer still inside, so dragging off the gap cancels the click.
    if (!m_revealed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_id);
    QWidget::mouseReleaseEvent(event);
}

} // namespace vesk
