#pragma once

// The button row under a region captured in snapshot mode: mark it with a
// rectangle annotation (in the capture's colour, or one from the palette),
// send its image to the chat, copy the image, add it to the current note.
//
// The region is kept in page space. Its image is rendered at 300 DPI on a
// worker thread each time an image action is pressed (never at capture
// time); meanwhile the pressed button spins and the other image actions
// wait. A popup that goes first drops the late image. A region over the PDF
// layer's pixel cap gets no image: the popup says so and stays.
//
// One area popup at a time (current()); its own actions, the application
// or window going inactive, a window resize and the view leaving the front
// close it; a press elsewhere does not.
//
// Main thread, apart from renderAreaImage.

#include "ui/controls/PopupControls.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/popups/FloatingPopup.h"

#include <QByteArray>
#include <QFuture>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace vesk::pdf {
class PDFPage;
}

namespace vesk {

inline constexpr double kAreaImageDPI = 300.0;

struct AreaImage
{
    std::optional<QByteArray> png;
    bool tooLarge = false; // refused by the pixel cap
};

// The region of the page at 300 DPI on white, as PNG. Blocks; any thread.
[[nodiscard]] AreaImage renderAreaImage(const std::shared_ptr<pdf::PDFPage> &page, const QRectF &region);

// Left part (x < 28) applies the area annotation in `currentColor`, shown
// by the bar under the icon; the right part opens the palette. Hovering
// either part highlights the whole button.
class AreaSplitButton final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int iconWidth = 28;
    AreaSplitButton(const QColor &currentColor, std::function<void()> onAreaClick,
                    std::function<void()> onChevronClick, QWidget *parent = nullptr);
    [[nodiscard]] QColor currentColor() const { return m_color; }
    [[nodiscard]] bool isHighlighted() const { return m_iconHovered || m_chevronHovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void hoverAt(QPointF point);

    QColor m_color;
    std::function<void()> m_onAreaClick;
    std::function<void()> m_onChevronClick;
    bool m_iconHovered = false;
    bool m_chevronHovered = false;
    bool m_pressed = false;
};

class AreaSelectionPopupPanel final : public FloatingPopup
{
    Q_OBJECT
public:
    // `anchorPoint` is the bottom centre of the dragged rectangle in the
    // space of page `pageIndex`.
    AreaSelectionPopupPanel(DocumentViewModel *model, VeskloreView *view, const QRectF &pdfRect, int pageIndex,
                            const QColor &annotationColor, QPointF anchorPoint, std::function<void()> onDismiss);
    ~AreaSelectionPopupPanel() override;

    // Dismisses the current popup and shows this one in its place.
    void present();
    [[nodiscard]] static AreaSelectionPopupPanel *current();

    [[nodiscard]] QRectF pdfRect() const { return m_pdfRect; }
    [[nodiscard]] int pageIndex() const { return m_pageIndex; }
    [[nodiscard]] QColor annotationColor() const { return m_annotationColor; }
    [[nodiscard]] AreaSplitButton *splitButton() const { return m_split; }
    [[nodiscard]] PopupIconButton *button(const QString &tooltip) const;
    // The note under the buttons ("too large"); empty while hidden.
    [[nodiscard]] QString message() const;
    [[nodiscard]] bool isRendering() const { return m_rendering; }
    // The running render (for tests that close the popup under it).
    [[nodiscard]] QFuture<AreaImage> pendingRender() const { return m_render; }

    void addAreaAnnotation(const QColor &color);
    void toggleColorSubPanel();
    void addToChat();
    void copyImage();
    void addToNotes();

    static const QString tooLargeMessage;

private:
    QPoint originFor(QPointF anchor, QSize size, QSize window) const override;
    void buildContent();
    // Renders on a worker, then runs `use` with the image unless the popup
    // went first; ignored while a render runs.
    void withImage(PopupIconButton *button, std::function<void(const std::optional<QByteArray> &)> use);
    void showMessage(const QString &text);

    QPointer<DocumentViewModel> m_model;
    QRectF m_pdfRect;
    int m_pageIndex;
    QColor m_annotationColor;
    AreaSplitButton *m_split = nullptr;
    QLabel *m_message = nullptr;
    bool m_rendering = false;
    QFuture<AreaImage> m_render;
};

} // namespace vesk
