/*
 * Builds the button row for a captured page region and carries out its actions. The constructor
 * fills the row, then present() replaces the popup tracked in g_current and shows this one. The
 * three image actions go through withImage(), which renders on the worker pool and hands the PNG
 * back on the main thread, while the rectangle mark is written straight to the page or queued
 * behind a running save. The clicks wired here check that the popup still exists and is not fading
 * out, because dismissal is animated and the widget lives on for a while after dismiss().
 */
#include "viewer/views/popups/AreaSelectionPopup.h"

#include "notes/NotesViewModel.h"
#include "translation/TranslationViewModel.h"
#include "voice/VoiceViewModel.h"
#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/PopupControls.h"
#include "ui/controls/Symbols.h"
#include "chat/ChatViewModel.h"
#include "library/support/LogCategory.h"
#include "library/support/Preferences.h"
#include "platform/core/Error.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/PDFRenderingService.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/views/VeskloreView.h"
#include "platform/core/FutureWatch.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {

namespace {

// Tracks the popup without owning it. The QPointer turns null by itself if the popup is destroyed
// along with its window and never gets as far as the dismissed signal.
QPointer<AreaSelectionPopupPanel> g_current;

QColor labelColor() { return QApplication::palette().color(QPalette::WindowText); }

} // namespace

const QString AreaSelectionPopupPanel::tooLargeMessage =
    QStringLiteral("This area is too large to capture as an image.");

// Touches no widget and no shared state, which is what lets withImage() run it on a worker. A null
// page gives a result with no PNG and tooLarge false, so callers can tell "nothing rendered" from
// "refused for size" by the flag alone.
AreaImage renderAreaImage(const std::shared_ptr<pdf::PDFPage> &page, const QRectF &region)
{
    AreaImage result;
    if (!page)
        return result;
    // tooLarge is filled through the out parameter, so it has to be read from the result and
    // cannot be inferred from the missing image.
    const std::optional<QImage> image =
        PDFRenderingService().renderRegionImage(*page, region, kAreaImageDPI, &result.tooLarge);
    if (image)
        result.png = style::pngData(*image);
    return result;
}

// --- AreaSplitButton -------------------------------------------------------------

AreaSplitButton::AreaSplitButton(const QColor &currentColor, std::function<void()> onAreaClick,
                                 std::function<void()> onChevronClick, QWidget *parent)
    : QWidget(parent), m_color(currentColor), m_onAreaClick(std::move(onAreaClick)),
      m_onChevronClick(std::move(onChevronClick))
{
    // The fixed size is what the paint offsets and the split at iconWidth count on: 28 pixels for
    // the icon part and the remaining 16 for the chevron.
    setFixedSize(44, 32);
    setToolTip(QStringLiteral("Area Annotation"));
    setAccessibleName(QStringLiteral("Area Annotation"));
    setObjectName(QStringLiteral("Area Annotation"));
    // Without tracking, move events arrive only while a button is held, and the hover state would
    // not follow the pointer between the two parts.
    setMouseTracking(true);
}

// The pressed tint takes precedence over the hover tint. With the 44 by 32 size, mid is 16, so the
// icon box is 18 square at (5, 5), the chevron box starts at (30, 10), and the colour bar covers y
// 26 to 29, directly under the icon box that ends at 23.
void AreaSplitButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool lit = isHighlighted();
    if (m_pressed || lit) {
        p.setPen(Qt::NoPen);
        p.setBrush(style::accent(m_pressed ? 0.18 : 0.1));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const double mid = height() / 2.0;
    symbols::paint(p, QRectF(5, mid - 2 - 9, 18, 18), namedSymbol(u"rectangle.dashed"),
                   lit ? labelColor() : style::secondaryLabel(), 14);
    symbols::paint(p, QRectF(width() - 2 - 12, mid - 6, 12, 12), namedSymbol(u"chevron.down"),
                   lit ? style::secondaryLabel() : style::tertiaryText(), 8);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawRoundedRect(QRectF(5, height() - 3 - 3, 18, 3), 1.5, 1.5);
}

// Splits the button at iconWidth: x = 27.5 counts as icon, x = 28 as chevron, and a point outside
// the rectangle clears both flags. It repaints only when a flag changes, so plain pointer movement
// within one part costs nothing.
void AreaSplitButton::hoverAt(QPointF point)
{
    const bool inside = rect().contains(point.toPoint());
    const bool icon = inside && point.x() < iconWidth;
    const bool chevron = inside && point.x() >= iconWidth;
    if (icon != m_iconHovered || chevron != m_chevronHovered) {
        m_iconHovered = icon;
        m_chevronHovered = chevron;
        update();
    }
}

