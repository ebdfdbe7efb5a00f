/*
 * Runs the history drawer against a real conversation service whose catalogue lives in a temporary
 * home. Tests add rows through the service, open the drawer with showDrawer(), act on it by click,
 * hover or menu, and then check the drawer, the chat model and the service against each other.
 * Rows must be added before the drawer is shown, or the drawer shown again, because it reads the
 * list as it opens. The file manager test also puts an object of its own on the session bus and
 * waits for the calls to arrive there.
 */
#include "ChatInputTestSupport.h"

#include "ui/VeskStyle.h"
#include "chat/ChatHistoryRows.h"
#include "chat/ChatViewModel.h"
#include "chat/ConversationService.h"
#include "chat/views/ChatHistoryDrawer.h"
#include "library/catalog/CatalogDatabase.h"
#include "support/TempHome.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <memory>

namespace vesk::chat_input_test {

// A file manager on the test's session bus that records what it was asked
// to show.
class FakeFileManager final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry for each call, holding that call's whole list, so the size counts calls and not
    // files.
    QList<QStringList> items;
    QList<QStringList> folders;
public slots:
    // The slot must be scriptable, since the object is registered with scriptable slots only. The
    // unused second string stays because a D-Bus call has to match the method's argument types.
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &) { items << uris; }
    Q_SCRIPTABLE void ShowFolders(const QStringList &uris, const QString &) { folders << uris; }
};

class HistoryDrawerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The same id is used for the conversations added below, so they belong to the list this
        // chat shows.
        chat->setItemId(ConversationService::libraryItemId);
        chat->setSessionService(service);
    }

    // A conversation row in the catalogue: title, message count.
    QUuid addConversation(const QString &title, qint64 count)
    {
        const QUuid id = QUuid::createUuid();
        EXPECT_TRUE(service.create(id, title, ConversationService::libraryItemId));
        // A count of 0 skips the update and leaves the row as it was created, which gives the
        // tests a conversation with no messages.
        if (count > 0)
            service.update(id, title, count);
        return id;
    }

    ChatHistoryDrawer *showDrawer()
    {
        // The window owns the drawer, so tests never delete it.
        auto *drawer = new ChatHistoryDrawer(chat.get(), &window);
        window.resize(320, 500);
        drawer->resize(320, 500);
        chat->setShowHistory(true);
        window.show();
        QCoreApplication::processEvents();
        // Item views lay out their rows lazily. Forcing it here gives visualRect() real positions
        // before a test clicks or samples a pixel.
        drawer->listView()->doItemsLayout();
        return drawer;
    }

    // Looks a row up by id so that tests need not assume an order; -1 means it is not listed.
    int rowOf(ChatHistoryDrawer *drawer, const QUuid &id)
    {
        for (int i = 0; i < drawer->listModel()->rowCount(); ++i)
            if (drawer->listModel()->conversation(i)->id == id)
                return i;
        return -1;
    }

    QMenu *menuOf(ChatHistoryDrawer *drawer, int row)
    {
        QMenu *shown = nullptr;
        // The drawer hands out its menu only through this signal, so the pointer stays null if no
        // menu was shown.
        auto c = QObject::connect(drawer, &ChatHistoryDrawer::rowMenuShown, [&](QMenu *m) { shown = m; });
        drawer->setHoveredRow(row);
        drawer->showActionsMenu(row);
        // The handler writes to a local variable, so it must be disconnected before this method
        // returns.
        QObject::disconnect(c);
        return shown;
    }

    static QAction *action(QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    // The order of these members matters: the temporary home has to exist before the catalogue,
    // and the service takes the catalogue's address.
    test::TempHome home; // each test's own catalogue
    CatalogDatabase catalog;
    ConversationService service{&catalog};
    std::unique_ptr<ChatViewModel> chat{ChatViewModel::initForLibrary()};
    // Declared last and so destroyed first, which takes the drawer away while the chat and the
    // service still exist.
    QWidget window;
};

