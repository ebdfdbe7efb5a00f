// The notes model on a hand-driven save delay: when it writes, what it keeps
// after failures, its groups, references and titles.

#include "NotesFixture.h"

#include <QLocale>
#include <QPointer>
#include <QSignalSpy>
#include <QTimeZone>

namespace vesk::test {
namespace {

class NotesViewModelTest : public NotesFixture
{
protected:
    // The open note's text is typed and the autosave restarted, as the editor does.
    static void type(NotesViewModel &model, const QString &text)
    {
        // These are two separate steps in the model: the first changes the text, the second starts
        // the wait. A test that needs a changed text without a waiting save calls just the first.
        model.setEditorContent(text);
        model.debouncedSave();
    }
    // Reads through a new service and not through the model, so it shows what was really stored
    // and not what the editor holds.
    QString body(const QUuid &id) { return service().loadContent(id); }
};

TEST_F(NotesViewModelTest, StartsWithTheItemAndItsNotesAndNothingOpen)
{
    addRow(itemId, QStringLiteral("one"), QStringLiteral("2026-05-01T10:00:00.000Z"));
    auto model = makeModel();
    EXPECT_EQ(model->itemId(), itemId);
    EXPECT_EQ(model->citeKey(), QStringLiteral("smith2019"));
    EXPECT_EQ(model->notes().size(), 1);
    EXPECT_FALSE(model->selectedNoteId());
    EXPECT_TRUE(model->editorContent().isEmpty());
    // The folder lies in the temporary home, so the tests do not touch the notes of the user who
    // runs them.
    EXPECT_EQ(model->notesDirectory(), home.dataFolder() + QStringLiteral("/notes"));
}

TEST_F(NotesViewModelTest, ASwitchWithinTheDelayWritesOnceAtTheSwitch)
{
    auto model = makeModel();
    model->createNote();
    const QUuid first = *model->selectedNoteId();
    model->createNote();
    const QUuid second = *model->selectedNoteId();
    // The first note is opened again before the spy is attached, so the saves counted below belong
    // to the edit that follows.
    model->selectNote(first);
    QSignalSpy saved(model.get(), &NotesViewModel::saved);

    type(*model, QStringLiteral("# Plan\nsteps"));
    EXPECT_EQ(delay->lastDelay, 500);
    // Leaving a note writes its text without waiting for the delay. The text has to go to the note
    // that was open and not to the one being opened.
    model->selectNote(second);
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(body(first), QStringLiteral("# Plan\nsteps"));
    EXPECT_EQ(row(first)->title, QStringLiteral("Plan"));
    // Ending the wait now must add no second write, whether it was cancelled or finds nothing
    // changed. The count of 1 holds before and after.
    delay->fire();
    EXPECT_EQ(saved.count(), 1);
}

TEST_F(NotesViewModelTest, ContinuousTypingWritesOnceAfterTheLastEdit)
{
    auto model = makeModel();
    model->createNote();
    QSignalSpy saved(model.get(), &NotesViewModel::saved);
    QSignalSpy pending(model.get(), &NotesViewModel::savePendingChanged);
    // Three edits restart one wait. The text "abc" is written once, and the intermediate "a" and
    // "ab" never reach the store.
    for (const QString &text : {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")})
        type(*model, text);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(model->isSavePending());
    EXPECT_EQ(pending.count(), 1); // restarting is no change
    delay->fire();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(model->isSavePending());
    EXPECT_EQ(body(*model->selectedNoteId()), QStringLiteral("abc"));
    // The list in memory carries the new title too, without being loaded again by the test.
    EXPECT_EQ(model->notes().first().title, QStringLiteral("abc"));
}

TEST_F(NotesViewModelTest, BackWritesAtOnceAndTheLateWaitWritesNothing)
{
    auto model = makeModel();
    model->createNote();
    const QUuid id = *model->selectedNoteId();
    QSignalSpy saved(model.get(), &NotesViewModel::saved);
    type(*model, QStringLiteral("draft"));
    model->closeNote();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(body(id), QStringLiteral("draft"));
    EXPECT_FALSE(model->selectedNoteId());
    EXPECT_TRUE(model->editorContent().isEmpty());
    // The saved text is cleared together with the editor's text; if one of them stayed, the closed
    // note would look as if it had unsaved edits.
    EXPECT_TRUE(model->lastSavedContent().isEmpty());
    delay->fire();
    EXPECT_EQ(saved.count(), 1);
}

TEST_F(NotesViewModelTest, DeletingTheOpenNoteDropsItsEditsAndAnotherLeavesTheEditor)
{
    auto model = makeModel();
    model->createNote();
    const QUuid other = *model->selectedNoteId();
    model->createNote();
    const QUuid open = *model->selectedNoteId();
    type(*model, QStringLiteral("kept"));

    // Another note is deleted while the open one has an unsaved edit, so the reload of the list
    // must leave both the selection and the typed text alone.
    model->deleteNote(other);
    EXPECT_EQ(model->selectedNoteId(), open);
    EXPECT_EQ(model->editorContent(), QStringLiteral("kept"));
    EXPECT_EQ(model->notes().size(), 1);

    // Attached before the deletion, so a count of 0 rules out a save during it as well as one from
    // the late wait.
    QSignalSpy saved(model.get(), &NotesViewModel::saved);
    model->deleteNote(open);
    EXPECT_FALSE(model->selectedNoteId());
    EXPECT_TRUE(model->editorContent().isEmpty());
    EXPECT_TRUE(model->notes().isEmpty());
    delay->fire();
    EXPECT_EQ(saved.count(), 0);
    // A late write would have brought the file back after its row was gone.
    EXPECT_FALSE(QFileInfo::exists(CatalogDatabase::noteFilePath(open)));
}

TEST_F(NotesViewModelTest, PinningReSortsAndSavingKeepsThePlaceButMovesTheMonth)
{
    const QString a = addRow(itemId, QStringLiteral("a"), QStringLiteral("2026-05-10T10:00:00.000Z"));
    const QString b = addRow(itemId, QStringLiteral("b"), QStringLiteral("2026-03-10T10:00:00.000Z"));
    auto model = makeModel();
    ASSERT_EQ(model->notes().size(), 2);
    // A copy and not a reference, because the toggle sorts the list again and the entry at index 1
    // becomes another note.
    const Note older = model->notes().at(1);
    EXPECT_EQ(older.title, QStringLiteral("b"));

    model->togglePin(older);
    EXPECT_EQ(model->notes().first().title, QStringLiteral("b"));
    EXPECT_TRUE(model->notes().first().isPinned);
    EXPECT_TRUE(row(QUuid::fromString(b))->isPinned);
    // Unpinning counts as a change as well, so "b" now carries the present time and stays before
    // "a" from May, although its own date was in March.
    model->togglePin(model->notes().first());
    EXPECT_EQ(model->notes().first().title, QStringLiteral("b")); // now the latest change

    // Saving "a" (last changed in May) puts it in this month's group; the list order stays.
    model->selectNote(QUuid::fromString(a));
    type(*model, QStringLiteral("a edited"));
    delay->fire();
    EXPECT_EQ(model->notes().at(1).title, QStringLiteral("a edited"));
    // Computed from the clock, since the toggles and the save stamp the notes with the present
    // time.
    const QString thisMonth = QLocale().toString(QDateTime::currentDateTime(), QStringLiteral("MMMM yyyy"));
    // Both notes now belong to this month and none is pinned, so one group holds the two of them.
    // Within it they keep the order of the list: "b" first, then "a edited", although "a" was
    // saved later.
    const QList<NoteGroup> groups = model->groupedNotes();
    ASSERT_FALSE(groups.isEmpty());
    EXPECT_EQ(groups.first().key, thisMonth);
    EXPECT_EQ(groups.first().notes.size(), 2);
    EXPECT_EQ(groups.first().notes.at(1).title, QStringLiteral("a edited"));
}

struct GroupCase
{
    const char *name;
    QLocale::Language language;
    QLocale::Territory territory;
    // The expected headings in order, the pinned group before the months.
    QStringList keys;
};

class NotesGroupTest : public NotesFixture, public testing::WithParamInterface<GroupCase>
{
protected:
    // The default locale belongs to the whole process, so it is set back to the C locale before
    // the base fixture is torn down.
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        NotesFixture::TearDown();
    }
};

TEST_P(NotesGroupTest, PinnedThenMonthsLatestFirstInTheUsersLanguage)
{
    QLocale::setDefault(QLocale(GetParam().language, GetParam().territory));
    // The dates are noon in the middle of a month, so no time zone of the machine can move a note
    // into a neighbouring month.
    addRow(itemId, QStringLiteral("march"), QStringLiteral("2026-03-15T12:00:00.000Z"));
    addRow(itemId, QStringLiteral("may 1"), QStringLiteral("2026-05-14T12:00:00.000Z"));
    addRow(itemId, QStringLiteral("may 2"), QStringLiteral("2026-05-15T12:00:00.000Z"));
    addRow(itemId, QStringLiteral("pin 1"), QStringLiteral("2026-01-15T12:00:00.000Z"), true);
    addRow(itemId, QStringLiteral("pin 2"), QStringLiteral("2026-02-15T12:00:00.000Z"), true);
    auto model = makeModel();
    QStringList keys;
    QList<int> sizes;
    for (const NoteGroup &g : model->groupedNotes()) {
        keys << g.key;
        sizes << int(g.notes.size());
    }
    EXPECT_EQ(keys, GetParam().keys);
    // Two pinned notes, two from May and one from March. The pinned ones are dated January and
    // February, and the absence of those months shows that a pinned note is not listed a second
    // time.
    EXPECT_EQ(sizes, (QList<int>{2, 2, 1}));
}

// The month names follow the locale, while the heading "Pinned" is the same in both cases.
INSTANTIATE_TEST_SUITE_P(Locales, NotesGroupTest,
                         testing::Values(GroupCase{"en_US", QLocale::English, QLocale::UnitedStates,
                                                   {"Pinned", "May 2026", "March 2026"}},
                                         GroupCase{"de_DE", QLocale::German, QLocale::Germany,
                                                   {"Pinned", "Mai 2026", "M\u00e4rz 2026"}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(NotesViewModelTest, NoNotesGiveNoGroups)
{
    EXPECT_TRUE(makeModel()->groupedNotes().isEmpty());
}

struct LinkCase
{
    const char *name;
    std::optional<QString> citeKey;
    // An index that counts from zero, while the link counts from one: 4 becomes "p.5" and 0
    // becomes "Page 1".
    std::optional<int> page;
    // Used when there is neither a cite key nor a page; in the other cases it must not show up in
    // the link.
    QString label;
    QString expected;
};

class ReferenceLinkTest : public NotesFixture, public testing::WithParamInterface<LinkCase>
{
};

TEST_P(ReferenceLinkTest, FollowsTheCiteKeyAndPage)
{
    // The fixture's own item already has a cite key, so the case gets an item of its own under a
    // second storage key.
    const QString key = QStringLiteral("LINKKEY1");
    addItem(key, GetParam().citeKey);
    EXPECT_EQ(makeModel(key)->referenceLink(GetParam().page, GetParam().label), GetParam().expected);
}

// The cite key comes first, then the page, then the label. An empty cite key is stored as a value
// but counts as none, so index 4 gives "[[Page 5]]" and not a link with a bare "@".
INSTANTIATE_TEST_SUITE_P(
    Forms, ReferenceLinkTest,
    testing::Values(LinkCase{"KeyAndPage", QStringLiteral("ref2020"), 4, QStringLiteral("PDF"), QStringLiteral("[[@ref2020, p.5]]")},
                    LinkCase{"KeyOnly", QStringLiteral("ref2020"), std::nullopt, QStringLiteral("Web Page"), QStringLiteral("[[@ref2020]]")},
                    LinkCase{"EmptyKeyIsNone", QString(), 4, QStringLiteral("PDF"), QStringLiteral("[[Page 5]]")},
                    LinkCase{"PageOnly", std::nullopt, 0, QStringLiteral("PDF"), QStringLiteral("[[Page 1]]")},
                    LinkCase{"LabelOnly", std::nullopt, std::nullopt, QStringLiteral("Web Page"), QStringLiteral("[[Web Page]]")}),
    [](const auto &info) { return std::string(info.param.name); });

struct PageCase
{
    const char *name;
    QString text;
    // No value means that the text has no page form in it. Page zero is different: it is
    // recognised and gives -1.
    std::optional<int> index;
};

class PageIndexTest : public testing::TestWithParam<PageCase>
{
};

TEST_P(PageIndexTest, ReadsThePlainPageForms)
{
    // The function is static and needs neither a model nor a catalogue, so the suite does without
    // the notes fixture.
    EXPECT_EQ(NotesViewModel::pageIndexFromReference(GetParam().text), GetParam().index);
}

// The index is the number less one, so "Page 0" gives -1 and a caller has to check the range
// itself before it turns a page. A number too large for an int gives no value. With several
// references the first in the text wins: 12 before 3 gives 11.
INSTANTIATE_TEST_SUITE_P(
    Forms, PageIndexTest,
    testing::Values(PageCase{"Page", QStringLiteral("[[Page 12]]"), 11}, PageCase{"LowerNoSpace", QStringLiteral("[[page12]]"), 11},
                    PageCase{"PDot", QStringLiteral("[[p.12]]"), 11},
                    PageCase{"FirstMatchWins", QStringLiteral("see [[Page 12]] and [[p.3]]"), 11},
                    PageCase{"CapitalPSpace", QStringLiteral("[[P. 3]]"), std::nullopt},
                    PageCase{"PDotSpace", QStringLiteral("[[p. 12]]"), std::nullopt},
                    PageCase{"PageZero", QStringLiteral("[[Page 0]]"), -1}, PageCase{"PZero", QStringLiteral("[[p.0]]"), -1},
                    PageCase{"CiteForm", QStringLiteral("[[@key, pp. 12-15]]"), std::nullopt},
                    PageCase{"TooLarge", QStringLiteral("[[Page 99999999999]]"), std::nullopt},
                    PageCase{"Chapter", QStringLiteral("[[Chapter 2]]"), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct TitleCase
{
    const char *name;
    QString markdown;
    QString title;
};

class NoteTitleTest : public testing::TestWithParam<TitleCase>
{
};

TEST_P(NoteTitleTest, TakesTheFirstLineWithoutHeadingMarks)
{
    EXPECT_EQ(noteTitle(GetParam().markdown), GetParam().title);
}

const QString kFamily = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one cluster, 8 code units

// Empty lines at the start are skipped, but a line with nothing but a hash is taken as the first
// line and gives an empty title, not "second". The limit is 100 characters as a reader sees them:
// 99 letters and the family make 100, or 107 code units, so the cluster stays whole and "tail" is
// cut off.
INSTANTIATE_TEST_SUITE_P(
    Bodies, NoteTitleTest,
    testing::Values(TitleCase{"Heading", QStringLiteral("\n\n## Plan\nmore"), QStringLiteral("Plan")},
                    TitleCase{"HashGlued", QStringLiteral("#idea"), QStringLiteral("idea")},
                    TitleCase{"OnlyHash", QStringLiteral("#\nsecond"), QString()},
                    TitleCase{"Empty", QString(), QString()},
                    TitleCase{"MarksStay", QStringLiteral("*bold* [link](x)"), QStringLiteral("*bold* [link](x)")},
                    TitleCase{"TabsTrimmed", QStringLiteral("#\t Title\t \r\nrest"), QStringLiteral("Title")},
                    TitleCase{"Long", QString(150, u'a'), QString(100, u'a')},
                    TitleCase{"EmojiAtTheCut", QString(99, u'a') + kFamily + QStringLiteral("tail"), QString(99, u'a') + kFamily}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NotesViewModelTest, EnsureSelectedNoteOpensTheFirstCreatesOneOrFails)
{
    // Notes present: the first in list order, a pinned one.
    addRow(itemId, QStringLiteral("recent"), QStringLiteral("2026-05-10T10:00:00.000Z"));
    // Older than the other note but pinned, so the result shows that the choice follows the order
    // of the list and not the date.
    const QString pinned = addRow(itemId, QStringLiteral("pinned"), QStringLiteral("2026-01-10T10:00:00.000Z"), true);
    auto model = makeModel();
    EXPECT_TRUE(model->ensureSelectedNote());
    EXPECT_EQ(model->selectedNoteId(), QUuid::fromString(pinned));

    // No notes: one is made.
    const QString key = QStringLiteral("EMPTYKEY");
    const QString empty = addItem(key);
    auto fresh = makeModel(key);
    EXPECT_TRUE(fresh->ensureSelectedNote());
    // Counted in the store and not in the model, which shows that the new note was really written.
    EXPECT_EQ(service().fetchNotes(empty).size(), 1);

    // A document outside the library: nothing.
    auto outside = makeModel(std::nullopt);
    EXPECT_FALSE(outside->ensureSelectedNote());
    EXPECT_FALSE(outside->selectedNoteId());
    // A model without a service has no folder to name and nowhere to store a note, so its calls
    // have to do nothing and give empty results.
    auto noService = std::make_unique<NotesViewModel>(nullptr, std::nullopt, storageKey);
    EXPECT_FALSE(noService->ensureSelectedNote());
    EXPECT_FALSE(noService->notesDirectory());
    noService->createNote();
    EXPECT_TRUE(noService->notes().isEmpty());
}

TEST_F(NotesViewModelTest, AFailedSaveKeepsTheNoteOpenWithItsText)
{
    auto model = makeModel();
    model->createNote();
    const QUuid first = *model->selectedNoteId();
    type(*model, QStringLiteral("precious"));

    // One failure is armed and the autosave uses it up. The saved text then differs from the
    // editor's, and this difference is what makes the later triggers try again.
    NoteService::failNextFileWrites(1);
    delay->fire(); // the autosave fails
    EXPECT_NE(model->lastSavedContent(), model->editorContent());
    EXPECT_FALSE(model->errorMessage()); // an autosave failure is only logged

    // Three failures for the three calls that follow: creating, closing and selecting each try to
    // save the open note first. When that fails they give up, so the unsaved text is not replaced
    // by another note.
    NoteService::failNextFileWrites(3);
    model->createNote();
    EXPECT_EQ(model->notes().size(), 1); // no new note
    model->closeNote();
    EXPECT_EQ(model->selectedNoteId(), first);
    EXPECT_EQ(model->editorContent(), QStringLiteral("precious"));
    ASSERT_TRUE(model->errorMessage());
    EXPECT_TRUE(model->errorMessage()->contains(QStringLiteral("No space left on device")));
    // The id belongs to no note, but that plays no part here: the save before the switch fails, so
    // the first note stays open.
    model->selectNote(QUuid::createUuid());
    EXPECT_EQ(model->selectedNoteId(), first);

    // The disk has room again: the next trigger writes.
    model->closeNote();
    EXPECT_FALSE(model->selectedNoteId());
    EXPECT_EQ(body(first), QStringLiteral("precious"));
}

TEST_F(NotesViewModelTest, ANonUtf8BodyOpensReadOnlyAndIsNeverReplaced)
{
    const Note note = service().createNote(itemId);
    // In Latin-1 0xFC and 0xE4 are letters, but in this text they are not valid UTF-8. The literal
    // is split after the first one because the "b" that follows is a hexadecimal digit and would
    // be read as part of the escape.
    const QByteArray latin1("Notizen \xfc" "ber B\xe4ume");
    writeBytes(CatalogDatabase::noteFilePath(note.id), latin1);
    auto model = makeModel();
    QSignalSpy readOnly(model.get(), &NotesViewModel::readOnlyChanged);

    EXPECT_FALSE(model->ensureSelectedNote()); // the popups add nothing to it
    EXPECT_EQ(model->selectedNoteId(), note.id);
    EXPECT_TRUE(model->isReadOnly());
    EXPECT_EQ(readOnly.count(), 1);
    EXPECT_FALSE(model->readOnlyNotice().isEmpty());
    // The model itself refuses the new text while the note is read only, so the protection does
    // not depend on the editor widget.
    model->setEditorContent(QStringLiteral("overwrite"));
    EXPECT_TRUE(model->editorContent().isEmpty());
    // An autosave is asked for and its wait ended, to show that this way too leaves the file
    // alone. The comparison of the bytes at the end covers it together with the close.
    model->debouncedSave();
    delay->fire();
    EXPECT_FALSE(model->saveImageAttachment("png", QStringLiteral("png")));
    model->closeNote();
    EXPECT_FALSE(model->isReadOnly());
    EXPECT_EQ(fileBytes(CatalogDatabase::noteFilePath(note.id)), latin1);
}

TEST_F(NotesViewModelTest, ARowWithoutAUuidOpensReadOnlyAndWritesNoFile)
{
    // The row's id is not a UUID. The name of a note's file is made from its UUID, so this row has
    // no file of its own to write to.
    addRow(itemId, QStringLiteral("imported"), QStringLiteral("2026-05-10T10:00:00.000Z"), false, QStringLiteral("zotero-42"));
    auto model = makeModel();
    ASSERT_EQ(model->notes().size(), 1);
    // The id is taken from the model's own list, since the text in the row cannot be turned into
    // one by the test.
    model->selectNote(model->notes().first().id);
    EXPECT_TRUE(model->isReadOnly());
    model->setEditorContent(QStringLiteral("lost?"));
    model->closeNote();
    // No file at all may appear in the folder, under whatever name; a missing folder gives an
    // empty list as well.
    EXPECT_TRUE(QDir(NoteService::notesDirectory()).entryList(QDir::Files).isEmpty());
}

TEST_F(NotesViewModelTest, APendingSaveIsWrittenWhenTheModelGoesAway)
{
    auto model = makeModel();
    model->createNote();
    const QUuid id = *model->selectedNoteId();
    type(*model, QStringLiteral("last words"));
    // Destroying the model has to write the text, as its delay goes with it and can no longer
    // fire. The fixture's pointer to that delay must not be used after this line.
    model.reset();
    EXPECT_EQ(body(id), QStringLiteral("last words"));
}

TEST_F(NotesViewModelTest, ImagesOfTheOpenNoteAndFailuresGiveNone)
{
    auto model = makeModel();
    EXPECT_FALSE(model->saveImageAttachment("png", QStringLiteral("png"))); // nothing open
    model->createNote();
    // Four bytes are enough: the model stores what it is given under the extension it is told and
    // does not ask for a whole image.
    const std::optional<QString> path = model->saveImageAttachment("\x89PNG", QStringLiteral("png"));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(QStringLiteral("attachments/") + CatalogDatabase::uuidText(*model->selectedNoteId())));
    EXPECT_TRUE(path->endsWith(QStringLiteral(".png")));
    NoteService::failNextFileWrites(1);
    EXPECT_FALSE(model->saveImageAttachment("\x89PNG", QStringLiteral("png")));
}

TEST_F(NotesViewModelTest, SignalsOnlyOnChange)
{
    auto model = makeModel();
    // Created before the spies are attached, so the signals of the creation are not counted.
    model->createNote();
    QSignalSpy content(model.get(), &NotesViewModel::editorContentChanged);
    QSignalSpy notes(model.get(), &NotesViewModel::notesChanged);
    model->setEditorContent(QStringLiteral("x"));
    model->setEditorContent(QStringLiteral("x"));
    EXPECT_EQ(content.count(), 1);
    // Loading the same rows again must be silent. The save after it changes the title from empty
    // to "x", and that is the one change counted.
    model->loadNotes(); // same rows
    model->saveCurrentNote();
    EXPECT_EQ(notes.count(), 1); // the title changed
    model->saveCurrentNote(); // nothing to write
    EXPECT_EQ(notes.count(), 1);
}

TEST_F(NotesViewModelTest, ManyNotesLoadAndGroup)
{
    // All rows are inserted within one write call on the queue, not in 5000 separate ones.
    queue().write([&](db::Database &db) {
        for (int i = 0; i < 5000; ++i) {
            NoteRecord r;
            r.id = CatalogDatabase::newIdText();
            r.userId = QStringLiteral("local");
            r.itemId = itemId;
            r.title = QString::number(i);
            // Every hundredth note is pinned, which gives 5000 / 100 = 50 for the first group.
            r.isPinned = i % 100 == 0;
            // The notes lie one day apart and span more than thirteen years, so the grouping meets
            // many months and several changes of year.
            r.createdAt = r.updatedAt =
                CatalogDatabase::formatDate(QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC).addDays(i));
            db.insert(r);
        }
    });
    auto model = makeModel();
    EXPECT_EQ(model->notes().size(), 5000);
    const QList<NoteGroup> groups = model->groupedNotes();
    EXPECT_EQ(groups.first().key, QStringLiteral("Pinned"));
    EXPECT_EQ(groups.first().notes.size(), 50);
    // The sizes of the groups have to add up to the number of notes again; a note that was dropped
    // or listed in two groups would change the sum.
    qsizetype total = 0;
    for (const NoteGroup &g : groups)
        total += g.notes.size();
    EXPECT_EQ(total, 5000);
}

// The process's one model per item: the same for every holder of the item,
// another for another item or catalogue, none shared without a storage key;
// gone with its last holder, its pending save written then.
TEST_F(NotesViewModelTest, OneSharedModelPerItemUntilItsLastHolderLetsGo)
{
    const QString otherKey = QStringLiteral("ITEMKEY2");
    addItem(otherKey);
    // Each call passes a new service object on the same catalogue, so the model is matched by the
    // catalogue and the storage key and not by the service itself.
    std::shared_ptr<NotesViewModel> tab = NotesViewModel::shared(service(), storageKey);
    std::shared_ptr<NotesViewModel> inspector = NotesViewModel::shared(service(), storageKey);
    EXPECT_EQ(tab, inspector);
    EXPECT_EQ(tab->itemId(), itemId);
    EXPECT_EQ(tab->parentModel(), nullptr);
    EXPECT_NE(NotesViewModel::shared(service(), otherKey), tab);
    // Both results live until the end of the statement, so the two addresses can differ only if
    // two models were made.
    EXPECT_NE(NotesViewModel::shared(service(), std::nullopt), NotesViewModel::shared(service(), std::nullopt));
    EXPECT_NE(NotesViewModel::shared(std::nullopt, storageKey), tab);

    // What one view types the other shows at once; one autosave writes it.
    tab->createNote();
    const QUuid id = *tab->selectedNoteId();
    EXPECT_EQ(inspector->selectedNoteId(), id);
    // Typed through the second holder and read through the first. The fixture's hand-driven delay
    // plays no part here, as shared() is given none.
    type(*inspector, QStringLiteral("# Shared\ntyped in the inspector"));
    EXPECT_EQ(tab->editorContent(), QStringLiteral("# Shared\ntyped in the inspector"));
    EXPECT_TRUE(tab->isSavePending());

    // Watches the model without holding it, so it turns null at the moment the model is destroyed.
    QPointer<NotesViewModel> watched = tab.get();
    tab.reset();
    EXPECT_TRUE(watched) << "the inspector still holds it";
    // The last holder lets go while the save is still waiting, so the stored text and title
    // checked below were written as the model was destroyed.
    inspector.reset();
    EXPECT_FALSE(watched);
    EXPECT_EQ(body(id), QStringLiteral("# Shared\ntyped in the inspector"));
    EXPECT_EQ(row(id)->title, QStringLiteral("Shared"));

    // A later holder gets a new model that reads what was written.
    std::shared_ptr<NotesViewModel> again = NotesViewModel::shared(service(), storageKey);
    again->selectNote(id);
    EXPECT_EQ(again->editorContent(), QStringLiteral("# Shared\ntyped in the inspector"));
}

// Two views of one note made apart (two catalogue objects, a model of
// their own each), or an outside program writing its file: whoever writes, in either order, no
// text is lost. A clean view follows the other's save; a view with edits
// of its own keeps them, and its save first keeps the text it never saw as
// a new note of the item.
struct TwoViewsCase
{
    const char *name;
    bool tabFirst;        // the tab writes first, else the inspector
    bool secondEdits;     // the second view has edits of its own meanwhile
    bool outsideProgram;  // the first write is another program's
};

class TwoViewsTest : public NotesViewModelTest, public testing::WithParamInterface<TwoViewsCase>
{
};

TEST_P(TwoViewsTest, NothingIsLost)
{
    const TwoViewsCase c = GetParam();
    const Note note = service().createNote(itemId);
    service().saveNote(note.id, QStringLiteral("Base"), QStringLiteral("Base"));
    auto tab = makeModel();
    // makeModel overwrites the fixture's pointer, so each model's delay is noted before the next
    // model is made.
    ManualSaveDelay *tabDelay = delay;
    auto inspector = makeModel();
    ManualSaveDelay *inspectorDelay = delay;
    tab->selectNote(note.id);
    inspector->selectNote(note.id);
    // From here on the test speaks of the view that writes first and the one that writes second,
    // so one body covers both orders.
    NotesViewModel &first = c.tabFirst ? *tab : *inspector;
    NotesViewModel &second = c.tabFirst ? *inspector : *tab;
    ManualSaveDelay *firstDelay = c.tabFirst ? tabDelay : inspectorDelay;
    ManualSaveDelay *secondDelay = c.tabFirst ? inspectorDelay : tabDelay;
    QSignalSpy kept(&second, &NotesViewModel::conflictKept);

    // The second view's edit comes before the first one's write, so it is based on "Base" and its
    // owner has not seen the text that is about to be stored.
    if (c.secondEdits)
        type(second, QStringLiteral("Base\nsecond view"));
    if (c.outsideProgram) {
        // Goes past the service and straight to the file, so no model is told of the change. The
        // second view has to find it out by itself when it saves.
        writeBytes(NoteService::notesDirectory() + u'/' + CatalogDatabase::uuidText(note.id) + QStringLiteral(".md"),
                   "Base\nfirst view");
    } else {
        type(first, QStringLiteral("Base\nfirst view"));
        firstDelay->fire();
    }
    if (!c.secondEdits) {
        // A clean view follows a save of another view at once.
        if (!c.outsideProgram)
            EXPECT_EQ(second.editorContent(), QStringLiteral("Base\nfirst view"));
        else
            second.selectNote(note.id);
        // Adds to the text that the view shows by now, so the result contains the other view's
        // line too and there is no conflict to keep. After an outside write the view first has to
        // open the note again, as nothing announced the change.
        type(second, second.editorContent() + QStringLiteral("\nsecond view"));
    }
    // This is the write that decides the test: the second view either finds a text it never saw or
    // one it already follows.
    secondDelay->fire();

    QStringList texts;
    for (const Note &n : service().fetchNotes(itemId))
        texts << service().loadContent(n.id);
    if (c.secondEdits) {
        // The note itself gets the second view's text. The first view's text goes into a new note,
        // whose id is the signal's first argument, so the item has two notes afterwards.
        EXPECT_EQ(body(note.id), QStringLiteral("Base\nsecond view"));
        ASSERT_EQ(kept.count(), 1);
        EXPECT_EQ(body(kept.at(0).at(0).toUuid()), QStringLiteral("Base\nfirst view"));
        EXPECT_TRUE(texts.contains(QStringLiteral("Base\nfirst view")));
        EXPECT_TRUE(second.notes().size() == 2);
    } else {
        EXPECT_EQ(body(note.id), QStringLiteral("Base\nfirst view\nsecond view"));
        EXPECT_EQ(kept.count(), 0);
        // Comparing the whole list also shows that no extra note was made when there was no
        // conflict.
        EXPECT_EQ(texts, QStringList{QStringLiteral("Base\nfirst view\nsecond view")});
    }
    // The first view, clean, shows what was written last.
    if (!c.outsideProgram)
        EXPECT_EQ(first.editorContent(), body(note.id));
}

// In the two cases with an outside program the first view writes nothing, and the flag for the
// order just makes the inspector the second view.
INSTANTIATE_TEST_SUITE_P(
    Orders, TwoViewsTest,
    testing::Values(TwoViewsCase{"TabThenCleanInspector", true, false, false},
                    TwoViewsCase{"InspectorThenCleanTab", false, false, false},
                    TwoViewsCase{"TabThenEditedInspector", true, true, false},
                    TwoViewsCase{"InspectorThenEditedTab", false, true, false},
                    TwoViewsCase{"OutsideProgramThenEditedView", true, true, true},
                    TwoViewsCase{"OutsideProgramThenReopenedView", true, false, true}),
    [](const testing::TestParamInfo<TwoViewsCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk::test
