// Sending a message: the composer's text, chips and attachments become one
// user turn with its skill marker and referenced-documents block; the
// conversation row gets its title; the run gets the system prompt, the
// tools of the moment, the iteration limit, the metadata and the
// confirmation of the permission level. Runs go through the real agent
// session with a scripted provider that records each request.
#include "ChatTestSupport.h"

#include "chat/ChatToolList.h"
#include "chat/PromptText.h"
#include "library/fulltext/FTSIndexService.h"
#include "library/support/Preferences.h"
#include "search/fetch/WebFetchTool.h"
#include "viewer/DocumentViewModel.h"
#include "app/DocumentSubModelSetup.h"
#include "VeskAgent/ScriptedProvider.h"
#include "VeskAgent/skills/SkillManager.h"
#include "VeskAgent/skills/SkillPaths.h"

#include <QDir>
#include <QFile>

namespace vesk::chat_test::send_test {

using agent::test::ScriptedFactory;
using agent::test::ScriptedRound;
using agent::test::ScriptState;

// The prompt is worded differently from those of the installed skills, which read "Do explain.",
// so the end of a system prompt tells which of the two a skill came from.
agent::Skill skill(const QString &id, const QString &name)
{
    agent::Skill made;
    made.id = id;
    made.name = name;
    made.systemPrompt = QStringLiteral("Instructions of ") + id;
    return made;
}

// Apart from the storage key and the title, these values reappear literally in the block that
// messageCases() expects, so the two have to be changed together. The title is left to the caller
// for the escaping cases.
ChatCompletionItem libraryChip(const QString &title)
{
    return {ChatCompletionItem::LibraryRefPayload{QStringLiteral("AB12CD34"), title, QStringLiteral("Ada"),
                                                  QStringLiteral("ada2020"), QStringLiteral("pdf"), 9}};
}

// The id is random, but the expected message stays fixed because the note's line carries only its
// title and path.
ChatCompletionItem noteChip()
{
    return {ChatCompletionItem::NoteRefPayload{QUuid::createUuid(), QStringLiteral("My note"),
                                               QStringLiteral("/data/notes/N.md")}};
}

// The order is kept, since the tests compare it and not merely which tools are there.
QStringList toolNames(const agent::AgentToolList &tools)
{
    QStringList names;
    for (const agent::AgentToolPtr &tool : tools)
        names.append(tool->name());
    return names;
}

// A request may carry no tool list at all, which counts as an empty one here. value_or() returns a
// new list, and the loop keeps it alive until it ends.
QStringList requestToolNames(const ai::ChatRequest &request)
{
    QStringList names;
    for (const ai::ToolDefinition &tool : request.tools.value_or(QList<ai::ToolDefinition>{}))
        names.append(tool.name);
    return names;
}

// buildToolList() gives these in every case of toolListCases(), even with the tools switched off,
// and always as one block in this order: document tools go before it, file tools after it.
const QStringList kAlwaysTools{QStringLiteral("search_academic"), QStringLiteral("search_web"), QStringLiteral("fetch_web"),
                               QStringLiteral("vesk"), QStringLiteral("quiz_cards"), QStringLiteral("update_memory"),
                               QStringLiteral("update_user_profile"), QStringLiteral("log_learning"),
                               QStringLiteral("promote_memory"), QStringLiteral("search_learning_log")};

// The client factory, the skills directory, the skill manager and the preferences are shared by
// the whole process. The constructor sets up the first three, the tests set preferences as they
// need, and the destructor puts everything back so that the next test does not inherit it.
class SendFixture : public ChatFixture
{
protected:
    SendFixture()
    {
        // Two installed skills for the marker and chip cases.
        const QString skills = m_home.dataFolder() + QStringLiteral("/skills");
        // The files have to exist and the directory has to be set before reload(), or the manager
        // would not find the two skills.
        writeSkill(skills, QStringLiteral("explain"), QStringLiteral("Explain Things"));
        writeSkill(skills, QStringLiteral("summarise"), QStringLiteral("Summarise"));
        agent::SkillPaths::setUserSkillsDirectory(skills);
        agent::SkillManager::shared().reload();
        // Comes before any chat is made, so that no run can reach a real provider. m_factory is
        // ready by now because members are initialised before the constructor's body runs.
        ChatViewModel::setClientFactory(m_factory);
    }
    ~SendFixture() override
    {
        // This runs before the base class is taken down, so the shared state stops pointing at
        // this fixture's objects and folder while they still exist.
        ChatViewModel::setClientFactory(nullptr);
        // All four keys are removed, whether or not the test set them, so a test may change any of
        // them without tidying up itself.
        for (const QString &key : {prefkeys::agentPermissionLevel, prefkeys::agentToolsEnabled,
                                   prefkeys::agentReadFileEnabled, prefkeys::agentWriteFileEnabled})
            Preferences::shared().remove(key);
        agent::SkillPaths::setUserSkillsDirectory(QString());
        // Setting the directory does not by itself empty the shared manager; the reload makes it
        // drop the two skills of this test.
        agent::SkillManager::shared().reload();
    }
    // ASSERT cannot be used directly in a constructor, as it returns from the function it stands
    // in, hence this void helper. A failure in it does not stop the constructor.
    static void writeSkill(const QString &folder, const QString &id, const QString &title)
    {
        QDir().mkpath(folder + QLatin1Char('/') + id);
        QFile file(folder + QLatin1Char('/') + id + QStringLiteral("/SKILL.md"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The name is the id, the title is what users see, and a marker may match either one. The
        // line after the second "---" becomes the skill's prompt. MessageTest expects the system
        // prompt to end in "Do explain." without the file's last line feed.
        file.write(("---\nname: " + id + "\ntitle: " + title + "\ndescription: The " + id + " skill\n---\nDo " + id + ".\n")
                       .toUtf8());
    }

    std::unique_ptr<ChatViewModel> libraryChat()
    {
        // initForLibrary() hands over a plain pointer, which the caller owns from here on.
        std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
        chat->setItemId(QStringLiteral("library"));
        // The chat writes its conversation row to the fixture's catalog, which is where rowTitle()
        // reads it back.
        chat->setSessionService(ConversationService{&m_catalog});
        return chat;
    }
    // Sends and waits for the answer to end.
    void sendAndWait(ChatViewModel &chat)
    {
        // The wait relies on isStreaming() being true by the time send() returns. Otherwise it
        // would end at once, and the tests that look at m_script->requests right afterwards would
        // find nothing.
        chat.send();
        ASSERT_TRUE(waitUntil([&] { return !chat.isStreaming(); })) << "the answer never ended";
    }
    std::optional<QString> rowTitle(const QUuid &sessionId)
    {
        return m_catalog.dbQueue().read([&](db::Database &db) -> std::optional<QString> {
            // The id is compared as text, so it has to be formatted by uuidText(), the catalog's
            // own form. A different spelling of the same id would find no row.
            const std::optional<db::Row> row = db.fetchOne(QStringLiteral("SELECT title FROM conversations WHERE id = ?"),
                                                           {CatalogDatabase::uuidText(sessionId)});
            // A missing row gives std::nullopt, which a test can tell from a row whose title is
            // empty.
            return row ? std::optional(row->text(QStringLiteral("title"))) : std::nullopt;
        });
    }

    // Has to stay above m_factory, which is built from it: members are initialised in the order
    // they are declared. Tests fill its rounds before sending and read its requests afterwards.
    std::shared_ptr<ScriptState> m_script = std::make_shared<ScriptState>();
    std::shared_ptr<ScriptedFactory> m_factory = std::make_shared<ScriptedFactory>(m_script);
};

// --- Nothing to send --------------------------------------------------------------------

struct SilentCase
{
    const char *name;
    QString text;
    bool attachment;
};

// SendFixture is already a testing::Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class NothingToSendTest : public SendFixture, public testing::WithParamInterface<SilentCase> {};

TEST_P(NothingToSendTest, ChangesNoField)
{
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    chat->setInputText(GetParam().text);
    if (GetParam().attachment)
        chat->addSelectionAttachment(QStringLiteral("quoted"), 0);
    // Created after the composer has been filled, so that only signals sent by send() itself are
    // counted.
    QSignalSpy changed(chat.get(), &ChatViewModel::changed);
    chat->send();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(chat->inputResetToken(), 0);
    EXPECT_FALSE(chat->isStreaming());
    EXPECT_EQ(chat->pendingAttachments().size(), GetParam().attachment ? 1 : 0);
    // The blanks have to be there still: send() may trim a copy to see whether there is anything
    // to send, but not the composer's own text.
    EXPECT_EQ(chat->inputText(), GetParam().text);
    EXPECT_TRUE(m_script->requests.empty());
}

// An attachment does not make a message by itself, whereas a library chip does: LibraryChipAlone
// in the next group is sent with the text "Go".
INSTANTIATE_TEST_SUITE_P(Composers, NothingToSendTest,
                         testing::Values(SilentCase{"Empty", QString(), false},
                                         SilentCase{"OnlyBlanks", QStringLiteral("  \n\t \n"), false},
                                         SilentCase{"AttachmentAlone", QStringLiteral(" "), true}),
                         [](const testing::TestParamInfo<SilentCase> &info) { return std::string(info.param.name); });

// --- The user turn ------------------------------------------------------------------------

struct MessageCase
{
    const char *name;
    QString text;
    QList<ChatCompletionItem> chips;
    // The skill chosen in the composer, which has the lowest rank: a skill chip or a marker that
    // matches comes before it.
    std::optional<agent::Skill> selected;
    QString message; // the stored user turn
    QString title;   // the conversation row's
    // Without a value the turn's metadata must not have the key "skill" at all.
    std::optional<QString> skillId;
};

// A skill chip outranks a marker in the text, and a marker that matches outranks the selected
// skill. In every case the typed marker is taken out of the text, and the message gets a new one
// with the id of the skill that won, or none.
std::vector<MessageCase> messageCases()
{
    // The block for a single library chip. The note case cuts off its last 24 characters, the line
    // feed and the 23 characters of the closing tag, to fit the note's line in before the end. If
    // the tag changes, that number has to change with it.
    const QString block = QStringLiteral("<referenced-documents>\n  <doc cite-key=\"ada2020\" title=\"A &amp; &quot;B&quot;\" "
                                         "author=\"Ada\" pages=\"9\" format=\"pdf\" link=\"vesk://cite/ada2020\" />\n"
                                         "</referenced-documents>");
    const agent::Skill summarise = skill(QStringLiteral("summarise"), QStringLiteral("Summarise"));
    // The title comes from the text without marker and block: "[[skill:Explain]]  why heads?"
    // gives "why heads?". With a marker alone it is the skill's name, with a library chip alone
    // the "Go" that stands in for the text. In the last case the note chip is put in first, yet
    // the library line leads the block.
    return {
        {"PlainText", QStringLiteral("  What is attention?\n"), {}, std::nullopt, QStringLiteral("What is attention?"),
         QStringLiteral("What is attention?"), std::nullopt},
        {"LibraryChipAlone", QString(), {libraryChip(QStringLiteral("A & \"B\""))}, std::nullopt,
         QStringLiteral("Go\n\n") + block, QStringLiteral("Go"), std::nullopt},
        {"MarkerAloneMatchesNameIgnoringCase", QStringLiteral("[[skill:EXPLAIN things]]"), {}, std::nullopt,
         QStringLiteral("[[skill:explain]]"), QStringLiteral("Explain Things"), QStringLiteral("explain")},
        {"MarkerMatchesIdWithBody", QStringLiteral("[[skill:Explain]]  why heads?"), {}, std::nullopt,
         QStringLiteral("[[skill:explain]]\nwhy heads?"), QStringLiteral("why heads?"), QStringLiteral("explain")},
        {"ChipWinsOverMarker", QStringLiteral("[[skill:explain]] the paper"), {ChatCompletionItem{summarise}},
         std::nullopt, QStringLiteral("[[skill:summarise]]\nthe paper"), QStringLiteral("the paper"),
         QStringLiteral("summarise")},
        {"UnknownMarkerDisappears", QStringLiteral("[[skill:nope]] hello"), {}, std::nullopt, QStringLiteral("hello"),
         QStringLiteral("hello"), std::nullopt},
        {"UnknownMarkerFallsBackToSelected", QStringLiteral("[[skill:nope]] hello"), {}, summarise,
         QStringLiteral("[[skill:summarise]]\nhello"), QStringLiteral("hello"), QStringLiteral("summarise")},
        {"NoteChipAfterLibraryChipListedSecond", QStringLiteral("compare"),
         {noteChip(), libraryChip(QStringLiteral("A & \"B\""))}, std::nullopt,
         QStringLiteral("compare\n\n") + block.chopped(24) +
             QStringLiteral("\n  <note title=\"My note\" path=\"/data/notes/N.md\" />\n</referenced-documents>"),
         QStringLiteral("compare"), std::nullopt},
    };
}

class MessageTest : public SendFixture, public testing::WithParamInterface<MessageCase> {};

TEST_P(MessageTest, UserTurnTitleAndMetadata)
{
    const MessageCase &c = GetParam();
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    chat->setInputText(c.text);
    chat->setActiveTokens(c.chips);
    chat->setSelectedSkill(c.selected);
    // Each case carries an attachment, so each also shows that it moves from the composer to the
    // turn without altering the text or the title.
    chat->addSelectionAttachment(QStringLiteral("quoted"), 2);
    sendAndWait(*chat);

    ASSERT_FALSE(chat->turns().isEmpty());
    const agent::Turn &user = chat->turns().first();
    EXPECT_EQ(user.role, agent::Turn::Role::user);
    // Compared as std::string so that a failure prints readable text.
    EXPECT_EQ(user.content.toStdString(), c.message.toStdString());
    EXPECT_EQ(user.metadata.value(QStringLiteral("skill")), c.skillId.value_or(QString()));
    // value() also gives an empty string for a key that is missing, so the line above cannot tell
    // "no skill" from "empty id". This one can.
    EXPECT_EQ(user.metadata.contains(QStringLiteral("skill")), c.skillId.has_value());
    EXPECT_EQ(user.attachments.size(), 1);
    EXPECT_EQ(rowTitle(chat->sessionId()), c.title);
    // The composer was emptied once.
    EXPECT_TRUE(chat->inputText().isEmpty());
    EXPECT_TRUE(chat->activeTokens().isEmpty());
    EXPECT_TRUE(chat->pendingAttachments().isEmpty());
    EXPECT_EQ(chat->inputResetToken(), 1);
    // No rounds are scripted here, so this relies on the provider ending the answer by itself
    // after one request.
    ASSERT_EQ(m_script->requests.size(), 1u);
    // The skill's instructions end the system prompt.
    if (c.skillId) {
        const QString prompt = m_script->requests[0].systemPrompt.value_or(QString());
        // A marker finds the installed skill, whose file says "Do explain."; a chip or the
        // selected skill brings its own object with "Instructions of summarise". Either ending is
        // accepted. Ending matters: nothing may follow the skill's text in the system prompt.
        EXPECT_TRUE(prompt.endsWith(QStringLiteral("Do ") + *c.skillId + QLatin1Char('.')) ||
                    prompt.endsWith(QStringLiteral("Instructions of ") + *c.skillId))
            << prompt.right(80).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Composers, MessageTest, testing::ValuesIn(messageCases()),
                         [](const testing::TestParamInfo<MessageCase> &info) { return std::string(info.param.name); });

// --- The tools of the moment ---------------------------------------------------------------

struct ToolListCase
{
    const char *name;
    chat::ToolListInputs inputs;
    QStringList expected;
};

std::vector<ToolListCase> toolListCases()
{
    using Inputs = chat::ToolListInputs;
    // The last value says whether the document has notes; the copy below differs in that alone.
    const Inputs::Document pdf{QStringLiteral("/x/paper.pdf"), ContentType::pdf, 12, false};
    Inputs::Document withNotes = pdf;
    withNotes.hasNotes = true;
    const QStringList documentTools{QStringLiteral("read_document"), QStringLiteral("search_document")};
    const QStringList fileTools{QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("bash")};
    // The flags are bare true and false in the cases, in this order: tools on, reading on, writing
    // on, a tool context present, note chips present.
    const auto inputs = [](std::optional<Inputs::Document> document, bool enabled, bool read, bool write, bool context,
                           bool noteRefs) {
        Inputs made;
        made.document = document;
        made.toolsEnabled = enabled;
        made.readFileEnabled = read;
        made.writeFileEnabled = write;
        made.hasToolContext = context;
        made.hasNoteReferences = noteRefs;
        return made;
    };
    // The file tools need both a tool context and the tools switched on. Then "read" and "write"
    // follow their own switches, while "bash" has none. Notes of the document or a note chip bring
    // "read" regardless of the switches, and a chip does so even without a context. If both
    // reasons for "read" apply, it is still listed once.
    return {
        {"LibraryChatNoContextNoFileTools", inputs(std::nullopt, true, true, true, false, false), kAlwaysTools},
        {"DocumentChatWithContextAllFileTools", inputs(pdf, true, true, true, true, false),
         documentTools + kAlwaysTools + fileTools},
        {"ReadAndWriteSwitchedOff", inputs(pdf, true, false, false, true, false),
         documentTools + kAlwaysTools + QStringList{QStringLiteral("bash")}},
        {"ToolsOffDocumentNotesStillRead", inputs(withNotes, false, true, true, true, false),
         documentTools + kAlwaysTools + QStringList{QStringLiteral("read")}},
        {"NoteChipMakesReadWithReadSwitchedOff", inputs(std::nullopt, true, false, true, false, true),
         kAlwaysTools + QStringList{QStringLiteral("read")}},
        {"ReadOnceWithNotesAndReadOn", inputs(withNotes, true, true, false, true, true),
         documentTools + kAlwaysTools + QStringList{QStringLiteral("read"), QStringLiteral("bash")}},
    };
}

class ToolListTest : public SendFixture, public testing::WithParamInterface<ToolListCase> {};

TEST_P(ToolListTest, NamesInOrder)
{
    const agent::AgentToolList tools = chat::buildToolList(GetParam().inputs);
    EXPECT_EQ(toolNames(tools), GetParam().expected);
    for (const agent::AgentToolPtr &tool : tools) {
        // The chat's own descriptions, where it gives one.
        const QString given = PromptText::toolDescription(tool->name());
        // An empty text means that the chat has no wording of its own for this tool, so there is
        // nothing to compare.
        if (!given.isEmpty())
            EXPECT_EQ(tool->description(), given) << tool->name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ToolListTest, testing::ValuesIn(toolListCases()),
                         [](const testing::TestParamInfo<ToolListCase> &info) { return std::string(info.param.name); });

// The index is a shared_ptr that points at the fixture but owns nothing: it is built from an empty
// owner, so it is not null and yet deletes nothing at the end. Being set is all that is needed for
// the two extra tools to appear.
TEST_F(SendFixture, IndexAddsLibrarySearchAndResearchAfterTheDocumentTools)
{
    chat::ToolListInputs inputs;
    inputs.document = chat::ToolListInputs::Document{QStringLiteral("/x.pdf"), ContentType::pdf, 1, false};
    // Only held by the tools, never called while they are made.
    inputs.index = std::shared_ptr<const FTSIndexService>(std::shared_ptr<const FTSIndexService>(),
                                                          reinterpret_cast<const FTSIndexService *>(this));
    const QStringList names = toolNames(chat::buildToolList(inputs));
    // Only the first four names are compared, which is enough to place the two index tools between
    // the document tools and the rest; ToolListTest checks the remaining order.
    EXPECT_EQ(names.mid(0, 4), (QStringList{QStringLiteral("read_document"), QStringLiteral("search_document"),
                                            QStringLiteral("search_content"), QStringLiteral("research")}));
}

TEST_F(SendFixture, FetchWebIsTheWebFetchToolWithTheChatsDescription)
{
    const agent::AgentToolList tools = chat::buildToolList({});
    const auto fetch = std::find_if(tools.begin(), tools.end(),
                                    [](const agent::AgentToolPtr &tool) { return tool->name() == QLatin1String("fetch_web"); });
    // An ASSERT, because the lines below dereference the iterator, which must not be the end of
    // the list.
    ASSERT_NE(fetch, tools.end());
    // The name is not enough, as another tool could carry it too; the cast proves which class
    // stands behind it.
    EXPECT_TRUE(std::dynamic_pointer_cast<const WebFetchTool>(*fetch));
    EXPECT_EQ((*fetch)->category(), agent::ToolCategory::readOnly);
    EXPECT_FALSE((*fetch)->description().isEmpty());
}

// The first argument is the chat's own context, the second the document's storage folder. The
// three parts go through neither, only the folder, and only the context.
TEST_F(SendFixture, RunContexts)
{
    const QString data = m_home.dataFolder();
    // The library chat: the temporary folder, only the data folder allowed.
    const agent::ToolExecutionContext library = chat::runContext(std::nullopt, std::nullopt);
    EXPECT_EQ(library.workingDirectory, QDir::tempPath());
    EXPECT_EQ(library.allowedPaths, QStringList{data});
    EXPECT_TRUE(library.fileOperations && library.bashOperations && library.lsOperations);
    // A document without a context of its own works in its storage folder.
    const agent::ToolExecutionContext stored = chat::runContext(std::nullopt, QStringLiteral("/s/AB12CD34"));
    EXPECT_EQ(stored.workingDirectory, QStringLiteral("/s/AB12CD34"));
    EXPECT_EQ(stored.allowedPaths, QStringList{data});
    // A document chat's own context also allows the notes folder.
    const agent::ToolExecutionContext own = chat::runContext(
        agent::ToolExecutionContext::local(QStringLiteral("/s/K"), {QStringLiteral("/s/K")}), std::nullopt);
    EXPECT_EQ(own.workingDirectory, QStringLiteral("/s/K"));
    // The context's own path stays first and the notes folder is added after it. The data folder
    // as a whole is not allowed here, unlike in the two cases above.
    EXPECT_EQ(own.allowedPaths, (QStringList{QStringLiteral("/s/K"), data + QStringLiteral("/notes")}));
}

// --- What the provider receives -----------------------------------------------------------------

TEST_F(SendFixture, LibraryChatRequestCarriesThePromptAndTheLibraryTools)
{
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    FakeAppState state(&m_store, &m_catalog);
    // The app context in the prompt comes from this state; the other library tests send without
    // one.
    chat->setAppState(&state);
    chat->setInputText(QStringLiteral("hello"));
    sendAndWait(*chat);
    ASSERT_EQ(m_script->requests.size(), 1u);
    const ai::ChatRequest &request = m_script->requests[0];
    ASSERT_TRUE(request.systemPrompt);
    EXPECT_TRUE(request.systemPrompt->startsWith(PromptText::resource(QStringLiteral("text-A.txt"))));
    EXPECT_TRUE(request.systemPrompt->contains(PromptText::resource(QStringLiteral("text-D.txt"))));
    // The reading list is selected at start: its part of the app context.
    EXPECT_TRUE(request.systemPrompt->contains(QStringLiteral("<app-context>\n  <active-collection name=")));
    // The installed skills are offered only with a read tool, which the library chat lacks.
    EXPECT_FALSE(request.systemPrompt->contains(QStringLiteral("<available_skills>")));
    // Equality, not just presence: a file or document tool offered to the library chat would fail
    // here.
    EXPECT_EQ(requestToolNames(request), kAlwaysTools);
}

TEST_F(SendFixture, DocumentChatRequestDescribesTheDocumentAndOffersItsTools)
{
    // Two pages and the key "doe2021" come back below as pages="2" and in the sentence about the
    // cite-key.
    const LibraryItem item = importPDF(QStringLiteral("doc.pdf"), 2, QStringLiteral("doe2021"));
    FakeAppState state(&m_store, &m_catalog);
    DocumentViewModel *model = state.openPDF(item);
    // This chat belongs to the document's model and arrives fully wired, so unlike libraryChat()
    // it needs no item id and no session service from the test.
    ChatViewModel *chat = model->chat();
    ASSERT_TRUE(chat);
    chat->setInputText(QStringLiteral("summary please"));
    sendAndWait(*chat);
    ASSERT_EQ(m_script->requests.size(), 1u);
    const ai::ChatRequest &request = m_script->requests[0];
    EXPECT_TRUE(request.systemPrompt->contains(QStringLiteral("<document type=\"pdf\" pages=\"2\">")));
    EXPECT_TRUE(request.systemPrompt->contains(QStringLiteral("<current-page index=\"1\">\nPage 1")));
    EXPECT_TRUE(request.systemPrompt->contains(QStringLiteral("This PDF's cite-key is \"doe2021\".")));
    // With its read tool the session appends the installed skills.
    EXPECT_TRUE(request.systemPrompt->contains(QStringLiteral("<available_skills>")));
    const QStringList expected = QStringList{QStringLiteral("read_document"), QStringLiteral("search_document")} +
                                 kAlwaysTools +
                                 QStringList{QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("bash")};
    EXPECT_EQ(requestToolNames(request), expected);
}

TEST_F(SendFixture, ARegenerationRequestGoesOnlyToAnIdleChatAndSaysSo)
{
    // With the last argument true the round stays open until m_script->gate.open() is called. The
    // chat is therefore busy for as long as the test needs, without any timing.
    m_script->rounds = {ScriptedRound({ai::StreamChunk::delta(QStringLiteral("answering..."))}, std::nullopt, true)};
    const LibraryItem item = importPDF(QStringLiteral("doc.pdf"), 2);
    FakeAppState state(&m_store, &m_catalog);
    DocumentViewModel *model = state.openPDF(item);
    ChatViewModel *chat = model->chat();
    ASSERT_TRUE(chat);
    chat->setInputText(QStringLiteral("first"));
    chat->send();
    // Waits for the request itself, so that the refusal below is tested against a run which has
    // already reached the provider.
    ASSERT_TRUE(waitUntil([&] { return m_script->requests.size() == 1; }));
    ASSERT_TRUE(chat->isStreaming());
    chat->setInputText(QStringLiteral("my draft"));
    EXPECT_FALSE(sendInDocumentChat(*model, QStringLiteral("Regenerate a quiz card for this concept: x.")))
        << "a busy chat refuses, so the card is kept";
    EXPECT_EQ(m_script->requests.size(), 1u);
    EXPECT_EQ(chat->inputText(), QStringLiteral("my draft"));
    // The first answer has to end completely before the second attempt, as only an idle chat
    // accepts it.
    m_script->gate.open();
    ASSERT_TRUE(waitUntil([&] { return !chat->isStreaming(); }));
    EXPECT_TRUE(sendInDocumentChat(*model, QStringLiteral("Regenerate a quiz card for this concept: x.")));
    // The send is not finished when the call returns, so the second request has to be waited for.
    // Only one round was scripted, so this one is not held at the gate.
    ASSERT_TRUE(waitUntil([&] { return m_script->requests.size() == 2; }));
    EXPECT_EQ(chat->inputText(), QStringLiteral("my draft")) << "the draft waits for its own message";
}

TEST_F(SendFixture, ReturnWhileStreamingLeavesTheComposerAsItWas)
{
    m_script->rounds = {ScriptedRound({ai::StreamChunk::delta(QStringLiteral("thinking..."))}, std::nullopt, true)};
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    chat->setInputText(QStringLiteral("first"));
    chat->send();
    ASSERT_TRUE(waitUntil([&] { return m_script->requests.size() == 1; }));
    chat->setInputText(QStringLiteral("second"));
    chat->setActiveTokens({libraryChip(QStringLiteral("T"))});
    chat->addSelectionAttachment(QStringLiteral("quote"), 0);
    // The first send has already raised the token, so the value is noted here rather than compared
    // with a fixed number.
    const qint64 token = chat->inputResetToken();
    chat->send();
    EXPECT_EQ(chat->inputText(), QStringLiteral("second"));
    EXPECT_EQ(chat->activeTokens().size(), 1);
    EXPECT_EQ(chat->pendingAttachments().size(), 1);
    EXPECT_EQ(chat->inputResetToken(), token);
    EXPECT_FALSE(chat->errorMessage());
    m_script->gate.open();
    ASSERT_TRUE(waitUntil([&] { return !chat->isStreaming(); }));
    // Checked again after the answer has ended: the second message was not queued to go out later,
    // it just stays in the composer.
    EXPECT_EQ(m_script->requests.size(), 1u);
    EXPECT_FALSE(chat->errorMessage());
}

TEST_F(SendFixture, EveryRunStopsAfterTenModelRequests)
{
    // Twelve rounds are two more than the limit, so the run cannot end merely because the script
    // ran out. Each round asks for another tool call, which would keep the run going for ever
    // without a limit.
    for (int i = 0; i < 12; ++i) {
        const ai::ToolCall call{QStringLiteral("call-%1").arg(i), QStringLiteral("search_learning_log"),
                                ai::ToolInput{{QStringLiteral("query"), ai::JSONValue::string(QStringLiteral("x"))}}};
        m_script->rounds.push_back(
            ScriptedRound({ai::StreamChunk::toolUse(call), ai::StreamChunk::finished(QStringLiteral("tool_use"))}));
    }
    // At smart the read-only calls run unasked.
    Preferences::shared().setValue(prefkeys::agentPermissionLevel, QStringLiteral("smart"));
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    chat->setInputText(QStringLiteral("loop"));
    sendAndWait(*chat);
    EXPECT_EQ(m_script->requests.size(), 10u);
    // Reaching the limit is a normal end and not an error shown to the user.
    EXPECT_FALSE(chat->errorMessage());
}

TEST_F(SendFixture, FullLevelRunsWritingToolsWithoutAsking)
{
    Preferences::shared().setValue(prefkeys::agentPermissionLevel, QStringLiteral("full"));
    const ai::ToolCall call{QStringLiteral("call-1"), QStringLiteral("update_memory"),
                            ai::ToolInput{{QStringLiteral("section"), ai::JSONValue::string(QStringLiteral("Insights"))},
                                          {QStringLiteral("entry"), ai::JSONValue::string(QStringLiteral("[2026-12-17] x"))}}};
    // The first round asks for the tool, the second answers once its result has come back. That
    // makes the two requests expected below.
    m_script->rounds = {ScriptedRound({ai::StreamChunk::toolUse(call), ai::StreamChunk::finished(QStringLiteral("tool_use"))}),
                        ScriptedRound({ai::StreamChunk::delta(QStringLiteral("Noted.")), ai::StreamChunk::finished()})};
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    // Has to exist before the send, or a question asked early in the run would be missed.
    QSignalSpy asked(chat.get(), &ChatViewModel::pendingToolConfirmationChanged);
    chat->setInputText(QStringLiteral("remember this"));
    sendAndWait(*chat);
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(m_script->requests.size(), 2u);
    bool ran = false;
    // Goes through all turns, because the test does not depend on which one holds the record. The
    // status has to be completed, since a refused or failed call would leave a record with the
    // same name.
    for (const agent::Turn &turn : chat->turns())
        for (const agent::ToolUseRecord &record : turn.toolUses)
            ran = ran || (record.name == QLatin1String("update_memory") && record.status == agent::ToolUseStatus::completed);
    EXPECT_TRUE(ran);
}

TEST_F(SendFixture, SmartLevelAsksBeforeAWritingTool)
{
    Preferences::shared().setValue(prefkeys::agentPermissionLevel, QStringLiteral("smart"));
    // The input can be empty because the call is denied and so never carried out.
    const ai::ToolCall call{QStringLiteral("call-1"), QStringLiteral("update_memory"), ai::ToolInput{}};
    m_script->rounds = {ScriptedRound({ai::StreamChunk::toolUse(call), ai::StreamChunk::finished(QStringLiteral("tool_use"))})};
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    chat->setInputText(QStringLiteral("remember this"));
    chat->send();
    ASSERT_TRUE(waitUntil([&] { return chat->pendingToolConfirmation().has_value(); }));
    EXPECT_EQ(chat->pendingToolConfirmation()->toolCall.name, QStringLiteral("update_memory"));
    // The run waits for this decision. Without it the chat would go on streaming and the wait
    // below would fail.
    chat->denyToolUse();
    ASSERT_TRUE(waitUntil([&] { return !chat->isStreaming(); }));
}

// An answer still streaming is not what the model said; its question, left
// without an answer, does not go alone either.
TEST_F(SendFixture, HistoryLeavesOutTurnsStillStreaming)
{
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    agent::Turn done = agent::Turn::make(agent::Turn::Role::user, QStringLiteral("earlier question"));
    agent::Turn streaming = agent::Turn::make(agent::Turn::Role::assistant, QStringLiteral("half an answer"));
    // The flag belongs to the turn alone. No run is under way, so the chat counts as idle and
    // send() goes ahead.
    streaming.isStreaming = true;
    chat->setTurns({done, streaming});
    chat->setInputText(QStringLiteral("next"));
    sendAndWait(*chat);
    ASSERT_EQ(m_script->requests.size(), 1u);
    // Only the text parts are collected, from messages of every role, so a leftover turn would
    // show up whichever side it came from.
    QStringList texts;
    for (const ai::LLMMessage &message : m_script->requests[0].messages)
        for (const ai::LLMMessage::ContentPart &part : message.content)
            if (part.kind == ai::LLMMessage::ContentPart::Kind::Text)
                texts.append(part.text);
    // The list has to match exactly: "earlier question" was complete, but it goes together with
    // its unfinished answer.
    EXPECT_EQ(texts, QStringList{QStringLiteral("next")});
    EXPECT_FALSE(texts.join(QLatin1Char('\n')).contains(QStringLiteral("half an answer")));
}

TEST_F(SendFixture, StopBeforeTheReadsFinishSendsNothing)
{
    std::unique_ptr<ChatViewModel> chat = libraryChat();
    chat->setInputText(QStringLiteral("never mind"));
    chat->send();
    // Follows send() directly with no wait in between, so the work that send() started has had no
    // chance to report back yet.
    chat->stopStreaming();
    // The condition is never true, so this uses up its whole limit of 300 and gives a late request
    // the time to show itself. The result, always a failure to meet the condition, is ignored.
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(m_script->requests.empty());
    EXPECT_FALSE(chat->isStreaming());
}

} // namespace vesk::chat_test::send_test