TEST_F(HistoryDrawerTest, EmptyStateWithoutConversations)
{
    ChatHistoryDrawer *drawer = showDrawer();
    EXPECT_TRUE(drawer->showsEmptyState());
    // Asked relative to the window, so the answer does not depend on whether the window itself is
    // on screen.
    EXPECT_TRUE(drawer->emptyState()->isVisibleTo(&window));
    EXPECT_FALSE(drawer->listView()->isVisibleTo(&window));
}

TEST_F(HistoryDrawerTest, RowsTitlesBadgesAndRefreshOnShow)
{
    const QUuid untitled = addConversation(QString(), 0);
    const QUuid twelve = addConversation(QStringLiteral("Twelve messages"), 12);
    ChatHistoryDrawer *drawer = showDrawer();
    ASSERT_TRUE(waitFor([&] { return drawer->listModel()->rowCount() == 2; })) << "refreshed as it showed";
    ChatHistoryListModel *model = drawer->listModel();
    // The two rows are found by id, because their order is not what this test is about.
    const QModelIndex a = model->index(rowOf(drawer, untitled));
    const QModelIndex b = model->index(rowOf(drawer, twelve));
    // The conversation was stored with an empty title, so this text is supplied for display.
    EXPECT_EQ(a.data().toString(), QStringLiteral("New Chat"));
    EXPECT_FALSE(a.data(ChatHistoryListModel::BadgeRole).isValid()) << "0 messages: no badge";
    EXPECT_EQ(b.data().toString(), QStringLiteral("Twelve messages"));
    EXPECT_EQ(b.data(ChatHistoryListModel::BadgeRole).toString(), QStringLiteral("12"));
    EXPECT_TRUE(b.data(ChatHistoryListModel::RelativeTimeRole).toString().endsWith(QStringLiteral("ago")));

    // A conversation added while the drawer is hidden shows at the next opening.
    chat->setShowHistory(false);
    drawer->hide();
    addConversation(QStringLiteral("Third"), 1);
    // Only the widget is shown again, without setting the chat's flag, and the count is read at
    // once. The refresh therefore has to happen within the show itself.
    drawer->show();
    EXPECT_EQ(model->rowCount(), 3);
}

TEST_F(HistoryDrawerTest, CurrentRowKeepsTheAccentWhileHoveredOthersTakeTheHoverFill)
{
    const QUuid first = addConversation(QStringLiteral("One"), 2);
    const QUuid second = addConversation(QStringLiteral("Two"), 3);
    // Makes the first conversation the current one before the drawer opens.
    chat->setSessionId(first);
    ChatHistoryDrawer *drawer = showDrawer();
    ASSERT_EQ(drawer->listModel()->rowCount(), 2);
    const int current = rowOf(drawer, first);
    const int other = rowOf(drawer, second);
    // Repaints and reads one pixel 12 from the row's left edge and 3 above its bottom, which
    // stands for the row's fill.
    const auto grabFill = [&](int row) {
        drawer->listView()->viewport()->repaint();
        const QImage image = drawer->listView()->viewport()->grab().toImage();
        const QRect r = drawer->listView()->visualRect(drawer->listModel()->index(row));
        return image.pixelColor(r.left() + 12, r.bottom() - 3);
    };
    // Taken before anything is hovered, as the plain background the hover fill is compared with.
    const QColor clear = grabFill(other);
    drawer->setHoveredRow(current);
    EXPECT_EQ(drawer->hoveredSessionId(), first);
    const QColor currentFill = grabFill(current);
    drawer->setHoveredRow(other);
    EXPECT_EQ(drawer->hoveredSessionId(), second);
    const QColor hoverFill = grabFill(other);
    EXPECT_NE(hoverFill, clear);
    EXPECT_NE(currentFill, hoverFill);
    // By now the hover has moved to the other row, so an equal colour shows that hovering made no
    // difference to the current one.
    EXPECT_EQ(grabFill(current), currentFill) << "the current row keeps its fill unhovered";
    EXPECT_GT(currentFill.blue(), currentFill.red()) << "accent tint";
    // A row of -1 ends the hover, and no session id is reported then.
    drawer->setHoveredRow(-1);
    EXPECT_FALSE(drawer->hoveredSessionId());
}

