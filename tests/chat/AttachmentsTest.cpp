// Attachments of the next message: their labels, types and pages, the page
// picture (PNG at 150 DPI, made off the main thread), and removal.
#include "ChatTestSupport.h"

#include "library/support/Preferences.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"

#include <QImage>

namespace vesk::chat_test::attachments_test {

using agent::TurnAttachment;

// One way of attaching something. `add` runs on a fresh library chat and the other fields are
// compared with the single attachment it leaves. `pageIndex` is 0-based while the label counts
// from 1, so index 9 goes with "Page 10, region capture". `text` and `pageIndex` are empty
// optionals where the kind has none, which is different from an empty string or page 0.
struct LabelCase
{
    const char *name;
    std::function<void(ChatViewModel &)> add;
    TurnAttachment::AttachmentType type;
    QString label;
    std::optional<qint64> pageIndex;
    std::optional<QString> text;
    bool hasImage;
};

// Nine bytes that no PNG reader could decode. Attaching must hand them on untouched, so a row with
// an image would fail if they were decoded or encoded again on the way.
const QByteArray kImage("\x89PNG fake", 9);

class AttachmentLabelTest : public ChatFixture, public testing::WithParamInterface<LabelCase> {};

TEST_P(AttachmentLabelTest, EachKindGetsItsLabelAndFields)
{
    const LabelCase &c = GetParam();
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    c.add(*chat);
    // An ASSERT, because the next line takes a reference to element 0 and an empty list has none.
    ASSERT_EQ(chat->pendingAttachments().size(), 1);
    const TurnAttachment &a = chat->pendingAttachments()[0];
    EXPECT_EQ(a.type, c.type);
    EXPECT_EQ(a.label, c.label);
    EXPECT_EQ(a.pageIndex, c.pageIndex);
    EXPECT_EQ(a.textContent, c.text);
    EXPECT_EQ(a.imageData.has_value(), c.hasImage);
    // Guarded because the optional is dereferenced on the next line; the text row has no image to
    // read.
    if (c.hasImage)
        EXPECT_EQ(*a.imageData, kImage) << "the bytes as given";
    EXPECT_FALSE(a.filePath);
    // The id is what removal goes by, so each kind must come with one.
    EXPECT_FALSE(a.id.isNull());
}

// The last lambda turns each row's name into the test's name. Googletest wants these unique and
// made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Kinds, AttachmentLabelTest,
    testing::Values(
        LabelCase{"SelectionOnTheFirstPage", [](ChatViewModel &c) { c.addSelectionAttachment("quoted", 0); },
                  TurnAttachment::AttachmentType::textSelection, "Page 1, selected text", 0, QStringLiteral("quoted"),
                  false},
        LabelCase{"RegionOnTheTenthPage", [](ChatViewModel &c) { c.addRegionCaptureAttachment(kImage, 9); },
                  TurnAttachment::AttachmentType::imageCapture, "Page 10, region capture", 9, std::nullopt, true},
        LabelCase{"PastedImage", [](ChatViewModel &c) { c.addPastedImage(kImage); },
                  TurnAttachment::AttachmentType::imageCapture, "Pasted image", std::nullopt, std::nullopt, true},
        LabelCase{"ChosenImage", [](ChatViewModel &c) { c.addImageAttachment(kImage, "diagram.png"); },
                  TurnAttachment::AttachmentType::imageCapture, "diagram.png", std::nullopt, std::nullopt, true}),
    [](const auto &info) { return std::string(info.param.name); });

class AttachmentTest : public ChatFixture {};

