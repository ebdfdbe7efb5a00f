// The CSL reference processor in its hidden page against node running the
// same pinned citeproc-js, the bad-input table and the run limit.
#include "CiteprocTestSupport.h"

#include "citations/engine/views/CiteprocProcessor.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// One page for the whole program, as in the application; gone before the
// application object, as the web engine needs.
class ProcessorEnvironment final : public ::testing::Environment
{
public:
    // gtest calls this once after the last test, still inside RUN_ALL_TESTS, so the processor is
    // destroyed while the objects main set up are alive. The pointer may be null here when the
    // chosen tests never asked for a processor, and delete then does nothing.
    void TearDown() override
    {
        delete processor;
        processor = nullptr;
        // No event loop runs any more at this point, so objects handed to deleteLater would stay
        // alive. Sending the deferred deletes by hand, with null for every receiver, destroys them
        // now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    CiteprocProcessor *processor = nullptr;
};

// Runs during static initialisation, before main, so the environment must not create the processor
// in its constructor. gtest owns the object and returns the same pointer, which makes the downcast
// valid; nothing here may delete it.
ProcessorEnvironment *g_environment =
    static_cast<ProcessorEnvironment *>(::testing::AddGlobalTestEnvironment(new ProcessorEnvironment));

} // namespace

// Creates the processor on first use, when the application object has to exist already, and hands
// the same one to later callers, the inspector tests among them. A setting changed on it therefore
// outlasts the test that changed it.
CiteprocProcessor &test::sharedTestProcessor()
{
    if (!g_environment->processor)
        g_environment->processor = new CiteprocProcessor;
    return *g_environment->processor;
}

namespace {

CiteprocProcessor &processor() { return test::sharedTestProcessor(); }

// Folds each run of whitespace into one space and trims the ends, so "a \n  b " becomes "a b".
// Differences in line breaks or indentation between the page's output and node's then don't count
// as differences in formatting.
QString normalised(QString text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.replace(space, QStringLiteral(" ")).trimmed();
}

// node with the pinned citeproc-js, the packed style and locale, and the
// same runner script as the page.
QJsonObject formatWithNode(const QJsonArray &items, ReferenceStyle style)
{
    // The directory and its file are deleted when this function returns, so node has to finish
    // before then.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("items.json")));
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. After a failure the
    // code runs on and ends with an empty object, which the caller notices when the "html" array
    // has the wrong size.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(items).toJson());
    // Closing flushes the buffered JSON; node could otherwise read a file that is still empty or
    // cut short.
    file.close();
    QProcess node;
    node.start(QStringLiteral(VESK_NODE),
               {QStringLiteral(VESK_CITEPROC_TESTS "/format-with-node.cjs"), QStringLiteral(VESK_CITEPROC_DIR),
                styleId(style), file.fileName()});
    EXPECT_TRUE(node.waitForFinished(60000));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    // The script's standard output must be one JSON object and nothing else. Any stray line makes
    // the parse fail and gives an empty object.
    return QJsonDocument::fromJson(node.readAllStandardOutput()).object();
}

struct StyleCase {
    // Becomes the last part of the test's name, so only letters, digits and underscores may be
    // used.
    const char *name;
    ReferenceStyle style;
    // How the first sample (three authors, 2023) starts: the forms the old
    // recipe got wrong.
    const char *firstStart;
};

class CiteprocMatchesNode : public ::testing::TestWithParam<StyleCase>
{
protected:
    test::TempHome home;
};

TEST_P(CiteprocMatchesNode, TwelveReferencesAsNodeFormatsThem)
{
    const QList<CSLItem> items = test::sampleReferences();
    // sampleReferences() leaves out records that cslItemFromJson refuses, so a short list here
    // means samples were lost in reading.
    ASSERT_GE(items.size(), 12);
    const auto answer = test::waitForAnswer(processor().format(items, GetParam().style));
    // An empty optional means the wait ran out, while an answer that is not ok() carries an error.
    // The two are checked in this order because the next line dereferences the optional.
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->ok()) << answer->error->toStdString();
    ASSERT_EQ(answer->entries.size(), items.size());

