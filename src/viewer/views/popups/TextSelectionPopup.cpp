/*
 * Builds the button row shown over a PDF text selection and runs the chosen action on the popup's
 * own copy of that selection. Most actions hand the text or the selection to a model or helper,
 * then go through clearAndClose(), which drops the view's selection and starts the fade-out;
 * speech and the palette toggle leave the popup open. TextSelectionPopupHooks tracks the current
 * popup and dismisses it before showing another.
 */
#include "viewer/views/popups/TextSelectionPopup.h"

#include "ui/SymbolMap.h"
#include "ui/controls/PopupControls.h"
#include "library/support/Preferences.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/VeskloreView.h"
#include "viewer/views/popups/SelectionActions.h"

#include <QHBoxLayout>

namespace vesk {

// The base class is initialised before the members, so its page and anchor are read from the
// parameter before m_selection moves it away. A selection without a page falls back to page 0.
TextSelectionPopupPanel::TextSelectionPopupPanel(DocumentViewModel *model, VeskloreView *view,
                                                 pdf::PDFSelection selection, std::function<void()> onDismiss)
    : FloatingPopup(view, selection.firstPage().value_or(0),
                    [&selection] {
                        const int page = selection.firstPage().value_or(0);
                        const QRectF bounds = selection.bounds(page);
                        return QPointF(bounds.center().x(), bounds.bottom()); // top centre, page space is y-up
                    }(),
                    std::move(onDismiss)),
      m_model(model), m_selection(std::move(selection))
{
    setObjectName(QStringLiteral("textSelectionPopup"));
    buildContent();
}

void TextSelectionPopupPanel::buildContent()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setSpacing(2);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setAlignment(Qt::AlignVCenter);
    QPointer<TextSelectionPopupPanel> self(this);
    // Wraps a member function for a button. The buttons still exist during the fade-out, so the
    // isDismissing() test stops a second click from running an action again, and the QPointer
    // covers a popup already deleted.
    const auto act = [self](void (TextSelectionPopupPanel::*action)()) {
        return [self, action] {
            if (self && !self->isDismissing())
                (self.data()->*action)();
        };
    };
    const auto add = [&](const QString &symbol, const QString &tooltip, void (TextSelectionPopupPanel::*action)()) {
        auto *button = new PopupIconButton(symbol, tooltip, act(action), row);
        layout->addWidget(button);
        return button;
    };
    add(namedSymbol(u"highlighter"), QStringLiteral("Highlight"), &TextSelectionPopupPanel::highlightSelection);
    add(namedSymbol(u"underline"), QStringLiteral("Underline"), &TextSelectionPopupPanel::underlineSelection);
    add(namedSymbol(u"paintpalette"), QStringLiteral("Annotation Color"), &TextSelectionPopupPanel::toggleColorSubPanel);
    layout->addWidget(makePopupSeparator());
    add(namedSymbol(u"text.quote"), QStringLiteral("Add to Chat"), &TextSelectionPopupPanel::addToChat);
    // The extension switches are read afresh for every popup.
    const Preferences &prefs = Preferences::shared();
    if (prefs.isPluginEnabled(AppExtension::translation))
        add(namedSymbol(u"translate"), QStringLiteral("Translate"), &TextSelectionPopupPanel::translateSelection);
    // Kept as a member because toggleSpeech() changes this button's icon; the other buttons need
    // no later access.
    m_speakButton = add(namedSymbol(u"speaker.wave.2"), QStringLiteral("Play Sound"), &TextSelectionPopupPanel::toggleSpeech);
    layout->addWidget(makePopupSeparator());
    add(namedSymbol(u"doc.on.doc"), QStringLiteral("Copy"), &TextSelectionPopupPanel::copySelection);
    if (prefs.isPluginEnabled(AppExtension::notes))
        add(namedSymbol(u"note.text.badge.plus"), QStringLiteral("Add to Note"), &TextSelectionPopupPanel::addToNotes);

    QWidget *background = makePopupBackground(row, 8);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
}

// findChild() compares object names, so this gives null unless a button's object name equals the
// tooltip text.
PopupIconButton *TextSelectionPopupPanel::button(const QString &tooltip) const
{
    return findChild<PopupIconButton *>(tooltip);
}

QPoint TextSelectionPopupPanel::originFor(QPointF anchor, QSize size, QSize window) const
{
    return textPopupOrigin(anchor, size, window);
}

// Clearing the view's selection does not disturb the action just run, which worked on m_selection.
// The view can be gone by now; the popup is dismissed either way.
void TextSelectionPopupPanel::clearAndClose()
{
    if (VeskloreView *view = pdfView())
        view->setCurrentSelection(std::nullopt);
    dismiss();
}