TEST_F(AttachmentTest, ThePagePictureIsThePageAt150DPIInPNG)
{
    auto document = std::make_unique<VeskloreDocument>();
    document->readFromFile(writePDF(path(QStringLiteral("report.pdf")), 6));
    DocumentViewModel *model = document->documentViewModel();
    // Index 4 of the six pages is the fifth page, hence "Page 5" in the label and 4 in `pageIndex`
    // below.
    model->state()->setCurrentPageIndex(4);
    ChatViewModel *chat = model->chat();
    chat->addPageImageAttachment();
    // The call before returns without the picture. It is delivered later through the event loop,
    // which this wait keeps turning.
    ASSERT_TRUE(waitUntil([&] { return !chat->pendingAttachments().isEmpty(); }));
    const TurnAttachment &a = chat->pendingAttachments()[0];
    EXPECT_EQ(a.label, QStringLiteral("Page 5, report.pdf"));
    EXPECT_EQ(a.pageIndex, 4);
    EXPECT_EQ(a.type, TurnAttachment::AttachmentType::imageCapture);
    ASSERT_TRUE(a.imageData);
    // The eight-byte PNG signature. It holds no zero byte, so the plain literal is compared at its
    // full length.
    EXPECT_TRUE(a.imageData->startsWith("\x89PNG\r\n\x1a\n"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(*a.imageData, "PNG"));
    // A US Letter page (612 x 792 points) at 150/72.
    EXPECT_EQ(image.size(), QSize(1275, 1650));
}

TEST_F(AttachmentTest, NoPagePictureWithoutADocumentOrPastTheLastPage)
{
    std::unique_ptr<ChatViewModel> library(ChatViewModel::initForLibrary());
    // The library chat has no document, so there is no current page to draw.
    library->addPageImageAttachment();

    auto document = std::make_unique<VeskloreDocument>();
    document->readFromFile(writePDF(path(QStringLiteral("two.pdf")), 2));
    DocumentViewModel *model = document->documentViewModel();
    // The two pages have the indexes 0 and 1, so 7 names no page.
    model->state()->setCurrentPageIndex(7);
    ChatViewModel *chat = model->chat();
    chat->addPageImageAttachment();
    DocumentViewModel markdown(ContentType::markdown);
    markdown.chat()->addPageImageAttachment();

    // A later picture of a page that exists arrives; the others never do.
    model->state()->setCurrentPageIndex(1);
    // A picture that must not come cannot be waited for. This valid one is asked for last, and its
    // arrival marks the moment at which all three lists are checked.
    chat->addPageImageAttachment();
    ASSERT_TRUE(waitUntil([&] { return !chat->pendingAttachments().isEmpty(); }));
    // Two requests went to this chat. One entry, for index 1, shows that the request for index 7
    // added nothing.
    EXPECT_EQ(chat->pendingAttachments().size(), 1);
    EXPECT_EQ(chat->pendingAttachments()[0].pageIndex, 1);
    EXPECT_TRUE(library->pendingAttachments().isEmpty());
    EXPECT_TRUE(markdown.chat()->pendingAttachments().isEmpty());
}

TEST_F(AttachmentTest, AClosedDocumentsPictureIsDropped)
{
    auto document = std::make_unique<VeskloreDocument>();
    document->readFromFile(writePDF(path(QStringLiteral("gone.pdf")), 1));
    // A QPointer turns null when its object is destroyed. The chat belongs to the document's
    // model, so closing the document has to take it along.
    QPointer<ChatViewModel> chat = document->documentViewModel()->chat();
    chat->addPageImageAttachment();
    document.reset(); // the tab closes while the page renders
    EXPECT_FALSE(chat);
    // Delivers what the rendering may already have posted. Nothing is asserted afterwards: the
    // test passes when a result meant for the deleted chat is dropped without a crash.
    QCoreApplication::processEvents();
}

// Pictures for the chat's model: refused, with a message and nothing
// attached, when the model's record says it has no vision.
struct VisionCase
{
    const char *name;
    QString provider;
    QString model;
    std::function<void(ChatViewModel &)> add;
    // True expects exactly one pending attachment, false expects none.
    bool attached;
    QString bannerStart; // empty: no banner
};

// Stores a provider and a model in the shared preferences for the length of one test.
class VisionAttachmentTest : public ChatFixture, public testing::WithParamInterface<VisionCase>
{
protected:
    // The shared preferences outlive the test, so a model left there would decide what later tests
    // in the same process may attach. A destructor also runs after a failed ASSERT. It comes
    // before the base fixture's members are destroyed, so the temporary home is still there.
    ~VisionAttachmentTest() override
    {
        Preferences::shared().remove(prefkeys::aiProvider);
        Preferences::shared().remove(prefkeys::aiModel);
    }
};

TEST_P(VisionAttachmentTest, PicturesOnlyForModelsThatSeeThem)
{
    const VisionCase &c = GetParam();
    // Both settings are written before the chat is made, so it finds them at whatever point it
    // looks up its model.
    Preferences::shared().setValue(prefkeys::aiProvider, c.provider);
    Preferences::shared().setValue(prefkeys::aiModel, c.model);
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    c.add(*chat);
    EXPECT_EQ(chat->pendingAttachments().size(), c.attached ? 1 : 0);
    // The empty case needs its own branch: every string starts with the empty string, so
    // `startsWith` would accept any banner here.
    if (c.bannerStart.isEmpty()) {
        EXPECT_FALSE(chat->errorMessage());
    } else {
        ASSERT_TRUE(chat->errorMessage());
        // Only the beginning is compared, which leaves the wording after the first sentence free.
        EXPECT_TRUE(chat->errorMessage()->startsWith(c.bannerStart)) << qPrintable(*chat->errorMessage());
    }
}

const auto kRegion = [](ChatViewModel &chat) { chat.addRegionCaptureAttachment(kImage, 2); };
const auto kPasted = [](ChatViewModel &chat) { chat.addPastedImage(kImage); };
// Quoted text is no picture, so a model without vision must still take it.
const auto kSelection = [](ChatViewModel &chat) { chat.addSelectionAttachment(QStringLiteral("quoted"), 0); };

// Refusal needs a record that denies vision. "my-own-finetune" has no record and therefore takes
// the picture, while "llama-3.1-8b-instant" under the same provider is refused. The banner names
// the model by its display name, "Llama 3.1 8B", not by its id.
INSTANTIATE_TEST_SUITE_P(
    Models, VisionAttachmentTest,
    testing::Values(
        VisionCase{"AVisionModelTakesTheRegion", "google", "gemini-2.5-flash", kRegion, true, {}},
        VisionCase{"ATextModelRefusesTheRegion", "groq", "llama-3.1-8b-instant", kRegion, false,
                   QStringLiteral("Llama 3.1 8B cannot read images.")},
        VisionCase{"ATextModelRefusesAPastedPicture", "deepseek", "deepseek-v4-flash", kPasted, false,
                   QStringLiteral("DeepSeek V4 Flash cannot read images.")},
        VisionCase{"ATextModelTakesQuotedText", "groq", "llama-3.1-8b-instant", kSelection, true, {}},
        VisionCase{"AModelWithoutARecordTakesThePicture", "groq", "my-own-finetune", kRegion, true, {}}),
    [](const testing::TestParamInfo<VisionCase> &info) { return std::string(info.param.name); });

TEST_F(AttachmentTest, RemovingKeepsTheOrderOfTheRestAndTwiceIsHarmless)
{
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    chat->addSelectionAttachment("a", 0);
    chat->addSelectionAttachment("a", 0); // the same selection twice: two attachments
    chat->addPastedImage(kImage);
    chat->addSelectionAttachment("c", 2);
    ASSERT_EQ(chat->pendingAttachments().size(), 4);
    // Copied before anything is removed, since afterwards index 1 holds the pasted image. The
    // first two selections have the same text and page, so only the id tells them apart.
    const QUuid second = chat->pendingAttachments()[1].id;
    // Connected after the four additions, so it counts notifications from removals alone.
    QSignalSpy changed(chat.get(), &ChatViewModel::pendingAttachmentsChanged);
    chat->removeAttachment(second);
    // The id is gone by now, and the random one on the next line was never in the list. Both calls
    // must change nothing and stay silent.
    chat->removeAttachment(second);
    chat->removeAttachment(QUuid::createUuid());
    EXPECT_EQ(changed.count(), 1) << "only a removal that removes notifies";
    ASSERT_EQ(chat->pendingAttachments().size(), 3);
    // [a, a, image, c] without its second entry is [a, image, c].
    EXPECT_EQ(chat->pendingAttachments()[0].textContent, QStringLiteral("a"));
    EXPECT_EQ(chat->pendingAttachments()[1].label, QStringLiteral("Pasted image"));
    EXPECT_EQ(chat->pendingAttachments()[2].textContent, QStringLiteral("c"));
}

} // namespace vesk::chat_test::attachments_test
