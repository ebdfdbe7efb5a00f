// The session store on real files in a temporary folder: append and
// reload, image files beside the lines, damaged files, rewrites, deletion.
#include "QtPrinters.h"
#include "VeskAgent/SessionStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace vesk::agent;

namespace {

// A file that cannot be opened reads as an empty array, the same as an empty file, so tests that
// care about the difference also ask QFile::exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, because opening a file for writing does not. Existing content
// is replaced, and the bytes are on disk once the local QFile closes on return. The ASSERT leaves
// only this helper, so a calling test carries on after a failed open.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives each attachment a fresh id, which the store turns into the image's file name, so two
// images do not share a file. filePath stays unset here, as for an image that has not been stored
// yet.
TurnAttachment image(QByteArray bytes)
{
    TurnAttachment a;
    a.id = QUuid::createUuid();
    a.type = TurnAttachment::AttachmentType::imageCapture;
    a.label = QStringLiteral("Capture");
    a.imageData = std::move(bytes);
    a.pageIndex = 2;
    return a;
}

// Collects the log lines written while it lives.
class LogCapture final
{
public:
    // Qt holds one message handler for the whole process, so the previous one is kept and put back
    // by the destructor. Captured messages are not passed on to it. The list is cleared because it
    // outlives each capture.
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    // The list is static because the handler is a plain function pointer and gets no object to
    // write to. Captures alive at the same time would therefore share it.
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // Puts the logging category in front of the message, so a test can check both in one
        // string.
        lines().append(QString::fromUtf8(context.category) + QStringLiteral(": ") + message);
    }
    QtMessageHandler m_previous;
};

// GoogleTest builds a new fixture for each test, so each starts with its own temporary folder and
// session id.
class SessionStoreTest : public ::testing::Test
{
protected:
    // The chats folder is only named here, not created; the first write has to make it.
    SessionStoreTest() : store(dir.path() + QStringLiteral("/chats")) {}

    QString file() const { return store.sessionFilePath(session); }

    // Must stay declared before the store: members are initialised in this order, and the store's
    // path is built from this folder. Its destructor also removes the folder with all the files in
    // it.
    QTemporaryDir dir;
    SessionStore store;
    QUuid session = QUuid::createUuid();
};

TEST_F(SessionStoreTest, MissingSessionLoadsEmptyAndCreatesNothing)
{
    EXPECT_TRUE(store.loadTurns(session).isEmpty());
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_FALSE(QFile::exists(store.imageDirectory(session)));
}

TEST_F(SessionStoreTest, AppendWritesOneLinePerTurnAndReloadsThem)
{
    Turn first = Turn::make(Turn::Role::user, QStringLiteral("one"));
    Turn second = Turn::make(Turn::Role::assistant, QStringLiteral("two"));
    second.thinking = QStringLiteral("pondering");
    store.appendTurn(first, session);
    // Compares raw bytes, which pins the format: toJsonLine gives no line break itself, and the
    // store ends each turn with one, the last included.
    EXPECT_EQ(readAll(file()), first.toJsonLine() + '\n');
    store.appendTurn(second, session);
    EXPECT_EQ(readAll(file()), first.toJsonLine() + '\n' + second.toJsonLine() + '\n');
    EXPECT_EQ(file(), dir.path() + QStringLiteral("/chats/") + uuidText(session) + QStringLiteral(".jsonl"));

    const QList<Turn> turns = store.loadTurns(session);
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0], first);
    EXPECT_EQ(turns[1], second);
}

TEST_F(SessionStoreTest, ImagesLiveBesideTheLines)
{
    // The length is given outright: 8 bytes of PNG signature plus 11 of text make 19. The high
    // byte and the line breaks would show up any text conversion on the way to disk.
    const QByteArray bytes("\x89PNG\r\n\x1a\nimage-bytes", 19);
    Turn turn = Turn::make(Turn::Role::user, QStringLiteral("look"));
    TurnAttachment selection;
    selection.id = QUuid::createUuid();
    selection.label = QStringLiteral("Selection");
    selection.textContent = QStringLiteral("text");
    selection.pageIndex = 7;
    turn.attachments = {image(bytes), selection};
    store.appendTurn(turn, session);

    // The caller's copy keeps its bytes; the line does not.
    EXPECT_EQ(turn.attachments[0].imageData, bytes);
    const QString name = uuidText(turn.attachments[0].id) + QStringLiteral(".png");
    const QByteArray line = readAll(file());
    EXPECT_FALSE(line.contains("imageData"));
    EXPECT_TRUE(line.contains(name.toUtf8()));
    EXPECT_EQ(readAll(store.imageDirectory(session) + QLatin1Char('/') + name), bytes);
    EXPECT_EQ(store.imageDirectory(session), dir.path() + QStringLiteral("/chats/attachments/") + uuidText(session));

    const QList<Turn> turns = store.loadTurns(session);
    ASSERT_EQ(turns.size(), 1);
    EXPECT_EQ(turns[0].attachments[0].imageData, bytes);
    // The loaded path is the bare file name, resolved against the session's image folder, not a
    // full path.
    EXPECT_EQ(turns[0].attachments[0].filePath, name);
    EXPECT_EQ(turns[0].attachments[1], selection);
}

