#pragma once

// The sub-models of a document tab that belong to areas reading the
// document model (chat, notes, read-aloud, translation). Those areas sit above the viewer, so the viewer cannot
// make them itself: the application installs one maker per kind at start,
// and DocumentViewModel calls it on first use.
//
// A maker gets the document model as parent, makes the sub-model with that
// model as its QObject parent (so the tab owns it) and a weak
// back-reference, and reads from the model whatever it needs (database,
// storage key, library item). The notes are the exception: the item's one
// notes model of the process, which the library inspector may hold too;
// the tab holds its share of it for its life, and the model has no
// document parent. A kind without a maker installed gets no sub-model
// (nullptr).
//
// Main thread.

#include <QString>

#include <functional>

namespace vesk {

class ChatViewModel;
class DocumentViewModel;
class NotesViewModel;
class TranslationViewModel;
class VoiceViewModel;

struct DocumentSubModelMakers
{
    std::function<ChatViewModel *(DocumentViewModel &parent)> chat;
    std::function<NotesViewModel *(DocumentViewModel &parent)> notes;
    // Read-aloud has no parent; `owner` only holds it for the tab's life.
    std::function<VoiceViewModel *(DocumentViewModel &owner)> voice;
    std::function<TranslationViewModel *(DocumentViewModel &parent)> translation;
    // Sends a text as the user's message in the document's chat (a quiz
    // card's regeneration request). None installed: the text goes nowhere.
    std::function<bool(DocumentViewModel &parent, const QString &text)> sendChatMessage; // true when the chat took it
};

// Replaces the installed makers (the application at start; tests).
void installDocumentSubModelMakers(DocumentSubModelMakers makers);
[[nodiscard]] const DocumentSubModelMakers &documentSubModelMakers();

} // namespace vesk
