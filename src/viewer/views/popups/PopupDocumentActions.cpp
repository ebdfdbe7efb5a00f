/*
 * Passes selected text to the translation or voice model held by a DocumentViewModel, and does
 * nothing when that document model is null. Translating switches the right panel even without a
 * translation model. Reading aloud looks for a running reading before it looks at the text, so a
 * press can stop speech even with an empty selection.
 */
#include "viewer/views/popups/PopupDocumentActions.h"

#include "app/DocumentSubModelStandIns.h"
#include "app/common/SymbolMap.h"
#include "app/controls/PopupControls.h"
#include "viewer/DocumentViewModel.h"

#include <QPointer>

namespace vesk {

void translateInDocumentPanel(DocumentViewModel *model, const QString &text)
{
    if (!model)
        return;
    if (TranslationViewModel *translation = model->translation()) {
        // Set before the text, so that the change of source text does not queue a delayed run
        // beside the direct translate() below.
        translation->setSkipNextDebounce(true);
        translation->setSourceText(text);
        translation->translate();
    }
    model->state()->setRightPanelMode(RightPanelMode::translation);
}

void toggleDocumentReadAloud(DocumentViewModel *model, const QString &text, PopupIconButton *button,
                             QObject *context, bool &watching)
{
    VoiceViewModel *voice = model ? model->voice() : nullptr;
    if (!voice)
        return;
    QPointer<PopupIconButton> speak(button);
    if (voice->isSpeaking()) {
        voice->stop();
        if (speak)
            speak->setSymbol(sfSymbol(u"speaker.wave.2"));
        return;
    }
    if (text.isEmpty())
        return;
    voice->speak(text);
    if (speak)
        speak->setSymbol(sfSymbol(u"stop.fill"));
    // Reading that ends by itself turns the icon back; checked after the
    // change has settled, and not at all once the popup is gone.
    if (watching)
        return;
    // The flag belongs to the caller and outlasts this call; without it each new reading would add
    // another connection for the same context.
    watching = true;
    QPointer<VoiceViewModel> watched(voice);
    QObject::connect(voice, &VoiceViewModel::isSpeakingChanged, context, [watched, speak] {
        if (watched && !watched->isSpeaking() && speak)
            speak->setSymbol(sfSymbol(u"speaker.wave.2"));
    }, Qt::QueuedConnection);
}

} // namespace vesk
