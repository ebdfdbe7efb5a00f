// A quiz card as the transcript page gets it: texts as safe HTML with their
// math intact, a cloze cut into text and gaps, an occlusion image as a data
// URL or the reason there is none.
#include "chat/QuizCardJson.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QtEndian>

namespace quiz_card_json_test {

using namespace vesk;

TEST(QuizCardJson, ClozePartsKeepSpacesAndMathAndTheAnswersApart)
{
    // The gap holds an id, the answer and a third field, separated by "::". The "$" pair inside
    // the answer and the one after the gap must both survive the cutting.
    const ClozeContent cloze{QStringLiteral("Cost of <b>one</b> layer: {{c1::$O(n^2)$::big}} with $a\\,b$."),
                             QStringLiteral("Count pairs")};
    const QJsonObject json = quizCardJson(cloze, QStringLiteral("seg:1"));
    EXPECT_EQ(json[QStringLiteral("type")].toString(), QStringLiteral("cloze"));
    EXPECT_EQ(json[QStringLiteral("label")].toString(), QStringLiteral("Cloze"));
    EXPECT_EQ(json[QStringLiteral("accent")].toString(), QStringLiteral("41, 173, 161"));
    const QJsonArray parts = json[QStringLiteral("data")][QStringLiteral("parts")].toArray();
    // One gap in the middle gives three parts: the text before it, the gap and the text after it.
    ASSERT_EQ(parts.size(), 3);
    // The space at the end matters, because trimming the part would glue "layer:" to the gap.
    // Typed HTML comes out as entities.
    EXPECT_EQ(parts[0][QStringLiteral("text")].toString(), QStringLiteral("Cost of &lt;b&gt;one&lt;/b&gt; layer: "));
    EXPECT_EQ(parts[1][QStringLiteral("gap")].toString(), QStringLiteral("c1"));
    EXPECT_FALSE(parts[1].toObject().contains(QStringLiteral("answer"))) << "the answer comes when asked for";
    // The answer needs its own call, with "gap:" followed by the id that the part carries. It
    // comes back with its math already rendered.
    EXPECT_EQ(quizCardAnswer(cloze, QStringLiteral("gap:c1")), (QJsonObject{{QStringLiteral("1"), QStringLiteral("<span class=\"vk-math\">O(n^2)</span>")}}));
    EXPECT_EQ(parts[2][QStringLiteral("text")].toString(), QStringLiteral(" with <span class=\"vk-math\">a\\,b</span>."));
    EXPECT_EQ(json[QStringLiteral("data")][QStringLiteral("openings")].toInt(), 1);
    // The gap part has no "text", which reads as an empty string and passes. The loop therefore
    // checks that the third field doesn't leak into the visible text around the gap.
    for (const auto &part : parts)
        EXPECT_FALSE(part.toObject().value(QStringLiteral("text")).toString().contains(QStringLiteral("big")));
}

TEST(QuizCardJson, FlashcardMathKeepsItsBackslashes)
{
    // Markdown would read "\," as an escaped comma, so the front shows whether the math was kept
    // apart from it.
    const FlashcardContent card{QStringLiteral("Why $a\\,b$?"), QStringLiteral("**Because**")};
    const QJsonObject json = quizCardJson(card, QStringLiteral("k"));
    EXPECT_TRUE(json[QStringLiteral("data")][QStringLiteral("front")].toString().contains(QStringLiteral(">a\\,b</span>")));
    // The card goes out without its back, which has to be asked for by name.
    EXPECT_FALSE(json[QStringLiteral("data")].toObject().contains(QStringLiteral("back")));
    EXPECT_TRUE(quizCardAnswer(card, QStringLiteral("back")).toString().contains(QStringLiteral("<strong>Because</strong>")));
}

class OcclusionImages : public testing::Test
{
protected:
    QString path(const char *name) const { return home.path() + u'/' + QString::fromLatin1(name); }
    // GoogleTest builds a new fixture for each test, so the files of one test are not there for
    // the next.
    test::TempHome home;
};

TEST_F(OcclusionImages, ABigImageIsScaledDownAndKeepsItsShape)
{
    QImage image(3200, 1600, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path("big.png")));
    const QuizPageImage shown = quizPageImage(path("big.png"));
    ASSERT_TRUE(shown.error.isEmpty()) << shown.error.toStdString();
    // The reported size is that of the file, not of the smaller picture in the URL.
    EXPECT_EQ(shown.width, 3200);
    EXPECT_EQ(shown.height, 1600);
    ASSERT_TRUE(shown.url.startsWith(QStringLiteral("data:image/jpeg;base64,")));
    // The part after the first comma is the base64 data. Decoding it gives the picture that the
    // page would really show.
    const QImage back = QImage::fromData(QByteArray::fromBase64(shown.url.sliced(shown.url.indexOf(u',') + 1).toLatin1()));
    // The longer side is brought down to the limit and the other follows: 3200 to 1600 is two to
    // one, so the height is half the limit.
    EXPECT_EQ(back.size(), QSize(maxShownSide, maxShownSide / 2));
}