    // Node gets the items as processorInput writes them, not the raw sample file, so both sides
    // start from the same CSLItems.
    const QJsonObject node = formatWithNode(processorInput(items), GetParam().style);
    ASSERT_FALSE(node.contains(QStringLiteral("error"))) << node.value(QStringLiteral("error")).toString().toStdString();
    const QJsonArray html = node.value(QStringLiteral("html")).toArray();
    const QJsonArray text = node.value(QStringLiteral("text")).toArray();
    // The sizes are asserted first because the loop uses one index for the items, the entries and
    // both arrays.
    ASSERT_EQ(html.size(), items.size());
    ASSERT_EQ(text.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].title().value_or(QString()).toStdString());
        // Two empty strings would pass the comparisons below, so an empty entry has to fail by
        // itself.
        EXPECT_FALSE(answer->entries[i].text.isEmpty());
        EXPECT_EQ(normalised(answer->entries[i].html).toStdString(), normalised(html[i].toString()).toStdString());
        EXPECT_EQ(normalised(answer->entries[i].text).toStdString(), normalised(text[i].toString()).toStdString());
    }
    EXPECT_TRUE(answer->entries[0].text.startsWith(QString::fromUtf8(GetParam().firstStart)))
        << answer->entries[0].text.toStdString();
    // The rich form carries the italics, the plain form no markup at all.
    EXPECT_TRUE(answer->entries[0].html.contains(QStringLiteral("<i>")));
    EXPECT_FALSE(answer->entries[0].text.contains(QLatin1Char('<')));
    EXPECT_FALSE(answer->entries[0].text.contains(QLatin1Char('*')));
}

INSTANTIATE_TEST_SUITE_P(
    Styles, CiteprocMatchesNode,
    ::testing::Values(
        StyleCase{"apa", ReferenceStyle::apa, "Karpicke, J. D., Smith, M. A., & O’Neil, R. (2023)."},
        StyleCase{"mla", ReferenceStyle::mla, "Karpicke, Jeffrey D., et al. “Retrieval Practice Produces"},
        StyleCase{"chicagoAuthorDate", ReferenceStyle::chicagoAuthorDate,
                  "Karpicke, Jeffrey D., Mark A. Smith, and Rose O’Neil. 2023. “Retrieval Practice"},
        StyleCase{"chicagoNotes", ReferenceStyle::chicagoNotesBibliography,
                  "Karpicke, Jeffrey D., Mark A. Smith, and Rose O’Neil. “Retrieval Practice"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CiteprocOrder, EntriesComeInTheOrderGivenNotTheStylesSortOrder)
{
    test::TempHome home;
    QList<CSLItem> items = test::sampleReferences();
    // Weinstein, then Alvarez: the style would sort Alvarez first.
    const QList<CSLItem> given{items[7], items[1]};
    const auto answer = test::waitForAnswer(processor().format(given, ReferenceStyle::apa));
    ASSERT_TRUE(answer && answer->ok());
    ASSERT_EQ(answer->entries.size(), 2);
    EXPECT_TRUE(answer->entries[0].text.startsWith(QStringLiteral("Weinstein")));
    EXPECT_TRUE(answer->entries[1].text.startsWith(QStringLiteral("Alvarez")));
    // The joined text puts one entry on each line, so two entries give exactly two lines.
    const QStringList lines = answer->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], answer->entries[0].text);
}

// --- Bad input -----------------------------------------------------------------

CSLName person(const QString &family, const QString &given)
{
    CSLName n;
    n.family = family;
    n.given = given;
    return n;
}

// One row of the table. The item is held as a function, so it is built when the test runs and not
// while the table is initialised; lambdas without captures convert to this pointer type.
struct BadInput {
    const char *name;
    CSLItem (*make)();
    const char *mustContain; // in the plain text, when the processor answers
};

CSLItem bare()
{
    return CSLItem{QStringLiteral("article-journal")};
}

// An article with a fixed title, the given authors and a date with only a year, so that a row
// varies just the part it is about.
CSLItem withAuthors(QList<CSLName> names)
{
    CSLItem item{QStringLiteral("article-journal")};
    item.setField(QStringLiteral("A study"), CSLFieldKey::title);
    item.setCreators(names, CSLCreatorRole::author);
    item.issued = CSLDate::fromParts(2020);
    return item;
}

