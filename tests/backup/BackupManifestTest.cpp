/*
 * Pins the manifest's JSON text, the reading of a schema number out of free text, the raw strings
 * of the two phase enums and the size format. Encoded bytes are compared exactly and then fed back
 * through the decoder, so writer and reader are held to the same form. The table-driven suites
 * hand their rows to one test body and take the test name from the row's name field, which must
 * therefore be unique within its table and hold only letters, digits or underscores.
 */
#include "backup/BackupManifest.h"
#include "backup/BackupTypes.h"

#include <gtest/gtest.h>

namespace backup_manifest_test {

using namespace vesk;

TEST(BackupManifest, WritesTheExactFormAndReadsItBack)
{
    const BackupManifest manifest{QStringLiteral("vesklore-backup-v1"), QStringLiteral("1.2/beta \"x\""),
                                  QStringLiteral("2026-03-01T09:05:07Z"), QStringLiteral("v9"), 42};
    // The keys come out in alphabetical order, not in the order of the initializer above. There is
    // a space before the colon, the slash is escaped as \/ and no newline follows the closing
    // brace.
    const QByteArray expected = "{\n"
                                "  \"appVersion\" : \"1.2\\/beta \\\"x\\\"\",\n"
                                "  \"exportDate\" : \"2026-03-01T09:05:07Z\",\n"
                                "  \"format\" : \"vesklore-backup-v1\",\n"
                                "  \"itemCount\" : 42,\n"
                                "  \"schemaVersion\" : \"v9\"\n"
                                "}";
    EXPECT_EQ(manifest.encode(), expected);
    const auto decoded = BackupManifest::decode(manifest.encode());
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(decoded.value(), manifest);
}

TEST(BackupManifest, EscapesControlCharactersAndKeepsUnicode)
{
    // The space after \x01 ends the hex escape, which would otherwise swallow following hex
    // digits. The null strings and the negative count check that neither is refused on the way
    // back; Qt compares a null and an empty QString as equal.
    const BackupManifest manifest{QStringLiteral("f"), QStringLiteral("a\nb\tc\x01 é"), QString(), QString(), -3};
    const QByteArray bytes = manifest.encode();
    EXPECT_TRUE(bytes.contains("\"a\\nb\\tc\\u0001 \xc3\xa9\"")) << bytes.constData();
    EXPECT_EQ(BackupManifest::decode(bytes).value(), manifest);
}

struct DecodeCase
{
    const char *name;
    QByteArray json;
    bool accepted;
};

class ManifestDecoding : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(ManifestDecoding, AcceptsAnyObjectWithTheFiveTypedMembers)
{
    const auto decoded = BackupManifest::decode(GetParam().json);
    // The error is read only when decoding failed, since a wrongly accepted input has none to
    // print.
    EXPECT_EQ(decoded.ok(), GetParam().accepted) << (decoded ? "" : decoded.error().toStdString());
    if (!decoded.ok())
        EXPECT_FALSE(decoded.error().isEmpty());
}

// Four of the five members, without braces or an outer comma, so a case can put itemCount before
// or after them or leave it out.
const QByteArray kMembers = R"("format":"vesklore-backup-v1","appVersion":"1","exportDate":"d","schemaVersion":"v9")";

// An extra member is tolerated, but a missing or wrongly typed one is not: 3 passes as itemCount,
// while "3" and 1.5 are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestDecoding,
    ::testing::Values(
        DecodeCase{"compact", "{" + kMembers + R"(,"itemCount":3})", true},
        DecodeCase{"otherOrderAndSpace", "{ \"itemCount\" :\n 3 ,\n" + kMembers + "}", true},
        DecodeCase{"sixthMember", "{" + kMembers + R"(,"itemCount":3,"extra":[1]})", true},
        DecodeCase{"noItemCount", "{" + kMembers + "}", false},
        DecodeCase{"itemCountAsText", "{" + kMembers + R"(,"itemCount":"3"})", false},
        DecodeCase{"itemCountFraction", "{" + kMembers + R"(,"itemCount":1.5})", false},
        DecodeCase{"formatAsNumber", R"({"format":1,"appVersion":"1","exportDate":"d","schemaVersion":"v9","itemCount":3})", false},
        DecodeCase{"noSchema", R"({"format":"f","appVersion":"1","exportDate":"d","itemCount":3})", false},
        DecodeCase{"array", "[]", false},
        DecodeCase{"malformed", "{\"format\":", false},
        DecodeCase{"empty", "", false}),
    [](const auto &info) { return std::string(info.param.name); });

