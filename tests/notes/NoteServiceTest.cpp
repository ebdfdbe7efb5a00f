// The note service over a real catalogue and real files: rows, bodies and
// images, their orderings and the failures the callers see.

#include "NotesFixture.h"

#include "platform/core/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace vesk::test {
namespace {

// Runs the note service on a catalogue and a notes folder under the fixture's home. A note lives
// in two places, a catalogue row and a Markdown file named by its id, with images in a folder of
// their own. Tests set up state through the service or directly with addRow and writeBytes, then
// compare what the service returns with the row and the files themselves. Several of them leave
// one of the two halves missing or broken, to fix what callers then see.
class NoteServiceTest : public NotesFixture
{
};

TEST_F(NoteServiceTest, NewNoteHasAnEmptyRowAndAnEmptyBodyNamedByItsUpperCaseId)
{
    const Note note = service().createNote(itemId);
    EXPECT_TRUE(note.title.isEmpty());
    EXPECT_FALSE(note.isPinned);
    EXPECT_EQ(note.createdAt, note.updatedAt);
    EXPECT_TRUE(note.hasStoredId);

    const std::optional<NoteRecord> r = row(note.id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, CatalogDatabase::uuidText(note.id));
    EXPECT_EQ(r->userId, QStringLiteral("local"));
    EXPECT_EQ(r->itemId, itemId);
    EXPECT_TRUE(r->title.isEmpty());

    const QString path = home.dataFolder() + QStringLiteral("/notes/") + CatalogDatabase::uuidText(note.id)
                       + QStringLiteral(".md");
    EXPECT_EQ(CatalogDatabase::noteFilePath(note.id), path);
    ASSERT_TRUE(QFileInfo::exists(path));
    // The body file exists from the start with no bytes in it; it does not wait for the first
    // save.
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST_F(NoteServiceTest, FetchGivesPinnedFirstThenTheLatestChange)
{
    const QString older = addRow(itemId, QStringLiteral("older"), QStringLiteral("2026-03-01T10:00:00.000Z"));
    const QString pinnedOld = addRow(itemId, QStringLiteral("pinned old"), QStringLiteral("2025-01-01T10:00:00.000Z"), true);
    const QString newer = addRow(itemId, QStringLiteral("newer"), QStringLiteral("2026-05-01T10:00:00.000Z"));
    // This row has the latest date of the four but belongs to another item, so it would show up in
    // the list if the item filter were lost. The pinned row has the oldest date and still comes
    // first.
    addRow(addItem(QStringLiteral("OTHERKEY")), QStringLiteral("elsewhere"), QStringLiteral("2026-06-01T10:00:00.000Z"));

    QStringList titles;
    for (const Note &n : service().fetchNotes(itemId))
        titles << n.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("pinned old"), QStringLiteral("newer"), QStringLiteral("older")}));
    EXPECT_TRUE(service().fetchNotes(QStringLiteral("NO-SUCH-ITEM")).isEmpty());
}

TEST_F(NoteServiceTest, RowsWithBadDatesOrIdsStillListButAFreshIdIsMarked)
{
    // Ids are written in upper case by the service, but a row holding a lower-case one must still
    // parse to the same QUuid and count as stored.
    const QString lower = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    addRow(itemId, QStringLiteral("lower"), QStringLiteral("2026-05-01T10:00:00.000Z"), false, lower);
    addRow(itemId, QStringLiteral("bad id"), QStringLiteral("2026-04-01T10:00:00.000Z"), false, QStringLiteral("not-a-uuid"));
    // Neither date can be parsed: one is a word, the other has the shape of a date but a month 13.
    // Both fall back to about the current time.
    addRow(itemId, QStringLiteral("bad date"), QStringLiteral("yesterday"), false, {}, QStringLiteral("2026-13-45"));
    // Taken before the fetch, with a second of slack, as the lower bound for those substituted
    // times.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    const QList<Note> notes = service().fetchNotes(itemId);
    ASSERT_EQ(notes.size(), 3);
    // Looked up by title, so the checks do not depend on where the row with bad dates is sorted.
    QHash<QString, Note> byTitle;
    for (const Note &n : notes)
        byTitle.insert(n.title, n);
    EXPECT_EQ(byTitle[QStringLiteral("lower")].id, QUuid::fromString(lower));
    EXPECT_TRUE(byTitle[QStringLiteral("lower")].hasStoredId);
    // The id is not null, but it was made for this read and is not the text in the row;
    // hasStoredId tells the caller so.
    EXPECT_FALSE(byTitle[QStringLiteral("bad id")].hasStoredId);
    EXPECT_FALSE(byTitle[QStringLiteral("bad id")].id.isNull());
    EXPECT_GE(byTitle[QStringLiteral("bad date")].createdAt, before);
    EXPECT_GE(byTitle[QStringLiteral("bad date")].updatedAt, before);
}

