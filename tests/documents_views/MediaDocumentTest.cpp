// The media folder's "metadata.json": each case written and read back
// through MediaDocument, and what the writer leaves out.

#include "documents/MediaDocument.h"
#include "library/support/VeskloreError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// One row of the read table: the bytes put in metadata.json, whether MediaDocument must accept
// them, and the duration expected back. A row that leaves duration out expects nullopt, so absent
// and null durations are held to the same result.
struct MetadataCase
{
    const char *name;
    QByteArray json;
    bool decodes;
    std::optional<qint64> duration = {};
};

class MediaMetadataFileTest : public ::testing::TestWithParam<MetadataCase>
{};

// Holds the members without their braces, so a row can append keys after it or put some in front.
// The empty author matters: empty is accepted here, while the authorMissing row shows that absent
// is not.
const QByteArray kRequired = R"("title":"Talk","author":"","sourceURL":"https://video.example.org/watch?v=1")";

TEST_P(MediaMetadataFileTest, ReadsBackOrFailsAsARead)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("metadata.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().json);
    // Closing flushes QFile's buffer; without it the document could read an empty or short file.
    file.close();
    if (!GetParam().decodes) {
        try {
            MediaDocument document(QUrl::fromLocalFile(dir.path()));
            // Reached only when the constructor did not throw. FAIL returns from the test, and an
            // exception of another type is not caught here, so it fails the row too.
            FAIL() << "decoded";
        } catch (const VeskloreError &error) {
            EXPECT_EQ(error.code(), VeskloreError::Code::fileReadFailed) << error.userMessage().toStdString();
        }
        // The checks below build the document outside a try block, so a refused row must stop
        // here.
        return;
    }
    const MediaDocument document(QUrl::fromLocalFile(dir.path()));
    EXPECT_EQ(document.metadata().title, QStringLiteral("Talk"));
    EXPECT_EQ(document.sourceURL(), QUrl(QStringLiteral("https://video.example.org/watch?v=1")));
    EXPECT_EQ(document.metadata().duration, GetParam().duration);
    // The folder holds nothing but metadata.json, so neither companion file may be reported.
    EXPECT_FALSE(document.hasTranscript());
    EXPECT_FALSE(document.embedHTMLURL());
    // Written again, it reads the same.
    EXPECT_EQ(MediaMetadata::fromJSON(document.metadata().toJSON(), QStringLiteral("m")), document.metadata());
}

// A duration must be a JSON number and whole: 125 passes, "12" and 1.5 do not. In the last row the
// description alone is 1024 * 1024 = 1048576 bytes, so the required members push the file past one
// mebibyte while the JSON stays well formed. The names become test names and must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Files, MediaMetadataFileTest,
    ::testing::Values(
        MetadataCase{"requiredOnly", "{" + kRequired + "}", true},
        MetadataCase{"durationNull", "{" + kRequired + R"(,"duration":null})", true},
        MetadataCase{"durationWhole", "{" + kRequired + R"(,"duration":125})", true, 125},
        MetadataCase{"durationText", "{" + kRequired + R"(,"duration":"12"})", false},
        MetadataCase{"durationFraction", "{" + kRequired + R"(,"duration":1.5})", false},
        MetadataCase{"optionalNulls",
                     "{" + kRequired + R"(,"thumbnailURL":null,"publishedAt":null,"description":null,"embedType":null})",
                     true},
        MetadataCase{"unknownKeys", R"({"extra":[1,2],)" + kRequired + "}", true},
        MetadataCase{"authorMissing",
                     R"({"title":"Talk","sourceURL":"https://video.example.org/watch?v=1","duration":3,"description":"d"})",
                     false},
        MetadataCase{"authorNumber", R"({"title":"Talk","author":5,"sourceURL":"https://video.example.org/"})", false},
        MetadataCase{"relativeSource", R"({"title":"Talk","author":"","sourceURL":"watch?v=1"})", false},
        MetadataCase{"badThumbnail", "{" + kRequired + R"(,"thumbnailURL":"not a url"})", false},
        MetadataCase{"descriptionNumber", "{" + kRequired + R"(,"description":3})", false},
        MetadataCase{"malformed", R"({"title":"Talk",)", false},
        MetadataCase{"array", "[1]", false},
        MetadataCase{"overOneMebibyte", "{" + kRequired + R"(,"description":")" + QByteArray(1024 * 1024, 'x') + "\"}",
                     false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MediaDocumentFolder, MissingFileIsNotFoundAndAFolderIsARead)
{
    QTemporaryDir dir;
    try {
        MediaDocument document(QUrl::fromLocalFile(dir.path()));
        FAIL();
    } catch (const VeskloreError &error) {
        EXPECT_EQ(error.code(), VeskloreError::Code::fileNotFound);
    }
    // A folder under the file's name makes the path exist without being readable as a file, which
    // separates fileReadFailed from the fileNotFound above.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("metadata.json")));
    try {
        MediaDocument document(QUrl::fromLocalFile(dir.path()));
        FAIL();
    } catch (const VeskloreError &error) {
        EXPECT_EQ(error.code(), VeskloreError::Code::fileReadFailed);
    }
}

TEST(MediaDocumentFolder, FindsTranscriptAndEmbedPage)
{
    QTemporaryDir dir;
    for (const char *name : {"metadata.json", "transcript.txt", "embed.html"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Only the metadata has to parse, or the constructor would throw; for the other two a
        // single byte is enough to be found.
        file.write(QByteArray(name) == "metadata.json" ? "{" + kRequired + "}" : QByteArray("x"));
    }
    const MediaDocument document(QUrl::fromLocalFile(dir.path()));
    EXPECT_TRUE(document.hasTranscript());
    // Asserted rather than expected, because the next line dereferences the optional.
    ASSERT_TRUE(document.embedHTMLURL());
    EXPECT_EQ(document.embedHTMLURL()->toLocalFile(), dir.filePath(QStringLiteral("embed.html")));
}

TEST(MediaMetadataWriting, LeavesEmptyOptionalsOut)
{
    MediaMetadata metadata;
    metadata.title = QStringLiteral("T");
    metadata.sourceURL = QUrl(QStringLiteral("https://example.org/"));
    // These optionals are engaged but hold empty values, which differs from never being set; the
    // writer has to drop them all the same.
    metadata.description = QString();
    metadata.embedType = QString();
    metadata.thumbnailURL = QUrl();
    const QJsonObject object = QJsonDocument::fromJson(metadata.toJSON()).object();
    // QJsonObject returns its keys sorted, so the list is alphabetical. The author was never
    // assigned and is still written, since reading requires the key.
    EXPECT_EQ(object.keys(), (QStringList{QStringLiteral("author"), QStringLiteral("sourceURL"), QStringLiteral("title")}));
}

} // namespace
} // namespace vesk
