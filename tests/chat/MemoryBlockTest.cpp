// The memory block read from a temporary data folder: the profile, the
// cognitive map and the learning logs of yesterday and today, with files
// that are missing, blank, not UTF-8, and log lines that are not JSON, lack
// a key, have a wrong type or end in a carriage return.
#include "chat/LLMContextProvider.h"
#include "library/catalog/CatalogDatabase.h"
#include "support/TempHome.h"
#include "chat/tools/MemoryTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace vesk::chat_test::memory_block_test {

// Noon, so that yesterday and today are the same dates in every time zone.
const QDateTime kNow(QDate(2026, 12, 17), QTime(12, 0));

// Builds one log line by hand, without escaping anything, so that callers can pass broken bytes,
// raw control characters or JSON escapes straight into the values. The date is fixed while the
// time varies: the heading in the block comes from the file's name, so an entry stamped the 17th
// still stands under 2026-12-16 when it is written to yesterday's log. No newline is added.
QByteArray entry(const char *time, const char *type, const char *entryText, const char *documentJson = nullptr)
{
    QByteArray line = QByteArray("{\"timestamp\":\"2026-12-17T") + time + "Z\",\"type\":\"" + type +
                      "\",\"subject\":\"ml\",\"entry\":\"" + entryText + "\"";
    // The value goes in as raw JSON, so a string has to bring its own quotes. A null pointer
    // leaves the key out, which is a different input from the text "null".
    if (documentJson)
        line += QByteArray(",\"document\":") + documentJson;
    return line + "}";
}

struct MemoryCase
{
    const char *name;
    // A name left out means no file, while an empty value means a file without bytes.
    std::map<QString, QByteArray> files; // relative to the data folder's "agent"
    QString expected;
};

// Both names follow from kNow and have to change with it, along with the dates in the expected
// texts.
const QString kToday = QStringLiteral("memory/2026-12-17.jsonl");
const QString kYesterday = QStringLiteral("memory/2026-12-16.jsonl");

// Text past ASCII at every offset of a sixteen-byte block, runs of it
// longer than a block, and ASCII runs of every length between.
QByteArray mixedText()
{
    // Sequences of two, three and four bytes, and three two-byte letters in a row, so that a
    // reader working in blocks meets each width.
    const QByteArray pieces[] = {"\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xCE\xB1\xCE\xB2\xCE\xB3"};
    QByteArray text = "  \n";
    for (int i = 0; i < 40; ++i) {
        // Run lengths go from 0 to 18 and start again, so the ASCII stretches fall on both sides
        // of sixteen bytes. The changing lengths also shift where the next sequence starts within
        // a block.
        text += QByteArray(i % 19, 'a' + char(i % 26));
        text += pieces[i % 4];
        // Every seventh round adds nine copies of the next piece. At i = 0 that is nine times
        // three bytes, 27 in a row, which is more than one block.
        if (i % 7 == 0)
            text += pieces[(i + 1) % 4].repeated(9);
    }
    return text + " end \n\t";
}