TEST_F(HistoryDrawerTest, BothMenusOfferTheSameEntries)
{
    const QUuid id = addConversation(QStringLiteral("Menu"), 1);
    ChatHistoryDrawer *drawer = showDrawer();
    QMenu *fromButton = menuOf(drawer, rowOf(drawer, id));
    ASSERT_TRUE(fromButton);
    QStringList texts;
    // Separators have no text, so they are written as "-" to make their place part of the
    // comparison.
    for (QAction *a : fromButton->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"Show in File Manager", "Copy File Path", "-", "Delete Conversation"}));
    fromButton->close();

    QMenu *fromContext = nullptr;
    QObject::connect(drawer, &ChatHistoryDrawer::rowMenuShown, [&](QMenu *m) { fromContext = m; });
    const QRect r = drawer->listView()->visualRect(drawer->listModel()->index(0));
    // Item views receive mouse and context menu events on their viewport, and visualRect() is in
    // viewport coordinates too, so the event is sent there with a matching global position.
    QContextMenuEvent event(QContextMenuEvent::Mouse, r.center(), drawer->listView()->viewport()->mapToGlobal(r.center()));
    QCoreApplication::sendEvent(drawer->listView()->viewport(), &event);
    ASSERT_TRUE(fromContext);
    QStringList contextTexts;
    for (QAction *a : fromContext->actions())
        contextTexts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(contextTexts, texts);
    fromContext->close();
}

TEST_F(HistoryDrawerTest, ClickingARowOpensItAndClosesTheDrawer)
{
    const QUuid id = addConversation(QStringLiteral("Open me"), 1);
    ChatHistoryDrawer *drawer = showDrawer();
    ASSERT_EQ(drawer->listModel()->rowCount(), 1);
    const QRect r = drawer->listView()->visualRect(drawer->listModel()->index(0));
    // The click goes to the viewport because the row's rectangle is given in its coordinates.
    QTest::mouseClick(drawer->listView()->viewport(), Qt::LeftButton, {}, r.center() - QPoint(40, 0));
    EXPECT_EQ(chat->sessionId(), id);
    EXPECT_FALSE(chat->showHistory());
}

TEST_F(HistoryDrawerTest, DeletingTheCurrentStartsANewChatDeletingAnotherRemovesItsRow)
{
    const QUuid current = addConversation(QStringLiteral("Current"), 2);
    const QUuid other = addConversation(QStringLiteral("Other"), 2);
    chat->setSessionId(current);
    ChatHistoryDrawer *drawer = showDrawer();
    ASSERT_EQ(drawer->listModel()->rowCount(), 2);

    QMenu *menu = menuOf(drawer, rowOf(drawer, other));
    // Deleting a conversation that is not open must leave the current session and the drawer
    // alone.
    action(menu, QStringLiteral("Delete Conversation"))->trigger();
    menu->close();
    EXPECT_EQ(drawer->listModel()->rowCount(), 1);
    EXPECT_TRUE(chat->showHistory()) << "the drawer stays open";
    EXPECT_EQ(chat->sessionId(), current);
    // The service is asked as well, so a row that only vanished from the view would not pass.
    EXPECT_TRUE(service.list(ConversationService::libraryItemId).size() == 1);

    // The row is looked up again, since the deletion may have shifted it.
    menu = menuOf(drawer, rowOf(drawer, current));
    action(menu, QStringLiteral("Delete Conversation"))->trigger();
    menu->close();
    EXPECT_NE(chat->sessionId(), current) << "a new chat";
    EXPECT_FALSE(chat->showHistory()) << "the drawer closes";
    // The last conversation is gone, and the new chat does not appear as a row.
    EXPECT_TRUE(drawer->showsEmptyState());
}

TEST_F(HistoryDrawerTest, CopyFilePathNamesTheTranscriptEvenUnwritten)
{
    const QUuid id = addConversation(QStringLiteral("Path"), 1);
    ChatHistoryDrawer *drawer = showDrawer();
    QMenu *menu = menuOf(drawer, 0);
    // A known text goes in first, so an action that copies nothing would leave "before" behind and
    // fail.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    action(menu, QStringLiteral("Copy File Path"))->trigger();
    menu->close();
    const QString copied = QGuiApplication::clipboard()->text();
    // The file is named after the conversation's id in capitals and without braces.
    EXPECT_TRUE(copied.endsWith(QStringLiteral("chats/") + id.toString(QUuid::WithoutBraces).toUpper()
                                + QStringLiteral(".jsonl")))
        << copied.toStdString();
    // No transcript was written, so the path must come from the id alone and not from finding a
    // file.
    EXPECT_FALSE(QFileInfo::exists(copied));
}

