/*
 * Builds quiz cards from in-memory content, shows them in real windows, and checks what a user
 * would see before and after the reveal. Tests on Faces put a single card face in a window, read
 * its texts, labels or pixels while hidden, call setRevealed(true) and read again. Tests on
 * ChoiceReview go one level up: they store cards, start a review session and drive the whole
 * review view by clicks and keys. Pictures load in the background, so the occlusion tests wait for
 * the load before they look at the face. Helpers write the picture files they need into the
 * fixture's home directory.
 */
#include "QuizReviewFixture.h"

#include "quiz/views/QuizCardFaceView.h"
#include "quiz/views/QuizCardReviewView.h"
#include "quiz/views/QuizMarkdownLabel.h"

#include <QFile>
#include <QImage>
#include <QTest>
// After <QTest>: waits that time out fail the test.
#include "support/QtWaits.h"
#include <QTextBlock>
#include <QSet>
#include <QToolButton>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace quiz_review_test;

namespace quiz_card_faces_test {

// A PNG file holding only a header that claims `width` x `height`.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // Bitwise CRC over the reflected polynomial, as PNG chunks carry it. A wrong checksum could
    // get a file rejected for that alone, before the claimed size ever mattered to the test.
    auto crc32 = [](const QByteArray &bytes) {
        quint32 crc = 0xFFFFFFFFu;
        for (char ch : bytes) {
            // The cast to quint8 matters where char is signed: a byte such as 0x89 would otherwise
            // widen to 0xFFFFFF89 and flip the upper 24 bits of the running value too.
            crc ^= quint8(ch);
            // The inner expression avoids a branch: 0 - (crc & 1) is all ones when the low bit is
            // set and zero when it is not, so the polynomial is mixed in just for a set bit.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return crc ^ 0xFFFFFFFFu;
    };
    // PNG stores its numbers with the high byte first, whatever the machine does. For 30000, which
    // is 0x7530, the four bytes come out as 00 00 75 30.
    auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (24 - 8 * i)) & 0xFF);
        return b;
    };
    // The length field counts the data alone, while the checksum covers type and data but not the
    // length. An empty chunk such as IEND therefore still takes 12 bytes: length, type and
    // checksum.
    auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
    };
    // Width and height take four bytes each and the hex below adds five, which makes the 13 bytes
    // an IHDR chunk must have. With the 8 signature bytes and the empty IEND the whole file is 45
    // bytes and holds no pixel data.
    QByteArray ihdr = be32(width) + be32(height);
    ihdr += QByteArray::fromHex("0802000000"); // 8-bit RGB, no interlace
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", ihdr) + chunk("IEND", {});
}

// Shows one card face at a time, without a review session or a view model around it. The window is
// kept in the fixture so that the face stays alive while a test inspects it.
class Faces : public QuizReviewFixture
{
protected:
    // A face of `width` points in a shown window.
    QuizCardFaceView *face(const QuizContent &content, int width = 420)
    {
        // Replacing the window destroys the previous one together with the face it owns, so a
        // pointer returned by an earlier call must not be used after the next call. The loops over
        // cases fetch a new pointer on each round for this reason.
        window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window.get());
        auto *view = new QuizCardFaceView(window.get());
        // A fixed width makes line breaks and picture scaling predictable; the window gets 40 more
        // so the layout's margins have room beside the face. The stretch below takes the spare
        // height, so the face is not pulled to fill the window.
        view->setFixedWidth(width);
        column->addWidget(view);
        column->addStretch(1);
        view->setContent(content);
        window->resize(width + 40, 600);
        window->show();
        return view;
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = home.path() + QLatin1Char('/') + name;
        QFile f(path);
        // EXPECT rather than ASSERT, because the fatal form can only be used in functions that
        // return void. The file is flushed and closed when f goes out of scope, before the caller
        // opens the path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString redImage(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(255, 0, 0));
        // The name is fixed, so a second call in the same test overwrites the first picture. A
        // test that needs two pictures at once has to use another name.
        const QString path = home.path() + QStringLiteral("/red.png");
        EXPECT_TRUE(image.save(path));
        return path;
    }
    std::unique_ptr<QWidget> window;
};

