// The composer's pure rules: completion items, the popup's filter,
// sections, sizes and placement, the chips' geometry and label cut, and
// the context-menu filter.

#include "ComposerTestSupport.h"

#include "ui/SymbolMap.h"
#include "ui/controls/MenuItemFilter.h"
#include "chat/views/ChatTokenObject.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QTextBoundaryFinder>

namespace vesk::completion_rules_test {

using namespace composer_test;

// --- Items ---------------------------------------------------------------------

TEST(CompletionItem, LibraryItemCarriesItsReference)
{
    // The entry has no attachments, so the payload checked below shows the defaults: content type
    // "pdf" and page count 0.
    LibraryItem plain = libraryEntry(QStringLiteral("K1"), QStringLiteral("On Things"), QStringLiteral("Smith"));
    plain.citeKey = QStringLiteral("smith2020");
    const ChatCompletionItem item = ChatCompletionItem::libraryItem(plain);
    EXPECT_EQ(item.id, QStringLiteral("lib:K1"));
    EXPECT_EQ(item.label, QStringLiteral("On Things"));
    EXPECT_EQ(item.description, QStringLiteral("Smith \u2014 On Things"));
    EXPECT_EQ(item.icon, QStringLiteral("doc.fill"));
    // Library items have no trigger character, so displayLabel has nothing to strip from their
    // titles.
    EXPECT_TRUE(item.trigger.isEmpty());
    ASSERT_EQ(item.kindTag(), ChatCompletionItem::KindTag::libraryReference);
    const auto &payload = std::get<ChatCompletionItem::LibraryRefPayload>(item.kind);
    EXPECT_EQ(payload, (ChatCompletionItem::LibraryRefPayload{QStringLiteral("K1"), QStringLiteral("On Things"),
                                                              QStringLiteral("Smith"), QStringLiteral("smith2020"),
                                                              QStringLiteral("pdf"), 0}));
    EXPECT_EQ(item.sectionTitle(), QStringLiteral("Library"));
}

TEST(CompletionItem, DescriptionAndContentTypeCases)
{
    struct Case
    {
        const char *name;
        QString author;
        QList<Attachment> attachments;
        QString description;
        QString contentType;
        qint64 pageCount;
    };
    Attachment html;
    html.contentType = ContentType::html;
    html.pageCount = 3;
    Attachment audio;
    audio.contentType = ContentType::audio;
    audio.isPrimary = true;
    audio.pageCount = 0;
    // The content type and page count come from the primary attachment, or from the first one when
    // none is primary. With html (3 pages) before a primary audio the result is "audio" and 0, not
    // "html" and 3. An author of two spaces is not trimmed: two spaces and the separator's own
    // make three before the dash.
    const Case cases[] = {
        {"NoAuthor", QString(), {}, QStringLiteral("On Things"), QStringLiteral("pdf"), 0},
        {"SpacesCountAsAuthor", QStringLiteral("  "), {}, QStringLiteral("   \u2014 On Things"), QStringLiteral("pdf"), 0},
        {"FirstAttachmentWithoutPrimary", QStringLiteral("Ada"), {html}, QStringLiteral("Ada \u2014 On Things"),
         QStringLiteral("html"), 3},
        {"PrimaryWins", QString(), {html, audio}, QStringLiteral("On Things"), QStringLiteral("audio"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LibraryItem entry = libraryEntry(QStringLiteral("K"), QStringLiteral("On Things"), c.author);
        entry.attachments = c.attachments;
        const ChatCompletionItem item = ChatCompletionItem::libraryItem(entry);
        EXPECT_EQ(item.description, c.description);
        const auto &payload = std::get<ChatCompletionItem::LibraryRefPayload>(item.kind);
        EXPECT_EQ(payload.contentType, c.contentType);
        EXPECT_EQ(payload.pageCount, c.pageCount);
        // The entries here have no cite key, and it must stay absent instead of turning into an
        // empty string.
        EXPECT_FALSE(payload.citeKey.has_value());
    }
}

// The input is neither sorted nor freed of duplicates. "b" comes before "a" and appears twice, and
// the items must follow it one for one.
TEST(CompletionItem, SkillItemsKeepOrderAndEverySkill)
{
    const std::vector<agent::Skill> skills{skill(QStringLiteral("b"), QStringLiteral("Beta"), QStringLiteral("two")),
                                           skill(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("one")),
                                           skill(QStringLiteral("b"), QStringLiteral("Beta again"))};
    const QList<ChatCompletionItem> items = ChatCompletionItem::skillItems(skills);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(0).id, QStringLiteral("skill:b"));
    EXPECT_EQ(items.at(0).label, QStringLiteral("Beta"));
    EXPECT_EQ(items.at(0).description, QStringLiteral("two"));
    EXPECT_EQ(items.at(0).icon, QStringLiteral("sparkles"));
    EXPECT_EQ(items.at(0).trigger, QStringLiteral("/"));
    EXPECT_EQ(items.at(0).sectionTitle(), QStringLiteral("Skills"));
    // The item carries the whole skill, not only the name and description it displays.
    EXPECT_EQ(std::get<agent::Skill>(items.at(1).kind), skills.at(1));
    EXPECT_EQ(items.at(2).label, QStringLiteral("Beta again"));
    EXPECT_TRUE(ChatCompletionItem::skillItems({}).isEmpty());
}

TEST(CompletionItem, EqualityIsIdAndTrigger)
{
    ChatCompletionItem a = skillChip(QStringLiteral("x"), QStringLiteral("X"));
    // The copy gets another label, icon and even another kind, and still has to compare equal.
    // Code that compares items therefore cannot notice a changed label or payload.
    ChatCompletionItem relabelled = a;
    relabelled.label = QStringLiteral("Other");
    relabelled.icon = QStringLiteral("globe");
    relabelled.kind = ChatCompletionItem::NoteRefPayload{};
    EXPECT_EQ(a, relabelled);
    ChatCompletionItem untriggered = a;
    untriggered.trigger.clear();
    EXPECT_NE(a, untriggered);
    ChatCompletionItem note;
    note.kind = ChatCompletionItem::NoteRefPayload{QUuid::createUuid(), QStringLiteral("n"), QStringLiteral("p")};
    // The section title depends on the kind alone, since this item has neither an id nor a label.
    EXPECT_EQ(note.sectionTitle(), QStringLiteral("Notes"));
}

TEST(CompletionItem, DisplayLabelTable)
{
    struct Case
    {
        QString label;
        QString trigger;
        QString display;
    };
    // Surrounding whitespace goes, then one leading trigger, then the whitespace behind that. "/
    // spaced\n" loses its line break, then the slash, then the space. Only one trigger is removed,
    // so "//double" keeps a slash, and with an empty trigger "/path/like" stays whole. A label
    // that is only the trigger ends up empty.
    const Case cases[] = {
        {QStringLiteral("/summarize "), QStringLiteral("/"), QStringLiteral("summarize")},
        {QStringLiteral(" /summarize"), QStringLiteral("/"), QStringLiteral("summarize")},
        {QStringLiteral("/ spaced\n"), QStringLiteral("/"), QStringLiteral("spaced")},
        {QStringLiteral("Attention"), QString(), QStringLiteral("Attention")},
        {QStringLiteral("/path/like"), QString(), QStringLiteral("/path/like")},
        {QStringLiteral("//double"), QStringLiteral("/"), QStringLiteral("/double")},
        {QStringLiteral("/"), QStringLiteral("/"), QString()},
        {QString(), QStringLiteral("/"), QString()},
    };
    for (const Case &c : cases) {
        ChatCompletionItem item;
        item.label = c.label;
        item.trigger = c.trigger;
        EXPECT_EQ(item.displayLabel(), c.display) << c.label.toStdString();
    }
}

// --- Popup rules ------------------------------------------------------------------

TEST(CompletionPopupRules, FilterMatchesAnyTextLowercasedInOrder)
{
    QList<ChatCompletionItem> items = threeSkills();
    items.append(libraryChip(QStringLiteral("K"), QStringLiteral("Attention Is All"), QStringLiteral("Vaswani")));
    // Returns the ids in the order of the filtered list, so each comparison covers both what
    // matched and how it is ordered.
    const auto ids = [&](const QString &query) {
        QStringList found;
        for (const ChatCompletionItem &item : ChatCompletionPanel::filterItems(items, query))
            found.append(item.id);
        return found;
    };
    EXPECT_EQ(ids(QString()).size(), 4);
    EXPECT_EQ(ids(QStringLiteral("SUM")), QStringList{QStringLiteral("skill:summarize")});
    EXPECT_EQ(ids(QStringLiteral("/ex")), QStringList{QStringLiteral("skill:explain")}); // trigger + label
    EXPECT_EQ(ids(QStringLiteral("vaswani")), QStringList{QStringLiteral("lib:K")});      // description
    EXPECT_EQ(ids(QStringLiteral("e")).size(), 4);                                       // kept in order
    EXPECT_EQ(ids(QStringLiteral("e")).first(), QStringLiteral("skill:summarize"));
    EXPECT_EQ(ids(QStringLiteral(" me")), QStringList{QStringLiteral("skill:quiz")}); // not trimmed
    EXPECT_TRUE(ids(QStringLiteral(".*")).isEmpty());                                  // no patterns
    EXPECT_TRUE(ids(QStringLiteral("(")).isEmpty());
    // A query far longer than any of the item texts simply matches nothing.
    EXPECT_TRUE(ids(QString(10000, u'x')).isEmpty());
}

TEST(CompletionPopupRules, SectionsAreRunsOfOneKind)
{
    const ChatCompletionItem s1 = skillChip(QStringLiteral("a"), QStringLiteral("A"));
    const ChatCompletionItem s2 = skillChip(QStringLiteral("b"), QStringLiteral("B"));
    const ChatCompletionItem lib = libraryChip(QStringLiteral("K"), QStringLiteral("Paper"));
    using Section = ChatCompletionPanel::Section;
    // A section holds its title, the index of its first item and its number of items. Here the
    // library section starts at index 2 and has 1 item.
    EXPECT_EQ(ChatCompletionPanel::sections({s1, s2, lib}),
              (QList<Section>{{QStringLiteral("Skills"), 0, 2}, {QStringLiteral("Library"), 2, 1}}));
    // Items of one kind that are not adjacent are not brought together, so a title can occur
    // twice. Each section stays one unbroken range of indexes into the item list.
    EXPECT_EQ(ChatCompletionPanel::sections({s1, lib, s2}),
              (QList<Section>{{QStringLiteral("Skills"), 0, 1},
                              {QStringLiteral("Library"), 1, 1},
                              {QStringLiteral("Skills"), 2, 1}}));
    EXPECT_TRUE(ChatCompletionPanel::sections({}).isEmpty());
}

TEST(CompletionPopupRules, WidthsAndHeights)
{
    // Widths are held between 300 and 680, and a value within that range passes unchanged.
    EXPECT_EQ(ChatCompletionPanel::clampedWidth(200), 300);
    EXPECT_EQ(ChatCompletionPanel::clampedWidth(900), 680);
    EXPECT_EQ(ChatCompletionPanel::clampedWidth(528), 528);
    // 30 rows x 28 + 1 heading x 22 + 20 = 882. This is the full height of the content, and the
    // limit of 640 is applied only in placement.
    EXPECT_EQ(ChatCompletionPanel::contentHeight(30, 1), 882);
    EXPECT_EQ(ChatCompletionPanel::contentHeight(3, 2), 3 * 28 + 2 * 22 + 20);
    // An empty list does not follow the formula, which would give 20. It gets the fixed height 66
    // instead.
    EXPECT_EQ(ChatCompletionPanel::contentHeight(0, 0), 66);
}

// The anchor is the point the popup's bottom left corner aims for. When there is room, the top is
// the anchor's y less the height.
struct PlacementCase
{
    const char *name;
    QPointF anchor;
    qreal width;
    qsizetype items;
    QRectF expected;
};

class CompletionPlacementTest : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P(CompletionPlacementTest, StaysInsideTheWindow)
{
    const PlacementCase &c = GetParam();
    const QRectF window(0, 0, 800, 600);
    // A heading is counted only when there are items, because it adds 22 to the height. With no
    // items the section count is 0.
    const QRectF frame = ChatCompletionPanel::placement(c.anchor, c.width, window, c.items, c.items > 0 ? 1 : 0);
    EXPECT_EQ(frame, c.expected);
    // The window is 800 x 600 and the popup keeps 8 away from each edge, so it must lie within 8
    // to 792 across and 8 to 592 down.
    EXPECT_GE(frame.left(), 8);
    EXPECT_LE(frame.right(), 792);
    EXPECT_GE(frame.top(), 8);
    EXPECT_LE(frame.bottom(), 592);
}

// Two items need 2 x 28 + 22 + 20 = 98, the height in the last three rows. At the right edge x
// becomes 792 - 300 = 492. Below the window the bottom is held at 592, so the top is 494. Five
// items would need 182, but the little room reduces them to the minimum of 66.
INSTANTIATE_TEST_SUITE_P(
    Rules, CompletionPlacementTest,
    ::testing::Values(
        // 3 x 28 + 22 + 20 = 126 grows up from the anchor.
        PlacementCase{"RoomAbove", {86, 480}, 528, 3, {86, 354, 528, 126}},
        // Room 50 - 16 = 34 < 66: 66 high, pushed down over the anchor.
        PlacementCase{"LittleRoom", {100, 50}, 400, 5, {100, 8, 400, 66}},
        PlacementCase{"NoMatchesIs66", {100, 300}, 400, 0, {100, 234, 400, 66}},
        PlacementCase{"LeftEdge", {-6, 400}, 300, 2, {8, 400 - 98, 300, 98}},
        PlacementCase{"RightEdge", {700, 400}, 300, 2, {492, 400 - 98, 300, 98}},
        PlacementCase{"BelowTheWindow", {100, 650}, 300, 2, {100, 592 - 98, 300, 98}}),
    [](const ::testing::TestParamInfo<PlacementCase> &info) { return std::string(info.param.name); });

TEST(CompletionPopupRules, ThirtySkillsGive640WhenThereIsRoom)
{
    // The content needs 882 and the room above the anchor is 780 - 16 = 764, so the limit of 640
    // decides. The bottom stays at the anchor, which puts the top at 140.
    const QRectF frame = ChatCompletionPanel::placement({86, 780}, 528, QRectF(0, 0, 800, 900), 30, 1);
    EXPECT_EQ(frame.height(), 640);
    EXPECT_EQ(frame.bottom(), 780);
}

TEST(CompletionPopupRules, TintsByKind)
{
    ChatCompletionItem note;
    note.kind = ChatCompletionItem::NoteRefPayload{};
    EXPECT_EQ(ChatCompletionPanel::tintColor(libraryChip(QStringLiteral("K"), QStringLiteral("P"))), QColor(0xFF, 0x95, 0x00));
    EXPECT_EQ(ChatCompletionPanel::tintColor(note), QColor(0x34, 0xC7, 0x59));
    // The other two kinds have fixed colours. A skill takes the tint that follows the palette, so
    // it is compared with the function and not with a constant.
    EXPECT_EQ(ChatCompletionPanel::tintColor(skillChip(QStringLiteral("s"), QStringLiteral("S"))), ChatTokenObject::tint());
}

// --- Chips ---------------------------------------------------------------------------

TEST(TokenChip, WidthsFollowTheLabel)
{
    // Measured with the chip's own font, since text widths differ from one system to another and
    // fixed numbers would not hold.
    const QFontMetricsF metrics(ChatTokenObject::chipFont());
    ChatCompletionItem item = skillChip(QStringLiteral("a"), QStringLiteral("Attention"));
    EXPECT_EQ(ChatTokenObject::cellSize(item).width(), std::ceil(metrics.horizontalAdvance(item.label) + 33));
    item.label = QString(200, u'W');
    // The label is limited to 160, and with the 33 of the other parts the widest chip is 193.
    EXPECT_EQ(ChatTokenObject::cellSize(item).width(), 193);
    item.label.clear();
    // With no label only the fixed 33 remains, so that part is always there.
    EXPECT_EQ(ChatTokenObject::cellSize(item).width(), 33);
    // The line height counts as at least 18, even for a smaller font, and 4 is added before
    // rounding up.
    EXPECT_EQ(ChatTokenObject::cellSize(item).height(), std::ceil(std::max<qreal>(metrics.height(), 18) + 4));
}

// The cut must hold for any font, so no expected text is written down. The test checks instead
// that the cut is a beginning of the label, fits in 160, falls between graphemes and could not
// have been longer.
TEST(TokenChip, LongLabelsAreCutAtGraphemesWithAnEllipsis)
{
    const QFontMetricsF metrics(ChatTokenObject::chipFont());
    // Vowel points combine with the letter before them, so the 8 UTF-16 units are only 5 graphemes
    // with the space. A cut by units could part a letter from its points.
    const QString hebrew = QStringLiteral("\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD ");
    const QString emoji = QStringLiteral("\U0001F469\u200D\U0001F52C ");
    const QString labels[] = {QString(5000, u'm'), hebrew.repeated(60), emoji.repeated(80),
                              QStringLiteral("Attention Is All You Need, and then some more words to cut")};
    for (const QString &label : labels) {
        const QString cut = ChatTokenObject::truncatedLabel(label);
        ASSERT_TRUE(cut.endsWith(u'\u2026'));
        // The ellipsis is a single QChar, so removing one leaves the part kept from the label.
        const QString kept = cut.chopped(1);
        EXPECT_TRUE(label.startsWith(kept));
        // The width includes the ellipsis, so the text itself gets less than 160.
        EXPECT_LE(metrics.horizontalAdvance(cut), 160);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, label);
        finder.setPosition(kept.size());
        EXPECT_TRUE(finder.isAtBoundary()) << "cut inside a grapheme";
        // The longest cut: one more grapheme does not fit.
        finder.toNextBoundary();
        // Adds the next grapheme and the ellipsis to show that this no longer fits. Without this
        // check a cut that kept almost nothing would pass too.
        EXPECT_GT(metrics.horizontalAdvance(label.left(finder.position()) + u'\u2026'), 160);
    }
    // A label that fits comes back unchanged and without an ellipsis, and so does an empty one.
    EXPECT_EQ(ChatTokenObject::truncatedLabel(QStringLiteral("Short")), QStringLiteral("Short"));
    EXPECT_EQ(ChatTokenObject::truncatedLabel(QString()), QString());
}

TEST(TokenChip, SymbolPrefersTheFilledForm)
{
    // The cases below depend on the symbol map having a filled folder and no filled globe. If that
    // changed, these two lines would fail first and point to the cause.
    ASSERT_TRUE(SymbolMap::shared().contains(QStringLiteral("folder.fill")));
    ASSERT_FALSE(SymbolMap::shared().contains(QStringLiteral("globe.fill")));
    // Tries the name with ".fill" first, then the plain name. "folder" becomes "folder.fill",
    // while "globe" has no filled form and stays.
    EXPECT_EQ(ChatTokenObject::symbolName(QStringLiteral("folder")), QStringLiteral("folder.fill"));
    EXPECT_EQ(ChatTokenObject::symbolName(QStringLiteral("doc.fill")), QStringLiteral("doc.fill"));
    EXPECT_EQ(ChatTokenObject::symbolName(QStringLiteral("globe")), QStringLiteral("globe"));
    EXPECT_EQ(ChatTokenObject::symbolName(QStringLiteral("sparkles")), QStringLiteral("sparkles"));
    // A name the map does not know in either form gives no value, and neither does an empty name.
    EXPECT_FALSE(ChatTokenObject::symbolName(QStringLiteral("no.such.symbol")).has_value());
    EXPECT_FALSE(ChatTokenObject::symbolName(QString()).has_value());
}

TEST(TokenChip, TintFollowsTheAccentAtEveryPaint)
{
    // The palette belongs to the whole application, so it has to be put back or the tests that run
    // later would see these colours.
    const QPalette saved = QApplication::palette();
    // With an empty label there is no text to paint, and the chip is 33 wide, so the pixel read
    // below is at x = 16.
    const ChatCompletionItem item = skillChip(QStringLiteral("a"), QString());
    const QSizeF size = ChatTokenObject::cellSize(item);
    const auto paintedTop = [&](const QColor &accent) {
        QPalette palette = saved;
        palette.setColor(QPalette::Highlight, accent);
        QApplication::setPalette(palette);
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        // Starts fully transparent, so any alpha found later was painted by the chip.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ChatTokenObject::paintChip(painter, QRectF(QPointF(0, 0), size), item);
        // Painting has to be ended before the pixels are read.
        painter.end();
        // The outline along the top edge, clear of the rounded corners.
        return image.pixelColor(int(size.width()) / 2, 0);
    };
    const QColor red = paintedTop(Qt::red);
    // A second accent in the same process: a tint remembered from the first paint would come out
    // red again.
    const QColor blue = paintedTop(Qt::blue);
    QApplication::setPalette(saved);
    EXPECT_GT(red.alpha(), 0);
    // Only the stronger channel is compared, because the outline is translucent and mixed, so its
    // exact colour is not the accent.
    EXPECT_GT(red.red(), red.blue());
    EXPECT_GT(blue.blue(), blue.red());

    QPalette palette = saved;
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    // Both colours that go into the tint are fixed here, so the mix can be worked out by hand
    // whatever the system palette is.
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
    QApplication::setPalette(palette);
    const QColor tint = ChatTokenObject::tint();
    QApplication::setPalette(saved);
    // Half the accent and half of black at 0.35, alpha included.
    EXPECT_NEAR(tint.blueF(), 0.5, 0.01);
    // The alpha is the mean of 1.0 and 0.35, which is 0.675. The tolerance absorbs the rounding of
    // the colour components.
    EXPECT_NEAR(tint.alphaF(), (1.0 + 0.35) / 2, 0.01);
}

// --- Context menu filter ----------------------------------------------------------------

TEST(MenuItemFilter, TitlesWithoutMnemonics)
{
    // Everything from the tab on is the shortcut and goes, and a single "&" only marks the
    // mnemonic. A doubled "&&" stands for a real ampersand and leaves one.
    EXPECT_EQ(menuTitleWithoutMnemonic(QStringLiteral("Cu&t\tCtrl+X")), QStringLiteral("Cut"));
    EXPECT_EQ(menuTitleWithoutMnemonic(QStringLiteral("&Select All")), QStringLiteral("Select All"));
    EXPECT_EQ(menuTitleWithoutMnemonic(QStringLiteral("Fish && Chips")), QStringLiteral("Fish & Chips"));
    EXPECT_EQ(menuTitleWithoutMnemonic(QString()), QString());
}

TEST(MenuItemFilter, RemovesExcludedEntriesAndKeepsOrder)
{
    QMenu menu;
    QAction *cut = menu.addAction(QStringLiteral("Cu&t\tCtrl+X"));
    QAction *separator = menu.addSeparator();
    QAction *search = menu.addAction(QStringLiteral("Search With Google"));
    // A submenu appears in its parent as an action of its own, so the expected list further down
    // names it by menuAction().
    QMenu *spelling = menu.addMenu(QStringLiteral("Spelling and Grammar"));
    // The title includes the word in question, so it differs from one word to the next. It must go
    // all the same.
    QAction *unlearn = menu.addAction(QStringLiteral("Unlearn Spelling \u201Cfoo\u201D"));
    QAction *services = menu.addAction(QStringLiteral("Services"));
    // This entry and "Search with Google" differ from excluded titles only in case, and both must
    // stay.
    QAction *lowercase = menu.addAction(QStringLiteral("services"));
    QAction *searchLower = menu.addAction(QStringLiteral("Search with Google"));
    QAction *copy = menu.addAction(QStringLiteral("&Copy"));
    QAction *separator2 = menu.addSeparator();

    QList<QAction *> items = menu.actions();
    // Works on the list taken from the menu and returns how many entries stay. Those come first in
    // their old order, and the removed ones remain in the tail, so no action is lost from the
    // list.
    const qsizetype kept = removeExcludedMenuItems(items, ChatInputTextView::excludedMenuTitles());
    // Exact, case-sensitive titles; separators stay.
    ASSERT_EQ(kept, 6);
    EXPECT_EQ(items.mid(0, kept), (QList<QAction *>{cut, separator, lowercase, searchLower, copy, separator2}));
    QList<QAction *> removed = items.mid(kept);
    QList<QAction *> expected{search, spelling->menuAction(), unlearn, services};
    // The order of the removed entries is not part of the rule. Both lists are sorted by pointer
    // so that only their contents are compared.
    std::sort(removed.begin(), removed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
}

} // namespace vesk::completion_rules_test
