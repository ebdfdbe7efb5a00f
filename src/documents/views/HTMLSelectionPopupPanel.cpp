/*
 * Drives the floating button row over a web-page selection from hidden construction to its own
 * deletion. A click passes a guard against a dead or fading popup and then reaches an action,
 * which either sends a script to the page through runInPage() or hands the selected text to the
 * shared selection helpers. Most actions end in dismiss(), which gives up s_current, drops the
 * observer, the speech and the colour row, and starts the fade. finishDismissal() runs when the
 * fade ends; it tells the listeners and deletes the widget, so owners should hold it by a guarded
 * pointer.
 */
#include "documents/views/HTMLSelectionPopupPanel.h"

#include "ui/SymbolMap.h"
#include "ui/controls/PopupControls.h"
#include "ui/controls/ResignObserver.h"
#include "documents/views/WebPageScripts.h"
#include "library/support/Preferences.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/popups/FloatingPopup.h"
#include "viewer/views/popups/SelectionActions.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace vesk {

namespace {
// A QPointer, so it turns null by itself when the window deletes the popup without dismiss()
// having run.
QPointer<HTMLSelectionPopupPanel> s_current;
}

const std::vector<WebHighlightColor> &webHighlightColors()
{
    // Built on the first call and kept, so references to its entries stay valid for the rest of
    // the run.
    static const std::vector<WebHighlightColor> colors = [] {
        // Joined to popupColorChoices() by index, so the two lists must keep the same order.
        static const char *const css[] = {
            "rgba(255,212,0,0.35)",  "rgba(255,102,102,0.35)", "rgba(94,179,54,0.35)",  "rgba(46,168,230,0.35)",
            "rgba(163,138,230,0.35)", "rgba(230,110,237,0.35)", "rgba(242,153,56,0.35)", "rgba(171,171,171,0.35)",
        };
        std::vector<WebHighlightColor> out;
        const std::vector<PopupColorChoice> &choices = popupColorChoices();
        // Stops at the shorter list: a palette entry without a css string here is left out instead
        // of reading past the array.
        for (size_t i = 0; i < choices.size() && i < std::size(css); ++i)
            out.push_back({choices[i].name, choices[i].color, QString::fromLatin1(css[i])});
        return out;
    }();
    return colors;
}

HTMLSelectionPopupPanel *HTMLSelectionPopupPanel::current() { return s_current.data(); }

// The parent is the view's window, not the view, so the row may reach past the view's edges.
// Without a web view there is no parent, and showAt() then does nothing.
HTMLSelectionPopupPanel::HTMLSelectionPopupPanel(DocumentViewModel *model, const QString &selectedText,
                                                 QWebEngineView *webView, std::function<void()> onDismiss)
    : QWidget(webView ? webView->window() : nullptr), m_model(model), m_selectedText(selectedText),
      m_webView(webView), m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("htmlSelectionPopup"));
    hide();
    buildContent();
}

HTMLSelectionPopupPanel::~HTMLSelectionPopupPanel()
{
    removeResignObserver(m_resignObserver);
    // The colour row is made for the window, so it is deleted here by hand; the QPointer makes
    // this a delete of null when it has already gone.
    delete m_colorSubPanel.data();
}