const BadInput kBadInputs[] = {
    {"noAuthorTitleOrDate", bare, ""},
    {"fiveHundredAuthors",
     [] {
         // Makes Author0 to Author499. The row looks only for the first, since a style may shorten
         // a long list, as MLA does with "et al." for three authors.
         QList<CSLName> names;
         for (int i = 0; i < 500; ++i)
             names.append(person(QStringLiteral("Author%1").arg(i), QStringLiteral("Given")));
         return withAuthors(names);
     },
     "Author0"},
    {"controlCharacterNames",
     [] {
         // Both name parts are built around control characters, including a terminal colour
         // sequence. The row looks for the title, because no particular form of such a name is
         // expected.
         return withAuthors({person(QString::fromUtf8("\x01\x02\x1b[31m\x7f"), QString::fromUtf8("\t\r\n\x0b"))});
     },
     "A study"},
    {"tenThousandCharacterName",
     [] { return withAuthors({person(QString(10000, QLatin1Char('x')), QStringLiteral("Y"))}); }, "xxxxxxxxxx"},
    {"cjkName", [] { return withAuthors({person(QStringLiteral("王"), QStringLiteral("小明"))}); }, "王"},
    {"arabicName", [] { return withAuthors({person(QStringLiteral("الخوارزمي"), QStringLiteral("محمد"))}); },
     "الخوارزمي"},
    {"cyrillicName", [] { return withAuthors({person(QStringLiteral("Иванов"), QStringLiteral("Пётр"))}); },
     "Иванов"},
    {"seasonDate",
     [] {
         CSLItem item = withAuthors({person(QStringLiteral("Roe"), QStringLiteral("Ann"))});
         // Replaces the year 2020 set by withAuthors with an empty date, so a "2020" in the output
         // has to come from the raw text.
         item.issued = CSLDate{};
         item.issued->raw = QStringLiteral("spring 2020");
         return item;
     },
     "2020"},
    {"unknownType",
     [] {
         CSLItem item = withAuthors({person(QStringLiteral("Roe"), QStringLiteral("Ann"))});
         item.type = QStringLiteral("musical_score");
         return item;
     },
     "A study"},
};

// Runs every row of the table with every style, each pair as a test of its own, so a failure names
// both.
class CiteprocBadInput : public ::testing::TestWithParam<std::tuple<BadInput, ReferenceStyle>>
{
protected:
    test::TempHome home;
};

TEST_P(CiteprocBadInput, AnswersTheProcessorsOutputOrAClearErrorAndTheWindowKeepsAnswering)
{
    const auto &[input, style] = GetParam();
    // The ticker runs on this thread's event loop. It can only count while the loop turns, so a
    // format() that blocked the thread would leave the count at zero.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QElapsedTimer clock;
    clock.start();
    const auto answer = test::waitForAnswer(processor().format({input.make()}, style), 20000);
    ASSERT_TRUE(answer) << "no answer";
    // A quick run may end before the 10 ms timer has had a fair chance to fire. Past 50 ms about
    // five ticks were due, so none at all means the loop stood still.
    if (clock.elapsed() > 50) {
        EXPECT_GT(ticks, 0) << "the main thread waited on the run";
    }
    // Refusing the input is a valid outcome as long as the error has a text; the checks on entries
    // apply only to a formatted answer.
    if (!answer->ok()) {
        EXPECT_FALSE(answer->error->isEmpty());
        return;
    }
    ASSERT_EQ(answer->entries.size(), 1);
    // Case is ignored because styles change it: MLA turns "A study" into "A Study". The message is
    // cut to 300 characters since one row has a name of 10,000.
    EXPECT_TRUE(answer->entries[0].text.contains(QString::fromUtf8(input.mustContain), Qt::CaseInsensitive))
        << answer->entries[0].text.left(300).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CiteprocBadInput,
    ::testing::Combine(::testing::ValuesIn(kBadInputs), ::testing::ValuesIn(allReferenceStyles())),
    [](const auto &info) {
        // gtest refuses hyphens in test names, so they are removed from the style's id: "cjkName"
        // with an id such as "a-b" gives "cjkName_ab".
        return std::string(std::get<0>(info.param).name) + "_" +
               QString(styleId(std::get<1>(info.param))).remove(QLatin1Char('-')).toStdString();
    });

// --- The run limit -------------------------------------------------------------

TEST(CiteprocLimit, ARunPastTheLimitIsStoppedWithAClearErrorAndTheNextRunWorks)
{
    test::TempHome home;
    // The stuck run need not wait out the product's limit; the next run has
    // it again.
    processor().setRunLimit(std::chrono::milliseconds(300));
    const int startsBefore = processor().startCount();
    // The loop never ends or yields by itself, so an answer can only come from the run being
    // stopped. The 20 second wait is far above the 300 ms limit.
    const auto stuck = test::waitForAnswer(processor().runScript(QStringLiteral("for(;;){}")), 20000);
    // Put back before the assertions: a failed ASSERT returns at once and would leave the shared
    // processor with the short limit for later tests.
    processor().setRunLimit(CiteprocProcessor::kRunLimit);
    ASSERT_TRUE(stuck) << "the stuck run was never answered";
    ASSERT_FALSE(stuck->ok());
    EXPECT_EQ(stuck->error->toStdString(), referenceerrors::timedOut);

    const auto next = test::waitForAnswer(processor().format({test::sampleReferences()[2]}, ReferenceStyle::apa));
    ASSERT_TRUE(next && next->ok()) << (next && next->error ? next->error->toStdString() : "no answer");
    EXPECT_TRUE(next->entries[0].text.startsWith(QStringLiteral("Roediger, H. L., III, & McDaniel")));
    EXPECT_GT(processor().startCount(), startsBefore) << "the stuck page was kept";
}