TEST_F(SessionStoreTest, ExistingImageFileIsNotRewritten)
{
    Turn turn = Turn::make(Turn::Role::user, QStringLiteral("look"));
    turn.attachments = {image("first")};
    store.appendTurn(turn, session);
    // The id is unchanged, so the second append arrives at the same file name with different
    // bytes. The file already there wins.
    turn.attachments[0].imageData = QByteArray("second");
    store.appendTurn(turn, session);
    EXPECT_EQ(readAll(store.imageDirectory(session) + QLatin1Char('/') + uuidText(turn.attachments[0].id)
                      + QStringLiteral(".png")),
              "first");
}

TEST_F(SessionStoreTest, RemovedImageLeavesTheTurnWithItsFileName)
{
    Turn turn = Turn::make(Turn::Role::user, QStringLiteral("look"));
    turn.attachments = {image("bytes")};
    store.appendTurn(turn, session);
    QDir(store.imageDirectory(session)).removeRecursively();
    const QList<Turn> turns = store.loadTurns(session);
    ASSERT_EQ(turns.size(), 1);
    // A lost image is no load error: the bytes are simply unset, while the name still shows that
    // there was one.
    EXPECT_FALSE(turns[0].attachments[0].imageData);
    EXPECT_TRUE(turns[0].attachments[0].filePath);
}

TEST_F(SessionStoreTest, DamagedLinesAreSkippedAndKeptOnDisk)
{
    const Turn a = Turn::make(Turn::Role::user, QStringLiteral("a"));
    const Turn b = Turn::make(Turn::Role::assistant, QStringLiteral("b"));
    // Valid JSON, but not accepted as a turn, so it takes a different way to failure than the
    // cut-off line below.
    const QByteArray bad = R"({"id":"x","role":"user"})";
    const QByteArray truncated = b.toJsonLine().left(30);
    writeAll(file(), a.toJsonLine() + "\n\n" + bad + '\n' + b.toJsonLine() + '\n' + truncated);

    QList<Turn> turns;
    {
        // The inner scope puts the normal handler back before the later load, which meets the same
        // damaged lines again.
        LogCapture log;
        turns = store.loadTurns(session);
        // The bad lines are named by their line in the file, and their
        // text (the user's conversation) is not copied into the log.
        EXPECT_EQ(LogCapture::lines(),
                  QStringList({QStringLiteral("org.vesklore.Vesklore.store: Skipped unreadable line 3 of conversation ") + uuidText(session),
                               QStringLiteral("org.vesklore.Vesklore.store: Skipped unreadable line 5 of conversation ") + uuidText(session)}));
    }
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0], a);
    EXPECT_EQ(turns[1], b);

    // Appending after a cut-off last line starts a fresh line; the broken
    // line stays as it was.
    const Turn c = Turn::make(Turn::Role::user, QStringLiteral("c"));
    store.appendTurn(c, session);
    const QByteArray bytes = readAll(file());
    EXPECT_TRUE(bytes.contains('\n' + bad + '\n'));
    // Without the line break added before it, c would be glued to the fragment and lost along with
    // it.
    EXPECT_TRUE(bytes.endsWith(truncated + '\n' + c.toJsonLine() + '\n'));
    turns = store.loadTurns(session);
    ASSERT_EQ(turns.size(), 3);
    EXPECT_EQ(turns[2], c);
}