void TextSelectionPopupPanel::highlightSelection()
{
    if (m_model)
        m_model->annotation()->addHighlight(m_selection);
    clearAndClose();
}

void TextSelectionPopupPanel::underlineSelection()
{
    if (m_model)
        m_model->annotation()->addUnderline(m_selection);
    clearAndClose();
}

// Choosing a colour also highlights the selection at once. The colour is set first because
// addHighlight() is not given one.
void TextSelectionPopupPanel::applyColor(const QColor &color)
{
    if (m_model) {
        // The colour stays for later highlights and underlines.
        m_model->annotation()->setStrokeColor(color);
        m_model->annotation()->addHighlight(m_selection);
    }
    clearAndClose();
}

// Hides the base class's method of the same name, hence the qualified call. The callback is
// guarded like the buttons, so a dot clicked during the fade-out adds no highlight.
void TextSelectionPopupPanel::toggleColorSubPanel()
{
    QPointer<TextSelectionPopupPanel> self(this);
    FloatingPopup::toggleColorSubPanel([self](const QColor &color) {
        if (self && !self->isDismissing())
            self->applyColor(color);
    });
}

// A selection over several pages is filed under its first, the page the popup is anchored to. With
// empty text the popup and the selection stay as they are.
void TextSelectionPopupPanel::addToChat()
{
    const QString text = m_selection.string();
    if (text.isEmpty() || !m_model)
        return;
    addSelectionToChat(m_model, text, anchorPage());
    clearAndClose();
}

void TextSelectionPopupPanel::translateSelection()
{
    const QString text = m_selection.string();
    if (text.isEmpty() || !m_model)
        return;
    translateSelectionText(m_model, text);
    clearAndClose();
}

// Does not close the popup: dismissing runs willDismiss(), which would stop the reading just
// started. Passing this as context ends the icon watch together with the popup.
void TextSelectionPopupPanel::toggleSpeech()
{
    toggleSelectionSpeech(m_model, m_selection.string(), m_speakButton, this);
}

void TextSelectionPopupPanel::copySelection()
{
    // Copied as it stands, not trimmed.
    copySelectionText(m_selection.string());
    clearAndClose();
}

QString TextSelectionPopupPanel::quoteBlock(const QString &text, const QString &link)
{
    return noteQuoteBlock(text, link);
}

// The page is always given here, so by addSelectionToNote()'s contract the "PDF" label only stands
// in for a missing page.
void TextSelectionPopupPanel::addToNotes()
{
    const QString text = m_selection.string();
    if (text.isEmpty() || !m_model)
        return;
    addSelectionToNote(m_model, text, anchorPage(), QStringLiteral("PDF"));
    clearAndClose();
}

// dismiss() runs this before anything else, so the voice falls silent as the fade-out begins, not
// when it ends.
void TextSelectionPopupPanel::willDismiss()
{
    // Closing ends the tab's read-aloud, whoever started it.
    stopSelectionSpeech(m_model);
}

// --- TextSelectionPopupHooks ---------------------------------------------------

TextSelectionPopupHooks::TextSelectionPopupHooks(DocumentViewModel *model) : m_model(model) {}

// The popup lives in the window and not under this object, so it has to be told to go.
TextSelectionPopupHooks::~TextSelectionPopupHooks()
{
    if (m_popup)
        m_popup->dismiss();
}

// All checks come before the old popup is dismissed, so a refused call, such as one for a
// selection of only spaces, leaves the current popup open.
void TextSelectionPopupHooks::showSelectionPopup(VeskloreView *view, const pdf::PDFSelection &selection, QPoint)
{
    if (!view || !view->window() || !m_model || selection.string().trimmed().isEmpty() || !selection.firstPage())
        return;
    dismissSelectionPopup();
    auto *popup = new TextSelectionPopupPanel(m_model, view, selection, {});
    // A QPointer that empties itself when the popup is deleted, which is why the popup can be
    // given an empty onDismiss.
    m_popup = popup;
    popup->showPopup();
}

void TextSelectionPopupHooks::dismissSelectionPopup()
{
    if (TextSelectionPopupPanel *popup = m_popup.data()) {
        // Forgotten now: a press during its fade-out is not the popup's.
        m_popup = nullptr;
        popup->dismiss();
    }
}

// False with no popup, and also for one that dismissSelectionPopup() has let go of but that is
// still fading.
bool TextSelectionPopupHooks::isPopupWidget(const QObject *object) const
{
    return m_popup && m_popup->isPopupWidget(object);
}

} // namespace vesk
