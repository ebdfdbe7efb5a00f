#pragma once

// What the selection popups of every document kind do with a document's
// side models: translate a selection in the translation panel, and read it
// aloud with the read-aloud button kept in step. Main thread only.

#include <QString>

class QObject;

namespace vesk {

class DocumentViewModel;
class PopupIconButton;

// Hands `text` to the document's translation model (no delayed re-run),
// starts the translation and shows the translation panel.
void translateInDocumentPanel(DocumentViewModel *model, const QString &text);

// Stops the document's reading aloud when it reads, else reads `text` (not
// when empty). The button shows "stop.fill" while reading and
// "speaker.wave.2" again once reading ends, by itself too; `watching`
// remembers that `context` already follows the voice model.
void toggleDocumentReadAloud(DocumentViewModel *model, const QString &text, PopupIconButton *button,
                             QObject *context, bool &watching);

} // namespace vesk
