/*
 * Builds the panel's widgets once, then keeps them in step with the tab's selected annotation. A
 * change of document state runs selectionChanged, which hides the body when nothing is selected
 * and calls load when the selected mark is a different one. Edits travel the other way through the
 * handlers connected in the constructor: they turn a widget's value into the annotation's units,
 * store it in the working copy and hand it to the annotation view model. Two guards keep the
 * directions apart: m_loading silences the edit handlers while load fills the widgets, and
 * comparing with the copy drops values that are not new.
 */
#include "viewer/views/AnnotationPropertyPanel.h"

#include "ui/VeskStyle.h"
#include "ui/controls/ColorPickerButton.h"
#include "ui/controls/Symbols.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/annotations/AnnotationModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

namespace annotation_panel_detail {

QFrame *panelDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // HexArgb writes the alpha into the colour's name; the default form would drop it and give an
    // opaque line.
    line->setStyleSheet(QStringLiteral("color: %1;").arg(style::primary(0.12).name(QColor::HexArgb)));
    return line;
}

QFont panelCaptionFont() { return style::systemFont(11); }

// The layout is returned without a parent; setLayout or addLayout must take it, or nobody frees
// it.
QVBoxLayout *panelStack(int spacing)
{
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace annotation_panel_detail
using namespace annotation_panel_detail;

// Cuts off instead of rounding: 0.756 gives 75.6001 and reads 75%.
QString AnnotationPropertyPanel::opacityText(double opacity)
{
    // A tiny allowance so 0.3 (stored as 0.29999…) reads 30%, not 29%.
    return QStringLiteral("Opacity: %1%").arg(int(std::trunc(opacity * 100 + 1e-4)));
}

QString AnnotationPropertyPanel::lineWidthText(double width)
{
    return QStringLiteral("Line Width: ") + QString::asprintf("%.1f", width);
}

// The widgets come first, the edit handlers second, the first load last. Setting a slider's range
// moves its value from 0 to 1, so a handler connected before that would take 0.5 as the user's
// line width.
AnnotationPropertyPanel::AnnotationPropertyPanel(DocumentViewModel *viewModel, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_color(style::defaultAnnotationColor())
{
    setObjectName(QStringLiteral("annotationPropertyPanel"));
    auto *column = panelStack(12);
    setLayout(column);
    column->setContentsMargins(16, 16, 16, 16);
    auto *title = new QLabel(QStringLiteral("Annotation Properties"), this);
    title->setFont(style::systemFont(13, QFont::DemiBold));
    column->addWidget(title);

    m_body = new QWidget(this);
    auto *body = panelStack(12);
    m_body->setLayout(body);
    column->addWidget(m_body);
    // Takes up the spare height, so the title stays at the top even while the body is hidden.
    column->addStretch(1);

    auto *typeRow = new QHBoxLayout;
    typeRow->setContentsMargins(0, 0, 0, 0);
    auto *typeTitle = new QLabel(QStringLiteral("Type"), m_body);
    typeTitle->setFont(panelCaptionFont());
    m_type = new QLabel(m_body);
    m_type->setFont(panelCaptionFont());
    m_type->setForegroundRole(QPalette::PlaceholderText);
    typeRow->addWidget(typeTitle);
    typeRow->addStretch(1);
    typeRow->addWidget(m_type);
    body->addLayout(typeRow);
    body->addWidget(panelDivider(m_body));

    m_colorButton = new ColorPickerButton(QStringLiteral("Color"), m_color, m_body);
    body->addWidget(m_colorButton, 0, Qt::AlignLeft);

    auto *widthStack = panelStack(4);
    m_lineWidthLabel = new QLabel(m_body);
    m_lineWidthLabel->setFont(panelCaptionFont());
    m_lineWidthSlider = new QSlider(Qt::Horizontal, m_body);
    m_lineWidthSlider->setRange(1, 20);
    m_lineWidthSlider->setObjectName(QStringLiteral("lineWidthSlider"));
    widthStack->addWidget(m_lineWidthLabel);
    widthStack->addWidget(m_lineWidthSlider);
    body->addLayout(widthStack);

    auto *opacityStack = panelStack(4);
    m_opacityLabel = new QLabel(m_body);
    m_opacityLabel->setFont(panelCaptionFont());
    m_opacitySlider = new QSlider(Qt::Horizontal, m_body);
    m_opacitySlider->setRange(1, 10);
    m_opacitySlider->setObjectName(QStringLiteral("opacitySlider"));
    opacityStack->addWidget(m_opacityLabel);
    opacityStack->addWidget(m_opacitySlider);
    body->addLayout(opacityStack);
    body->addWidget(panelDivider(m_body));

    auto *contentsStack = panelStack(4);
    auto *contentsTitle = new QLabel(QStringLiteral("Contents"), m_body);
    contentsTitle->setFont(style::systemFont(11, QFont::Medium));
    m_editor = new QPlainTextEdit(m_body);
    m_editor->setFont(panelCaptionFont());
    m_editor->setMinimumHeight(60);
    m_editor->setMaximumHeight(120);
    m_editor->setFrameShape(QFrame::NoFrame);
    // The border in the secondary colour at 30 %.
    QColor border = style::secondaryText();
    // Scales the colour's own alpha instead of replacing it: an alpha of 0.5 becomes 0.15.
    border.setAlphaF(0.3f * border.alphaF());
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(%1, %2, %3, %4); }")
                                .arg(border.red())
                                .arg(border.green())
                                .arg(border.blue())
                                .arg(border.alphaF()));
    contentsStack->addWidget(contentsTitle);
    contentsStack->addWidget(m_editor);
    body->addLayout(contentsStack);
    body->addWidget(panelDivider(m_body));

    m_delete = new QPushButton(symbols::icon(QStringLiteral("trash"), style::systemRed(), 14),
                               QStringLiteral("Delete Annotation"), m_body);
    QPalette destructive = m_delete->palette();
    destructive.setColor(QPalette::ButtonText, style::systemRed());
    m_delete->setPalette(destructive);
    body->addWidget(m_delete, 0, Qt::AlignLeft);

    // Edits: each reaches the model only when it is the user's.
    connect(m_colorButton, &ColorPickerButton::colorChanged, this, [this](const QColor &c) {
        if (m_loading || c == m_color)
            return;
        m_color = c;
        if (auto a = selected(); a && m_viewModel)
            m_viewModel->annotation()->updateColor(*a, c);
    });
    connect(m_lineWidthSlider, &QSlider::valueChanged, this, [this](int v) {
        // The slider counts half points: position 3 is a width of 1.5. Halves are exact in a
        // double, so comparing with == is reliable for widths the slider itself produced.
        const double width = v * 0.5;
        if (m_loading || width == m_lineWidth)
            return;
        m_lineWidth = width;
        showLabels();
        if (auto a = selected(); a && m_viewModel)
            m_viewModel->annotation()->updateLineWidth(*a, width);
    });
    connect(m_opacitySlider, &QSlider::valueChanged, this, [this](int v) {
        // Tenths: position 8 is an opacity of 0.8.
        const double opacity = v / 10.0;
        if (m_loading || opacity == m_opacity)
            return;
        m_opacity = opacity;
        showLabels();
        if (auto a = selected(); a && m_viewModel)
            m_viewModel->annotation()->updateOpacity(*a, opacity);
    });
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_editor->toPlainText();
        if (m_loading || text == m_contents)
            return;
        // Once stored, the same text arriving in another textChanged is dropped by the check
        // above.
        m_contents = text;
        if (auto a = selected(); a && m_viewModel)
            m_viewModel->annotation()->updateContents(*a, text);
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (auto a = selected(); a && m_viewModel)
            m_viewModel->annotation()->deleteAnnotation(*a);
    });

    if (viewModel)
        connect(viewModel->state(), &DocumentState::changed, this, &AnnotationPropertyPanel::selectionChanged);
    // selectionChanged returns early when nothing is selected, so the labels get their starting
    // texts (1.5 and 100%) here.
    showLabels();
    selectionChanged();
}