// One row of the table below. Each list holds substrings looked up in the visible texts joined
// with newlines, so "1\nA" also proves that the two texts follow each other directly. An empty
// list checks nothing for that side.
struct FaceCase
{
    QString name;
    QuizContent content;
    QStringList hiddenShows, hiddenHides, revealedShows, revealedHides;
};

TEST_F(Faces, EachKindShowsItsQuestionThenItsAnswer)
{
    const QString image = redImage(200, 100);
    // The same rectangle serves as several masks at once; where masks lie does not matter here, as
    // these checks read texts and not pixels.
    QMap<QString, double> anywhere{{"x", 0.1}, {"y", 0.1}, {"w", 0.2}, {"h", 0.2}};
    // The rows pin down edge cases as well as the plain kinds. In a cloze, "{{c2::Rome::city}}"
    // shows neither its answer nor "city" while hidden, and just "Rome" afterwards. With
    // "{{c2::a::b::c}}" the answer is "a" and the rest stays out of sight, while a gap without a
    // number or without its closing braces is left as typed. Occlusion labels keep the number of
    // their mask: "A", "" and "C" list as 1 and 3, with 2 left out.
    const QList<FaceCase> cases{
        {"flashcard", FlashcardContent{"What is **FSRS**?", "A scheduler"}, {"What is FSRS?"},
         {"ANSWER", "A scheduler"}, {"What is FSRS?", "ANSWER", "A scheduler"}, {}},
        {"cloze", ClozeContent{"{{c1::Paris}} is in France; {{c2::Rome::city}} is in Italy.", QStringLiteral("Europe")},
         {"___ is in France; ___ is in Italy.", "Hint: Europe"}, {"Paris", "Rome", "city"},
         {"Paris is in France; Rome is in Italy."}, {"city", "Hint:", "___"}},
        {"malformed cloze", ClozeContent{"{{cx::Rome}} then {{c2::a::b::c}} then {{c1::Paris", std::nullopt},
         {"{{cx::Rome}} then ___ then {{c1::Paris"}, {"b::c"}, {"{{cx::Rome}} then a then {{c1::Paris"}, {"b::c", "___"}},
        {"choice", ChoiceContent{"Pick *one*", {"Alpha", "Beta"}, 0, QStringLiteral("Because.")}, {"Pick one", "Alpha", "Beta"},
         {"Because."}, {"Because."}, {}},
        {"choice without choices", ChoiceContent{"Nothing to pick", {}, 0, std::nullopt}, {"Nothing to pick"}, {}, {"Nothing to pick"}, {}},
        {"matching", MatchingContent{{{"H", "Hydrogen"}, {"He", "Helium"}, {"Li", "Lithium"}}}, {"MATCH THE PAIRS", "H\n???\nHe\n???\nLi\n???"},
         {"Hydrogen"}, {"H\nHydrogen\nHe\nHelium\nLi\nLithium"}, {"???"}},
        {"ordering", OrderingContent{"Order the steps", {"First", "Second", "Third"}},
         {"Order the steps", "First", "Second", "Third"}, {"CORRECT ORDER", "1\nFirst\n2\nSecond\n3\nThird"},
         {"CORRECT ORDER", "1\nFirst\n2\nSecond\n3\nThird"}, {}},
        {"occlusion", OcclusionContent{image, {anywhere, anywhere, anywhere}, {"A", "", "C"}}, {}, {"A", "C", "Image not found"},
         {"1\nA\n3\nC"}, {"2\n", "Image not found"}},
        {"occlusion, missing file", OcclusionContent{"/no/such/file.png", {anywhere}, {"A"}},
         {"Image not found: /no/such/file.png"}, {}, {"Image not found: /no/such/file.png", "1\nA"}, {}},
        {"placeholder", QuizContent::placeholder(), {"?"}, {}, {"?\nANSWER\n?"}, {}},
    };
    for (const FaceCase &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QuizCardFaceView *view = face(c.content);
        // Texts of an occlusion card are settled only after the load has ended, because a picture
        // that fails to load adds its "Image not found" line then. The wait runs the event loop,
        // which a plain check would not do.
        QTRY_VERIFY(!view->isLoadingImage());
        const QString hidden = view->visibleTexts().join(u'\n');
        for (const QString &s : c.hiddenShows)
            EXPECT_TRUE(hidden.contains(s)) << hidden.toStdString() << "\n  lacks " << s.toStdString();
        for (const QString &s : c.hiddenHides)
            EXPECT_FALSE(hidden.contains(s)) << hidden.toStdString() << "\n  shows " << s.toStdString();
        // The same face is revealed in place instead of being built again, so the second half of
        // each row also covers the switch from hidden to shown.
        view->setRevealed(true);
        const QString shown = view->visibleTexts().join(u'\n');
        for (const QString &s : c.revealedShows)
            EXPECT_TRUE(shown.contains(s)) << shown.toStdString() << "\n  lacks " << s.toStdString();
        for (const QString &s : c.revealedHides)
            EXPECT_FALSE(shown.contains(s)) << shown.toStdString() << "\n  shows " << s.toStdString();
    }
}

