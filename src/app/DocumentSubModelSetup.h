#pragma once

// The makers of a document tab's sub-models, each area's own: the chat
// (chat/ChatViewModel.h), the notes (documents/NotesViewModel.h), read-aloud
// (voice/VoiceViewModel.h) and translation (translation/TranslationViewModel.h),
// included here for the views that reach them through this header.
//
// installDocumentSubModels() installs the makers of all of them (the chat
// included) for every document model; the application state calls it when
// it is made. Main thread.

#include "notes/NotesViewModel.h"
#include "translation/TranslationViewModel.h"
#include "voice/VoiceViewModel.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

namespace vesk {

class CatalogDatabase;
class DocumentViewModel;

void installDocumentSubModels();
// Sends `text` as its own message in the document's chat, keeping the
// composer's draft, chips, attachments and skill for later; false when there
// is no chat or an answer is still streaming (nothing sent).
bool sendInDocumentChat(DocumentViewModel &parent, const QString &text);

} // namespace vesk
