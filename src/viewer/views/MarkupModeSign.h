#pragma once

// The sign over a PDF page while a markup tool is on (annotate mode with
// the highlight or underline tool): every selection the reader makes then
// becomes a mark, so the window says so, names the tool, and says how to
// select without marking and how to stop. "Done" ends the mode; so does
// Escape, through the tab's own shortcut. Drawn in the appearance's colours
// at every paint, so it reads in light and dark. Main thread.

#include "ui/ViewEnumerations.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QShortcut;

namespace vesk {

class DocumentViewModel;

class MarkupModeSign final : public QWidget
{
    Q_OBJECT
public:
    // Placed over the top centre of `parent`, which it follows in size.
    MarkupModeSign(DocumentViewModel *model, QWidget *parent);

    // The words shown for a tool; empty for none.
    [[nodiscard]] static QString titleFor(AnnotationTool tool);
    [[nodiscard]] static QString captionFor(AnnotationTool tool);
    [[nodiscard]] QString title() const { return titleFor(m_tool); }
    [[nodiscard]] QString caption() const { return captionFor(m_tool); }

    // Shown exactly while the tab is in annotate mode with a tool.
    void refresh();
    // Back to viewer mode without a tool.
    void endMode();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<DocumentViewModel> m_model;
    AnnotationTool m_tool = AnnotationTool::none;
    QPushButton *m_done;
    QShortcut *m_escape;
};

} // namespace vesk