TEST_F(Faces, ClozeAnswersAreBoldOnlyAfterTheReveal)
{
    QuizCardFaceView *view = face(ClozeContent{"{{c1::Paris}} and {{c2::Rome::city}}", std::nullopt});
    // Walks the laid-out document run by run instead of reading the Markdown, so it reports what
    // is drawn bold. Text in one format forms one run, which is why each answer comes back as its
    // own entry. The label is looked up at each call, so the lambda can be used on both sides of
    // the reveal.
    auto boldFragments = [&] {
        const auto *label = view->findChild<QuizMarkdownLabel *>(QStringLiteral("questionText"));
        QStringList out;
        for (QTextBlock b = label->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().fontWeight() >= QFont::Bold)
                    out << it.fragment().text();
        return out;
    };
    EXPECT_TRUE(boldFragments().isEmpty());
    view->setRevealed(true);
    EXPECT_EQ(boldFragments(), (QStringList{"Paris", "Rome"}));
}

TEST_F(Faces, OcclusionMasksCoverTheImageUntilTheReveal)
{
    const QString image = redImage(200, 100);
    // The mask is given in fractions of the picture: it starts halfway across and is half as wide
    // and fully as high, so it covers exactly the right half.
    QuizCardFaceView *view = face(OcclusionContent{image, {{{"x", 0.5}, {"y", 0.0}, {"w", 0.5}, {"h", 1.0}}}, {"A"}}, 400);
    QTRY_VERIFY(view->occlusionImage() != nullptr);
    QuizOcclusionImage *area = view->occlusionImage();
    // A 200 x 100 picture on a face 400 wide is drawn at double size, 400 x 200. Waiting for that
    // size keeps the pixel checks from running on a layout that has not settled.
    QTRY_COMPARE(area->imageRect().size().toSize(), QSize(400, 200));
    // Positions are fractions of the grabbed image, because a grab can hold more pixels than the
    // widget has points on a high-density screen. On a plain 400 x 200 area, (0.95, 0.1) is the
    // pixel (380, 20), inside the mask, and (0.25, 0.5) is (100, 100), outside it.
    auto pixel = [&](qreal fx, qreal fy) {
        const QImage shot = area->grab().toImage();
        return shot.pixelColor(int(shot.width() * fx), int(shot.height() * fy));
    };
    EXPECT_EQ(pixel(0.25, 0.5), QColor(255, 0, 0));
    const QColor masked = pixel(0.95, 0.1);
    // Compares the channels instead of naming an exact colour, so the mask may change its shade or
    // let some of the red through as long as blue leads.
    EXPECT_GT(masked.blue(), masked.red()) << "blue mask over the right half";
    view->setRevealed(true);
    EXPECT_EQ(pixel(0.95, 0.1), QColor(255, 0, 0));
}

