/*
 * Keeps two things in step: m_pageRange, the value reported to the caller, and m_fields, what the
 * controls hold for each mode. Inward, load() turns the range into fields and showFields() puts
 * them on screen. Outward, an edit changes m_fields first, and write() then reports the range
 * built from them, but only for the mode that is active. The order of allCases<PageRangeMode>()
 * links the picker's segments to the pages of the stack.
 */
#include "pdftools/views/PageRangeSelector.h"

#include "pdftools/views/SegmentedPicker.h"
#include "pdftools/views/ToolSheetStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vesk {

namespace {

// One label per mode in the order of allCases, so a segment's index can be turned back into its
// mode.
QStringList modeLabels()
{
    QStringList labels;
    for (PageRangeMode mode : allCases<PageRangeMode>())
        labels << toRawValue(mode);
    return labels;
}

// Has no validator: any text can be typed, and fieldEdited() decides what counts.
QLineEdit *numberField(const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFixedWidth(60);
    return field;
}

} // namespace

PageRangeSelector::PageRangeSelector(const PageRange &pageRange, qint64 totalPages, QWidget *parent)
    : QWidget(parent), m_pageRange(pageRange), m_totalPages(totalPages),
      m_modePicker(new SegmentedPicker(QStringLiteral("Pages:"), modeLabels(), this)),
      m_stack(new QStackedWidget(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_modePicker);
    column->addWidget(m_stack);

    m_allCaption = tool_style::label(QString(), tool_style::caption(), style::secondaryText(), m_stack);
    // The pages are added as all, range, custom. showPage() is given a mode's index in allCases,
    // so the two orders have to agree.
    m_stack->addWidget(m_allCaption);

    auto *rangeRow = new QWidget(m_stack);
    auto *row = new QHBoxLayout(rangeRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("From:"), rangeRow));
    m_start = numberField(QStringLiteral("Start"), rangeRow);
    row->addWidget(m_start);
    row->addWidget(new QLabel(QStringLiteral("To:"), rangeRow));
    m_end = numberField(QStringLiteral("End"), rangeRow);
    row->addWidget(m_end);
    row->addStretch(1);
    m_stack->addWidget(rangeRow);

    auto *customBlock = new QWidget(m_stack);
    auto *customColumn = new QVBoxLayout(customBlock);
    customColumn->setContentsMargins(0, 0, 0, 0);
    customColumn->setSpacing(4);
    m_custom = new QLineEdit(customBlock);
    m_custom->setPlaceholderText(QStringLiteral("e.g., 1, 3, 5-8, 12"));
    customColumn->addWidget(m_custom);
    customColumn->addWidget(tool_style::label(QStringLiteral("Enter page numbers and/or ranges separated by commas"),
                                              tool_style::caption2(), style::secondaryText(), customBlock));
    m_stack->addWidget(customBlock);

    connect(m_modePicker, &SegmentedPicker::chosen, this,
            [this](int index) { pickMode(allCases<PageRangeMode>().value(index, PageRangeMode::all)); });
    // textEdited fires for the user's typing only, not for setText(), so showFields() can fill the
    // fields without reporting a change.
    connect(m_start, &QLineEdit::textEdited, this, [this] { fieldEdited(m_start, m_fields.startPage); });
    connect(m_end, &QLineEdit::textEdited, this, [this] { fieldEdited(m_end, m_fields.endPage); });
    // Leaving a field shows its value again in the locale's format.
    connect(m_start, &QLineEdit::editingFinished, this, [this] { showFields(); });
    connect(m_end, &QLineEdit::editingFinished, this, [this] { showFields(); });
    connect(m_custom, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Kept in any mode, but reported only while the custom list is the active one.
        m_fields.customText = text;
        if (m_fields.mode == PageRangeMode::custom)
            write(pageRangeFromCustomText(text, m_totalPages));
    });
    load();
}

void PageRangeSelector::setPageRange(const PageRange &range)
{
    m_pageRange = range;
    load();
}

void PageRangeSelector::showEvent(QShowEvent *event)
{
    load();
    QWidget::showEvent(event);
}

void PageRangeSelector::load()
{
    // The present fields go in along with the range, and the result replaces them as a whole.
    m_fields = readPageRange(m_pageRange, m_fields, m_totalPages);
    showFields();
}

void PageRangeSelector::showFields()
{
    const QLocale locale;
    m_modePicker->setCurrentIndex(int(allCases<PageRangeMode>().indexOf(m_fields.mode)));
    showPage(int(allCases<PageRangeMode>().indexOf(m_fields.mode)));
    m_allCaption->setText(QStringLiteral("All ") + QString::number(m_totalPages) + QStringLiteral(" pages"));
    // A field being typed in is left alone, or its text and cursor would change under the user.
    // Pressing Enter keeps the focus and so the text; moving on to another field brings back the
    // last valid number in place of, say, "abc".
    if (!m_start->hasFocus())
        m_start->setText(locale.toString(m_fields.startPage));
    if (!m_end->hasFocus())
        m_end->setText(locale.toString(m_fields.endPage));
    // Setting even the same text would move the cursor to the end.
    if (m_custom->text() != m_fields.customText)
        m_custom->setText(m_fields.customText);
}

void PageRangeSelector::showPage(int index)
{
    // The stack takes the height of the block shown, not of the tallest.
    for (int i = 0; i < m_stack->count(); ++i)
        m_stack->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                          i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_stack->setCurrentIndex(index);
    m_stack->adjustSize();
    // Tells the surrounding layout that the height wanted may have changed.
    updateGeometry();
}

// Reports a range at once, built from what the mode's fields already hold. The fields of the other
// modes stay, so switching back brings their values back.
void PageRangeSelector::pickMode(PageRangeMode mode)
{
    m_fields.mode = mode;
    showPage(int(allCases<PageRangeMode>().indexOf(mode)));
    switch (mode) {
    case PageRangeMode::all: write(PageRange::all()); break;
    case PageRangeMode::range: write(rangeFromFields(m_fields.startPage, m_fields.endPage, m_totalPages)); break;
    case PageRangeMode::custom: write(pageRangeFromCustomText(m_fields.customText, m_totalPages)); break;
    }
}

// value refers to the start or end page inside m_fields. It is stored before the range is built,
// since rangeFromFields() is passed both numbers from there. With 12 in the field, typing on to
// "12x" or clearing it changes nothing and reports nothing.
void PageRangeSelector::fieldEdited(QLineEdit *field, qint64 &value)
{
    bool ok = false;
    const qint64 typed = QLocale().toLongLong(field->text().trimmed(), &ok);
    if (!ok)
        return; // keep the last valid number
    value = typed;
    if (m_fields.mode == PageRangeMode::range)
        write(rangeFromFields(m_fields.startPage, m_fields.endPage, m_totalPages));
}

void PageRangeSelector::write(const PageRange &range)
{
    // The caller's binding takes every change; reading it back into the
    // fields waits for the next showing, as the fields are being edited.
    m_pageRange = range;
    emit pageRangeChanged(range);
}

} // namespace vesk