TEST(CiteprocShared, WithoutAProcessorEveryRequestAnswersTheNoProcessorError)
{
    test::TempHome home;
    ReferenceProcessor *before = sharedReferenceProcessor();
    setSharedReferenceProcessor(nullptr);
    const auto answer = test::waitForAnswer(formatReferences(test::sampleReferences(), ReferenceStyle::mla), 1000);
    // Restored ahead of the ASSERT for the same reason; the pointer is global, and an early return
    // would leave other tests without a processor.
    setSharedReferenceProcessor(before);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error.value_or(QString()).toStdString(), referenceerrors::noProcessor);
}

} // namespace

namespace {

TEST(CiteprocRuns, ALongSelectionComesBackWholeAndInOrder)
{
    test::TempHome home;
    // What is tested is the split and the order: a machine busy with other
    // tests may take longer than the product's limit over a run.
    processor().setRunLimit(std::chrono::seconds(60));
    // The destructor restores the limit on every way out, including the early return of a failed
    // ASSERT.
    struct Restore
    {
        ~Restore() { processor().setRunLimit(CiteprocProcessor::kRunLimit); }
    } restore;
    const QList<CSLItem> samples = test::sampleReferences();
    QList<CSLItem> items;
    // Two full runs and a remainder of three: were kItemsPerRun 10, that would be 23 items, split
    // 10, 10 and 3.
    for (qsizetype i = 0; i < CiteprocProcessor::kItemsPerRun * 2 + 3; ++i) {
        CSLItem item = samples[i % samples.size()];
        // The samples repeat once i passes their count, so each copy gets its own number to show
        // its place.
        item.setField(QStringLiteral("Numbered title %1").arg(i), CSLFieldKey::title);
        items.append(item);
    }
    const auto answer = test::waitForAnswer(processor().format(items, ReferenceStyle::apa), 120000);
    ASSERT_TRUE(answer && answer->ok()) << (answer && answer->error ? answer->error->toStdString() : "no answer");
    ASSERT_EQ(answer->entries.size(), items.size());
    // The lookahead (?!\d) stops a number from matching the start of a longer one; without it
    // "Numbered title 1" would also be found in "Numbered title 12".
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_TRUE(answer->entries[i].text.contains(QRegularExpression(QStringLiteral("Numbered title %1(?!\\d)").arg(i))))
            << i << ": " << answer->entries[i].text.toStdString();
}

} // namespace

namespace {

// The About window names what is packed: the processor's version and
// licence and the styles' licence, read from the packed files themselves.
TEST(CiteprocCredits, NameThePackedProcessorAndTheStylesLicences)
{
    QFile versions(QStringLiteral(VESK_CITEPROC_DIR "/versions.json"));
    ASSERT_TRUE(versions.open(QIODevice::ReadOnly));
    const QJsonObject packed = QJsonDocument::fromJson(versions.readAll()).object();
    const QString credits = citeprocCredits();
    EXPECT_TRUE(credits.contains(QStringLiteral("citeproc-js ") + packed.value(QStringLiteral("citeproc")).toString()))
        << credits.toStdString();
    EXPECT_TRUE(credits.contains(QStringLiteral("AGPL-3.0-or-later")));
    EXPECT_TRUE(credits.contains(QStringLiteral("CC BY-SA")));
    EXPECT_TRUE(credits.contains(packed.value(QStringLiteral("stylesPackage")).toString()));
    // Each style by the title it declares, which says its edition.
    const QJsonObject titles = packed.value(QStringLiteral("styleTitles")).toObject();
    // Compares each style's title with the one recorded in versions.json, then looks for it in the
    // credits, so a style missing from either place is caught.
    for (ReferenceStyle style : allReferenceStyles()) {
        EXPECT_EQ(styleTitle(style), titles.value(styleId(style)).toString());
        EXPECT_TRUE(credits.contains(styleTitle(style))) << credits.toStdString();
    }
}

} // namespace