void AreaSplitButton::enterEvent(QEnterEvent *event) { hoverAt(event->position()); }

void AreaSplitButton::leaveEvent(QEvent *)
{
    m_iconHovered = m_chevronHovered = false;
    update();
}

void AreaSplitButton::mouseMoveEvent(QMouseEvent *event) { hoverAt(event->position()); }

// Only arms the button. The action waits for the release, so a press can still be cancelled by
// dragging off the button.
void AreaSplitButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    m_pressed = true;
    update();
}

// Fires only when the press began here and the release is still inside. The release position picks
// the part, so pressing on the icon and letting go at x = 35 runs the chevron action.
void AreaSplitButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool wasPressed = m_pressed;
    // Pressed and hover state are settled before the action runs, because the action may start
    // closing the popup. Keep it the last statement that matters in this method.
    m_pressed = false;
    hoverAt(event->position());
    update();
    if (!wasPressed || !rect().contains(event->position().toPoint()))
        return;
    const auto &action = event->position().x() < iconWidth ? m_onAreaClick : m_onChevronClick;
    if (action)
        action(); // may close the popup and this button with it
}

// --- AreaSelectionPopupPanel -----------------------------------------------------

AreaSelectionPopupPanel::AreaSelectionPopupPanel(DocumentViewModel *model, VeskloreView *view, const QRectF &pdfRect,
                                                 int pageIndex, const QColor &annotationColor, QPointF anchorPoint,
                                                 std::function<void()> onDismiss)
    : FloatingPopup(view, pageIndex, anchorPoint, std::move(onDismiss)), m_model(model), m_pdfRect(pdfRect),
      m_pageIndex(pageIndex), m_annotationColor(annotationColor)
{
    setObjectName(QStringLiteral("areaSelectionPopup"));
    // The signal comes after the fade-out, when present() may already have stored a newer popup in
    // g_current. The comparison keeps the old popup from clearing the new one's entry.
    connect(this, &FloatingPopup::dismissed, this, [this] {
        if (g_current == this)
            g_current = nullptr;
    });
    buildContent();
}

AreaSelectionPopupPanel::~AreaSelectionPopupPanel() = default;

// Still returns a popup that is fading out, since the entry is cleared only when dismissed is
// emitted. Null when there is none.
AreaSelectionPopupPanel *AreaSelectionPopupPanel::current() { return g_current.data(); }

// The old popup is told to go before g_current is overwritten. Calling this again on the current
// popup skips the dismissal and just shows it again.
void AreaSelectionPopupPanel::present()
{
    if (g_current && g_current != this)
        g_current->dismiss();
    g_current = this;
    showPopup();
}

void AreaSelectionPopupPanel::buildContent()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(2);
    row->setAlignment(Qt::AlignVCenter);
    column->addLayout(row);

    // The callbacks hold a QPointer instead of a bare this, so a late call finds null rather than
    // a destroyed popup.
    QPointer<AreaSelectionPopupPanel> self(this);
    // Wraps a member action so that clicks during the fade-out do nothing. Without the
    // isDismissing() test, a second click on the split button could add a second mark. The .data()
    // is there because QPointer offers no ->* operator.
    const auto guarded = [self](void (AreaSelectionPopupPanel::*action)()) {
        return [self, action] {
            if (self && !self->isDismissing())
                (self.data()->*action)();
        };
    };
    m_split = new AreaSplitButton(
        m_annotationColor,
        [self] {
            if (self && !self->isDismissing())
                self->addAreaAnnotation(self->m_annotationColor);
        },
        guarded(&AreaSelectionPopupPanel::toggleColorSubPanel), content);
    row->addWidget(m_split);
    row->addWidget(makePopupSeparator());
    row->addWidget(new PopupIconButton(namedSymbol(u"text.quote"), QStringLiteral("Add to Chat"),
                                       guarded(&AreaSelectionPopupPanel::addToChat), content));
    row->addWidget(makePopupSeparator());
    row->addWidget(new PopupIconButton(namedSymbol(u"doc.on.doc"), QStringLiteral("Copy Image"),
                                       guarded(&AreaSelectionPopupPanel::copyImage), content));
    // The plugin setting is read once, when the row is built, so a change shows only in the next
    // popup.
    if (Preferences::shared().isPluginEnabled(AppExtension::notes))
        row->addWidget(new PopupIconButton(namedSymbol(u"note.text.badge.plus"), QStringLiteral("Add to Note"),
                                           guarded(&AreaSelectionPopupPanel::addToNotes), content));

    m_message = new QLabel(content);
    m_message->setObjectName(QStringLiteral("areaPopupMessage"));
    m_message->setFont(style::systemFont(11));
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(220);
    m_message->hide();
    column->addWidget(m_message);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(makePopupBackground(content, 8));
}

