/*
 * Carries out the popup buttons' requests by calling the chat, translation, voice and notes models
 * of a DocumentViewModel. In the chat, translation and note actions a missing side model skips
 * only its own step, and the right panel still changes. Speech leaves the panel alone and marks
 * its context object with a dynamic property, so that repeated readings share one signal
 * connection.
 */
#include "viewer/views/popups/SelectionActions.h"

#include "notes/NotesViewModel.h"
#include "translation/TranslationViewModel.h"
#include "voice/VoiceViewModel.h"
#include "ui/SymbolMap.h"
#include "ui/controls/PopupControls.h"
#include "chat/ChatViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "voice/VoiceViewModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace vesk {

void addSelectionToChat(DocumentViewModel *model, const QString &text, qint64 pageIndex)
{
    if (!model)
        return;
    if (ChatViewModel *chat = model->chat())
        chat->addSelectionAttachment(text, pageIndex);
    model->state()->setRightPanelMode(RightPanelMode::aiChat);
}

void translateSelectionText(DocumentViewModel *model, const QString &text)
{
    if (!model)
        return;
    if (TranslationViewModel *translation = model->translation()) {
        // Must come before setSourceText(): the flag is there for the debounce which that change
        // of text would otherwise start.
        translation->setSkipNextDebounce(true);
        translation->setSourceText(text);
        translation->translate();
    }
    model->state()->setRightPanelMode(RightPanelMode::translation);
}

void toggleSelectionSpeech(DocumentViewModel *model, const QString &text, PopupIconButton *button, QObject *context)
{
    VoiceViewModel *voice = model ? model->voice() : nullptr;
    if (!voice)
        return;
    QPointer<PopupIconButton> shown(button);
    // Checked before the text, so a press while anything is being read only stops it; hearing the
    // new text takes a second press.
    if (voice->isSpeaking()) {
        voice->stop();
        if (shown)
            shown->setSymbol(namedSymbol(u"speaker.wave.2"));
        return;
    }
    if (text.isEmpty())
        return;
    voice->speak(text);
    if (shown)
        shown->setSymbol(namedSymbol(u"stop.fill"));
    // Reading that ends by itself turns the icon back; checked after the
    // change has settled, and not at all once the popup is gone. One watch
    // per popup.
    if (!context || context->property("vesk_watchingSpeech").toBool())
        return;
    context->setProperty("vesk_watchingSpeech", true);
    QPointer<VoiceViewModel> watched(voice);
    // The queued slot asks isSpeaking() again when it runs, so a reading that has restarted by
    // then keeps its stop icon.
    QObject::connect(voice, &VoiceViewModel::isSpeakingChanged, context, [watched, shown] {
        if (watched && !watched->isSpeaking() && shown)
            shown->setSymbol(namedSymbol(u"speaker.wave.2"));
    }, Qt::QueuedConnection);
}

void stopSelectionSpeech(DocumentViewModel *model)
{
    if (model)
        if (VoiceViewModel *voice = model->voice())
            voice->stop();
}

void copySelectionText(const QString &text)
{
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(text);
}

QString noteQuoteBlock(const QString &text, const QString &link)
{
    QString quoted = text;
    quoted.replace(u'\n', QStringLiteral("\n> "));
    return QStringLiteral("\n\n> ") + quoted + QStringLiteral("\n>\n> \u2014 ") + link + u'\n';
}

void addSelectionToNote(DocumentViewModel *model, const QString &text, std::optional<int> pageIndex,
                        const QString &label)
{
    if (!model)
        return;
    NotesViewModel *notes = model->notes();
    // If no note can be selected nothing is written, but the notes panel is still shown.
    if (notes && notes->ensureSelectedNote()) {
        const QString link = notes->referenceLink(pageIndex, label);
        notes->setEditorContent(notes->editorContent() + noteQuoteBlock(text, link));
        notes->debouncedSave();
    }
    model->state()->setRightPanelMode(RightPanelMode::notes);
}

} // namespace vesk
