/*
 * Shows a small action popup over a window and runs one action on a captured PNG. The static
 * show() dismisses the current popup, builds and places a new one, and records it in a weak
 * file-wide pointer. The actions end in dismiss(), which starts the fade-out; finishDismissal()
 * then clears the pointer, tells the listeners and schedules deletion. Two popups can exist for a
 * moment while the old one fades, so the pointer is cleared only by the popup it names.
 */
#include "documents/views/WebAreaPopupPanel.h"

#include "ui/SymbolMap.h"
#include "ui/controls/PopupControls.h"
#include "ui/controls/ResignObserver.h"
#include "chat/ChatViewModel.h"
#include "notes/NotesViewModel.h"
#include "library/support/Preferences.h"
#include "viewer/DocumentState.h"

#include <QFrame>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {
QPointer<WebAreaPopupPanel> s_currentAreaPopup;
}

// Both values are filled in by one arg() call, so a "%2" inside the path stays as it is. The path
// "a.png" gives a line "![capture](a.png)", with the label after a dash in its own paragraph.
QString noteImageBlock(const QString &path, const QString &label)
{
    return QStringLiteral("\n\n![capture](%1)\n\n\u2014 %2\n").arg(path, label);
}

WebAreaPopupPanel *WebAreaPopupPanel::current() { return s_currentAreaPopup.data(); }

WebAreaPopupPanel *WebAreaPopupPanel::show(const QByteArray &png, DocumentViewModel *model, QPointF anchor,
                                           QWidget *window, std::function<void()> onDismiss)
{
    // Without a window nothing happens: the current popup stays and onDismiss is not called.
    if (!window)
        return nullptr;
    if (s_currentAreaPopup)
        s_currentAreaPopup->dismiss();
    auto *panel = new WebAreaPopupPanel(png, model, window, std::move(onDismiss));
    panel->place(anchor);
    // Qualified because the static show() hides the one of QWidget.
    panel->QWidget::show();
    panel->raise();
    popupFadeInAnimation(panel);
    QPointer<WebAreaPopupPanel> self(panel);
    observeResignActive(panel, [self] {
        if (self)
            self->dismiss();
    }, panel->m_resignObserver);
    s_currentAreaPopup = panel;
    return panel;
}

WebAreaPopupPanel::WebAreaPopupPanel(const QByteArray &png, DocumentViewModel *model, QWidget *window,
                                     std::function<void()> onDismiss)
    : QWidget(window), m_model(model), m_imageData(png), m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("webAreaPopup"));
    hide();
    buildContent();
}

// Covers a popup destroyed along with its window, without dismiss() having run.
WebAreaPopupPanel::~WebAreaPopupPanel() { removeResignObserver(m_resignObserver); }

void WebAreaPopupPanel::buildContent()
{
    auto *stack = new QWidget;
    auto *layout = new QVBoxLayout(stack);
    layout->setSpacing(0);
    layout->setContentsMargins(6, 6, 6, 6);
    QPointer<WebAreaPopupPanel> self(this);
    // The button keeps a weak pointer and the action by value, as it outlives this lambda. Clicks
    // during the fade-out are ignored, so an action cannot run again on a closing popup.
    const auto add = [&](const QString &symbol, const QString &title, void (WebAreaPopupPanel::*action)()) {
        auto *button = new PopupActionButton(symbol, title, [self, action] {
            if (self && !self->isDismissing())
                (self.data()->*action)();
        }, stack);
        // The title doubles as the object name, which is what button() searches by; changing a
        // title changes the key for that lookup.
        button->setObjectName(title);
        layout->addWidget(button);
    };
    add(namedSymbol(u"text.quote"), QStringLiteral("Add to Chat"), &WebAreaPopupPanel::addSelectionToChat);
    // The notes switch is read afresh for every popup.
    if (Preferences::shared().isPluginEnabled(AppExtension::notes))
        add(namedSymbol(u"note.text.badge.plus"), QStringLiteral("Add to Note"), &WebAreaPopupPanel::addToNote);
    auto *separator = new QFrame(stack);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setFixedHeight(9);
    separator->setObjectName(QStringLiteral("separator"));
    layout->addWidget(separator);
    add(namedSymbol(u"doc.on.doc"), QStringLiteral("Copy Image"), &WebAreaPopupPanel::copyImage);

    QWidget *background = makePopupBackground(stack, 6);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
    setFixedWidth(kWidth);
    adjustSize();
}