std::vector<MemoryCase> memoryCases()
{
    // One byte that is not UTF-8 costs the whole file: as a profile it leaves only the map in the
    // block, and in today's log the good entry after it is lost as well.
    const QByteArray notUtf8("caf\xe9 \xff\xfe");
    // The time shown is up to five characters from position 11 of the timestamp:
    // "2026-12-17T14:05:00Z" gives 14:05, "2026-12-17T1" gives 1, and a bare date gives nothing,
    // which leaves two blanks after the dash. A document that is missing or null is left off, an
    // empty one still brings its dash, and a number makes the whole line invalid. A day with no
    // valid line loses its heading too.
    return {
        {"NoFiles", {}, QString()},
        {"ProfileOnlyBlanks", {{QStringLiteral("USER.md"), " \n\t\n"}, {QStringLiteral("MEMORY.md"), "map"}},
         QStringLiteral("<learning-memory>\nmap\n</learning-memory>")},
        {"MapTrimmedInnerBlankLinesKept",
         {{QStringLiteral("MEMORY.md"), "\n\n  first\n\nsecond  \n\n"}},
         QStringLiteral("<learning-memory>\nfirst\n\nsecond\n</learning-memory>")},
        {"MapWithAccentsAndEmojiTrimmed",
         {{QStringLiteral("MEMORY.md"), "\t caf\xc3\xa9 \xf0\x9f\x98\x80 \xe6\x97\xa5\xe2\x80\x83\n"}},
         QStringLiteral("<learning-memory>\ncaf\u00e9 \U0001F600 \u65e5\n</learning-memory>")},
        {"ProfileEndingInACutSequenceDropped",
         {{QStringLiteral("USER.md"), "reader \xe6\x97"}, {QStringLiteral("MEMORY.md"), "m"}},
         QStringLiteral("<learning-memory>\nm\n</learning-memory>")},
        {"ProfileNotUtf8Dropped", {{QStringLiteral("USER.md"), notUtf8}, {QStringLiteral("MEMORY.md"), "m"}},
         QStringLiteral("<learning-memory>\nm\n</learning-memory>")},
        {"EmptyLogsAndEmptyFiles",
         {{QStringLiteral("USER.md"), ""}, {kToday, "\n\n"}, {kYesterday, ""}},
         QString()},
        {"TodayThreeValidOneNotJson",
         {{kToday, entry("14:05:00", "confusion", "eigenvectors unclear", "\"Linear Algebra Notes\"") + "\n" +
                       "not json at all\n" + entry("15:40:10", "insight", "eigenvalues as scaling") + "\r\n" +
                       "   " + entry("16:00:00", "struggle", "proofs") + "   \n"}},
         QStringLiteral("<recent-learning-log>\n## 2026-12-17\n"
                        "- 14:05 [confusion] #ml eigenvectors unclear \u2014 Linear Algebra Notes\n"
                        "- 15:40 [insight] #ml eigenvalues as scaling\n- 16:00 [struggle] #ml proofs\n</recent-learning-log>")},
        {"YesterdayAllBadIsLeftOut",
         {{kYesterday, "{\"type\":\"x\"}\n[1,2]\n{\"timestamp\":5,\"type\":\"a\",\"subject\":\"s\",\"entry\":\"e\"}\n"},
          {kToday, entry("09:00:00", "insight", "ok")}},
         QStringLiteral("<recent-learning-log>\n## 2026-12-17\n- 09:00 [insight] #ml ok\n</recent-learning-log>")},
        {"YesterdayFirstThenToday",
         {{kYesterday, entry("23:59:00", "breakthrough", "late")}, {kToday, entry("00:01:00", "insight", "early")},
          {QStringLiteral("memory/2026-12-15.jsonl"), entry("10:00:00", "insight", "two days ago")},
          {QStringLiteral("USER.md"), "Reader"}},
         QStringLiteral("<user-profile>\nReader\n</user-profile>\n\n<recent-learning-log>\n## 2026-12-16\n"
                        "- 23:59 [breakthrough] #ml late\n\n## 2026-12-17\n- 00:01 [insight] #ml early\n"
                        "</recent-learning-log>")},
        {"DocumentNullMissingEmptyAndWrongType",
         {{kToday, entry("01:00:00", "a", "null doc", "null") + "\n" + entry("02:00:00", "b", "no doc") + "\n" +
                       entry("03:00:00", "c", "empty doc", "\"\"") + "\n" + entry("04:00:00", "d", "number doc", "7")}},
         QStringLiteral("<recent-learning-log>\n## 2026-12-17\n- 01:00 [a] #ml null doc\n- 02:00 [b] #ml no doc\n"
                        "- 03:00 [c] #ml empty doc \u2014 \n</recent-learning-log>")},
        {"ShortTimestamps",
         {{kToday, "{\"timestamp\":\"2026-12-17\",\"type\":\"a\",\"subject\":\"s\",\"entry\":\"bare date\"}\n"
                   "{\"timestamp\":\"2026-12-17T1\",\"type\":\"b\",\"subject\":\"s\",\"entry\":\"twelve\"}\n"}},
         QStringLiteral("<recent-learning-log>\n## 2026-12-17\n-  [a] #s bare date\n- 1 [b] #s twelve\n</recent-learning-log>")},
        {"EscapesNumbersNestingAndBrokenLines",
         {{kToday,
           // Escapes in values and keys; a number and an object beside the
           // fields; then a bad escape, trailing text, a null type, an
           // unclosed string and a missing comma, each skipped.
           R"({"timestamp":"2026-12-17T07:15:00Z","type":"q\"uote","subject":"s\\t","entry":"caf\u00e9 \ud83d\ude00\n2","document":"D\/x"})" "\n"
           R"({"\u0074imestamp":"2026-12-17T07:16:00Z","type":"n","subject":"s","entry":"num","n":5,"o":{"a":[1,null]}})" "\n"
           R"({"timestamp":"2026-12-17T07:17:00Z","type":"x","subject":"s","entry":"bad \x escape"})" "\n"
           R"({"timestamp":"2026-12-17T07:18:00Z","type":"x","subject":"s","entry":"tail"} extra)" "\n"
           R"({"timestamp":"2026-12-17T07:19:00Z","type":null,"subject":"s","entry":"null type"})" "\n"
           R"({"timestamp":"2026-12-17T07:20:00Z","type":"x","subject":"s","entry":"open)" "\n"
           R"({"timestamp":"2026-12-17T07:21:00Z" "type":"x","subject":"s","entry":"comma"})" "\n"
           R"({"timestamp":"2026-12-17T07:22:00Z","type":"x","subject":"s","entry":5})" "\n"}},
         QStringLiteral("<recent-learning-log>\n## 2026-12-17\n- 07:15 [q\"uote] #s\\t caf\u00e9 \U0001F600\n2 \u2014 D/x\n"
                        "- 07:16 [n] #s num\n</recent-learning-log>")},
        {"RawControlCharactersSkipLongValuesKeepEscapes",
         {{kToday, entry("05:00:00", "a", "a long plain value with\ta raw tab") + "\n" +
                       entry("05:01:00", "a", "sixteen chars..\x01") + "\n" +
                       entry("05:02:00", "b", "a long plain run then an escaped \\\"quote\\\" and \x7f more") + "\n" +
                       entry("05:03:00", "c", "exactly sixteen!")}},
         QStringLiteral("<recent-learning-log>\n## 2026-12-17\n- 05:02 [b] #ml a long plain run then an escaped "
                        "\"quote\" and \x7f more\n- 05:03 [c] #ml exactly sixteen!\n</recent-learning-log>")},
        {"LogNotUtf8Skipped", {{kToday, notUtf8 + "\n" + entry("01:00:00", "a", "x")}}, QString()},
        {"ProfileByteOrderMarkDropped", {{QStringLiteral("USER.md"), "\xEF\xBB\xBF  Reader\n"}},
         QStringLiteral("<user-profile>\nReader\n</user-profile>")},
        {"MapPastAsciiAcrossBlocks", {{QStringLiteral("MEMORY.md"), mixedText()}},
         QStringLiteral("<learning-memory>\n") + QString::fromUtf8(mixedText()).trimmed() +
             QStringLiteral("\n</learning-memory>")},
    };
}

