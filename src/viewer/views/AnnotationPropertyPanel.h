#pragma once

// Edits the annotation selected in a PDF tab: colour, line width, opacity
// and contents, and deletes it. Every edit goes to the tab's annotation
// model (which changes the PDF, writes the row and marks the document
// edited).
//
// Working copies: loaded from the selected annotation when the panel is made
// and whenever another annotation becomes the selected one; loading runs no
// change handler, so selecting a mark changes nothing (no border, no empty
// contents, no row, the document stays unedited). Only the user's edits
// reach the model, one call per edit. When the selection goes, the copies
// keep their last values. Main thread.

#include "platform/pdf/PDFAnnotation.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace vesk {

class ColorPickerButton;
class DocumentViewModel;

class AnnotationPropertyPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit AnnotationPropertyPanel(DocumentViewModel *viewModel, QWidget *parent = nullptr);

    [[nodiscard]] QColor color() const { return m_color; }
    [[nodiscard]] double lineWidth() const { return m_lineWidth; }
    [[nodiscard]] double opacity() const { return m_opacity; }
    [[nodiscard]] const QString &contents() const { return m_contents; }
    // Whether the editing part (below the title) is shown.
    [[nodiscard]] bool isShowingAnnotation() const;

    [[nodiscard]] QLabel *typeLabel() const { return m_type; }
    [[nodiscard]] QLabel *lineWidthLabel() const { return m_lineWidthLabel; }
    [[nodiscard]] QLabel *opacityLabel() const { return m_opacityLabel; }
    [[nodiscard]] ColorPickerButton *colorButton() const { return m_colorButton; }
    // Steps of 0.5 from 0.5 to 10 (values 1-20).
    [[nodiscard]] QSlider *lineWidthSlider() const { return m_lineWidthSlider; }
    // Steps of 0.1 from 0.1 to 1 (values 1-10).
    [[nodiscard]] QSlider *opacitySlider() const { return m_opacitySlider; }
    [[nodiscard]] QPlainTextEdit *contentsEditor() const { return m_editor; }
    [[nodiscard]] QPushButton *deleteButton() const { return m_delete; }

    // "Opacity: 80%" (truncated) and "Line Width: 1.5".
    [[nodiscard]] static QString opacityText(double opacity);
    [[nodiscard]] static QString lineWidthText(double width);

private:
    void selectionChanged();
    void load(const pdf::PDFAnnotation &annotation);
    void showLabels();
    [[nodiscard]] std::optional<pdf::PDFAnnotation> selected() const;

    QPointer<DocumentViewModel> m_viewModel;
    QColor m_color;
    double m_lineWidth = 1.5;
    double m_opacity = 1.0;
    QString m_contents;
    std::optional<pdf::PDFAnnotation> m_loadedFor;
    bool m_loading = false;

    QWidget *m_body = nullptr;
    QLabel *m_type = nullptr;
    ColorPickerButton *m_colorButton = nullptr;
    QLabel *m_lineWidthLabel = nullptr;
    QSlider *m_lineWidthSlider = nullptr;
    QLabel *m_opacityLabel = nullptr;
    QSlider *m_opacitySlider = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    QPushButton *m_delete = nullptr;
};

} // namespace vesk