bool AnnotationPropertyPanel::isShowingAnnotation() const
{
    // isHidden tells whether the body itself was hidden, so the answer holds even while the panel
    // or its window is not on screen; isVisible would then be false.
    return !m_body->isHidden();
}

// Read from the state at each call, so an edit goes to the annotation selected now, not to the
// value kept in m_loadedFor. None when the view model is gone.
std::optional<pdf::PDFAnnotation> AnnotationPropertyPanel::selected() const
{
    return m_viewModel ? m_viewModel->state()->selectedAnnotation() : std::nullopt;
}

void AnnotationPropertyPanel::selectionChanged()
{
    const std::optional<pdf::PDFAnnotation> annotation = selected();
    m_body->setHidden(!annotation);
    if (!annotation)
        return;
    // The same mark written again (a new value after an edit) keeps the
    // copies: reloading would move the editor's cursor under the typist.
    const bool same = m_loadedFor && isSameAnnotation(*m_loadedFor, *annotation);
    // Refreshed for the same mark too, so the next comparison is against its newest value. It is
    // not cleared when the selection goes, so selecting that mark again keeps the copies.
    m_loadedFor = annotation;
    if (!same)
        load(*annotation);
}

// Copies are set first and the widgets after them, all under m_loading. The widgets can hold less
// than the copies: a width of 15 asks for position 30, which the slider limits to 20, while the
// label still reads 15.0. The handler must stay silent here, or it would turn that 15 into 10 and
// write it to the annotation.
void AnnotationPropertyPanel::load(const pdf::PDFAnnotation &annotation)
{
    m_loading = true;
    m_type->setText(annotation.type && !annotation.type->isEmpty() ? *annotation.type : QStringLiteral("Unknown"));
    m_color = annotation.color.value_or(style::defaultAnnotationColor());
    m_lineWidth = annotation.border ? annotation.border->width : 1.5;
    // Opacity is the alpha of the annotation's colour; without a valid colour it counts as fully
    // opaque.
    m_opacity = annotation.color && annotation.color->isValid() ? double(annotation.color->alphaF()) : 1.0;
    m_contents = annotation.contents.value_or(QString());
    m_colorButton->setColor(m_color);
    m_lineWidthSlider->setValue(int(std::lround(m_lineWidth * 2)));
    // Rounds to the nearest tenth: 0.42 puts the slider at 4 while the label reads 42%. An opacity
    // of 0 rests at the slider's lowest position, 1.
    m_opacitySlider->setValue(int(std::lround(m_opacity * 10)));
    // setPlainText resets the cursor and the undo history, so it is skipped when the text is
    // already there.
    if (m_editor->toPlainText() != m_contents)
        m_editor->setPlainText(m_contents);
    showLabels();
    m_loading = false;
}

// Shows the copies, not the slider positions, so values between two steps are displayed as they
// are.
void AnnotationPropertyPanel::showLabels()
{
    m_lineWidthLabel->setText(lineWidthText(m_lineWidth));
    m_opacityLabel->setText(opacityText(m_opacity));
}

} // namespace vesk