// A crash while appending can cut the last line inside a character; that
// line is damaged like any cut-off line, the rest of the conversation stays.
TEST_F(SessionStoreTest, LineCutInsideACharacterIsSkippedNotTheWholeFile)
{
    const Turn a = Turn::make(Turn::Role::user, QStringLiteral("a"));
    const QByteArray b = Turn::make(Turn::Role::assistant, QStringLiteral("déjà vu 🙂")).toJsonLine();
    // 0xF0 is the first of the emoji's four UTF-8 bytes, so keeping lead + 2 bytes cuts the
    // character in half. The check below fails if the text was written as escapes instead, since
    // indexOf would then return -1.
    const qsizetype lead = b.indexOf("\xf0");
    ASSERT_GT(lead, 0);
    writeAll(file(), a.toJsonLine() + '\n' + b.left(lead + 2));

    QList<Turn> turns;
    ASSERT_NO_THROW(turns = store.loadTurns(session));
    EXPECT_EQ(turns, QList<Turn>{a});

    // Once a later turn follows it, the cut line is in the middle of the
    // file and still only that line is lost.
    const Turn c = Turn::make(Turn::Role::user, QStringLiteral("c"));
    store.appendTurn(c, session);
    ASSERT_NO_THROW(turns = store.loadTurns(session));
    EXPECT_EQ(turns, (QList<Turn>{a, c}));
}

TEST_F(SessionStoreTest, FileThatIsNotUtf8FailsToLoad)
{
    // None of these three bytes can occur anywhere in UTF-8. With no readable line at all, the
    // load throws instead of passing the file off as an empty conversation.
    writeAll(file(), "\xff\xfe\xfa\n");
    EXPECT_THROW((void)store.loadTurns(session), SessionStoreError);
}

struct CraftedPathCase
{
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    QString filePath;
};

class CraftedAttachmentPathTest : public SessionStoreTest, public ::testing::WithParamInterface<CraftedPathCase>
{
};

// A conversation file names the image; it must not make the store read
// (and the session send to a provider) a file elsewhere.
TEST_P(CraftedAttachmentPathTest, IsNotRead)
{
    writeAll(dir.path() + QStringLiteral("/secret.txt"), "private key");
    // Has to come before the link, because this write creates the image folder that the link is
    // placed in.
    writeAll(store.imageDirectory(session) + QStringLiteral("/fine.png"), "fine");
    QFile::link(dir.path() + QStringLiteral("/secret.txt"), store.imageDirectory(session) + QStringLiteral("/link.png"));

    Turn turn = Turn::make(Turn::Role::user, QStringLiteral("x"));
    TurnAttachment attachment = image({});
    // image({}) leaves the bytes set but empty; the reset makes them absent, so any bytes after
    // loading must have come from a file.
    attachment.imageData.reset();
    attachment.filePath = GetParam().filePath;
    turn.attachments = {attachment};
    // The line is written directly instead of through appendTurn, so the crafted path reaches the
    // disk exactly as given.
    writeAll(file(), turn.toJsonLine() + '\n');

    const QList<Turn> turns = store.loadTurns(session);
    ASSERT_EQ(turns.size(), 1);
    EXPECT_FALSE(turns[0].attachments[0].imageData);
    EXPECT_EQ(turns[0].attachments[0].filePath, GetParam().filePath);
}

// The image folder lies three levels below the temporary folder (chats, attachments, session id),
// so three steps up land on secret.txt. The subfolder case needs four, the first only undoing "x".
// The link case has a harmless name and is caught only if the link's target is checked.
INSTANTIATE_TEST_SUITE_P(
    Paths, CraftedAttachmentPathTest,
    ::testing::Values(CraftedPathCase{"Climbs", QStringLiteral("../../../secret.txt")},
                      CraftedPathCase{"Absolute", QStringLiteral("/etc/passwd")},
                      CraftedPathCase{"SubfolderClimb", QStringLiteral("x/../../../../secret.txt")},
                      CraftedPathCase{"LinkOutOfTheFolder", QStringLiteral("link.png")},
                      CraftedPathCase{"DotDot", QStringLiteral("..")}),
    [](const auto &info) { return std::string(info.param.name); });

// The counterpart to the crafted paths: a plain name is read even when it is not built from the
// attachment's id, so those cases do not pass merely because every hand-written name is refused.
TEST_F(SessionStoreTest, PlainFileNameInTheFolderIsRead)
{
    writeAll(store.imageDirectory(session) + QStringLiteral("/fine.png"), "fine");
    Turn turn = Turn::make(Turn::Role::user, QStringLiteral("x"));
    TurnAttachment attachment = image({});
    attachment.imageData.reset();
    attachment.filePath = QStringLiteral("fine.png");
    turn.attachments = {attachment};
    writeAll(file(), turn.toJsonLine() + '\n');
    EXPECT_EQ(store.loadTurns(session)[0].attachments[0].imageData, "fine");
}