TEST_F(Faces, ImagesThatCannotBeShownSayNotFound)
{
    // The bad files fail at different stages: no file, bytes that are no picture, and headers that
    // claim impossible sizes. At four bytes a pixel 30000 x 30000 would need 3.6 GB, asked for by
    // a file of 45 bytes.
    const QList<std::pair<const char *, QString>> bad{
        {"missing", home.path() + QStringLiteral("/gone.png")},
        {"not an image", file(QStringLiteral("text.png"), "just some words")},
        {"30000 x 30000", file(QStringLiteral("huge.png"), pngHeaderOnly(30000, 30000))},
        {"0 pixels high", file(QStringLiteral("flat.png"), pngHeaderOnly(40, 0))},
        {"empty path", QString()},
    };
    for (const auto &[name, path] : bad) {
        SCOPED_TRACE(name);
        // The loader is asked directly first and the face afterwards, so a failure tells whether
        // the loading or the display is at fault.
        EXPECT_TRUE(loadOcclusionImage(path).isNull());
        QuizCardFaceView *view = face(OcclusionContent{path, {{{"x", 0.1}}}, {"A"}});
        QTRY_VERIFY(!view->isLoadingImage());
        EXPECT_EQ(view->occlusionImage(), nullptr);
        // This looks for a whole entry in the list and not for a substring, so the message must
        // end with exactly the path that was given.
        EXPECT_TRUE(view->visibleTexts().contains(QStringLiteral("Image not found: ") + path));
        view->setRevealed(true);
        EXPECT_TRUE(view->visibleTexts().join(u'\n').contains(QStringLiteral("1\nA")))
            << "the label list still shows";
    }
}

TEST_F(Faces, MasksWithBadNumbersDrawWithoutTrouble)
{
    const QString image = redImage(50, 50);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The four masks are an empty map, one with NaN for x and width, one far outside 0 to 1 with a
    // negative height, and one that runs past the right and bottom edges (0.9 + 5). There are no
    // labels to go with them. The test asks that painting comes through, not where such masks
    // land.
    QuizCardFaceView *view = face(OcclusionContent{
        image,
        {{}, {{"x", nan}, {"y", 0.2}, {"w", nan}, {"h", 0.3}}, {{"x", -3}, {"y", 2}, {"w", 40}, {"h", -1}},
         {{"x", 0.9}, {"y", 0.9}, {"w", 5}, {"h", 5}}},
        {}});
    QTRY_VERIFY(view->occlusionImage() != nullptr);
    // The picture is just 50 pixels high, so a height above 100 shows that it has been scaled up
    // and laid out. Grabbing earlier could miss the drawing of the masks.
    QTRY_VERIFY(view->occlusionImage()->height() > 100);
    EXPECT_FALSE(view->occlusionImage()->grab().isNull());
}

TEST_F(Faces, AMegabyteOfMarkdownStillShows)
{
    QString big;
    // The size counts UTF-16 units, and the loop ends with the first whole paragraph that reaches
    // 1048576 of them, so the text never stops in the middle of a markup.
    while (big.size() < 1024 * 1024)
        big += QStringLiteral("A *line* of `card` text with **bold** words and [a link](javascript:alert(1)).\n\n");
    // The back starts with a raw HTML tag, and the word after the tag still has to show once
    // revealed.
    QuizCardFaceView *view = face(FlashcardContent{big, QStringLiteral("<img src=\"/etc/passwd\">back")});
    const QString front = view->visibleTexts().first();
    EXPECT_TRUE(front.startsWith(QStringLiteral("A line of card text")));
    EXPECT_TRUE(front.endsWith(QStringLiteral("…"))) << "cut, not laid out whole";
    // The front is compared with the limit on Markdown length, so raising that constant does not
    // break the test as long as the text is still cut.
    EXPECT_LT(front.size(), QuizMarkdownLabel::maxMarkdownLength);
    view->setRevealed(true);
    EXPECT_TRUE(view->visibleTexts().join(u'\n').contains(QStringLiteral("back")));
}

