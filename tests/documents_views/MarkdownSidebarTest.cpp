// The Markdown tab's sidebar: the item's collections and the related
// groups as tables, the outline's rows and the empty states.

#include "app/common/DocumentAction.h"
#include "documents/MarkdownDocument.h"
#include "documents/views/MarkdownOutlineSidebarView.h"
#include "viewer/DocumentViewModel.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vesk {
namespace {

PDFCollection collection(const char *name, bool smart = false)
{
    PDFCollection c;
    c.id = QUuid::createUuid();
    c.name = QString::fromUtf8(name);
    c.isSmart = smart;
    return c;
}

LibraryItem item(const char *title, QList<PDFCollection> collections = {})
{
    LibraryItem i;
    i.id = QUuid::createUuid();
    i.title = QString::fromUtf8(title);
    i.collections = std::move(collections);
    return i;
}

QStringList titles(const QList<LibraryItem> &items)
{
    QStringList out;
    for (const LibraryItem &i : items)
        out << i.title;
    return out;
}

TEST(MarkdownSidebarGroupsTest, NoItemOrOnlySmartCollectionsGiveNothing)
{
    EXPECT_TRUE(MarkdownOutlineSidebarView::itemCollections(std::nullopt).isEmpty());
    EXPECT_TRUE(MarkdownOutlineSidebarView::collectionGroups(std::nullopt, {item("x")}).isEmpty());
    const LibraryItem smartOnly = item("me", {collection("Smart", true)});
    EXPECT_TRUE(MarkdownOutlineSidebarView::itemCollections(smartOnly).isEmpty());
    EXPECT_TRUE(MarkdownOutlineSidebarView::collectionGroups(smartOnly, {smartOnly, item("y", smartOnly.collections)})
                    .isEmpty());
}

TEST(MarkdownSidebarGroupsTest, TheOnlyMemberGetsOneEmptyGroup)
{
    const LibraryItem me = item("me", {collection("Solo")});
    const QList<MarkdownCollectionGroup> groups = MarkdownOutlineSidebarView::collectionGroups(me, {me, item("other")});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups[0].items.isEmpty());
}

TEST(MarkdownSidebarGroupsTest, TwoCollectionsInOrderShareAThirdItemAndSortByTitle)
{
    const PDFCollection a = collection("A"), b = collection("B"), smart = collection("S", true);
    const LibraryItem me = item("me", {a, smart, b});
    const QList<LibraryItem> all{item("gamma", {a}), me, item("Beta", {a}), item("shared", {b, a}), item("alpha", {a}),
                                 item("elsewhere", {smart})};
    const QList<MarkdownCollectionGroup> groups = MarkdownOutlineSidebarView::collectionGroups(me, all);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].collection.id, a.id);
    EXPECT_EQ(titles(groups[0].items), (QStringList{"alpha", "Beta", "gamma", "shared"}));
    EXPECT_EQ(groups[1].collection.id, b.id);
    EXPECT_EQ(titles(groups[1].items), (QStringList{"shared"}));
}

TEST(MarkdownSidebarGroupsTest, EqualTitlesKeepTheStoreOrder)
{
    const PDFCollection a = collection("A");
    const LibraryItem me = item("me", {a});
    LibraryItem first = item("Same", {a}), second = item("same", {a});
    const QList<MarkdownCollectionGroup> groups = MarkdownOutlineSidebarView::collectionGroups(me, {first, me, second});
    ASSERT_EQ(groups[0].items.size(), 2);
    EXPECT_EQ(groups[0].items[0].id, first.id);
    EXPECT_EQ(groups[0].items[1].id, second.id);
}

class MarkdownSidebarViewTest : public ::testing::Test
{
protected:
    void SetUp() override { m_model = std::make_unique<DocumentViewModel>(ContentType::markdown); }
    std::unique_ptr<DocumentViewModel> m_model;
};

TEST_F(MarkdownSidebarViewTest, TheThirdRowPostsTwo)
{
    m_model->setMarkdownContent(QStringLiteral("# One\n```\n# not\n```\n## Two\ntext\n### Three\n"));
    MarkdownOutlineSidebarView sidebar(m_model.get());
    const QList<QPushButton *> rows = sidebar.findChildren<QPushButton *>(QStringLiteral("headingRow"));
    ASSERT_EQ(rows.size(), 3);
    QSignalSpy posted(&DocumentNotifications::shared(), &DocumentNotifications::markdownScrollToLine);
    rows[2]->click();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0][0].toInt(), 2);
}

TEST_F(MarkdownSidebarViewTest, EmptyStatesAndTenThousandHeadings)
{
    MarkdownOutlineSidebarView sidebar(m_model.get());
    auto title = [&] {
        auto *label = sidebar.findChild<QLabel *>(QStringLiteral("emptyTitle"));
        return label ? label->text() : QString();
    };
    EXPECT_EQ(title(), QStringLiteral("No Headings"));
    sidebar.setActiveTab(MarkdownSidebarTab::collection);
    EXPECT_EQ(title(), QStringLiteral("No Collection"));
    sidebar.setActiveTab(MarkdownSidebarTab::outline);
    QString many;
    for (int i = 0; i < 10000; ++i)
        many += QStringLiteral("## H%1\n").arg(i);
    m_model->setMarkdownContent(many);
    EXPECT_EQ(sidebar.findChildren<QPushButton *>(QStringLiteral("headingRow")).size(), 10000);
}

} // namespace
} // namespace vesk