class MemoryBlockTest : public testing::TestWithParam<MemoryCase>
{
protected:
    // GoogleTest makes a new fixture for each case, so each starts with its own home and no file
    // of an earlier case can show up. The test asks CatalogDatabase for paths only after this
    // member exists.
    test::TempHome m_home;
};

TEST_P(MemoryBlockTest, BlockFromTheAgentFolder)
{
    const QDir agent(QFileInfo(CatalogDatabase::userProfilePath()).absolutePath());
    for (const auto &[relative, bytes] : GetParam().files) {
        const QString path = agent.filePath(relative);
        // Some names contain the subfolder "memory", which has to exist before the file can be
        // opened for writing.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        // The file closes at the end of each round, which hands over its buffered bytes before the
        // block is read.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    EXPECT_EQ(LLMContextProvider::memoryBlock(kNow).toStdString(), GetParam().expected.toStdString());
    // The prompt writes the same block into its place (or nothing, with no
    // blank line, when the files give none).
    const QString memory = LLMContextProvider::memoryBlock(QDateTime::currentDateTime());
    // buildSystemPrompt is given no time, so the block it is compared with is made for the current
    // moment, not for kNow. On days away from the fixed log dates the logs drop out on both sides,
    // and the profile and the map carry the comparison.
    EXPECT_EQ(LLMContextProvider().buildSystemPrompt({}, std::nullopt).toStdString(),
              LLMContextProvider::composeSystemPrompt({}, std::nullopt, std::nullopt, memory).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Files, MemoryBlockTest, testing::ValuesIn(memoryCases()),
                         [](const testing::TestParamInfo<MemoryCase> &info) { return std::string(info.param.name); });

// The block reads a log's bytes in one pass; it must agree with reading
// the decoded text line by line, which the cases below stretch: byte order
// marks, blanks that only Unicode knows, text past ASCII in keys, values
// and timestamps, escapes of every kind, spacing, short lines, and bytes
// that are not UTF-8 (the whole day is dropped).
struct LogBytesCase
{
    const char *name;
    QByteArray bytes;
};

class LogBytesTest : public testing::TestWithParam<LogBytesCase>
{
};

TEST_P(LogBytesTest, AgreesWithTheDecodedText)
{
    const QByteArray &bytes = GetParam().bytes;
    // Stateless makes a sequence cut off at the end of the input an error. Without it the decoder
    // would keep the stray bytes for a next call and report nothing, and the CutSequenceAtTheEnd
    // case would expect a day instead of an empty string.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy object that does its work when it is turned into a QString. The type
    // has to be written out: with auto, hasError would be asked before a single byte had been
    // read.
    const QString text = decoder.decode(bytes);
    const QString expected =
        decoder.hasError() ? QString() : LLMContextProvider::learningLogDay(QStringLiteral("2026-12-17"), text);
    // The view selects the overload that reads bytes; the expected text came from the one that
    // takes a QString. Both go through toStdString so that a difference is printed as text.
    EXPECT_EQ(LLMContextProvider::learningLogDay(QStringLiteral("2026-12-17"), QByteArrayView(bytes)).toStdString(),
              expected.toStdString());
}

std::vector<LogBytesCase> logBytesCases()
{
    // A good line placed before or after a fault shows how far the fault reaches: a broken JSON
    // line costs only itself, a byte that is not UTF-8 costs the day.
    const QByteArray ok = entry("10:00:00", "insight", "plain");
    const QByteArray nl("\n");
    // Mind the C++ hex escapes, which take in every hex digit after them: "\x81\x30" writes the
    // digit 0 as an escape because "\x810" would be read as one number. In the raw strings escapes
    // stay as text for the JSON reader, so a real control byte has to be joined in from an
    // ordinary literal, as "\x7f" is in the delete line.
    return {
        {"Empty", ""},
        {"OnlyBlanks", " \n\t\r\n\v\f\n"},
        {"ByteOrderMarkFirst", "\xEF\xBB\xBF" + ok + nl + ok},
        {"ByteOrderMarkOnALaterLine", ok + nl + "\xEF\xBB\xBF" + ok},
        {"UnicodeBlanksAroundLines",
         "\xC2\xA0" + ok + "\xE2\x80\x83" + nl + "\xC2\x85" + ok + nl + "\xE3\x80\x80" + ok + "\xE2\x80\xA8" + nl + ok +
             "\xC2\xA0x"},
        {"AsciiBlanksAroundAndInside", "\v\f " + ok + "\t\r" + nl + "{\"timestamp\"\v:\"2026-12-17T10:00:00Z\"}"},
        {"TextPastAsciiInValues",
         entry("11:00:00", "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 end", "\"\xC3\xBC\"") + nl +
             "{\"timestamp\":\"2026-12-17T11:01:00Z\",\"type\":\"\xF0\x9F\x98\x80\",\"subject\":\"\xCE\xB1\","
             "\"entry\":\"long enough to pass sixteen bytes \xE2\x80\x94 then more\"}"},
        {"KeysPastAsciiAndEscaped",
         "{\"t\xC3\xBFpe\":\"x\",\"timestamp\":\"2026-12-17T12:00:00Z\",\"type\":\"a\",\"subject\":\"s\",\"entry\":\"e\"}\n"
         "{\"\\u0074ype\":\"escaped key\",\"timestamp\":\"2026-12-17T12:01:00Z\",\"subject\":\"s\",\"entry\":\"e\"}\n"
         "{\"types\":\"no\",\"typ\":\"no\",\"timestamp\":\"2026-12-17T12:02:00Z\",\"type\":\"t\",\"subject\":\"s\","
         "\"entry\":\"e\",\"documents\":\"no\"}"},
        {"TimestampsPastAsciiEscapedOrWithDelete",
         "{\"timestamp\":\"2026-12-17T1\xC3\xA9:00:00Z\",\"type\":\"a\",\"subject\":\"s\",\"entry\":\"accent\"}\n"
         "{\"timestamp\":\"2026-12-17T\\u00310:00:00Z\",\"type\":\"a\",\"subject\":\"s\",\"entry\":\"escape\"}\n"
         "{\"timestamp\":\"2026-12-17T10:0\x7f:00Z\",\"type\":\"a\",\"subject\":\"s\",\"entry\":\"delete\"}\n"
         "{\"timestamp\":\"2026-12-17T10:00:00Z\x7f\",\"type\":\"a\",\"subject\":\"s\",\"entry\":\"late delete\"}\n"
         "{\"timestamp\":\"\xE2\x80\x94\",\"type\":\"a\",\"subject\":\"s\",\"entry\":\"dash\"}\n"
         "{\"timestamp\":\"2026-12-17T1\xCC\x81\x30:00\",\"type\":\"a\",\"subject\":\"s\",\"entry\":\"mark\"}"},
        {"EveryEscape",
         R"({"timestamp":"2026-12-17T13:00:00Z","type":"\"\\\/\b\f\n\r\t","subject":"\u00e9\u20ac\ud83d\ude00","entry":"lone \ud800 and \u0000 and \uDFFF","document":"\u0041"})"},
        {"SpacingNullsDuplicatesAndOrder",
         R"( {  "entry" : "spaced" ,  "subject":"s" , "type" : "t" , "timestamp" : "2026-12-17T14:00:00Z" , "document" : null } )"
         "\n"
         R"({"timestamp":"2026-12-17T14:01:00Z","type":"first","type":"second","subject":"s","entry":"e","document":"d","document":null})"
         "\n"
         R"({"timestamp":"2026-12-17T14:02:00Z","type":"t","type":null,"subject":"s","entry":"e"})"
         "\n"
         R"({"timestamp":"2026-12-17T14:03:00Z","type":"t","subject":"s","entry":"e","document":nullx})"},
        {"ShortLinesAndOtherValues",
         "{}\n{\"type\":\"x\"}\n{\"a\":1}\n" + entry("15:00:00", "n", "num", "5") + nl +
             "{\"timestamp\":\"2026-12-17T15:01:00Z\",\"type\":\"t\",\"subject\":\"s\",\"entry\":\"e\",\"o\":{\"k\":[1,\"\xC3\xA9\"]}}\n"
             "{\"timestamp\":\"2026-12-17T15:02:00Z\",\"type\":\"t\",\"subject\":\"s\",\"entry\":\"e\",\"n\":true} junk\n"
             "{\"timestamp\":\"x\",\"type\":\"t\",\"subject\":\"s\",\"entry\":\"e\"}"},
        {"BrokenStrings",
         "{\"timestamp\":\"2026-12-17T16:00:00Z\",\"type\":\"t\",\"subject\":\"s\",\"entry\":\"bad \\u12g4\"}\n"
         "{\"timestamp\":\"2026-12-17T16:01:00Z\",\"type\":\"t\",\"subject\":\"s\",\"entry\":\"cut \\u12\"}\n"
         "{\"timestamp\":\"2026-12-17T16:02:00Z\",\"type\":\"t\",\"subject\":\"s\",\"entry\":\"raw \r return\"}\n"
         "{\"timestamp\":\"2026-12-17T16:03:00Z\",\"type\":\"t\",\"subject\":\"s\",\"entry\":\"ends \\" + nl + ok},
        {"CarriageReturnsAndNoFinalNewline", ok + "\r\n\r\n" + ok + "\r"},
        {"OverlongSequence", ok + nl + "{\"x\":\"\xC0\xAF\"}"},
        {"EncodedSurrogate", ok + nl + "\xED\xA0\x80"},
        {"CutSequenceAtTheEnd", ok + nl + "\xE6\x97"},
        {"ByteBeyondUnicode", ok + "\xF5\x80\x80\x80"},
        {"NoncharacterIsText", "{\"timestamp\":\"2026-12-17T17:00:00Z\",\"type\":\"t\",\"subject\":\"s\",\"entry\":\"\xEF\xBF\xBE\"}"},
        // Lines as the tool writes them (its keys sorted), and lines that
        // look so but are not: a key twice, a key it does not write, text
        // after the object, blanks inside, and an object cut at the end.
        {"WrittenKeyOrdersAndNearMisses",
         R"({"document":"Notes","entry":"sorted keys","subject":"s","timestamp":"2026-12-17T18:00:00Z","type":"t"})" "\n"
         R"({"entry":"no document","subject":"s","timestamp":"2026-12-17T18:01:00Z","type":"t"})" " \t\r\n"
         R"({"entry":"twice","entry":"again","subject":"s","timestamp":"2026-12-17T18:02:00Z","type":"t"})" "\n"
         R"({"entry":"extra","extra":"x","subject":"s","timestamp":"2026-12-17T18:03:00Z","type":"t"})" "\n"
         R"({"entry":"three keys","subject":"s","timestamp":"2026-12-17T18:04:00Z"})" "\n"
         R"({"entry":"after","subject":"s","timestamp":"2026-12-17T18:05:00Z","type":"t"} {"a":"b"})" "\n"
         R"({"entry":"after","subject":"s","timestamp":"2026-12-17T18:06:00Z","type":"t"}})" "\n"
         R"({"entry" :"blank","subject":"s","timestamp":"2026-12-17T18:07:00Z","type":"t"})" "\n"
         R"({"entry":"blank","subject":"s","timestamp":"2026-12-17T18:08:00Z","type":"t" })" "\n"
         R"({"entry":"delete )" "\x7f" R"( inside","subject":"s","timestamp":"2026-12-17T18:09:00Z","type":"t"})" "\n"
         R"({"entry":"","subject":"","timestamp":"","type":""})" "\n"
         R"({"entry":"cut","subject":"s","timestamp":"2026-12-17T18:10:00Z","type":"t")"},
        {"WrittenLineEndsTheFile",
         ok + nl + R"({"entry":"last","subject":"s","timestamp":"2026-12-17T19:00:00Z","type":"t"})"},
        {"WrittenLineEndsTheFileAfterBlanks",
         ok + nl + R"({"type":"t","subject":"s","entry":"e","timestamp":"2026-12-17T19:01:00Z"})" "  "},
        {"ShortValuesNearTheEnd", ok + nl + R"({"timestamp":"T","type":"t","subject":"s","entry":"e"})"},
    };
}

INSTANTIATE_TEST_SUITE_P(Logs, LogBytesTest, testing::ValuesIn(logBytesCases()),
                         [](const testing::TestParamInfo<LogBytesCase> &info) { return std::string(info.param.name); });

// Files of many pieces, as the block reads them: sequences cut at every
// offset where one piece ends, a log line longer than a piece, and a fault
// far into a file. The block must equal the one made of the whole texts.
struct LargeFilesCase
{
    std::string name;
    QByteArray profile;
    QByteArray map;
    QByteArray log;
};

// Its name: the files are megabytes.
void PrintTo(const LargeFilesCase &c, std::ostream *os) { *os << c.name; }

class LargeFilesTest : public testing::TestWithParam<LargeFilesCase>
{
protected:
    test::TempHome m_home;
};

// None stands for bytes that are not UTF-8; empty input is valid and gives an empty string. The
// decoder is stateless for the sake of the SequenceCutAtTheEnd case, which would otherwise pass as
// good text.
std::optional<QString> decodedOrNone(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? std::nullopt : std::optional(text);
}

// The expected block is composed from texts decoded in one go, while memoryBlock reads the files,
// so a mistake where one piece meets the next shows as a difference. Only today's log is written,
// so the expected block has one day at most.
TEST_P(LargeFilesTest, BlockEqualsTheOneOfTheWholeTexts)
{
    const LargeFilesCase &c = GetParam();
    const QDir agent(QFileInfo(CatalogDatabase::userProfilePath()).absolutePath());
    for (const auto &[relative, bytes] : {std::pair(QStringLiteral("USER.md"), c.profile),
                                          std::pair(QStringLiteral("MEMORY.md"), c.map), std::pair(kToday, c.log)}) {
        const QString path = agent.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    const std::optional<QString> log = decodedOrNone(c.log);
    // A log that is not UTF-8 becomes an empty day text, the same as a day without entries, while
    // a bad profile or map is passed on as none.
    const QString expected = LLMContextProvider::composeMemoryBlock(
        decodedOrNone(c.profile), decodedOrNone(c.map),
        log ? LLMContextProvider::learningLogDay(QStringLiteral("2026-12-17"), *log) : QString());
    const QString block = LLMContextProvider::memoryBlock(kNow);
    // Sizes first, then a plain true or false: EXPECT_EQ on the strings would print hundreds of
    // thousands of characters when it fails.
    ASSERT_EQ(block.size(), expected.size());
    EXPECT_TRUE(block == expected);
}

std::vector<LargeFilesCase> largeFilesCases()
{
    const QByteArray han("\xE6\x97\xA5");
    const QByteArray emoji("\xF0\x9F\x98\x80");
    const QByteArray accent("\xC3\xA9");
    // A log of written lines and lines the text road reads (text past
    // ASCII, blanks inside), with one entry longer than any piece.
    QByteArray log;
    for (int i = 0; log.size() < 200 * 1024; ++i) {
        if (i % 3 == 0)
            log += entry("10:00:00", "insight", ("plain " + QByteArray::number(i)).constData());
        else
            log += " " + entry("10:01:00", "t", ("caf" + accent + " " + QByteArray::number(i) + " " + emoji).constData()) + "\r";
        log += "\n";
        // Lines are about ninety bytes, so i reaches 900 at roughly 80 KB. The 150 KB entry then
        // takes the log past 200 KB and ends the loop, which makes it the last line. A limit much
        // below 80 KB would end the loop before it, and the cases would lose their long line
        // without any test failing.
        if (i == 900)
            log += entry("10:02:00", "long", QByteArray(150 * 1024, 'x').constData()) + "\n";
    }
    std::vector<LargeFilesCase> cases;
    // A sequence has at most four bytes, so adding 0 to 3 bytes in front moves the point where a
    // piece ends through the sequence around it, whatever the piece size. The repeated text is
    // 120,000 bytes in the profile and 105,000 in the map. The log is moved with blanks, not
    // letters, because a letter in front would break its first line.
    for (int shift = 0; shift < 4; ++shift) {
        const QByteArray pad(shift, 'a');
        cases.push_back({"Shift" + std::to_string(shift), pad + han.repeated(40000) + " \n",
                         "\n" + pad + (emoji + accent + "z").repeated(15000), QByteArray(shift, ' ') + log});
    }
    const QByteArray big = han.repeated(40000);
    cases.push_back({"SequenceCutAtTheEnd", big + "\xE6\x97", big + "\xF0\x9F", log});
    // 120,000 good bytes come before the bad one, so the profile must be given up after much of it
    // has been read. The log is dropped in the same way and only the map remains.
    cases.push_back({"BadByteInALaterPiece", big + "\xFF" + big, big, log + "caf\xE9\n" + log});
    // A byte order mark is dropped only at the very start; further in it is text and must stay.
    cases.push_back({"ByteOrderMarkFirstAndInside", "\xEF\xBB\xBF" + big + "\xEF\xBB\xBF" + big,
                     big + "\xEF\xBB\xBF", "\xEF\xBB\xBF" + log});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Pieces, LargeFilesTest, testing::ValuesIn(largeFilesCases()),
                         [](const testing::TestParamInfo<LargeFilesCase> &info) { return info.param.name; });

TEST(MemoryBlockDatesTest, LogsAreFoundWhateverTheLocaleWritesDatesLike)
{
    // The learning-log tool names its files with ASCII digits of the
    // Gregorian calendar; the reader must find them under any locale.
    test::TempHome home;
    const QString path = QFileInfo(CatalogDatabase::userProfilePath()).absolutePath() + QStringLiteral("/") + kToday;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(entry("08:30:00", "insight", "found"));
    // Closed by hand because the QFile lives until the end of the test, and bytes still in its
    // buffer would not be seen by memoryBlock.
    file.close();
    const QLocale saved;
    QString block;
    // Locales whose own digits or calendar differ from ASCII digits and the Gregorian year. A file
    // name formatted through them would not match, and the block would come out empty.
    for (const QLocale &locale : {QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::Persian, QLocale::Iran),
                                  QLocale(QLocale::Thai, QLocale::Thailand)}) {
        QLocale::setDefault(locale);
        block = LLMContextProvider::memoryBlock(kNow);
        // Put back before the check, so that neither a failure's output nor a later test runs
        // under the foreign locale; the default belongs to the whole process.
        QLocale::setDefault(saved);
        EXPECT_EQ(block, QStringLiteral("<recent-learning-log>\n## 2026-12-17\n- 08:30 [insight] #ml found\n"
                                        "</recent-learning-log>"))
            << locale.name().toStdString();
    }
}

struct VoiceCase
{
    const char *name;
    std::optional<QByteArray> file; // none: no file
    std::optional<QString> section;  // none: no voice section
};

class VoiceProfileTest : public testing::TestWithParam<VoiceCase>
{
protected:
    test::TempHome m_home;
};

TEST_P(VoiceProfileTest, SectionFromTheFile)
{
    // No file and an empty file are separate cases, hence the optional: one that holds an empty
    // array still creates the file.
    if (GetParam().file) {
        QDir().mkpath(QFileInfo(CatalogDatabase::voiceProfilePath()).absolutePath());
        QFile file(CatalogDatabase::voiceProfilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*GetParam().file);
    }
    const QString prompt = LLMContextProvider().buildSystemPrompt({}, std::nullopt);
    const qsizetype at = prompt.indexOf(QStringLiteral("<voice>"));
    if (!GetParam().section) {
        EXPECT_EQ(at, -1);
        return;
    }
    ASSERT_GE(at, 0);
    EXPECT_EQ(prompt.mid(at, GetParam().section->size()), *GetParam().section);
    // One blank line has to stand before the section, which therefore cannot open the prompt.
    EXPECT_EQ(prompt.mid(at - 2, 2), QStringLiteral("\n\n"));
}

// Only the blanks at the two ends go: the empty line between "Be brief." and "No jargon." stays. A
// file with nothing but blanks counts as having no section, so no empty pair of tags appears.
INSTANTIATE_TEST_SUITE_P(
    Files, VoiceProfileTest,
    testing::Values(VoiceCase{"Missing", std::nullopt, std::nullopt}, VoiceCase{"Empty", QByteArray(), std::nullopt},
                    VoiceCase{"OnlyBlanks", QByteArray(" \n\t\r\n "), std::nullopt},
                    VoiceCase{"NotUtf8", QByteArray("plain \xff\xfe words"), std::nullopt},
                    VoiceCase{"TrimmedAtBothEnds", QByteArray("\n\n  Be brief.\n\nNo jargon.  \n\n"),
                              QStringLiteral("<voice>\nBe brief.\n\nNo jargon.\n</voice>")}),
    [](const testing::TestParamInfo<VoiceCase> &info) { return std::string(info.param.name); });

TEST(MemoryBlockTemplatesTest, TemplatesAsInstalledStayOutOfThePromptUntilAnEntryIsWritten)
{
    test::TempHome home;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(CatalogDatabase::userProfilePath()).absolutePath()));
    CatalogDatabase::installAgentTemplates();
    // Without these two checks the empty block below would prove nothing, because missing files
    // give an empty block as well.
    ASSERT_TRUE(QFileInfo::exists(CatalogDatabase::userProfilePath()));
    ASSERT_TRUE(QFileInfo::exists(CatalogDatabase::memoryFilePath()));
    EXPECT_EQ(LLMContextProvider::memoryBlock(kNow), QString()) << "no template text in every prompt";

    // Asked for after the temporary home is in place, because the tool is going to write to these
    // files.
    const chat::AgentFiles files = chat::AgentFiles::standard();
    const agent::ToolOutput written = chat::UpdateMemoryTool(files).run(
        ai::ToolInput{{QStringLiteral("section"), ai::JSONValue::string(QStringLiteral("Current Mental Models"))},
                      {QStringLiteral("entry"), ai::JSONValue::string(QStringLiteral("sees PCA as rotation"))}});
    // The tool reports a failure as text that starts with "Error", so the content is what tells
    // whether the entry was written.
    ASSERT_FALSE(written.content.startsWith(QStringLiteral("Error"))) << qPrintable(written.content);
    const QString block = LLMContextProvider::memoryBlock(kNow);
    EXPECT_TRUE(block.startsWith(QStringLiteral("<learning-memory>\n# Cognitive Map"))) << qPrintable(block);
    // The entry has to go under the heading that is already there; a count of 2 would mean a
    // second section was added.
    EXPECT_EQ(block.count(QStringLiteral("## Current Mental Models")), 1);
    EXPECT_TRUE(block.contains(QStringLiteral("- sees PCA as rotation")));
    // An entry in the map must not bring in the profile: each file stays out until it has text of
    // its own.
    EXPECT_FALSE(block.contains(QStringLiteral("<user-profile>"))) << "the profile is still the template";
}

// The memory is handed over as text, so a short marker is enough to find its place. The
// instructions depend on it: they come last, after one blank line, and with an empty memory they
// are left out altogether.
TEST(MemoryBlockDatesTest, PromptWithMemoryEndsWithTheInstructionsAfterOneBlankLine)
{
    const QString prompt = LLMContextProvider::composeSystemPrompt({}, std::nullopt, std::nullopt, QStringLiteral("<x>"));
    EXPECT_TRUE(prompt.contains(QStringLiteral("\n\n<x>\n\n<memory-instructions>\n")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("</memory-instructions>")));
    const QString without = LLMContextProvider::composeSystemPrompt({}, std::nullopt, std::nullopt, QString());
    EXPECT_FALSE(without.contains(QStringLiteral("memory-instructions")));
}

} // namespace vesk::chat_test::memory_block_test