// --- the choice face in review

// Every text of every kind is Markdown with math, as the chat draws it:
// no face shows the markup, and math that does not read shows as written.
TEST_F(Faces, EveryFieldOfEveryKindShowsItsMarkdownAndMath)
{
    const QString image = redImage(200, 100);
    QMap<QString, double> anywhere{{"x", 0.1}, {"y", 0.1}, {"w", 0.2}, {"h", 0.2}};
    // One text with both emphasis and math goes into the fields of each kind. Drawn, it reads
    // "Babel E = mc2": the stars, dollars and caret vanish, and the exponent stays as a plain 2
    // whose raised position is formatting, not text.
    const QString md = QStringLiteral("*Babel* $E = mc^2$");
    const QList<QPair<QString, QuizContent>> cases{
        {"flashcard", FlashcardContent{md, md}},
        {"cloze", ClozeContent{md + QStringLiteral(" {{c1::**gap** $x^2$}}"), md}},
        {"choice", ChoiceContent{md, {md, QStringLiteral("`code` and **bold**")}, 0, md}},
        {"matching", MatchingContent{{{md, md}, {QStringLiteral("**H**"), QStringLiteral("_He_")}}}},
        {"ordering", OrderingContent{md, {md, QStringLiteral("**two**")}}},
        {"occlusion", OcclusionContent{image, {anywhere}, {md}}},
    };
    for (const auto &[name, content] : cases) {
        SCOPED_TRACE(name.toStdString());
        QuizCardFaceView *view = face(content);
        QTRY_VERIFY(!view->isLoadingImage());
        // Hidden comes first and revealed last, which leaves the face revealed for the label check
        // after this loop. That check needs it, since answers, explanations and occlusion labels
        // are shown by then.
        for (const bool revealed : {false, true}) {
            view->setRevealed(revealed);
            if (name == QLatin1String("occlusion") && !revealed)
                continue; // its labels show once revealed
            // A hidden cloze gap is drawn as "___".
            const QString shown = view->visibleTexts().join(u'\n').remove(QStringLiteral("___"));
            EXPECT_TRUE(shown.contains(QStringLiteral("Babel E = mc2"))) << shown.toStdString();
            for (const QString markup : {QStringLiteral("*"), QStringLiteral("$"), QStringLiteral("^"), QStringLiteral("`"), QStringLiteral("_")})
                EXPECT_FALSE(shown.contains(markup)) << shown.toStdString() << "\n  shows " << markup.toStdString();
        }
        // Every label that draws a text draws its Markdown: the emphasis
        // is italic, the exponent raised.
        int labels = 0;
        // Looks into the formatting, which the plain texts above cannot show: a label could drop
        // the stars without drawing italics. Labels without the word are skipped, as they carry
        // other texts such as numbers or headings.
        for (const QuizMarkdownLabel *label : view->findChildren<QuizMarkdownLabel *>()) {
            if (!label->markdown().contains(QStringLiteral("Babel")))
                continue;
            ++labels;
            bool italic = false, raised = false;
            for (QTextBlock b = label->document()->begin(); b.isValid(); b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat f = it.fragment().charFormat();
                    // The run must be exactly the word "Babel", so the check also fails if the
                    // italics spill over into the text next to it.
                    italic = italic || (f.fontItalic() && it.fragment().text() == QStringLiteral("Babel"));
                    raised = raised || f.verticalAlignment() == QTextCharFormat::AlignSuperScript;
                }
            EXPECT_TRUE(italic && raised) << label->objectName().toStdString();
        }
        // Without this the loop above would pass when no label matched at all.
        EXPECT_GE(labels, 1);
    }
}

