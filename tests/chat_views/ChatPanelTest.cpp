/*
 * Drives a real chat panel over a chat view model and checks what the reader sees: header and
 * drawer, session list, empty state, the rows above the input, focus and tab changes. Each test
 * builds its chat first and then the panel on a plain pointer to it, so the chat has to outlive
 * the panel. Changes go in either through the panel's buttons or through the model, and are then
 * read back from the panel's widgets. Visibility is judged relative to the panel's own window, so
 * a check does not depend on that window being on the screen.
 */
#include "ChatPageSupport.h"

#include "ui/controls/VeskToolButton.h"
#include "chat/ChatViewModel.h"
#include "chat/ConversationService.h"
#include "chat/views/AIChatView.h"
#include "chat/views/ChatInputTextView.h"
#include "chat/views/ChatTranscriptView.h"
#include "library/catalog/CatalogDatabase.h"
#include "viewer/DocumentViewModel.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QStackedWidget>

#include <QCoro/QCoroTask>

#include <memory>

namespace chat_panel_test {

using namespace vesk;
using namespace chat_page_support;

class ChatPanel : public ::testing::Test
{
protected:
    void SetUp() override { VESK_REQUIRE_SERVICE(hasDisplay(), "an X display"); }

    // The factory hands back a plain pointer that the caller owns; wrapping it here ties the chat
    // to the test's scope.
    std::unique_ptr<ChatViewModel> libraryChat() { return std::unique_ptr<ChatViewModel>(ChatViewModel::initForLibrary()); }
    // The panel's visible part among its stacked alternatives.
    static bool shown(QWidget *w) { return w->isVisibleTo(w->window()); }
};

// Runs the header through closed, open and closed again by its own button, then closes the open
// drawer by New Chat instead.
TEST_F(ChatPanel, HeaderFollowsTheDrawer)
{
    auto chat = libraryChat();
    AIChatView panel(chat.get(), nullptr, {});
    panel.resize(400, 600);
    panel.show();
    struct Expect
    {
        QString title, symbol, tooltip;
        bool selected, drawer;
    };
    // Checks the whole header at once. The drawer and the chat column must be alternatives, so one
    // flag decides both, and the New Chat button must look the same in either state.
    const auto check = [&](const Expect &e) {
        EXPECT_EQ(panel.title(), e.title);
        EXPECT_EQ(panel.historyButton()->systemImage(), e.symbol);
        EXPECT_EQ(panel.historyButton()->accessibleName(), e.tooltip);
        EXPECT_EQ(panel.historyButton()->isSelected(), e.selected);
        EXPECT_EQ(shown(panel.drawer()), e.drawer);
        EXPECT_EQ(shown(panel.chatColumn()), !e.drawer);
        EXPECT_EQ(panel.newChatButton()->systemImage(), QStringLiteral("plus.bubble"));
        EXPECT_FALSE(panel.newChatButton()->isSelected());
    };
    const Expect closed{QStringLiteral("AI Chat"), QStringLiteral("list.bullet"), QStringLiteral("Chat History"), false, false};
    const Expect open{QStringLiteral("History"), QStringLiteral("xmark"), QStringLiteral("Close History"), true, true};
    check(closed);
    panel.historyButton()->click();
    check(open);
    panel.historyButton()->click();
    check(closed);
    // New Chat with the drawer open closes it and shows the empty state.
    chat->setTurns({agent::Turn::make(agent::Turn::Role::user, QStringLiteral("hi"))});
    // The chat holds a turn at this point, so the empty state can show afterwards only if New Chat
    // also cleared the turns.
    panel.historyButton()->click();
    panel.newChatButton()->click();
    check(closed);
    EXPECT_TRUE(shown(panel.emptyState()));
}

// The list is a snapshot taken on opening. The first opening reads 1 session; a second one
// recorded while the drawer is open leaves it at 1, through closing as well, and the next opening
// reads 2.
TEST_F(ChatPanel, SessionListRefreshesOnlyWhenTheDrawerOpens)
{
    // Declared before the chat, whose session service keeps working on this database, so it is
    // destroyed after it.
    CatalogDatabase catalog;
    auto chat = libraryChat();
    chat->setItemId(QStringLiteral("library"));
    chat->setSessionService(ConversationService{&catalog});
    chat->recordSession(QStringLiteral("First conversation"));
    AIChatView panel(chat.get(), nullptr, {});
    EXPECT_TRUE(chat->sessionList().empty());
    panel.toggleHistory();
    EXPECT_EQ(chat->sessionList().size(), 1u);
    // The drawer is closed here without a toggle, so the toggle that follows opens it again.
    chat->startNewChat(); // closes the drawer
    panel.toggleHistory();
    chat->recordSession(QStringLiteral("Second conversation"));
    panel.toggleHistory(); // closing
    EXPECT_FALSE(chat->showHistory());
    EXPECT_EQ(chat->sessionList().size(), 1u);
    panel.toggleHistory();
    EXPECT_EQ(chat->sessionList().size(), 2u);
}

struct EmptyCase
{
    // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char *name;
    bool document;
    bool skill;
    // The chip text is empty when no skill is selected.
    QString title, subtitle, chip;
};

// Takes the display check and helpers from ChatPanel and adds the case as a parameter.
class ChatPanelEmptyState : public ChatPanel, public ::testing::WithParamInterface<EmptyCase>
{};

TEST_P(ChatPanelEmptyState, TextsByChatKindAndSkill)
{
    // Built for the library cases too, where it stays unused; it precedes the chat because a
    // document chat is given its address.
    DocumentViewModel document(ContentType::pdf);
    std::unique_ptr<ChatViewModel> chat(GetParam().document ? ChatViewModel::init(&document, std::nullopt)
                                                            : ChatViewModel::initForLibrary());
    if (GetParam().skill) {
        agent::Skill skill;
        skill.id = QStringLiteral("summarize");
        skill.name = QStringLiteral("Summarise");
        chat->setSelectedSkill(skill);
    }
    AIChatView panel(chat.get(), nullptr, {});
    panel.show();
    EXPECT_TRUE(shown(panel.emptyState()));
    EXPECT_FALSE(shown(panel.transcriptView()));
    EXPECT_EQ(panel.emptyTitle(), GetParam().title);
    EXPECT_EQ(panel.emptySubtitle(), GetParam().subtitle);
    EXPECT_EQ(panel.skillChipText(), GetParam().chip);
    // The first turn replaces the empty state by the transcript.
    chat->setTurns({agent::Turn::make(agent::Turn::Role::user, QStringLiteral("hi"))});
    EXPECT_FALSE(shown(panel.emptyState()));
    EXPECT_TRUE(shown(panel.transcriptView()));
}

// Title and subtitle depend on the kind of chat alone and the chip on the skill alone, so the four
// cases below combine two text pairs with two chip values.
const QString kDocTitle = QStringLiteral("Ask about this Document");
const QString kDocSubtitle = QStringLiteral("Ask questions, get summaries, or find information in your document.");
const QString kLibTitle = QStringLiteral("Ask anything");
const QString kLibSubtitle = QStringLiteral("Ask questions or chat with AI — no document needed.");

INSTANTIATE_TEST_SUITE_P(
    Kinds, ChatPanelEmptyState,
    ::testing::Values(EmptyCase{"document", true, false, kDocTitle, kDocSubtitle, QString()},
                      EmptyCase{"document_skill", true, true, kDocTitle, kDocSubtitle, QStringLiteral("Skill: Summarise")},
                      EmptyCase{"library", false, false, kLibTitle, kLibSubtitle, QString()},
                      EmptyCase{"library_skill", false, true, kLibTitle, kLibSubtitle, QStringLiteral("Skill: Summarise")}),
    [](const auto &info) { return std::string(info.param.name); });

// Brings up an error and a tool confirmation together, so that their order above the input can be
// measured.
TEST_F(ChatPanel, ErrorAboveConfirmationAboveInput)
{
    auto chat = libraryChat();
    AIChatView panel(chat.get(), nullptr, {});
    panel.resize(400, 600);
    panel.show();
    EXPECT_FALSE(shown(panel.errorRow()));
    EXPECT_FALSE(shown(panel.confirmationRow()));
    chat->setErrorMessage(QStringLiteral("The provider is unreachable."));
    // The confirmation is a coroutine that stays suspended until the reader decides; the task is
    // kept so its result can be read after the click.
    QCoro::Task<bool> asking = chat->makeToolConfirmation(AgentPermissionLevel::restricted)(
        ai::ToolCall{QStringLiteral("call-1"), QStringLiteral("write"), {}}, agent::ToolCategory::write);
    ASSERT_TRUE(waitUntil([&] { return chat->pendingToolConfirmation().has_value(); }));
    ASSERT_TRUE(shown(panel.errorRow()));
    ASSERT_TRUE(shown(panel.confirmationRow()));
    // The widgets may have different parents, so each top edge is mapped into the panel's
    // coordinates before being compared.
    const auto top = [&](QWidget *w) { return w->mapTo(&panel, QPoint(0, 0)).y(); };
    EXPECT_LT(top(panel.errorRow()), top(panel.confirmationRow()));
    EXPECT_LT(top(panel.confirmationRow()), top(panel.inputField()));
    // Approve answers the call and removes the row.
    panel.confirmationRow()->findChild<QAbstractButton *>(QStringLiteral("approve"))->click();
    // Approval must make the suspended task finish with true; the wait runs the event loop until
    // it does.
    EXPECT_TRUE(QCoro::waitFor(asking));
    EXPECT_FALSE(shown(panel.confirmationRow()));
}

// Another field holds the focus first, so the input can only have it by taking it over.
TEST_F(ChatPanel, InputTakesFocusATenthOfASecondAfterAppearing)
{
    auto chat = libraryChat();
    QWidget window;
    window.resize(420, 640);
    auto *other = new QLineEdit(&window);
    auto *panel = new AIChatView(chat.get(), nullptr, {}, &window);
    panel->setGeometry(0, 40, 420, 600);
    window.show();
    window.activateWindow();
    other->setFocus();
    // Started before the panel is hidden and shown again, so the measured time covers the whole
    // delay; the limit of 90 ms instead of 100 leaves room for timer rounding.
    QElapsedTimer clock;
    clock.start();
    panel->hide();
    panel->show();
    EXPECT_FALSE(panel->inputField()->hasFocus());
    // On a display where the window is never activated, hasFocus stays false, so being the
    // window's focus widget counts as well.
    ASSERT_TRUE(waitUntil([&] { return panel->inputField()->hasFocus() || window.focusWidget() == panel->inputField(); }, 3000));
    EXPECT_GE(clock.elapsed(), 90);
}

// The panel learns of its tab's state from a dynamic property on its parent, set to true before
// the panel is built so that the first change is a real one.
TEST_F(ChatPanel, TabGoingToTheBackIsNoticed)
{
    auto chat = libraryChat();
    QWidget tab;
    tab.setProperty("isTabActive", true);
    auto *panel = new AIChatView(chat.get(), nullptr, {}, &tab);
    tab.show();
    int deactivated = 0;
    QObject::connect(panel, &AIChatView::tabDeactivated, [&] { ++deactivated; });
    tab.setProperty("isTabActive", false);
    EXPECT_EQ(deactivated, 1);
    EXPECT_FALSE(panel->isTabActive());
    // Coming to the front again must not raise the signal, so the count stays at 1.
    tab.setProperty("isTabActive", true);
    EXPECT_EQ(deactivated, 1);
}

} // namespace chat_panel_test
