// Screenshot scenes of the chat panel: a document's chat and the library
// chat, each over a fixture conversation (skill and document chips,
// headings, a list, math, code and a citation link).
#include "../ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "chat/ChatViewModel.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"

namespace vesk {
namespace chat_scenes {

QList<agent::Turn> fixtureConversation()
{
    using agent::Turn;
    Turn question = Turn::make(
        Turn::Role::user,
        QStringLiteral("[[skill:summarize]]\nHow does attention scale with sequence length?\n"
                       "<referenced-documents>\n  <doc cite-key=\"vaswani2017\" title=\"Attention Is All You Need\" />\n"
                       "</referenced-documents>"));
    Turn answer = Turn::make(
        Turn::Role::assistant,
        QStringLiteral("## Cost of self-attention\n\n"
                       "Each layer compares every position with every other, so for a sequence of length $n$ "
                       "and width $d$ the cost is $O(n^2 \\cdot d)$ [p. 6](vesk://cite/vaswani2017?page=6).\n\n"
                       "### Why it still wins\n\n"
                       "- Paths between positions have length $O(1)$.\n"
                       "- Layers parallelise across positions.\n"
                       "- Restricted attention cuts the cost to $O(r \\cdot n \\cdot d)$.\n\n"
                       "$$\\mathrm{Attention}(Q,K,V) = \\mathrm{softmax}\\left(\\frac{QK^\\top}{\\sqrt{d_k}}\\right)V$$\n\n"
                       "```python\nscores = q @ k.T / math.sqrt(d_k)\nweights = scores.softmax(-1)\n```\n"));
    Turn followUp = Turn::make(Turn::Role::user, QStringLiteral("And for very long documents?"));
    Turn streaming = Turn::make(Turn::Role::assistant,
                                QStringLiteral("Sparse and windowed variants keep the cost near **linear**"));
    streaming.isStreaming = true;
    return {question, answer, followUp, streaming};
}

void showDocumentChat(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    for (DocumentTab *tab : state->openTabs()) {
        if (tab->content() != TabContentKind::pdf)
            continue;
        state->setActiveTabID(tab->id());
        DocumentViewModel *model = tab->viewModel();
        if (ChatViewModel *chat = model->chat())
            chat->setTurns(fixtureConversation());
        model->state()->setRightPanelMode(RightPanelMode::aiChat);
        return;
    }
}

void showLibraryChat(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    state->setActiveTabID(std::nullopt);
    if (ChatViewModel *chat = state->ensureLibraryChatVM()) {
        QList<agent::Turn> turns = fixtureConversation();
        turns.last().isStreaming = false;
        chat->setTurns(turns);
    }
    state->setLibraryDetailTab(LibraryDetailTab::chat);
}

const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("chat-document"), .withDocuments = true, .apply = showDocumentChat, .grabDelayMs = 6000},
    {.name = QStringLiteral("chat-library"), .withDocuments = false, .apply = showLibraryChat, .grabDelayMs = 6000},
}};

} // namespace chat_scenes
} // namespace vesk
