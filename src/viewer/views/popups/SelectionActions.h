#pragma once

// The actions the text selection popups of every document kind share:
// send the text to the chat, translate it, read it aloud, copy it, quote it
// into the open note. Each sets the tab's right panel where its result
// shows; none closes a popup (the caller does). Main thread only.

#include <QObject>
#include <QString>

#include <optional>

namespace vesk {

class DocumentViewModel;
class PopupIconButton;

// Adds the text to the chat as a selection of `pageIndex`; shows the chat.
void addSelectionToChat(DocumentViewModel *model, const QString &text, qint64 pageIndex);
// Translates the text at once (no debounce); shows the translation panel.
void translateSelectionText(DocumentViewModel *model, const QString &text);
// Stops the tab's reading when it reads, else reads the text aloud; the
// button shows "stop.fill" while reading and goes back to
// "speaker.wave.2" when reading ends, while `context` lives.
void toggleSelectionSpeech(DocumentViewModel *model, const QString &text, PopupIconButton *button, QObject *context);
// Stops the tab's read-aloud.
void stopSelectionSpeech(DocumentViewModel *model);
// Puts the text on the clipboard as it stands.
void copySelectionText(const QString &text);
// The quote block "Add to Note" appends for `text` and `link`.
[[nodiscard]] QString noteQuoteBlock(const QString &text, const QString &link);
// Appends the quote block to the open note (one is made when there is
// none) and starts its debounced save; shows the notes panel. The link
// names page `pageIndex`, or `label` when there is no page.
void addSelectionToNote(DocumentViewModel *model, const QString &text, std::optional<int> pageIndex,
                        const QString &label);

} // namespace vesk