void HTMLSelectionPopupPanel::buildContent()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setSpacing(2);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setAlignment(Qt::AlignVCenter);
    QPointer<HTMLSelectionPopupPanel> self(this);
    const auto add = [&](const QString &symbol, const QString &tooltip, std::function<void()> action) {
        // The guard has to come before action(), because the actions below capture a bare `this`.
        // It also drops clicks that arrive during the fade.
        auto *button = new PopupIconButton(symbol, tooltip, [self, action] {
            if (self && !self->isDismissing())
                action();
        }, row);
        // The tooltip doubles as the object name, which is what button() searches for; changing a
        // tooltip changes that key too.
        button->setObjectName(tooltip);
        layout->addWidget(button);
        return button;
    };
    add(namedSymbol(u"highlighter"), QStringLiteral("Highlight"), [this] { applyHighlight(0); });
    add(namedSymbol(u"underline"), QStringLiteral("Underline"), [this] { applyUnderline(); });
    add(namedSymbol(u"paintpalette"), QStringLiteral("Highlight Color"), [this] { toggleColorPanel(); });
    layout->addWidget(makePopupSeparator());
    add(namedSymbol(u"text.quote"), QStringLiteral("Add to Chat"), [this] { addSelectionToChat(); });
    // The extension switches are read afresh for every popup.
    const Preferences &prefs = Preferences::shared();
    if (prefs.isPluginEnabled(AppExtension::translation))
        add(namedSymbol(u"translate"), QStringLiteral("Translate"), [this] { translateSelection(); });
    m_speakButton = add(namedSymbol(u"speaker.wave.2"), QStringLiteral("Play Sound"), [this] { toggleSpeech(); });
    layout->addWidget(makePopupSeparator());
    add(namedSymbol(u"doc.on.doc"), QStringLiteral("Copy"), [this] { copySelection(); });
    if (prefs.isPluginEnabled(AppExtension::notes))
        add(namedSymbol(u"note.text.badge.plus"), QStringLiteral("Add to Note"), [this] { addToNote(); });

    QWidget *background = makePopupBackground(row, 8);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
}

PopupIconButton *HTMLSelectionPopupPanel::button(const QString &tooltip) const
{
    return findChild<PopupIconButton *>(tooltip);
}

void HTMLSelectionPopupPanel::showAt(QPointF top, QPointF bottom)
{
    if (!parentWidget())
        return;
    // updatePosition() places the popup by size(), so the size must be settled first.
    adjustSize();
    updatePosition(top, bottom);
    show();
    raise();
    popupFadeInAnimation(this);
    QPointer<HTMLSelectionPopupPanel> self(this);
    observeResignActive(this, [self] {
        if (self)
            self->dismiss();
    }, m_resignObserver);
    // The earlier popup is closed before s_current is overwritten, since that pointer is the only
    // way to reach it from here.
    if (s_current && s_current.data() != this)
        s_current->dismiss();
    s_current = this;
}

void HTMLSelectionPopupPanel::updatePosition(QPointF top, QPointF bottom)
{
    m_top = top;
    m_bottom = bottom;
    QWidget *window = parentWidget();
    // A fading popup stays where it is, even if the selection goes on moving.
    if (!window || m_dismissing)
        return;
    move(textPopupOrigin(top, bottom, size(), window->size()));
    // Follows the move above, because the colour row is placed from the popup's new geometry().
    if (m_colorSubPanel)
        m_colorSubPanel->move(colorRowOrigin(geometry(), m_colorSubPanel->size(), window->size()));
}