TEST_F(Faces, MathThatDoesNotReadShowsAsWritten)
{
    // The three formulas have a brace that never closes, an exponent with nothing after it, and a
    // closing brace with no opening one. Each is tried after other text in the question and alone
    // as a choice, and must appear as a whole entry with its dollars.
    for (const QString tex : {QStringLiteral("$\\frac{1}{$"), QStringLiteral("$x^$"), QStringLiteral("$a}b$")}) {
        SCOPED_TRACE(tex.toStdString());
        QuizCardFaceView *view = face(ChoiceContent{QStringLiteral("Which? ") + tex, {tex, QStringLiteral("other")}, 0, std::nullopt});
        const QStringList shown = view->visibleTexts();
        EXPECT_TRUE(shown.contains(QStringLiteral("Which? ") + tex)) << shown.join(u'|').toStdString();
        EXPECT_TRUE(shown.contains(tex)) << shown.join(u'|').toStdString();
    }
}

// The items of an ordering card show in an order that is not the answer,
// move with the arrows under the mouse, and the reveal marks each place.
TEST_F(Faces, OrderingItemsShowMoveAndAreMarkedOnTheReveal)
{
    const QStringList right{QStringLiteral("Bronze"), QStringLiteral("Iron"), QStringLiteral("Steam")};
    QuizCardFaceView *view = face(OrderingContent{QStringLiteral("Oldest first"), right});
    QTest::qWaitForWindowExposed(window.get());
    const QStringList first = view->orderingItems();
    EXPECT_NE(first, right);
    // Compared as sets, so the shuffle may pick any order as long as no item is lost or invented.
    EXPECT_EQ(QSet<QString>(first.begin(), first.end()), QSet<QString>(right.begin(), right.end()));
    // Rows are searched for again at each use, so no pointer to a row is held across a move or the
    // reveal.
    const auto rows = [&] { return view->findChildren<QWidget *>(QStringLiteral("orderingRow")); };
    // Reads the order from the drawn rows, to be compared with the order that orderingItems()
    // reports. The two must agree after each change, or the user would be sorting something other
    // than what is judged.
    const auto shownTexts = [&] {
        QStringList out;
        for (QWidget *row : rows())
            if (row->isVisible())
                out << row->findChild<QuizMarkdownLabel *>(QStringLiteral("orderingText"))->document()->toPlainText().trimmed();
        return out;
    };
    EXPECT_EQ(shownTexts(), first);
    EXPECT_FALSE(rows().first()->findChild<QToolButton *>(QStringLiteral("moveUp"))->isEnabled());
    // Bubble into the right order by clicking the arrows.
    for (int round = 0; round < 3 && view->orderingItems() != right; ++round) {
        for (int i = 0; i + 1 < right.size(); ++i) {
            // The order is read again before each comparison, because the click just before may
            // have changed it. From Steam, Iron, Bronze the first pass gives Iron, Bronze, Steam
            // and the second Bronze, Iron, Steam, so three rounds are enough for any start.
            const QStringList now = view->orderingItems();
            if (right.indexOf(now[i]) > right.indexOf(now[i + 1])) {
                QToolButton *down = rows().at(i)->findChild<QToolButton *>(QStringLiteral("moveDown"));
                ASSERT_TRUE(down && down->isVisible());
                QTest::mouseClick(down, Qt::LeftButton);
            }
        }
    }
    EXPECT_EQ(view->orderingItems(), right);
    EXPECT_EQ(shownTexts(), right);
    // Out of order again by one move, then revealed: the two swapped
    // places are wrong, and the right order is listed.
    QTest::mouseClick(rows().at(0)->findChild<QToolButton *>(QStringLiteral("moveDown")), Qt::LeftButton);
    view->setRevealed(true);
    QStringList marks;
    // The swap leaves Iron, Bronze, Steam. Each place is judged on its own against the right
    // order, so the first two are wrong and Steam, still third, is right.
    for (QWidget *row : rows())
        marks << row->findChild<QLabel *>(QStringLiteral("orderMark"))->property("result").toString();
    EXPECT_EQ(marks, (QStringList{"wrong", "wrong", "right"}));
    EXPECT_TRUE(view->findChildren<QToolButton *>().isEmpty()) << "nothing moves once revealed";
    EXPECT_TRUE(view->visibleTexts().join(u'\n').contains(QStringLiteral("CORRECT ORDER\n1\nBronze\n2\nIron\n3\nSteam")));
    // A move asked for in code, without a button, must also do nothing after the reveal. Had it
    // worked, Bronze would be first again.
    view->moveOrderingItem(0, 1);
    EXPECT_EQ(view->orderingItems().first(), QStringLiteral("Iron"));
}