// findChild matches on object name, so the lookup depends on a button's object name being equal to
// its tooltip text. The result is null when nothing matches, as for "Add to Note" with the notes
// plugin off; withImage() accepts that.
PopupIconButton *AreaSelectionPopupPanel::button(const QString &tooltip) const
{
    return findChild<PopupIconButton *>(tooltip);
}

// isVisible() also takes the parents into account, so the text reads as empty while the popup
// itself is hidden, even after showMessage().
QString AreaSelectionPopupPanel::message() const { return m_message->isVisible() ? m_message->text() : QString(); }

QPoint AreaSelectionPopupPanel::originFor(QPointF anchor, QSize size, QSize window) const
{
    return areaPopupOrigin(anchor, size, window);
}

// The label makes the popup taller and perhaps wider. The size has to be updated before
// reposition(), which centres and clamps with the current size.
void AreaSelectionPopupPanel::showMessage(const QString &text)
{
    m_message->setText(text);
    m_message->show();
    adjustSize();
    reposition();
}

void AreaSelectionPopupPanel::toggleColorSubPanel()
{
    // The base class method is named in full because this class's overload without parameters
    // hides it.
    QPointer<AreaSelectionPopupPanel> self(this);
    // The palette's colour is for this mark only; the model's colour stays.
    FloatingPopup::toggleColorSubPanel([self](const QColor &color) {
        if (self && !self->isDismissing())
            self->addAreaAnnotation(color);
    });
}

namespace {

// A square mark over the area, with its row; logs a failure.
void addSquareMark(DocumentViewModel *model, int pageIndex, const QRectF &rect, const QColor &color)
{
    // Each lookup yields null if the one before it did, so a non-null page proves that model and
    // annotations are non-null too. The later calls rely on this and do not check again.
    AnnotationViewModel *annotations = model ? model->annotation() : nullptr;
    const auto pdf = annotations ? annotations->pdfDocument() : nullptr;
    const auto page = pdf ? pdf->page(pageIndex) : nullptr;
    if (!page)
        return;
    pdf::PDFAnnotation square;
    square.type = QStringLiteral("Square");
    square.bounds = rect;
    square.color = color;
    square.border = pdf::PDFBorder{3.0};
    try {
        pdf::PDFAnnotation written = page->addAnnotation(square);
        // The page index is set on the annotation returned by the page, before it is handed on to
        // be persisted.
        written.pageIndex = pageIndex;
        (void)annotations->persistAnnotation(written, pageIndex, std::nullopt, std::nullopt);
        if (VeskloreDocument *document = model->document()) {
            document->setDocumentEdited(true);
            document->notePagesChanged({pageIndex});
        }
    } catch (const std::exception &error) {
        // A VeskError carries a message meant for users; other exceptions are logged with what().
        const auto *vesk = dynamic_cast<const VeskError *>(&error);
        logError(LogCategory::store, QStringLiteral("AreaSelectionPopupPanel.addAreaAnnotation failed: ")
                                         + (vesk ? vesk->userMessage() : QString::fromUtf8(error.what())));
    }
    // Runs after success and after a caught failure alike. Only the early return for a missing
    // page skips it.
    annotations->refreshAnnotationModels(pageIndex);
}

} // namespace

void AreaSelectionPopupPanel::addAreaAnnotation(const QColor &color)
{
    VeskloreDocument *document = m_model ? m_model->document() : nullptr;
    if (document && document->isSaving()) {
        // The mark waits for the save that has the document.
        QPointer<DocumentViewModel> model = m_model;
        // The popup is dismissed right below and may be gone when this runs. The lambda therefore
        // copies page, rectangle and colour, and holds the model weakly instead of capturing this.
        document->whenEditable(model, [model, page = m_pageIndex, rect = m_pdfRect, color] {
            if (model)
                addSquareMark(model, page, rect, color);
        });
    } else {
        addSquareMark(m_model, m_pageIndex, m_pdfRect, color);
    }
    // Closes at once in both branches, even if the mark is still waiting for the save.
    dismiss();
}