TEST_F(NoteServiceTest, FetchForItemsKeysOnlyItemsWithNotesInOneRead)
{
    const QString second = addItem(QStringLiteral("SECOND01"));
    const QString empty = addItem(QStringLiteral("EMPTY001"));
    addRow(itemId, QStringLiteral("a1"), QStringLiteral("2026-05-01T10:00:00.000Z"));
    addRow(itemId, QStringLiteral("a2"), QStringLiteral("2026-05-02T10:00:00.000Z"));
    addRow(second, QStringLiteral("b1"), QStringLiteral("2026-05-03T10:00:00.000Z"), true);

    const auto notes = service().fetchNotesForItems({itemId, second, empty});
    EXPECT_EQ(notes.size(), 2);
    // An item without notes has no key at all, rather than a key with an empty list.
    EXPECT_FALSE(notes.contains(empty));
    ASSERT_EQ(notes.value(itemId).size(), 2);
    EXPECT_EQ(notes.value(itemId).first().title, QStringLiteral("a2"));
    EXPECT_EQ(notes.value(second).first().title, QStringLiteral("b1"));
    EXPECT_TRUE(service().fetchNotesForItems({}).isEmpty());

    // A whole library's worth of ids is one bound value, not one variable each.
    QStringList many;
    for (int i = 0; i < 40000; ++i)
        many << CatalogDatabase::newIdText();
    many << second;
    EXPECT_EQ(service().fetchNotesForItems(many).keys(), QList<QString>{second});
}

TEST_F(NoteServiceTest, BodiesRoundTripAndUnreadableOnesReadEmpty)
{
    const Note note = service().createNote(itemId);
    QString big(10 * 1024 * 1024, u'x');
    // Six characters replace six, so the body keeps its 10,485,760 characters and now starts with
    // a heading.
    big.replace(0, 6, QStringLiteral("# Big\n"));
    service().saveNote(note.id, QStringLiteral("Big"), big);
    EXPECT_EQ(service().loadContent(note.id), big);
    EXPECT_EQ(row(note.id)->title, QStringLiteral("Big"));

    // In UTF-8 the byte E9 opens a three-byte sequence, and the space after it cannot continue
    // one, so decoding fails. The content then reads empty, and only the readable flag tells this
    // file from a truly empty one.
    writeBytes(CatalogDatabase::noteFilePath(note.id), QByteArray("caf\xe9 au lait")); // Latin-1
    EXPECT_TRUE(service().loadContent(note.id).isEmpty());
    EXPECT_FALSE(service().loadBody(note.id).readable);

    QFile::remove(CatalogDatabase::noteFilePath(note.id));
    EXPECT_TRUE(service().loadContent(note.id).isEmpty());
    EXPECT_TRUE(service().loadBody(note.id).readable); // nothing there to lose
}

TEST_F(NoteServiceTest, SaveForAnIdWithoutARowWritesTheFile)
{
    const QUuid id = QUuid::createUuid();
    EXPECT_NO_THROW(service().saveNote(id, QStringLiteral("t"), QStringLiteral("body")));
    EXPECT_EQ(service().loadContent(id), QStringLiteral("body"));
    // Saving does not create the row that is missing.
    EXPECT_FALSE(row(id));
}