// Runs a choice card inside a real review session, so that picks, keys and the move to the next
// card pass through the view and the model as they do in use.
class ChoiceReview : public QuizReviewFixture
{
protected:
    QuizCardReviewView *start(const ChoiceContent &choice)
    {
        addCard(choice, 1);
        // A second card follows the choice card, so a test can tell that the session moved on by
        // looking for "next".
        addCard(flash(QStringLiteral("next")), 2);
        vm = model();
        // The session starts before the view is built, so the view finds a current card to show
        // from the start.
        vm->startReview();
        view = std::make_unique<QuizCardReviewView>(vm.get(), std::function<void()>{}, nullptr, prefs.get());
        view->resize(800, 700);
        view->show();
        return view.get();
    }
    // Gives the states in the order of the options on the face, so a test can compare the whole
    // row at once and notice a mark on the wrong option.
    QList<ChoiceOptionState> states() const
    {
        QList<ChoiceOptionState> out;
        for (QuizChoiceOption *o : view->face()->choiceOptions())
            out << o->state();
        return out;
    }
    QStringList symbolNames() const
    {
        QStringList out;
        for (QuizChoiceOption *o : view->face()->choiceOptions())
            out << o->symbolName();
        return out;
    }
    bool anyEnabled() const
    {
        for (QuizChoiceOption *o : view->face()->choiceOptions())
            if (o->isPickable())
                return true;
        return false;
    }

    // Declared before the view, which holds a bare pointer to it: members are destroyed in reverse
    // order, so the view goes first.
    std::unique_ptr<QuizCardsViewModel> vm;
    std::unique_ptr<QuizCardReviewView> view;
};

using S = ChoiceOptionState;

TEST_F(ChoiceReview, AWrongPickMarksBothRevealsAndLocksTheOptions)
{
    start(ChoiceContent{"Capital?", {"Rome", "Paris", "Bern"}, 1, QStringLiteral("Paris it is.")});
    view->face()->choiceOptions().at(2)->click();
    EXPECT_TRUE(view->isRevealed());
    // The right answer is index 1 and the pick is index 2. The untouched option 0 stays neutral,
    // so the two marks stand out, and the symbols below follow the same order.
    EXPECT_EQ(states(), (QList<S>{S::neutral, S::correct, S::wrong}));
    EXPECT_EQ(symbolNames(), (QStringList{"circle", "checkmark.circle.fill", "xmark.circle.fill"}));
    EXPECT_FALSE(anyEnabled());
    EXPECT_TRUE(view->face()->visibleTexts().contains(QStringLiteral("Paris it is.")));
    // Calls the view directly, past the locked options, to show that the lock is kept in the view
    // as well. The first pick must stay selected and the marks unchanged.
    view->pickChoice(0); // a second pick, however it comes
    EXPECT_EQ(view->selectedChoiceIndex(), 2);
    EXPECT_EQ(states(), (QList<S>{S::neutral, S::correct, S::wrong}));
}

