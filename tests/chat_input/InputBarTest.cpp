/*
 * Drives the chat input bar, its attachment strip, the error banner and the model menu button as
 * real widgets, and compares what they show with the state behind them. Bar tests change a
 * ChatViewModel or click a control, then read the other side, so both directions are covered.
 * Model menu tests work on a registry with two providers, an in-memory settings store and the
 * process-wide Preferences, with the key lookup replaced by a lambda that decides which providers
 * count as configured. File dialogs and background reads are scripted in the same way, through a
 * picker callback and a semaphore.
 */
#include "ChatInputTestSupport.h"

#include "VeskAI/ConfiguredProviderStore.h"
#include "VeskAI/LocalProviderStore.h"
#include "VeskAI/ProviderRegistry.h"
#include "VeskAI/SettingsStore.h"
#include "ui/DocumentAction.h"
#include "ui/VeskStyle.h"
#include "chat/ChatViewModel.h"
#include "chat/views/AttachmentPreviewStrip.h"
#include "chat/views/ChatInputBar.h"
#include "chat/views/ChatInputTextView.h"
#include "chat/views/ChatModelMenuButton.h"
#include "library/support/Preferences.h"
#include "viewer/DocumentViewModel.h"
#include "platform/core/WorkerPool.h"

#include <gtest/gtest.h>

#include <QImageReader>
#include <QMenu>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QToolButton>

#include <memory>