TEST_F(HistoryDrawerTest, ShowInFileManagerReachesTheFileManager)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    VESK_REQUIRE_SERVICE(bus.isConnected(), "a D-Bus session bus");
    FakeFileManager manager;
    // The object is registered before the name, so whoever finds the service on the bus also finds
    // the object behind it.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportScriptableSlots));
    // Registering fails if another program on this bus already owns the name, and the calls would
    // then go there instead.
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    const QUuid written = addConversation(QStringLiteral("Written"), 1);
    const QUuid unwritten = addConversation(QStringLiteral("Unwritten"), 1);
    const QString transcript = CatalogDatabase::chatSessionPath(written);
    // The service adds only a catalogue row here, so the folder and the transcript are made by
    // hand.
    QDir().mkpath(QFileInfo(transcript).absolutePath());
    QFile file(transcript);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}\n");
    file.close();

    ChatHistoryDrawer *drawer = showDrawer();
    QMenu *menu = menuOf(drawer, rowOf(drawer, written));
    action(menu, QStringLiteral("Show in File Manager"))->trigger();
    menu->close();
    // The call travels over the bus back to this same process, so the event loop has to run before
    // it can be recorded.
    ASSERT_TRUE(waitFor([&] { return manager.items.size() == 1; }, 5000));
    EXPECT_EQ(manager.items.constFirst(), QStringList{QUrl::fromLocalFile(transcript).toString()});

    menu = menuOf(drawer, rowOf(drawer, unwritten));
    action(menu, QStringLiteral("Show in File Manager"))->trigger();
    menu->close();
    // Either method is accepted for the second request, so the calls are added up: one from before
    // and one new.
    ASSERT_TRUE(waitFor([&] { return manager.items.size() + manager.folders.size() == 2; }, 5000));
    const QString chats = QFileInfo(transcript).absolutePath();
    // Two item calls mean the folder came as an item; otherwise it is in the folder list.
    const QStringList last = manager.items.size() == 2 ? manager.items.last() : manager.folders.last();
    EXPECT_EQ(last, QStringList{QUrl::fromLocalFile(chats).toString()}) << "the chats folder";

    // The name and the object are taken off the bus before the local manager goes out of scope.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

TEST_F(HistoryDrawerTest, TenThousandRowsLongTitlesAndAFutureDate)
{
    std::vector<ConversationMeta> many;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 10000; ++i) {
        ConversationMeta m;
        m.id = QUuid::createUuid();
        m.title = i == 0 ? QString(2000, QLatin1Char('T')) : QStringLiteral("Conversation %1").arg(i);
        // Row 1 lies three days ahead. The others go back one minute per row, so the last one is
        // nearly seven days old.
        m.lastMessageAt = i == 1 ? now.addDays(3) : now.addSecs(-i * 60);
        m.messageCount = i;
        many.push_back(m);
    }
    chat->setSessionService(std::nullopt); // the list as given, no refresh
    chat->setSessionList(many);
    ChatHistoryDrawer *drawer = showDrawer();
    ASSERT_EQ(drawer->listModel()->rowCount(), 10000);
    // The future conversation is still at index 1 although its date is the latest, so the given
    // order is kept and not sorted again.
    EXPECT_TRUE(drawer->listModel()->index(1).data(ChatHistoryListModel::RelativeTimeRole).toString().startsWith(
        QStringLiteral("in ")));
    drawer->listView()->viewport()->repaint();
    // Painting at the top and again at the bottom covers both ends of the list, including the
    // title of 2000 letters. Nothing is compared; getting through is the test.
    drawer->listView()->scrollToBottom();
    drawer->listView()->viewport()->repaint();
    SUCCEED();
}

} // namespace vesk::chat_input_test

#include "HistoryDrawerTest.moc"