void AreaSelectionPopupPanel::withImage(PopupIconButton *button,
                                        std::function<void(const std::optional<QByteArray> &)> use)
{
    if (m_rendering)
        return;
    // A missing model, document or page is not an error here. The null page goes through the same
    // path and reaches `use` as an empty optional, so each action decides for itself what that
    // means.
    const auto pdf = m_model && m_model->annotation() ? m_model->annotation()->pdfDocument() : nullptr;
    std::shared_ptr<pdf::PDFPage> page = pdf ? pdf->page(m_pageIndex) : nullptr;
    // Read and written on the main thread only. It is set before the work starts and cleared in
    // the completion handler, so one render at a time can be pending for this popup.
    m_rendering = true;
    if (button)
        button->setBusy(true);
    QPointer<PopupIconButton> spinning(button);
    // The lambda owns a reference to the page and a copy of the rectangle, so the worker needs
    // nothing from the popup, which may be destroyed during the render.
    m_render = QtConcurrent::run(workerPool(), [page, region = m_pdfRect] { return renderAreaImage(page, region); });
    // With this popup as context: a popup gone meanwhile never sees the image.
    whenFinished(m_render, this, [this, spinning, use = std::move(use)](const AreaImage &image) {
        m_rendering = false;
        if (spinning)
            spinning->setBusy(false);
        // Busy state is reset first, then a fading popup stops here, so a late image never reaches
        // the chat, the clipboard or a note.
        if (isDismissing())
            return;
        if (image.tooLarge) {
            showMessage(tooLargeMessage);
            return;
        }
        use(image.png);
    });
}

void AreaSelectionPopupPanel::addToChat()
{
    // Without an image the popup just closes and the right panel stays as it is. With an image the
    // panel switches to the chat even if there is no chat model to take the attachment.
    withImage(button(QStringLiteral("Add to Chat")), [this](const std::optional<QByteArray> &png) {
        if (png && m_model) {
            if (ChatViewModel *chat = m_model->chat())
                chat->addRegionCaptureAttachment(*png, m_pageIndex);
            m_model->state()->setRightPanelMode(RightPanelMode::aiChat);
        }
        dismiss();
    });
}

void AreaSelectionPopupPanel::copyImage()
{
    withImage(button(QStringLiteral("Copy Image")), [this](const std::optional<QByteArray> &png) {
        QImage image;
        if (png)
            image.loadFromData(*png, "PNG");
        // Covers both a missing PNG and bytes that fail to decode. Past this point png is known to
        // hold a value, which the *png below depends on.
        if (image.isNull()) {
            dismiss();
            return;
        }
        // Both forms, so image editors and browsers alike can paste it.
        auto *data = new QMimeData;
        data->setImageData(image);
        data->setData(QStringLiteral("image/png"), *png);
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        // The clipboard takes ownership of the mime data, so it must not be deleted here.
        clipboard->setMimeData(data);
        // The toast goes on the top-level window, since the popup is about to disappear.
        QWidget *window = this->window();
        dismiss();
        showPopupToast(window, QStringLiteral("Copied to clipboard"));
    });
}

void AreaSelectionPopupPanel::addToNotes()
{
    withImage(button(QStringLiteral("Add to Note")), [this](const std::optional<QByteArray> &png) {
        if (!png || !m_model)
            return; // nothing to add; the popup stays
        NotesViewModel *notes = m_model->notes();
        if (notes && notes->ensureSelectedNote()) {
            if (const std::optional<QString> path = notes->saveImageAttachment(*png, QStringLiteral("png"))) {
                // Appends to the end of the note. With path "a.png" and link L, the added text is
                // a blank line, ![capture](a.png), another blank line, then a dash followed by L
                // and a newline.
                const QString link = notes->referenceLink(m_pageIndex, QStringLiteral("PDF"));
                notes->setEditorContent(notes->editorContent() + QStringLiteral("\n\n![capture](") + *path
                                        + QStringLiteral(")\n\n\u2014 ") + link + u'\n');
                notes->debouncedSave();
            }
        }
        // Reached also when no note could be selected or the attachment was not saved: the note
        // text is then unchanged, but the notes panel still opens.
        m_model->state()->setRightPanelMode(RightPanelMode::notes);
        dismiss();
    });
}

} // namespace vesk
