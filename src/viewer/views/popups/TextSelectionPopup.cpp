#include "viewer/views/popups/TextSelectionPopup.h"

#include "app/DocumentSubModelStandIns.h"
#include "app/common/SymbolMap.h"
#include "app/controls/PopupControls.h"
#include "chat/ChatViewModel.h"
#include "library/support/Preferences.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/VeskloreView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>

namespace vesk {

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
    add(sfSymbol(u"highlighter"), QStringLiteral("Highlight"), &TextSelectionPopupPanel::highlightSelection);
    add(sfSymbol(u"underline"), QStringLiteral("Underline"), &TextSelectionPopupPanel::underlineSelection);
    add(sfSymbol(u"paintpalette"), QStringLiteral("Annotation Color"), &TextSelectionPopupPanel::toggleColorSubPanel);
    layout->addWidget(makePopupSeparator());
    add(sfSymbol(u"text.quote"), QStringLiteral("Add to Chat"), &TextSelectionPopupPanel::addToChat);
    // The extension switches are read afresh for every popup.
    const Preferences &prefs = Preferences::shared();
    if (prefs.isPluginEnabled(AppExtension::translation))
        add(sfSymbol(u"translate"), QStringLiteral("Translate"), &TextSelectionPopupPanel::translateSelection);
    m_speakButton = add(sfSymbol(u"speaker.wave.2"), QStringLiteral("Play Sound"), &TextSelectionPopupPanel::toggleSpeech);
    layout->addWidget(makePopupSeparator());
    add(sfSymbol(u"doc.on.doc"), QStringLiteral("Copy"), &TextSelectionPopupPanel::copySelection);
    if (prefs.isPluginEnabled(AppExtension::notes))
        add(sfSymbol(u"note.text.badge.plus"), QStringLiteral("Add to Note"), &TextSelectionPopupPanel::addToNotes);

    QWidget *background = makePopupBackground(row, 8);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
}

PopupIconButton *TextSelectionPopupPanel::button(const QString &tooltip) const
{
    return findChild<PopupIconButton *>(tooltip);
}

QPoint TextSelectionPopupPanel::originFor(QPointF anchor, QSize size, QSize window) const
{
    return textPopupOrigin(anchor, size, window);
}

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

void TextSelectionPopupPanel::applyColor(const QColor &color)
{
    if (m_model) {
        // The colour stays for later highlights and underlines.
        m_model->annotation()->setStrokeColor(color);
        m_model->annotation()->addHighlight(m_selection);
    }
    clearAndClose();
}

void TextSelectionPopupPanel::toggleColorSubPanel()
{
    QPointer<TextSelectionPopupPanel> self(this);
    FloatingPopup::toggleColorSubPanel([self](const QColor &color) {
        if (self && !self->isDismissing())
            self->applyColor(color);
    });
}

void TextSelectionPopupPanel::addToChat()
{
    const QString text = m_selection.string();
    if (text.isEmpty() || !m_model)
        return;
    if (ChatViewModel *chat = m_model->chat())
        chat->addSelectionAttachment(text, anchorPage());
    m_model->state()->setRightPanelMode(RightPanelMode::aiChat);
    clearAndClose();
}

void TextSelectionPopupPanel::translateSelection()
{
    const QString text = m_selection.string();
    if (text.isEmpty() || !m_model)
        return;
    if (TranslationViewModel *translation = m_model->translation()) {
        translation->setSkipNextDebounce(true);
        translation->setSourceText(text);
        translation->translate();
    }
    m_model->state()->setRightPanelMode(RightPanelMode::translation);
    clearAndClose();
}

void TextSelectionPopupPanel::toggleSpeech()
{
    VoiceViewModel *voice = m_model ? m_model->voice() : nullptr;
    if (!voice)
        return;
    if (voice->isSpeaking()) {
        voice->stop();
        if (m_speakButton)
            m_speakButton->setSymbol(sfSymbol(u"speaker.wave.2"));
        return;
    }
    const QString text = m_selection.string();
    if (text.isEmpty())
        return;
    voice->speak(text);
    if (m_speakButton)
        m_speakButton->setSymbol(sfSymbol(u"stop.fill"));
    // Reading that ends by itself turns the icon back; checked after the
    // change has settled, and not at all once the popup is gone.
    if (m_watchingSpeech)
        return;
    m_watchingSpeech = true;
    QPointer<VoiceViewModel> watched(voice);
    connect(voice, &VoiceViewModel::isSpeakingChanged, this, [this, watched] {
        if (watched && !watched->isSpeaking() && m_speakButton)
            m_speakButton->setSymbol(sfSymbol(u"speaker.wave.2"));
    }, Qt::QueuedConnection);
}

void TextSelectionPopupPanel::copySelection()
{
    const QString text = m_selection.string();
    if (!text.isEmpty()) {
        // Copied as it stands, not trimmed.
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(text);
    }
    clearAndClose();
}

QString TextSelectionPopupPanel::quoteBlock(const QString &text, const QString &link)
{
    QString quoted = text;
    quoted.replace(u'\n', QStringLiteral("\n> "));
    return QStringLiteral("\n\n> ") + quoted + QStringLiteral("\n>\n> \u2014 ") + link + u'\n';
}

void TextSelectionPopupPanel::addToNotes()
{
    const QString text = m_selection.string();
    if (text.isEmpty() || !m_model)
        return;
    NotesViewModel *notes = m_model->notes();
    if (notes && notes->ensureSelectedNote()) {
        const QString link = notes->referenceLink(anchorPage(), QStringLiteral("PDF"));
        notes->setEditorContent(notes->editorContent() + quoteBlock(text, link));
        notes->debouncedSave();
    }
    m_model->state()->setRightPanelMode(RightPanelMode::notes);
    clearAndClose();
}

void TextSelectionPopupPanel::willDismiss()
{
    // Closing ends the tab's read-aloud, whoever started it.
    if (m_model)
        if (VoiceViewModel *voice = m_model->voice())
            voice->stop();
}

// --- TextSelectionPopupHooks ---------------------------------------------------

TextSelectionPopupHooks::TextSelectionPopupHooks(DocumentViewModel *model) : m_model(model) {}

TextSelectionPopupHooks::~TextSelectionPopupHooks()
{
    if (m_popup)
        m_popup->dismiss();
}

void TextSelectionPopupHooks::showSelectionPopup(VeskloreView *view, const pdf::PDFSelection &selection, QPoint)
{
    if (!view || !view->window() || !m_model || selection.string().trimmed().isEmpty() || !selection.firstPage())
        return;
    dismissSelectionPopup();
    auto *popup = new TextSelectionPopupPanel(m_model, view, selection, {});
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

bool TextSelectionPopupHooks::isPopupWidget(const QObject *object) const
{
    return m_popup && m_popup->isPopupWidget(object);
}

} // namespace vesk