PopupActionButton *WebAreaPopupPanel::button(const QString &title) const
{
    return findChild<PopupActionButton *>(title);
}

// At anchor (100, 50) the left edge would be 100 - 123 = -23, so it becomes 0, and the top is 58.
// In a window 800 wide, an anchor at x 700 gives 577, pulled back to 554.
void WebAreaPopupPanel::place(QPointF anchor)
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    // The size must be final here, since centring and clamping both use it.
    adjustSize();
    int x = int(std::lround(anchor.x() - width() / 2.0));
    int y = int(std::lround(anchor.y())) + kGapBelowAnchor;
    // Kept inside the window, left and top edges winning.
    x = std::max(0, std::min(x, window->width() - width()));
    y = std::max(0, std::min(y, window->height() - height()));
    move(x, y);
}

// The model is held weakly; if it is gone, the popup just closes.
void WebAreaPopupPanel::addSelectionToChat()
{
    if (m_model) {
        m_model->chat()->addRegionCaptureAttachment(m_imageData, 0);
        m_model->state()->setRightPanelMode(RightPanelMode::aiChat);
    }
    dismiss();
}

void WebAreaPopupPanel::addToNote()
{
    if (m_model) {
        NotesViewModel *notes = m_model->notes();
        // The image is stored only once a note is there to take it, and the text is changed only
        // after the image is stored. If either step fails the note is left alone, but the notes
        // panel still opens.
        if (notes && notes->ensureSelectedNote()) {
            if (const std::optional<QString> path = notes->saveImageAttachment(m_imageData, QStringLiteral("png"))) {
                const QString label = notes->referenceLink(std::nullopt, QStringLiteral("Web Page"));
                notes->setEditorContent(notes->editorContent() + noteImageBlock(*path, label));
                notes->debouncedSave();
            }
        }
        m_model->state()->setRightPanelMode(RightPanelMode::notes);
    }
    dismiss();
}

void WebAreaPopupPanel::copyImage()
{
    const QImage image = QImage::fromData(m_imageData, "PNG");
    if (image.isNull()) {
        dismiss();
        return;
    }
    // One image and nothing else on the clipboard.
    auto *data = new QMimeData;
    data->setImageData(image);
    // The clipboard takes ownership of the mime data.
    QApplication::clipboard()->setMimeData(data);
    // Taken before dismiss() because the toast belongs to the window and outlives this popup.
    QPointer<QWidget> window = parentWidget();
    dismiss();
    if (window)
        showPopupToast(window, QStringLiteral("Copied to clipboard"));
}

void WebAreaPopupPanel::dismiss()
{
    if (m_dismissing)
        return;
    // Set before the animation starts, so a second call, say from the application going inactive
    // during the fade, returns early and onDismiss runs once.
    m_dismissing = true;
    removeResignObserver(m_resignObserver);
    QPointer<WebAreaPopupPanel> self(this);
    popupFadeOutAnimation(this, [self] {
        if (self)
            self->finishDismissal();
    });
}

void WebAreaPopupPanel::finishDismissal()
{
    hide();
    // A newer popup may have taken the pointer during the fade; then it must stay. Clearing comes
    // before the signal and the callback, so a popup opened from either is not wiped afterwards.
    if (s_currentAreaPopup.data() == this || !s_currentAreaPopup)
        s_currentAreaPopup = nullptr;
    emit dismissed();
    // Moved to a local so that the callback is released when this block ends.
    if (auto onDismiss = std::move(m_onDismiss))
        onDismiss();
    // Deferred, since this runs inside the popup's own animation callback.
    deleteLater();
}

} // namespace vesk