TEST_F(OcclusionImages, MissingNotAnImageOrTooManyPixelsSayWhy)
{
    EXPECT_EQ(quizPageImage(path("none.png")).error, QStringLiteral("Image not found"));
    EXPECT_EQ(quizPageImage(QString()).error, QStringLiteral("Image not found"));
    // The name ends in ".png" but the bytes are plain text, so the result must depend on the
    // content.
    QFile text(path("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image at all");
    // Closing writes out the buffered bytes before the file is read by its path.
    text.close();
    EXPECT_EQ(quizPageImage(path("notes.png")).error, QStringLiteral("Image not found"));

    // A PNG header claiming 20000 × 20000 pixels, with no pixels behind it.
    const auto crc32 = [](const QByteArray &bytes) {
        quint32 c = 0xFFFFFFFFu;
        for (const char b : bytes) {
            c ^= quint8(b);
            // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is mixed in only for a set bit, without a branch.
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    // The length counts the data alone, while the checksum covers type and data. An empty chunk is
    // thus 12 bytes long. The checksum has to be right, or the file could be refused as damaged
    // before its size is looked at.
    const auto chunk = [&crc32](const QByteArray &type, const QByteArray &data) {
        QByteArray out(4, '\0');
        qToBigEndian<quint32>(quint32(data.size()), out.data());
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(crc32(type + data), crc.data());
        return out + type + data + crc;
    };
    // Width and height take four bytes each, most significant first, then come five single bytes.
    // The last three keep their zeros.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(20000, ihdr.data());
    qToBigEndian<quint32>(20000, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 2; // truecolour
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", {}) + chunk("IEND", {});
    QFile huge(path("huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(png);
    huge.close();
    const QuizPageImage shown = quizPageImage(path("huge.png"));
    // 20000 × 20000 is 400 million pixels, or 1.6 GB at four bytes each. With no pixels in the
    // file, this message can only come from the size claimed in the header, and it differs from
    // the one for an unreadable image.
    EXPECT_EQ(shown.error, QStringLiteral("The image is too large to show."));
    EXPECT_TRUE(shown.url.isEmpty());
}

TEST_F(OcclusionImages, MasksOutsideTheImageAreCountedAndLabelsStayOutOfTheMasks)
{
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path("small.png")));
    // Masks are measured in fractions of the image. The first lies inside, the second starts at
    // 1.2, past the right edge, and the third ends at -0.5 + 0.3 = -0.2, left of the image. That
    // makes two outside.
    OcclusionContent c{path("small.png"),
                       {{{QStringLiteral("x"), 0.1}, {QStringLiteral("y"), 0.1}, {QStringLiteral("w"), 0.2}, {QStringLiteral("h"), 0.2}},
                        {{QStringLiteral("x"), 1.2}, {QStringLiteral("y"), 0.1}, {QStringLiteral("w"), 0.2}, {QStringLiteral("h"), 0.2}},
                        {{QStringLiteral("x"), -0.5}, {QStringLiteral("w"), 0.3}}},
                       {QStringLiteral("Nucleus")}};
    const QJsonObject data = quizCardJson(c, QStringLiteral("k"))[QStringLiteral("data")].toObject();
    EXPECT_EQ(data[QStringLiteral("outside")].toInt(), 2);
    // Masks outside the image are counted but still sent, so the positions in the list stay those
    // of the card.
    EXPECT_EQ(data[QStringLiteral("masks")].toArray().size(), 3);
    EXPECT_EQ(data[QStringLiteral("masks")][2][QStringLiteral("h")].toDouble(), 0.0) << "a missing key counts as 0";
    EXPECT_FALSE(data.contains(QStringLiteral("labels")));
    // The page learns only whether there is a label, not what it says. There is one entry for the
    // one label, though the card has three masks.
    EXPECT_EQ(data[QStringLiteral("labelled")].toArray(), (QJsonArray{true}));
    EXPECT_EQ(quizCardAnswer(c, QStringLiteral("label:0")).toString(), QStringLiteral("<p>Nucleus</p>\n"));
    // Mask 1 exists but has no label, and the answer is null rather than an empty text.
    EXPECT_TRUE(quizCardAnswer(c, QStringLiteral("label:1")).isNull());
    for (const auto &mask : data[QStringLiteral("masks")].toArray())
        EXPECT_FALSE(mask.toObject().contains(QStringLiteral("label")));
}

// The lists whose order is the answer go out in an order of the card's
// own; the answer maps it back.
TEST(QuizCardJson, OrderingAndMatchingGoOutOfTheirRightOrder)
{
    const OrderingContent ordering{QStringLiteral("Oldest first"), {QStringLiteral("Bronze"), QStringLiteral("Iron"), QStringLiteral("Steam")}};
    const QJsonArray items = quizCardJson(ordering, QStringLiteral("k"))[QStringLiteral("data")][QStringLiteral("items")].toArray();
    ASSERT_EQ(items.size(), 3);
    // The order sent must differ from the right one, or the card would give its answer away.
    EXPECT_NE(items, (QJsonArray{QStringLiteral("<p>Bronze</p>\n"), QStringLiteral("<p>Iron</p>\n"), QStringLiteral("<p>Steam</p>\n")}));
    const QJsonArray right = quizCardAnswer(ordering, QStringLiteral("order")).toArray();
    ASSERT_EQ(right.size(), 3);
    // right[i] is the place in the sent list of the item that belongs at position i. Were the
    // items sent as Iron, Steam, Bronze, the answer would be 2, 0, 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[right[i].toInt()].toString(), QStringLiteral("<p>%1</p>\n").arg(ordering.items[i]));

    // Two pairs have only one other order, so "Salt" is bound to come first and the checks below
    // can name exact positions.
    const MatchingContent matching{{{QStringLiteral("H2O"), QStringLiteral("Water")}, {QStringLiteral("NaCl"), QStringLiteral("Salt")}}};
    const QJsonArray shown = quizCardJson(matching, QStringLiteral("k"))[QStringLiteral("data")][QStringLiteral("right")].toArray();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].toString(), QStringLiteral("<p>Salt</p>\n"));
    // The first number picks the left entry, the second the place in the shown right list. Place 1
    // shows "Water", which belongs to "H2O", while place 0 shows "Salt".
    EXPECT_EQ(quizCardAnswer(matching, QStringLiteral("match:0:1")), QJsonValue(true));
    EXPECT_EQ(quizCardAnswer(matching, QStringLiteral("match:0:0")), QJsonValue(false));
    // A place outside the list gives null, which is different from the false of a wrong match.
    EXPECT_TRUE(quizCardAnswer(matching, QStringLiteral("match:0:7")).isNull());
    EXPECT_TRUE(quizCardAnswer(matching, QStringLiteral("back")).isNull()) << "a card answers only for its kind";
}

} // namespace quiz_card_json_test