TEST_F(SessionStoreTest, SaveEmptyListLeavesAnEmptyFile)
{
    store.appendTurn(Turn::make(Turn::Role::user, QStringLiteral("a")), session);
    store.saveTurns({}, session);
    EXPECT_TRUE(QFile::exists(file()));
    EXPECT_EQ(QFileInfo(file()).size(), 0);
    EXPECT_TRUE(store.loadTurns(session).isEmpty());
}

TEST_F(SessionStoreTest, UpdateReplacesOnlyTheLastLineWithThatIdAndKeepsBadLines)
{
    Turn a = Turn::make(Turn::Role::user, QStringLiteral("a"));
    Turn b = Turn::make(Turn::Role::assistant, QStringLiteral("b"));
    // Turn a stands on the first and the last line, so the test can tell which of two lines with
    // the same id is replaced.
    writeAll(file(), a.toJsonLine() + "\nnot json\n" + b.toJsonLine() + '\n' + a.toJsonLine() + '\n');

    Turn changed = a;
    changed.content = QStringLiteral("a2");
    store.updateTurn(changed, session);
    const QByteArray bytes = readAll(file());
    EXPECT_EQ(bytes, a.toJsonLine() + "\nnot json\n" + b.toJsonLine() + '\n' + changed.toJsonLine() + '\n');

    Turn fresh = Turn::make(Turn::Role::user, QStringLiteral("new"));
    // No line has this id, so the turn is added at the end. The load then gives a, b, the changed
    // a and the new turn; the line that is not JSON stays in the file but is not counted.
    store.updateTurn(fresh, session);
    const QList<Turn> turns = store.loadTurns(session);
    ASSERT_EQ(turns.size(), 4);
    EXPECT_EQ(turns.back(), fresh);
}

TEST_F(SessionStoreTest, DeleteRemovesOnlyThisSession)
{
    Turn turn = Turn::make(Turn::Role::user, QStringLiteral("look"));
    turn.attachments = {image("bytes")};
    store.appendTurn(turn, session);
    QDir().mkpath(store.legacyDirectory(session));
    const QUuid other = QUuid::createUuid();
    // The same turn, image id included, goes into a second session, which must keep its own copy
    // of the image when the first is deleted.
    store.appendTurn(turn, other);

    store.deleteSession(session);
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_FALSE(QFile::exists(store.imageDirectory(session)));
    EXPECT_FALSE(QFile::exists(store.legacyDirectory(session)));
    EXPECT_EQ(store.loadTurns(other).size(), 1);
    EXPECT_EQ(store.loadTurns(other)[0].attachments[0].imageData, "bytes");

    store.deleteSession(QUuid::createUuid()); // nothing there: silently fine
}

TEST_F(SessionStoreTest, FailedImageWriteLeavesTheFileUntouched)
{
    store.appendTurn(Turn::make(Turn::Role::user, QStringLiteral("a")), session);
    const QByteArray before = readAll(file());
    // A plain file where the image folder must go makes the folder fail.
    QDir().mkpath(store.baseDirectory() + QStringLiteral("/attachments"));
    writeAll(store.imageDirectory(session), "in the way");

    Turn turn = Turn::make(Turn::Role::user, QStringLiteral("look"));
    turn.attachments = {image("bytes")};
    // The image has to be written before the line; otherwise the conversation would keep a turn
    // whose image was never stored.
    EXPECT_THROW(store.appendTurn(turn, session), SessionStoreError);
    EXPECT_EQ(readAll(file()), before);
}

TEST_F(SessionStoreTest, AppendsFromSeveralThreadsNeverInterleave)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value because the loop changes it while the threads run. The 500 extra
        // characters make the lines long, so that a write done in pieces is likelier to show.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 40; ++i)
                store.appendTurn(Turn::make(Turn::Role::user, QStringLiteral("thread %1 turn %2 ").arg(t).arg(i)
                                                                  + QString(500, QLatin1Char('x'))),
                                 session);
        });
    }
    for (auto &thread : threads)
        thread.join();
    const QByteArray bytes = readAll(file());
    // 6 threads with 40 turns each give 240 lines. Two mixed lines could still leave the right
    // number of line breaks, so the next check also needs each line to load as a turn.
    EXPECT_EQ(bytes.count('\n'), 240);
    EXPECT_EQ(store.loadTurns(session).size(), 240);
}

} // namespace