// A pick by the mouse marks the right option (its mark drawn in green) and
// the wrong pick, both options drawn with their math.
TEST_F(ChoiceReview, APickedCardMarksTheRightOptionInItsPixels)
{
    start(ChoiceContent{"Energy?", {"$E = mc^2$", "$E = m^2c$"}, 0, QStringLiteral("By *Einstein*.")});
    QTest::qWaitForWindowExposed(view.get());
    QuizChoiceOption *wrong = view->face()->choiceOptions().at(1);
    QTest::mouseClick(wrong, Qt::LeftButton, {}, wrong->rect().center());
    EXPECT_EQ(states(), (QList<S>{S::correct, S::wrong}));
    EXPECT_EQ(view->face()->choiceOptions().at(0)->text(), QStringLiteral("E = mc2"));
    EXPECT_TRUE(view->face()->visibleTexts().contains(QStringLiteral("By Einstein.")));
    // Accepts a pixel when each channel is less than 24 away from the target, since smoothed edges
    // and colour conversion shift values a little. A channel of 100 matches from 77 to 123.
    const auto hasColor = [](QWidget *w, const QColor &target) {
        const QImage image = w->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - target.red()) < 24 && std::abs(c.green() - target.green()) < 24
                    && std::abs(c.blue() - target.blue()) < 24)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasColor(view->face()->choiceOptions().at(0), quizGreen()));
    // The right option must not carry the colour of a wrong pick, even though a wrong pick was
    // made beside it.
    EXPECT_FALSE(hasColor(view->face()->choiceOptions().at(0), quizRed()));
    EXPECT_TRUE(hasColor(wrong, quizRed()));
}

TEST_F(ChoiceReview, SpaceFirstShowsTheExplanationWithNeutralOptionsThenAPickStillMarks)
{
    start(ChoiceContent{"Capital?", {"Rome", "Paris"}, 1, QStringLiteral("Paris it is.")});
    EXPECT_FALSE(view->face()->visibleTexts().contains(QStringLiteral("Paris it is.")));
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_TRUE(view->face()->visibleTexts().contains(QStringLiteral("Paris it is.")));
    // Revealing without a pick gives no verdict: nothing is marked, although the explanation can
    // already be read, and the options stay open. The pick that follows is then marked and locks
    // them.
    EXPECT_EQ(states(), (QList<S>{S::neutral, S::neutral}));
    EXPECT_TRUE(anyEnabled());
    view->face()->choiceOptions().at(1)->click();
    EXPECT_EQ(states(), (QList<S>{S::neutral, S::correct}));
    EXPECT_FALSE(anyEnabled());
}

TEST_F(ChoiceReview, ACorrectIndexOutsideTheChoicesMarksNoOptionRight)
{
    for (const qint64 correct : {qint64(-1), qint64(99)}) {
        SCOPED_TRACE(correct);
        // Both rounds share one database, so the cards of the first round are removed. Otherwise
        // the session of the second round could start on one of them.
        queue().write([](db::Database &db) { db.execute(QStringLiteral("DELETE FROM quiz_cards")); });
        start(ChoiceContent{"Capital?", {"Rome", "Paris"}, correct, std::nullopt});
        view->face()->choiceOptions().at(0)->click();
        // With -1 or 99 no option matches the stored index, so any pick counts as wrong and
        // nothing is marked right. The 2 key then still leads on to the next card, so a card like
        // this does not hold up the session.
        EXPECT_EQ(states(), (QList<S>{S::wrong, S::neutral}));
        QTest::keyClick(view.get(), Qt::Key_2);
        EXPECT_EQ(currentFront(*vm), QStringLiteral("next"));
    }
}

} // namespace quiz_card_faces_test