TEST_F(NoteServiceTest, AFailedBodyWriteThrowsAndLeavesFileAndRowAsTheyWere)
{
    const Note note = service().createNote(itemId);
    service().saveNote(note.id, QStringLiteral("First"), QStringLiteral("# First"));
    const QString updated = row(note.id)->updatedAt;

    // Armed only after the first save has gone through, so the failure hits the second one.
    NoteService::failNextFileWrites(1);
    EXPECT_THROW(service().saveNote(note.id, QStringLiteral("Second"), QStringLiteral("# Second")), VeskError);
    EXPECT_EQ(service().loadContent(note.id), QStringLiteral("# First"));
    EXPECT_EQ(row(note.id)->title, QStringLiteral("First"));
    EXPECT_EQ(row(note.id)->updatedAt, updated);
    // Nothing half-written beside it.
    EXPECT_EQ(QDir(home.dataFolder() + QStringLiteral("/notes")).entryList(QDir::Files).size(), 1);
}

TEST_F(NoteServiceTest, ANotesFolderThatCannotBeMadeFailsCreateAfterTheRow)
{
    QDir(home.dataFolder() + QStringLiteral("/notes")).removeRecursively();
    // An ordinary file now holds the folder's name, so the folder cannot be created and the body
    // has nowhere to go.
    writeBytes(home.dataFolder() + QStringLiteral("/notes"), "not a folder");
    EXPECT_THROW((void)service().createNote(itemId), VeskError);
    // The row stays, as the service documents; its body reads empty.
    const QList<Note> notes = service().fetchNotes(itemId);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(service().loadContent(notes.first().id).isEmpty());
}

TEST_F(NoteServiceTest, PinUpdatesTheRowAndDeleteRemovesRowBodyAndImages)
{
    const Note note = service().createNote(itemId);
    service().setPinned(note.id, true);
    EXPECT_TRUE(row(note.id)->isPinned);
    // The dates are compared as text, which works because the fixed format puts the year first and
    // the milliseconds last. Equality is allowed, as pinning can fall within the same millisecond
    // as creation.
    EXPECT_GE(row(note.id)->updatedAt, CatalogDatabase::formatDate(note.updatedAt));

    const QString first = service().saveAttachment(note.id, QByteArray("\x89PNG one"), QStringLiteral("png"));
    const QString second = service().saveAttachment(note.id, QByteArray("\x89PNG two"), QStringLiteral("png"));
    const QString prefix = QStringLiteral("attachments/") + CatalogDatabase::uuidText(note.id) + u'/';
    const QRegularExpression name(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$"));
    for (const QString &path : {first, second}) {
        ASSERT_TRUE(path.startsWith(prefix)) << path.toStdString();
        EXPECT_TRUE(name.match(path.mid(prefix.size())).hasMatch()) << path.toStdString();
    }
    EXPECT_NE(first, second);
    EXPECT_EQ(fileBytes(NoteService::notesDirectory() + u'/' + first), QByteArray("\x89PNG one"));
    // The extension becomes part of the path. With this one, the two steps up would cancel the
    // file name and the note's folder, and x would land directly in attachments, so the call must
    // throw.
    EXPECT_THROW((void)service().saveAttachment(note.id, "x", QStringLiteral("png/../../x")), VeskError);

    service().deleteNote(note.id);
    EXPECT_FALSE(row(note.id));
    EXPECT_FALSE(QFileInfo::exists(CatalogDatabase::noteFilePath(note.id)));
    // The prefix ends in a slash, so this asks for the note's image folder itself, not just the
    // two files.
    EXPECT_FALSE(QFileInfo::exists(NoteService::notesDirectory() + u'/' + prefix));

    // A note that never had an image has no folder to remove, and deleting it must not fail for
    // that.
    const Note plain = service().createNote(itemId);
    EXPECT_NO_THROW(service().deleteNote(plain.id));
    EXPECT_FALSE(row(plain.id));
}

} // namespace
} // namespace vesk::test