// A row pairs the number read from the text with the verdict drawn from it. A text that yields no
// number counts as restorable.
struct SchemaCase
{
    const char *name;
    QString text;
    std::optional<qint64> number;
    bool restorable;
};

class SchemaNumbers : public ::testing::TestWithParam<SchemaCase>
{
};

// Parsing starts at the first numeric character and must consume the whole tail: "v9" gives 9, but
// "v9.1" leaves the tail "9.1", which is no integer and gives none.
TEST_P(SchemaNumbers, FollowTheFirstNumericCharacter)
{
    const auto number = BackupManifest::schemaNumber(GetParam().text);
    EXPECT_EQ(number, GetParam().number);
    // The empty case is tested first, so the dereference happens only when there is a number.
    EXPECT_EQ(!number || *number <= backup::kHighestRestorableSchema, GetParam().restorable);
}

// 9 passes and 10 does not, which fixes the limit at 9. The largest qint64 still parses and is
// refused as too high, while twenty nines overflow and give none instead of a clamped value.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaNumbers,
    ::testing::Values(SchemaCase{"v9", QStringLiteral("v9"), 9, true}, SchemaCase{"bare9", QStringLiteral("9"), 9, true},
                      SchemaCase{"v", QStringLiteral("v"), std::nullopt, true},
                      SchemaCase{"empty", QString(), std::nullopt, true},
                      SchemaCase{"v10", QStringLiteral("v10"), 10, false},
                      SchemaCase{"v11", QStringLiteral("v11"), 11, false},
                      SchemaCase{"v9dot1", QStringLiteral("v9.1"), std::nullopt, true},
                      SchemaCase{"v9beta", QStringLiteral("v9-beta"), std::nullopt, true},
                      SchemaCase{"twentyDigits", QStringLiteral("v99999999999999999999"), std::nullopt, true},
                      SchemaCase{"int64Max", QStringLiteral("s9223372036854775807"), Q_INT64_C(9223372036854775807), false},
                      // A numeric character that is no ASCII digit starts the tail but does not parse.
                      SchemaCase{"arabicIndic", QStringLiteral("v\u0661\u0660"), std::nullopt, true}),
    [](const auto &info) { return std::string(info.param.name); });

// The lookup back from text is per enum: "Done" belongs to both, the other strings to one only.
// The progress sheets' phase label shows these same strings, so a changed wording is visible to
// users.
TEST(BackupPhases, RawValuesRoundTripAndUnknownTextsGiveNone)
{
    const QList<std::pair<BackupPhase, QString>> backup{
        {BackupPhase::preparing, QStringLiteral("Preparing backup...")},
        {BackupPhase::checkpointing, QStringLiteral("Checkpointing database...")},
        {BackupPhase::copying, QStringLiteral("Copying files...")},
        {BackupPhase::compressing, QStringLiteral("Compressing archive...")},
        {BackupPhase::done, QStringLiteral("Done")}};
    for (const auto &[phase, raw] : backup) {
        EXPECT_EQ(toRawValue(phase), raw);
        EXPECT_EQ(backupPhaseFromRawValue(raw), phase);
    }
    const QList<std::pair<RestorePhase, QString>> restore{
        {RestorePhase::preparing, QStringLiteral("Preparing restore...")},
        {RestorePhase::extracting, QStringLiteral("Extracting archive...")},
        {RestorePhase::validating, QStringLiteral("Validating backup...")},
        {RestorePhase::replacing, QStringLiteral("Replacing library...")},
        {RestorePhase::done, QStringLiteral("Done")}};
    for (const auto &[phase, raw] : restore) {
        EXPECT_EQ(toRawValue(phase), raw);
        EXPECT_EQ(restorePhaseFromRawValue(raw), phase);
    }
    // Near misses: a text that is valid only for the other enum, and one that differs only in
    // case.
    EXPECT_EQ(backupPhaseFromRawValue(QStringLiteral("Preparing restore...")), std::nullopt);
    EXPECT_EQ(restorePhaseFromRawValue(QStringLiteral("done")), std::nullopt);
}

TEST(BackupSizes, AreDecimal)
{
    // Units step by 1000, not 1024: 2,500,000 bytes read 2.50 MB, where binary units would give
    // about 2.38.
    EXPECT_EQ(formatBackupSize(1000), QStringLiteral("1.00 kB"));
    EXPECT_EQ(formatBackupSize(2'500'000), QStringLiteral("2.50 MB"));
}

} // namespace backup_manifest_test