namespace vesk::chat_input_test {

namespace {

// Separators become "-", so comparing with an expected list checks grouping and order along with
// the texts.
QStringList actionTexts(const QMenu *menu)
{
    QStringList out;
    for (const QAction *action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

// Gives null when no entry has the title, and also when the entry found has no submenu. The result
// belongs to the menu that was searched, so look it up again after rebuildMenu() instead of
// keeping the old pointer.
QMenu *submenu(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions())
        if (action->text() == title)
            return action->menu();
    return nullptr;
}

// Collects the checked texts instead of testing one entry, so a second check mark left behind by
// mistake makes the comparison fail.
QStringList checked(const QMenu *menu)
{
    QStringList out;
    for (const QAction *action : menu->actions())
        if (action->isChecked())
            out << action->text();
    return out;
}

} // namespace

// Members are destroyed in reverse order: the window goes first and takes its child widgets with
// it, while the chat they point to is still alive. Keep the chat declared above the window.
class InputBarTest : public ::testing::Test
{
protected:
    std::unique_ptr<ChatViewModel> chat{ChatViewModel::initForLibrary()};
    // The bar in a window of its own, shown so visibility is real.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    // The window owns the bar, so callers keep a plain pointer and do not delete it. The bar is
    // created before show() because Qt shows existing children together with their parent, while a
    // child added to a window already on screen stays hidden until it is shown itself.
    ChatInputBar *makeBar(ChatViewModel *model)
    {
        auto *bar = new ChatInputBar(model, window.get());
        bar->resize(420, 160);
        window->resize(440, 200);
        window->show();
        return bar;
    }
    // Asks whether the widget, or a parent below the window, has been hidden. The answer does not
    // depend on the window being exposed on a screen.
    static bool shown(QWidget *w) { return w->isVisibleTo(w->window()); }
};

struct ChatKindCase
{
    const char *name;
    bool document;
    QString placeholder;
    QStringList attachEntries;
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base.
class InputBarKinds : public InputBarTest, public ::testing::WithParamInterface<ChatKindCase>
{
};

TEST_P(InputBarKinds, PlaceholderAndAttachEntriesFollowTheChat)
{
    // Declared before the model, which receives its address, so that it is destroyed after it.
    DocumentViewModel document(ContentType::pdf);
    std::unique_ptr<ChatViewModel> model(GetParam().document ? ChatViewModel::init(&document, std::nullopt)
                                                             : ChatViewModel::initForLibrary());
    ChatInputBar *bar = makeBar(model.get());
    EXPECT_EQ(bar->composer()->placeholder(), GetParam().placeholder);
    EXPECT_EQ(actionTexts(bar->attachMenu()), GetParam().attachEntries);
    EXPECT_EQ(bar->attachButton()->toolTip(), QStringLiteral("Add attachment"));
    EXPECT_EQ(bar->sendButton()->toolTip(), QStringLiteral("Send message (↩)"));
    EXPECT_EQ(bar->stopButton()->toolTip(), QStringLiteral("Stop generating"));
}

INSTANTIATE_TEST_SUITE_P(Chats, InputBarKinds,
                         ::testing::Values(ChatKindCase{"Document", true, QStringLiteral("Ask about this Document..."),
                                                        {QStringLiteral("Upload File"), QStringLiteral("Attach Page")}},
                                           ChatKindCase{"Library", false, QStringLiteral("Ask a question..."),
                                                        {QStringLiteral("Upload File")}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Walks one chat through idle, ready, streaming and stopped. Nothing is sent: setStreaming() only
// sets the state that the two buttons follow.
TEST_F(InputBarTest, SendFollowsCanSendAndStopReplacesItWhileStreaming)
{
    ChatInputBar *bar = makeBar(chat.get());
    EXPECT_TRUE(shown(bar->sendButton()));
    EXPECT_FALSE(shown(bar->stopButton()));
    EXPECT_FALSE(bar->sendButton()->isEnabled());
    // Spaces and line breaks do not count as text, so the button stays disabled.
    chat->setInputText(QStringLiteral("  \n "));
    EXPECT_FALSE(bar->sendButton()->isEnabled());
    chat->addPastedImage(encodedImage("png"));
    EXPECT_FALSE(bar->sendButton()->isEnabled()) << "attachments alone do not send";
    chat->setInputText(QStringLiteral("hello"));
    EXPECT_TRUE(bar->sendButton()->isEnabled());
    EXPECT_EQ(bar->sendButton()->discFill(), style::primary());

    chat->setStreaming(true);
    EXPECT_FALSE(shown(bar->sendButton()));
    EXPECT_TRUE(shown(bar->stopButton()));
    // Attachments added meanwhile wait in the strip.
    chat->addImageAttachment(encodedImage("png"), QStringLiteral("later.png"));
    // Two chips: the image pasted before streaming began and later.png.
    EXPECT_EQ(bar->attachmentStrip()->chipCount(), 2);
    EXPECT_TRUE(shown(bar->attachmentStrip()));
    // Clicking stop must reach the model and end the streaming state there. The two waiting
    // attachments are kept for the next message.
    bar->stopButton()->click();
    EXPECT_FALSE(chat->isStreaming());
    EXPECT_TRUE(shown(bar->sendButton()));
    EXPECT_EQ(chat->pendingAttachments().size(), 2);
}

TEST_F(InputBarTest, StripShowsLinesAndRemovesOnce)
{
    ChatInputBar *bar = makeBar(chat.get());
    EXPECT_FALSE(shown(bar->attachmentStrip())) << "no strip without attachments";
    // This strip stands alone, without a chat, so the callback shows exactly what a click reports.
    AttachmentPreviewStrip strip;
    // A list and not a set, so a callback that fires twice for one click is seen as two entries.
    QList<QUuid> removed;
    strip.setOnRemove([&](const QUuid &id) { removed << id; });
    // The three inputs cover the chip variants: a quote with a page, an image without a page, and
    // bytes that do not decode as an image. Page numbers are shown counting from one, so 4 reads
    // "Page 5".
    const auto quote = selection(QStringLiteral("words"), 4);
    const auto region = capture(encodedImage("png", {80, 80}));
    const auto broken = capture(QByteArray("nope"));
    strip.setAttachments({quote, region, broken});
    ASSERT_EQ(strip.chipCount(), 3);
    EXPECT_EQ(strip.chip(0)->pageText(), QStringLiteral("Page 5"));
    EXPECT_EQ(strip.chip(0)->kindText(), QStringLiteral("text selection"));
    EXPECT_EQ(strip.chip(0)->symbolName(), QStringLiteral("text.quote"));
    EXPECT_TRUE(strip.chip(1)->pageText().isEmpty());
    EXPECT_EQ(strip.chip(1)->kindText(), QStringLiteral("region capture"));
    EXPECT_TRUE(strip.chip(1)->showsThumbnail());
    // Undecodable bytes still get a chip, which falls back to a symbol, so the user can see the
    // attachment and remove it.
    EXPECT_FALSE(strip.chip(2)->showsThumbnail());
    EXPECT_EQ(strip.chip(2)->symbolName(), QStringLiteral("photo"));
    strip.chip(1)->removeButton()->click();
    EXPECT_EQ(removed, QList<QUuid>{region.id});

    // Through the bar: one remove call reaches the chat.
    chat->setPendingAttachments({quote, region});
    ASSERT_EQ(bar->attachmentStrip()->chipCount(), 2);
    bar->attachmentStrip()->chip(0)->removeButton()->click();
    ASSERT_EQ(chat->pendingAttachments().size(), 1);
    EXPECT_EQ(chat->pendingAttachments().constFirst().id, region.id);
}

// Fifty chips must overflow within one row. The content being wider than the viewport shows that
// they were neither wrapped nor squeezed to fit, and the scroll bar stays off so that it takes no
// height from the row.
TEST_F(InputBarTest, FiftyPendingAttachmentsScrollSideways)
{
    ChatInputBar *bar = makeBar(chat.get());
    QList<agent::TurnAttachment> many;
    for (int i = 0; i < 50; ++i)
        many << capture(encodedImage("png", {64, 64}), i);
    chat->setPendingAttachments(many);
    AttachmentPreviewStrip *strip = bar->attachmentStrip();
    ASSERT_EQ(strip->chipCount(), 50);
    EXPECT_EQ(strip->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_GT(strip->widget()->width(), strip->viewport()->width());
    EXPECT_LE(bar->height(), 400) << "the row does not grow the card";
}

TEST_F(InputBarTest, BannerCutsToTwoLinesAndDismissClears)
{
    auto *banner = new ChatErrorBanner(chat.get(), window.get());
    // The window has no layout, so the banner gets its size by hand. The cut depends on the width,
    // which is why the size is set again once the message is there.
    banner->resize(300, 60);
    window->show();
    EXPECT_FALSE(banner->isVisibleTo(window.get()));
    // The 5000 letters have no space between them, so wrapping has to break inside a word. The
    // words " the end" lie far past the second line, and the text must finish with an ellipsis
    // instead.
    chat->setErrorMessage(QString(5000, QLatin1Char('w')) + QStringLiteral(" the end"));
    EXPECT_TRUE(banner->isVisibleTo(window.get()));
    banner->resize(300, 60);
    EXPECT_EQ(banner->displayedLineCount(), 2);
    EXPECT_TRUE(banner->displayedText().endsWith(QStringLiteral("…")));
    // A text that fits is shown unchanged, and nothing from the earlier cut may remain.
    chat->setErrorMessage(QStringLiteral("Short"));
    EXPECT_EQ(banner->displayedText(), QStringLiteral("Short"));
    // Dismissing clears the message in the model, and the banner hides because the message is
    // gone. Hiding the widget alone would leave the error set in the chat.
    banner->dismissButton()->click();
    EXPECT_FALSE(chat->errorMessage());
    EXPECT_FALSE(banner->isVisibleTo(window.get()));

    // The cutting is a static function of text, font, width and line limit, so it can be tested
    // without a banner. Right-to-left letters must obey the same limit of two lines.
    const QStringList rtl = ChatErrorBanner::cutToLines(QString(3000, QChar(0x05d0)), QFont(), 200, 2);
    EXPECT_EQ(rtl.size(), 2);
}

// The attached count and the banner flag are separate because adding nothing has two meanings: a
// refused file gives 0 with an error, while a cancelled dialog gives 0 without one.
struct UploadFlowCase
{
    const char *name;
    const char *format; // null: garbage or cancel
    bool cancel;
    int attached;
    bool banner;
};

class UploadFlow : public InputBarTest, public ::testing::WithParamInterface<UploadFlowCase>
{
};

TEST_P(UploadFlow, ScriptedDialog)
{
    const UploadFlowCase &c = GetParam();
    // Image formats come from Qt plug-ins that an installation may lack, TIFF for example. Such a
    // case is skipped, since the test could not even build its input file.
    if (c.format && !QImageReader::supportedImageFormats().contains(QByteArray(c.format)))
        GTEST_SKIP() << "no plug-in for " << c.format;
    QTemporaryDir dir;
    // The garbage case also gets the name file.png, so its refusal has to come from the content
    // and not from the extension.
    const QString name = QStringLiteral("file.") + QString::fromLatin1(c.format ? c.format : "png");
    const QString path = writeFile(dir, name, c.format ? encodedImage(c.format) : QByteArray("plain text"));
    ChatInputBar *bar = makeBar(chat.get());
    int asked = 0;
    // Replaces the file dialog, which would otherwise wait for a user. An empty optional stands
    // for cancel.
    bar->setImageFilePicker([&](QWidget *) -> std::optional<QString> {
        ++asked;
        return c.cancel ? std::nullopt : std::optional<QString>(path);
    });
    bool finished = false;
    // Connected before the trigger, so a signal sent during trigger() is not missed. It is
    // expected for success, refusal and cancel alike, which lets one wait serve all four cases.
    QObject::connect(bar, &ChatInputBar::uploadFinished, [&] { finished = true; });
    // The first entry is "Upload File" for both kinds of chat, as the InputBarKinds cases check.
    bar->attachMenu()->actions().constFirst()->trigger();
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(asked, 1);
    // Stops here on a wrong count, because the code below reads the first attachment.
    ASSERT_EQ(chat->pendingAttachments().size(), c.attached);
    EXPECT_EQ(chat->errorMessage().has_value(), c.banner);
    if (c.attached) {
        const agent::TurnAttachment &a = chat->pendingAttachments().constFirst();
        EXPECT_EQ(a.label, name);
        EXPECT_EQ(a.type, agent::TurnAttachment::AttachmentType::imageCapture);
        QBuffer buffer;
        buffer.setData(*a.imageData);
        buffer.open(QIODevice::ReadOnly);
        // The format is read from the stored bytes. For the TIFF case the label remains file.tiff
        // while the data must be PNG; the PNG case keeps its format.
        const QByteArray format = QImageReader::imageFormat(&buffer);
        EXPECT_EQ(format, QByteArray(c.format) == "tiff" ? QByteArray("png") : QByteArray(c.format));
        EXPECT_EQ(bar->attachmentStrip()->chipCount(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, UploadFlow,
                         ::testing::Values(UploadFlowCase{"PngKept", "png", false, 1, false},
                                           UploadFlowCase{"TiffConverted", "tiff", false, 1, false},
                                           UploadFlowCase{"GarbageRefused", nullptr, false, 0, true},
                                           UploadFlowCase{"CancelAddsNothing", "png", true, 0, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Sets up two providers that both offer a model with the id quick-1. A model is therefore
// identified by provider and id together, and tests can tell when code looks at the id alone. The
// saved choice starts as deep-1 of test-provider.
class ModelMenuTest : public InputBarTest
{
protected:
    void SetUp() override
    {
        // Preferences::shared() lives as long as the process, so values written by an earlier test
        // would leak into this one. Add any further key that a test here writes to this list.
        for (const QString &key : {prefkeys::aiModel, prefkeys::aiProvider, prefkeys::thinkingEffort,
                                   prefkeys::agentPermissionLevel, prefkeys::disabledModelIds})
            Preferences::shared().remove(key);
        ai::ProviderInfo p;
        p.id = QStringLiteral("test-provider");
        p.displayName = QStringLiteral("Test Provider");
        p.displayOrder = 1;
        // The two models differ in their names and in the first flag, which is true for deep-1.
        // That flag decides whether the Thinking submenu appears.
        ai::ModelInfo reasoning{QStringLiteral("deep-1"), QStringLiteral("Deep One"), p.id, 1000, 100, true, false};
        ai::ModelInfo plain{QStringLiteral("quick-1"), QStringLiteral("Quick One"), p.id, 1000, 100, false, false};
        p.models = {reasoning, plain};
        registry.registerProvider(p);
        ai::ProviderInfo local;
        local.id = QStringLiteral("local-llm");
        local.displayName = QStringLiteral("Local Server");
        local.displayOrder = 2;
        // The model expected when the provider is chosen and no model is saved.
        local.defaultModelId = QStringLiteral("llama-3");
        local.models = {ai::ModelInfo{QStringLiteral("llama-3"), QStringLiteral("Llama 3 (local)"), local.id, 8000, 100,
                                      false, false},
                        ai::ModelInfo{QStringLiteral("quick-1"), QStringLiteral("Quick One (local)"), local.id, 8000,
                                      100, false, false}};
        registry.registerProvider(local);
        Preferences::shared().setValue(prefkeys::aiModel, QStringLiteral("deep-1"));
        Preferences::shared().setValue(prefkeys::aiProvider, QStringLiteral("test-provider"));
    }
    // The order matters: the local store is built from the settings and from the address of the
    // registry, so both must be declared before it.
    ai::ProviderRegistry registry;
    ai::InMemorySettingsStore settings;
    ai::LocalProviderStore local{settings, &registry};
};

TEST_F(ModelMenuTest, ThreeSubmenusChecksAndWrites)
{
    // The lookup returns a key for every id, so both providers count as configured.
    ai::ConfiguredProviderStore store(settings, local, &registry, [](const QString &) { return QStringLiteral("key"); });
    ChatModelMenuButton button;
    button.setProviderStore(&store);
    EXPECT_EQ(button.labelText(), QStringLiteral("Deep One"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Model & settings"));
    QMenu *menu = button.rebuildMenu();
    EXPECT_EQ(actionTexts(menu), (QStringList{"Model", "Thinking", "Permission"}));
    QMenu *models = submenu(menu, QStringLiteral("Model"));
    ASSERT_TRUE(models);
    // Provider names are entries in the same flat list as the models, so positions include them: 0
    // is "Test Provider", 1 "Deep One", 2 "Quick One", 3 the separator.
    EXPECT_EQ(actionTexts(models), (QStringList{"Test Provider", "Deep One", "Quick One", "-", "Local Server",
                                                "Llama 3 (local)", "Quick One (local)"}));
    EXPECT_EQ(checked(models), QStringList{QStringLiteral("Deep One")});
    // SetUp removed both preferences, so these check marks show the defaults used when nothing is
    // saved.
    EXPECT_EQ(checked(submenu(menu, QStringLiteral("Thinking"))), QStringList{QStringLiteral("High")});
    EXPECT_EQ(checked(submenu(menu, QStringLiteral("Permission"))), QStringList{QStringLiteral("Smart Approval")});

    // Triggering an entry has to write the preference directly; no other step saves it.
    submenu(menu, QStringLiteral("Thinking"))->actions().constFirst()->trigger(); // "Off"
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::thinkingEffort), QStringLiteral("off"));
    submenu(menu, QStringLiteral("Permission"))->actions().at(2)->trigger(); // "Always Ask"
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::agentPermissionLevel), QStringLiteral("restricted"));

    // A model without reasoning hides the thinking submenu at once.
    models->actions().at(2)->trigger();
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::aiModel), QStringLiteral("quick-1"));
    // The provider has to be checked too, since quick-1 also exists under local-llm and the model
    // id alone would not show which of them was picked.
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::aiProvider), QStringLiteral("test-provider"));
    EXPECT_EQ(button.labelText(), QStringLiteral("Quick One"));
    // The contents are built on request, so the missing Thinking entry is looked for in a fresh
    // menu.
    menu = button.rebuildMenu();
    EXPECT_EQ(actionTexts(menu), (QStringList{"Model", "Permission"}));
    EXPECT_EQ(checked(submenu(menu, QStringLiteral("Permission"))), QStringList{QStringLiteral("Always Ask")});
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::thinkingEffort), QStringLiteral("off")) << "left as it was";
}

// A local server added as the only provider: a new chat uses it and its
// first model, the chip says so, and the model goes with the next message,
// until the user picks another. A pick the user made stands.
TEST_F(ModelMenuTest, TheOnlyConfiguredProviderIsUsedUntilAnotherIsPicked)
{
    // Undoes the choice made by SetUp, which leaves the state of a user who has never picked a
    // model.
    Preferences::shared().remove(prefkeys::aiModel);
    Preferences::shared().remove(prefkeys::aiProvider);
    // No key means not configured. Both providers remain registered, so the one with the lower
    // display order must still be passed over.
    ai::ConfiguredProviderStore store(settings, local, &registry, [](const QString &id) -> std::optional<QString> {
        if (id == QLatin1String("local-llm"))
            return QStringLiteral("key");
        return std::nullopt;
    });
    ASSERT_EQ(store.configuredProviders().size(), 1);
    ChatModelMenuButton button;
    button.setProviderStore(&store);
    EXPECT_EQ(button.labelText(), QStringLiteral("Llama 3 (local)"));
    // This call receives the preferences and the registry but not the store that knows the keys,
    // yet it must arrive at the same provider and model as the chip.
    const ai::ProviderConfig sent = ChatViewModel::chatProviderConfig(Preferences::shared(), registry);
    EXPECT_EQ(sent.providerId, QStringLiteral("local-llm"));
    EXPECT_EQ(sent.model, QStringLiteral("llama-3"));
    QMenu *models = submenu(button.rebuildMenu(), QStringLiteral("Model"));
    ASSERT_TRUE(models);
    EXPECT_EQ(checked(models), QStringList{QStringLiteral("Llama 3 (local)")});

    // Position 0 is the provider name and 1 is Llama 3, as test-provider is not listed here.
    models->actions().at(2)->trigger(); // "Quick One (local)"
    EXPECT_EQ(button.labelText(), QStringLiteral("Quick One (local)"));
    store.refresh(); // a later read does not undo the pick
    // Attaching the store again repeats the step that first put the local model on the chip, so it
    // is a second place where the pick could be overwritten.
    button.setProviderStore(&store);
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::aiModel), QStringLiteral("quick-1"));
    EXPECT_EQ(button.labelText(), QStringLiteral("Quick One (local)"));
}

TEST_F(ModelMenuTest, WithoutAStoreTheModelMenuIsEmptyAndALongLabelIsCut)
{
    // A very long saved id that no registered provider knows. The label must be cut, and the width
    // hint must stay below 260, or one bad value would stretch the input bar.
    Preferences::shared().setValue(prefkeys::aiModel, QString(5000, QChar(0x0627)));
    ChatModelMenuButton button;
    EXPECT_LT(button.sizeHint().width(), 260);
    EXPECT_TRUE(button.labelText().endsWith(QStringLiteral("…")));
    QMenu *menu = button.rebuildMenu();
    EXPECT_EQ(actionTexts(menu), (QStringList{"Model", "Permission"}));
    // The Model entry itself remains without a store, so code that opens it finds an empty submenu
    // and not a null pointer.
    EXPECT_TRUE(submenu(menu, QStringLiteral("Model"))->actions().isEmpty());
}

// The store's first read in the background, held at a gate: until its
// answer lands the button names the model as the registry does and does
// not open; then it shows what the answer says.
struct FirstReadCase
{
    const char *name;
    bool keyed;
    const char *labelAfter;
    QStringList modelsAfter;
};

class ModelMenuFirstRead : public ModelMenuTest, public ::testing::WithParamInterface<FirstReadCase>
{
};

TEST_P(ModelMenuFirstRead, NamesTheModelAndStaysClosedUntilTheAnswer)
{
    // Shared ownership, because the lookup runs on a worker thread and holds its own copy of the
    // lambda. The semaphore then lives as long as either side needs it.
    auto gate = std::make_shared<QSemaphore>();
    const bool keyed = GetParam().keyed;
    ai::ConfiguredProviderStore store(
        settings, local, &registry,
        [gate, keyed](const QString &) -> std::optional<QString> {
            // Blocks the worker, not the test thread, so the state before the answer can be
            // examined for as long as needed.
            gate->acquire();
            return keyed ? std::optional<QString>(QStringLiteral("key")) : std::nullopt;
        },
        nullptr, ai::ConfiguredProviderStore::FirstRead::inBackground);
    ChatModelMenuButton button;
    button.setProviderStore(&store);
    EXPECT_EQ(button.labelText(), QStringLiteral("Deep One"));
    EXPECT_FALSE(button.isEnabled());
    // A disabled button ignores click(), so the spy must stay at zero.
    QSignalSpy opened(&button, &QAbstractButton::clicked);
    button.click();
    EXPECT_EQ(opened.count(), 0);

    // Each lookup takes one permit. With 100 available, the test does not depend on how many
    // lookups the store makes for its two providers.
    gate->release(100);
    // The answer comes from another thread, so wait for it before looking at the button.
    ASSERT_TRUE(waitFor([&] { return store.hasRead(); }));
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.labelText(), QString::fromLatin1(GetParam().labelAfter));
    EXPECT_EQ(actionTexts(submenu(button.rebuildMenu(), QStringLiteral("Model"))), GetParam().modelsAfter);
    // The store lives on this stack frame. Waiting for the pool makes sure that no worker is still
    // running when it is destroyed.
    vesk::workerPool()->waitForDone();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ModelMenuFirstRead,
    ::testing::Values(FirstReadCase{"Keyed", true, "Deep One",
                                    {"Test Provider", "Deep One", "Quick One", "-", "Local Server", "Llama 3 (local)",
                                     "Quick One (local)"}},
                      FirstReadCase{"NoKey", false, "No AI provider", {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The chip of an open panel after a change made elsewhere (the AI
// settings, another panel): it names the provider's model the next message
// goes to, or says that no provider can answer.
struct ChipCase
{
    const char *name;
    // Takes both stores because in this fixture they are separate objects, and a change written to
    // one does not appear in the other.
    std::function<void(ai::SettingsStore &, Preferences &)> change;
    QSet<QString> keyedAfter; // providers with a key after the change
    const char *label;
    bool offersSettings;
};

class ModelChipAfterChange : public ModelMenuTest, public ::testing::WithParamInterface<ChipCase>
{
};

TEST_P(ModelChipAfterChange, NamesTheModelThatAnswers)
{
    const ChipCase &c = GetParam();
    // Shared between the test and the lookup, so replacing its contents later changes the answers
    // of a store that already exists.
    auto keyed = std::make_shared<QSet<QString>>(QSet<QString>{QStringLiteral("test-provider"), QStringLiteral("local-llm")});
    ai::ConfiguredProviderStore store(settings, local, &registry, [keyed](const QString &id) -> std::optional<QString> {
        return keyed->contains(id) ? std::optional<QString>(QStringLiteral("key")) : std::nullopt;
    });
    ChatModelMenuButton button;
    button.setProviderStore(&store);
    ASSERT_EQ(button.labelText(), QStringLiteral("Deep One"));

    // In the application the store reads the same settings: it sees the
    // disabled list as soon as the preference changes.
    c.change(settings, Preferences::shared());
    *keyed = c.keyedAfter;
    // The store is asked to read again, but it is not set on the button a second time: the button
    // has to follow the store by itself.
    store.refresh();
    EXPECT_EQ(button.labelText(), QString::fromUtf8(c.label));

    QMenu *menu = button.rebuildMenu();
    // The emptiness check comes first because constFirst() requires an entry.
    const bool offers = !menu->actions().isEmpty() && menu->actions().constFirst()->text() == QStringLiteral("Open AI Settings");
    EXPECT_EQ(offers, c.offersSettings);
    if (offers) {
        // The menu entry does not open a window itself. It sends a request through the shared
        // notifications object, and the argument "ai" says which settings are wanted.
        QSignalSpy asked(&DocumentNotifications::shared(), &DocumentNotifications::settingsWindowRequested);
        menu->actions().constFirst()->trigger();
        ASSERT_EQ(asked.count(), 1);
        EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("ai"));
    }
}

// For cases that leave the keys alone, so a different label can come only from the change to the
// settings.
const QSet<QString> kBoth{QStringLiteral("test-provider"), QStringLiteral("local-llm")};

// In TheChatsProviderLosesItsKey local-llm still has a key, yet the label is "No AI provider". A
// saved choice is not silently moved to another provider, unlike the case where nothing was ever
// picked.
INSTANTIATE_TEST_SUITE_P(
    Changes, ModelChipAfterChange,
    ::testing::Values(
        ChipCase{"ALocalModelChosenInTheSettings",
                 [](ai::SettingsStore &, Preferences &p) {
                     p.setValue(prefkeys::aiProvider, QStringLiteral("local-llm"));
                     p.setValue(prefkeys::aiModel, QStringLiteral("llama-3"));
                 },
                 kBoth, "Llama 3 (local)", false},
        ChipCase{"TheSameIdUnderAnotherProviderIsThatProvidersModel",
                 [](ai::SettingsStore &, Preferences &p) {
                     // After this line the pair still means Quick One of test-provider; the next
                     // line turns the same id into the local model. The label is compared after
                     // both writes.
                     p.setValue(prefkeys::aiModel, QStringLiteral("quick-1"));
                     p.setValue(prefkeys::aiProvider, QStringLiteral("local-llm"));
                 },
                 kBoth, "Quick One (local)", false},
        ChipCase{"AProviderWithoutAModelChoiceGivesItsDefault",
                 [](ai::SettingsStore &, Preferences &p) {
                     // With no saved model, the label comes from the defaultModelId of local-llm,
                     // which is llama-3.
                     p.remove(prefkeys::aiModel);
                     p.setValue(prefkeys::aiProvider, QStringLiteral("local-llm"));
                 },
                 kBoth, "Llama 3 (local)", false},
        ChipCase{"TheModelDisabledInTheSettingsShowsItsId",
                 [](ai::SettingsStore &store, Preferences &p) {
                     // Written to both stores to imitate the application, where they share their
                     // data. The disabled model is no longer offered by name, so the chip falls
                     // back to the raw id.
                     store.setValue(prefkeys::disabledModelIds, QStringList{QStringLiteral("deep-1")});
                     p.setValue(prefkeys::disabledModelIds, QStringList{QStringLiteral("deep-1")});
                 },
                 kBoth, "deep-1", false},
        ChipCase{"TheChatsProviderLosesItsKey", [](ai::SettingsStore &, Preferences &) {}, {QStringLiteral("local-llm")}, "No AI provider",
                 true},
        ChipCase{"NoProviderAtAll", [](ai::SettingsStore &, Preferences &) {}, {}, "No AI provider", true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace vesk::chat_input_test
