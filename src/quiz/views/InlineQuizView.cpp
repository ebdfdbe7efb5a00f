/*
 * Shows one quiz card in a chat answer, either framed with a type badge and a save button or as
 * the bare card view. The widget for the card is picked from the kind of content held. A save
 * click runs the owner's callback and turns its result into one of two feedback flags, from which
 * the button's text, symbol and colour are derived. A delayed reset clears the flag and updates
 * the button again.
 */
#include "quiz/views/InlineQuizView.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "quiz/views/ChoiceQuizView.h"
#include "quiz/views/ClozeQuizView.h"
#include "quiz/views/FlashcardQuizView.h"
#include "quiz/views/MatchingQuizView.h"
#include "quiz/views/OcclusionQuizView.h"
#include "quiz/views/OrderingQuizView.h"
#include "quiz/views/QuizTile.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

// --- badge

QuizTypeBadge::QuizTypeBadge(QuizType type, QWidget *parent) : QWidget(parent), m_type(type)
{
    setObjectName(QStringLiteral("quizTypeBadge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString QuizTypeBadge::label(QuizType type)
{
    return quizTypeTitle(type);
}

QString QuizTypeBadge::symbolName(QuizType type)
{
    return namedSymbol(quizTypeInfo(type).symbol);
}

// Adds up the layout that paintEvent draws: 8 of padding, a 9 wide symbol, a gap of 4, the text
// and 8 of padding. A label 50.3 wide gives 79.3, rounded up to 80 so that the text is not cut.
// The numbers here and in paintEvent have to change together.
QSize QuizTypeBadge::sizeHint() const
{
    const QFontMetricsF fm(quizBadgeFont());
    return {int(std::ceil(8 + 9 + 4 + fm.horizontalAdvance(label(m_type)) + 8)), int(std::ceil(fm.height() + 6))};
}

void QuizTypeBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath capsule;
    // A radius of half the height turns both ends into half circles.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(capsule, fill());
    const QColor c = color();
    symbols::paint(p, QRectF(8, (box.height() - 9) / 2, 9, 9), symbolName(m_type), c, 9);
    p.setFont(quizBadgeFont());
    p.setPen(c);
    p.drawText(QRectF(8 + 9 + 4, 0, box.width() - 21, box.height()), Qt::AlignLeft | Qt::AlignVCenter, label(m_type));
}

// --- card view by type

QWidget *makeQuizCardView(const QuizContent &content, QWidget *parent, QRandomGenerator *random)
{
    // The first type that the content holds decides the view. `random` goes only to the two views
    // that shuffle.
    if (const auto *c = content.as<ClozeContent>())
        return new ClozeQuizView(*c, {}, clozeAccent(), parent);
    if (const auto *c = content.as<ChoiceContent>())
        return new ChoiceQuizView(*c, parent);
    if (const auto *c = content.as<FlashcardContent>())
        return new FlashcardQuizView(*c, false, flashcardAccent(), parent);
    if (const auto *c = content.as<OcclusionContent>())
        return new OcclusionQuizView(*c, {}, parent);
    if (const auto *c = content.as<MatchingContent>())
        return new MatchingQuizView(*c, random, parent);
    if (const auto *c = content.as<OrderingContent>())
        return new OrderingQuizView(*c, random, parent);
    // The constructor below adds the result to its layout without a check, so unmatched content
    // gives an empty widget, not null.
    return new QWidget(parent);
}

// --- inline card

InlineQuizView::InlineQuizView(QuizContent content, QuizCardSaveCallback onSaveToDeck, bool chromeless,
                               QWidget *parent, QRandomGenerator *random)
    : QWidget(parent), m_content(std::move(content)), m_onSave(std::move(onSaveToDeck)), m_chromeless(chromeless)
{
    setObjectName(QStringLiteral("inlineQuizView"));
    auto *column = new QVBoxLayout(this);
    column->setSpacing(10);
    // Chromeless stops early: badge, divider and button stay null even when a save action was
    // given, yet saveToDeck still runs that action if called directly.
    if (m_chromeless) {
        column->setContentsMargins(0, 0, 0, 0);
        // Reads the member, since the `content` parameter has already been moved from.
        m_card = makeQuizCardView(m_content, this, random);
        column->addWidget(m_card);
        return;
    }
    column->setContentsMargins(14, 14, 14, 14);
    m_badge = new QuizTypeBadge(m_content.type(), this);
    column->addWidget(m_badge, 0, Qt::AlignLeft);
    m_card = makeQuizCardView(m_content, this, random);
    column->addWidget(m_card);
    if (m_onSave) {
        m_divider = new QFrame(this);
        m_divider->setFrameShape(QFrame::HLine);
        m_divider->setFrameShadow(QFrame::Plain);
        m_divider->setFixedHeight(1);
        // HexArgb keeps the colour's alpha in the style sheet; the default name format would drop
        // it.
        m_divider->setStyleSheet(QStringLiteral("color: %1;").arg(style::primary(0.1).name(QColor::HexArgb)));
        column->addWidget(m_divider);
        auto *save = new QuizLabelButton(this);
        save->setObjectName(QStringLiteral("quizSaveButton"));
        connect(save, &QuizLabelButton::clicked, this, &InlineQuizView::saveToDeck);
        m_save = save;
        column->addWidget(m_save, 0, Qt::AlignLeft);
        refreshSave();
    }
}

void InlineQuizView::saveToDeck()
{
    if (!m_onSave)
        return;
    // Every click saves and schedules its own reset; none is cancelled.
    if (m_onSave(m_content)) {
        // Each reset clears only its own flag. After a success at 0 ms and a failure at 1000 ms
        // both are set: the button reads saved until 1500 ms, then failed until 2500 ms.
        m_showSaved = true;
        quizAfterDelay(this, feedbackMs, [this] {
            m_showSaved = false;
            refreshSave();
        });
    } else {
        m_showSaveFailed = true;
        quizAfterDelay(this, feedbackMs, [this] {
            m_showSaveFailed = false;
            refreshSave();
        });
    }
    refreshSave();
}

// saveText, saveSymbol and saveColor test the flags in the same order, so the button stays
// consistent while both are set.
QString InlineQuizView::saveText() const
{
    if (m_showSaved)
        return tr("Saved to Deck");
    if (m_showSaveFailed)
        return tr("Save Failed");
    return tr("Save to Deck");
}

QString InlineQuizView::saveSymbol() const
{
    if (m_showSaved)
        return namedSymbol(u"checkmark");
    if (m_showSaveFailed)
        return namedSymbol(u"exclamationmark.triangle");
    return namedSymbol(u"square.and.arrow.down");
}

QColor InlineQuizView::saveColor() const
{
    if (m_showSaved)
        return style::systemGreen();
    if (m_showSaveFailed)
        return style::systemRed();
    return quizAccent(m_content.type());
}

void InlineQuizView::refreshSave()
{
    // There is no button when chromeless or without a save action.
    if (m_save) {
        m_save->setSymbol(saveSymbol());
        m_save->setText(saveText());
        m_save->setColor(saveColor());
    }
}

void InlineQuizView::paintEvent(QPaintEvent *)
{
    if (m_chromeless)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintQuizPanel(p, QRectF(rect()), 12, controlBackground(this, 0.5), outlineColor());
}

} // namespace vesk
