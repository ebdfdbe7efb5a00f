/*
 * Presents a multiple-choice question as a column of clickable tiles with a Submit button and an
 * explanation below. Tile clicks and the button change only m_selected and m_submitted; refresh()
 * then derives the tiles' looks, their clickability and the visibility of button and explanation
 * from those two. Submission is final, since no path here clears m_submitted.
 */
#include "quiz/views/ChoiceQuizView.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "quiz/views/QuizViewStyles.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

// The tests run in order, so the correct option wins over the selection. With option 1 chosen,
// option 2 correct and the card submitted, row 2 gets the green check, row 1 the red cross and row
// 0 a plain circle. Until submission correctIndex changes nothing, so the look never gives the
// answer away.
QuizTile::Look choiceRowLook(int index, std::optional<int> selected, bool submitted, qint64 correctIndex)
{
    QuizTile::Look look;
    const bool isSelected = selected && *selected == index;
    if (submitted && index == correctIndex) {
        look.symbol = namedSymbol(u"checkmark.circle.fill");
        look.symbolColor = style::systemGreen();
    } else if (submitted && isSelected) {
        look.symbol = namedSymbol(u"xmark.circle.fill");
        look.symbolColor = style::systemRed();
    } else if (isSelected) {
        look.symbol = namedSymbol(u"circle.inset.filled");
        look.symbolColor = style::accent();
    } else {
        look.symbol = namedSymbol(u"circle");
        look.symbolColor = style::secondaryText();
    }
    if (submitted && index == correctIndex)
        look.fill = withOpacity(style::systemGreen(), 0.1);
    else if (submitted && isSelected)
        look.fill = withOpacity(style::systemRed(), 0.1);
    // Reuses the symbol colour picked above, so it has to come after that choice: accent before
    // submission, then green or red.
    if (isSelected) {
        look.border = look.symbolColor;
        look.borderWidth = 1.5;
    }
    return look;
}

ChoiceQuizView::ChoiceQuizView(ChoiceContent content, QWidget *parent)
    : QWidget(parent), m_content(std::move(content))
{
    setObjectName(QStringLiteral("choiceQuizView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    QLabel *question = quizLabel(m_content.question, 13, QFont::Medium, QColor(), this);
    question->setObjectName(QStringLiteral("choiceQuestion"));
    column->addWidget(question);

    for (int i = 0; i < m_content.choices.size(); ++i) {
        auto *row = new QuizTile(m_content.choices.at(i), 13, QFont::Normal, this);
        row->setObjectName(QStringLiteral("choiceRow"));
        // The index is captured by value; it matches the tile's place in m_rows and its option in
        // the content.
        connect(row, &QuizTile::clicked, this, [this, i] { choose(i); });
        column->addWidget(row);
        m_rows.append(row);
    }

    m_submit = new QPushButton(tr("Submit"), this);
    m_submit->setObjectName(QStringLiteral("choiceSubmit"));
    m_submit->setFont(quizFont(11));
    m_submit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_submit, &QPushButton::clicked, this, &ChoiceQuizView::submit);
    column->addWidget(m_submit, 0, Qt::AlignLeft);

    // Created even without an explanation, so refresh() can use the pointer unchecked and merely
    // hides the label.
    m_explanation = quizLabel(m_content.explanation.value_or(QString()), 12, QFont::Normal, style::secondaryText(), this);
    m_explanation->setObjectName(QStringLiteral("choiceExplanation"));
    m_explanation->setContentsMargins(0, 4, 0, 0);
    column->addWidget(m_explanation);
    refresh();
}

void ChoiceQuizView::choose(int index)
{
    // Before submission a new choice simply replaces the old one.
    if (m_submitted || index < 0 || index >= m_content.choices.size())
        return;
    m_selected = index;
    refresh();
}

void ChoiceQuizView::submit()
{
    if (m_submitted || !m_selected)
        return;
    m_submitted = true;
    refresh();
}

void ChoiceQuizView::refresh()
{
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows.at(i)->setLook(choiceRowLook(i, m_selected, m_submitted, m_content.correctIndex));
        m_rows.at(i)->setClickable(!m_submitted);
    }
    m_submit->setVisible(!m_submitted && m_selected.has_value());
    m_explanation->setVisible(m_submitted && m_content.explanation.has_value());
}

} // namespace vesk