void HTMLSelectionPopupPanel::runInPage(const QString &script)
{
    // The application world has its own JavaScript globals, apart from the page's, but shares its
    // DOM. The call is asynchronous and no result is awaited, so callers may dismiss right after
    // it.
    if (m_webView && m_webView->page())
        m_webView->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void HTMLSelectionPopupPanel::applyHighlight(int colorIndex)
{
    const std::vector<WebHighlightColor> &colors = webHighlightColors();
    // An index outside the table paints nothing but still closes the popup: with eight colours, 7
    // is applied and 8 only dismisses.
    if (colorIndex >= 0 && colorIndex < int(colors.size()))
        runInPage(highlightSelectionScript(colors[size_t(colorIndex)].css, QStringLiteral("highlight")));
    dismiss();
}

void HTMLSelectionPopupPanel::applyUnderline()
{
    // The same script as a highlight in the first colour; just the style argument differs.
    runInPage(highlightSelectionScript(webHighlightColors().front().css, QStringLiteral("underline")));
    dismiss();
}

void HTMLSelectionPopupPanel::toggleColorPanel()
{
    if (m_colorSubPanel)
        closeColorPanel();
    else
        showColorPanel();
}

void HTMLSelectionPopupPanel::showColorPanel()
{
    QWidget *window = parentWidget();
    if (!window || m_dismissing)
        return;
    closeColorPanel();
    QPointer<HTMLSelectionPopupPanel> self(this);
    // The palette's colours are the table's swatches, in the same order.
    m_colorSubPanel = showPopupColorRow(window, geometry(), [self](int index) {
        if (self && !self->isDismissing())
            self->applyHighlight(index);
    });
}

void HTMLSelectionPopupPanel::closeColorPanel()
{
    if (m_colorSubPanel) {
        // Hidden at once but deleted later, because a click on a swatch leads here through
        // applyHighlight() and dismiss() while the row is still handling it.
        m_colorSubPanel->hide();
        m_colorSubPanel->deleteLater();
    }
    m_colorSubPanel = nullptr;
}

void HTMLSelectionPopupPanel::addSelectionToChat()
{
    if (!m_selectedText.isEmpty())
        vesk::addSelectionToChat(m_model, m_selectedText, 0);
    dismiss();
}

void HTMLSelectionPopupPanel::translateSelection()
{
    if (!m_selectedText.isEmpty())
        translateSelectionText(m_model, m_selectedText);
    dismiss();
}

void HTMLSelectionPopupPanel::toggleSpeech() { toggleSelectionSpeech(m_model, m_selectedText, m_speakButton, this); }

void HTMLSelectionPopupPanel::copySelection()
{
    copySelectionText(m_selectedText);
    dismiss();
}

void HTMLSelectionPopupPanel::addToNote()
{
    if (m_model) {
        // Without any text there is nothing to add, so the notes panel is merely brought up.
        if (m_selectedText.isEmpty())
            m_model->state()->setRightPanelMode(RightPanelMode::notes);
        else
            addSelectionToNote(m_model, m_selectedText, std::nullopt, QStringLiteral("Web Page"));
    }
    dismiss();
}

void HTMLSelectionPopupPanel::dismiss()
{
    if (m_dismissing)
        return;
    // Raised before the other steps, so a second call, or one made from within them, returns early
    // and a single fade runs.
    m_dismissing = true;
    // No longer current from here on: a selection made during the fade
    // gets a popup of its own.
    if (s_current.data() == this)
        s_current = nullptr;
    removeResignObserver(m_resignObserver);
    stopSelectionSpeech(m_model);
    closeColorPanel();
    // The window may delete the popup while it fades, hence the guard in the callback.
    QPointer<HTMLSelectionPopupPanel> self(this);
    popupFadeOutAnimation(this, [self] {
        if (self)
            self->finishDismissal();
    });
}

void HTMLSelectionPopupPanel::finishDismissal()
{
    hide();
    emit dismissed();
    // Taken out of the member before the call, so the popup no longer holds it while it runs.
    // Deletion is deferred because this itself runs from the fade's callback.
    if (auto onDismiss = std::move(m_onDismiss))
        onDismiss();
    deleteLater();
}

bool HTMLSelectionPopupPanel::isPopupWidget(const QObject *object) const
{
    const auto *widget = qobject_cast<const QWidget *>(object);
    if (!widget)
        return false;
    if (widget == this || isAncestorOf(widget))
        return true;
    // The row is not a descendant of this widget, so the test above does not cover it.
    return m_colorSubPanel && (widget == m_colorSubPanel.data() || m_colorSubPanel->isAncestorOf(widget));
}

// Accepted so that a press between the buttons does not travel on to the window beneath.
void HTMLSelectionPopupPanel::mousePressEvent(QMouseEvent *event) { event->accept(); }
void HTMLSelectionPopupPanel::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

} // namespace vesk
