// The skills tab offscreen: the bar, the filter, the empty state and
// fonts, the items' trailing controls, the detail view's actions, the
// program rows against a local server, the value rows on the test keyring,
// and the tiles.
#include "support/ReplayServer.h"
#include "SkillsTestSupport.h"

#include "VeskAI/KeychainService.h"
#include "VeskAI/QtKeychainStore.h"
#include "VeskAI/SecretStore.h"
#include "ui/VeskStyle.h"
#include "library/support/Preferences.h"
#include "settings/views/BinRow.h"

#include <QAbstractButton>
#include <QMessageBox>
#include "settings/views/EnvRow.h"
#include "settings/views/SkillCatalogGrid.h"
#include "settings/views/SkillCatalogItem.h"
#include "settings/views/SkillCatalogSection.h"
#include "settings/views/SkillDetailView.h"
#include "settings/views/SkillIconTile.h"
#include "settings/views/SkillManagementView.h"
#include "settings/views/SkillToggleSwitch.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest/QTest>
// After <QTest>: waits that time out fail the test.
#include "support/QtWaits.h"

namespace vesk::skills_view_test {

using namespace skills_test;
using agent::AgentSkill;

// Catches "Open Folder" instead of a file manager.
class UrlCatcher final : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class Refusing final : public ai::SecretStore
{
public:
    ai::SecretReadResult read(const QString &name) override { return ai::QtKeychainStore::shared().read(name); }
    ai::SecretStatus write(const QString &, const QByteArray &) override { return ai::SecretStatus::Denied; }
    ai::SecretStatus remove(const QString &name) override { return ai::QtKeychainStore::shared().remove(name); }
};

class SkillsPage : public SkillFolders
{
protected:
    SkillsPage()
    {
        makeSkill(builtInFolder() + "/summarize", "summarize", "Summaries", R"({"version": "2.0"})");
        makeSkill(builtInFolder() + "/latex", "latex", "Formulas", R"({"version": "1.0"})");
        makeSkill(builtInFolder() + "/web-import", "web-import", "Pages",
                  R"({"version": "1.0", "requires": {"bins": [{"name": "no-such-program-h60"}]}})");
        makeSkill(userFolder() + "/summarize", "summarize", "Old", R"({"version": "1.0"})");
        makeSkill(userFolder() + "/web-import", "web-import", "Pages", R"({"version": "1.0"})");
        makeSkill(userFolder() + "/mine", "mine", "My own", R"({"enabled": false})");
        QDesktopServices::setUrlHandler("file", &catcher, "open");
    }
    ~SkillsPage() override
    {
        QDesktopServices::unsetUrlHandler("file");
        ai::KeychainService::setStore(nullptr);
        Preferences::shared().remove(prefkeys::globalFontFamily);
        for (const char *skill : {"mine", "other"})
            for (const char *name : {"TOKEN", "OPTIONAL"})
                ai::KeychainService::deleteSkillEnvValue(skill, name);
    }
    void show()
    {
        page = std::make_unique<SkillManagementView>(nullptr, builtInFolder());
        page->resize(900, 700);
        page->show();
        page->appear();
    }
    [[nodiscard]] AgentSkill skill(const QString &name) const
    {
        for (const AgentSkill &s : page->model().catalogSkills())
            if (s.name == name)
                return s;
        return {};
    }

    UrlCatcher catcher;
    std::unique_ptr<SkillManagementView> page;
};

TEST_F(SkillsPage, TheClearButtonFollowsTheSearchText)
{
    show();
    EXPECT_TRUE(page->clearButton()->isHidden());
    QTest::keyClicks(page->searchField(), "l");
    EXPECT_EQ(page->model().searchText(), "l");
    EXPECT_FALSE(page->clearButton()->isHidden());
    page->clearButton()->click();
    EXPECT_EQ(page->searchField()->text(), "");
    EXPECT_TRUE(page->clearButton()->isHidden());
}

TEST_F(SkillsPage, TheFilterMenuMarksTheCurrentCase)
{
    show();
    const QList<QAction *> actions = page->filterMenu()->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "All");
    actions[1]->trigger();
    EXPECT_EQ(page->filterButton()->text(), "Added");
    actions[3]->trigger();
    EXPECT_EQ(page->filterButton()->text(), "Needs Setup");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(actions[i]->property("isCurrentFilter").toBool(), i == 3) << i;
}

TEST_F(SkillsPage, ASearchWithoutMatchesShowsTheEmptyStateUnderTheBar)
{
    show();
    EXPECT_EQ(page->sections().size(), 3);
    QTest::keyClicks(page->searchField(), "zzz");
    EXPECT_TRUE(page->sections().isEmpty());
    EXPECT_FALSE(page->emptyState()->isHidden());
    EXPECT_EQ(page->emptyTitle()->text(), "No skills found");
    EXPECT_FALSE(page->searchField()->isHidden());
    EXPECT_EQ(page->emptyTitle()->font().pixelSize(), 13); // globalFontSize 14
}

TEST_F(SkillsPage, SerifFamilyChangesTheLargeTexts)
{
    Preferences::shared().setValue(prefkeys::globalFontFamily, QStringLiteral("serif"));
    show();
    EXPECT_EQ(page->headerLabel()->font().styleHint(), QFont::Serif);
    Preferences::shared().setValue(prefkeys::globalFontFamily, QStringLiteral("sans-serif"));
    SkillManagementView other(nullptr, builtInFolder());
    EXPECT_NE(other.headerLabel()->font().styleHint(), QFont::Serif);
}

TEST_F(SkillsPage, OpenFolderCreatesTheFolderFirst)
{
    show();
    page->openFolderButton()->click();
    EXPECT_TRUE(QFileInfo(userFolder()).isDir());
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(userFolder()));
}

TEST_F(SkillsPage, EachItemShowsTheControlOfItsState)
{
    show();
    SkillCatalogItem *latex = page->item("latex");      // not installed
    SkillCatalogItem *summarize = page->item("summarize"); // update
    SkillCatalogItem *mine = page->item("mine");        // installed, off
    SkillCatalogItem *web = page->item("web-import");   // installed, program missing
    ASSERT_TRUE(latex && summarize && mine && web);
    EXPECT_FALSE(latex->addButton()->isHidden());
    EXPECT_TRUE(latex->toggle()->isHidden());
    EXPECT_EQ(latex->addButton()->toolTip(), "Add skill");
    EXPECT_FALSE(summarize->updateMark()->isHidden());
    EXPECT_TRUE(summarize->toggle()->isHidden());
    EXPECT_TRUE(summarize->setupDot()->isHidden());
    EXPECT_FALSE(mine->toggle()->isHidden());
    EXPECT_FALSE(mine->toggle()->isChecked());
    EXPECT_EQ(mine->toggle()->toolTip(), "Enable skill");
    EXPECT_TRUE(mine->tile()->isFaded());
    QTRY_VERIFY_WITH_TIMEOUT(!web->setupDot()->isHidden(), 10000);
    EXPECT_EQ(web->setupDot()->toolTip(), "Setup required");

    latex->addButton()->click();
    QTRY_VERIFY(page->model().isInstalled("latex"));
    QTRY_VERIFY(!page->item("latex")->toggle()->isHidden());
    page->item("mine")->toggle()->click();
    QTRY_VERIFY(!page->model().isDisabled("mine"));
    EXPECT_EQ(page->item("mine")->toggle()->toolTip(), "Disable skill");
}

TEST_F(SkillsPage, TheDetailViewOffersTheActionsOfItsState)
{
    show();
    QTest::mouseClick(page->item("latex"), Qt::LeftButton, {}, QPoint(60, 10));
    QTRY_VERIFY(page->detailView());
    EXPECT_FALSE(page->searchField()->isVisibleTo(page.get()));
    SkillDetailView *detail = page->detailView();
    ASSERT_TRUE(detail->addButton());
    EXPECT_FALSE(detail->removeButton());
    EXPECT_FALSE(detail->addedLabel());
    EXPECT_TRUE(detail->noRequirementsLabel());
    detail->addButton()->click();
    QTRY_VERIFY(page->detailView() && page->detailView()->removeButton());
    EXPECT_FALSE(page->detailView()->updateButton());
    EXPECT_TRUE(page->detailView()->addedLabel());
    page->detailView()->removeButton()->click();
    // A built-in skill stays open as not installed.
    QTRY_VERIFY(page->detailView() && page->detailView()->addButton());
    page->detailView()->backButton()->click();
    QTRY_VERIFY(!page->detailView());
    EXPECT_TRUE(page->searchField()->isVisibleTo(page.get()));

    page->model().selectSkill(skill("summarize"));
    ASSERT_TRUE(page->detailView());
    ASSERT_TRUE(page->detailView()->updateButton());
    page->detailView()->updateButton()->click();
    QTRY_VERIFY(page->detailView() && !page->detailView()->updateButton());
    EXPECT_EQ(page->model().installedVersions().value("summarize"), "2.0");

    page->model().selectSkill(skill("mine"));
    page->detailView()->removeButton()->click();
    QTRY_VERIFY(!page->detailView()); // a personal skill leaves the catalogue
    EXPECT_FALSE(page->item("mine"));
}

// A catalogue longer than the view: items exist only for the rows in
// view and are reused as rows come and go.
class LongCatalogue : public SkillFolders
{
protected:
    static constexpr int kSkills = 60;
    LongCatalogue()
    {
        for (int i = 0; i < kSkills; ++i)
            makeSkill(builtInFolder() + "/" + name(i), name(i), "Skill " + QString::number(i), R"({"version": "1.0"})");
        page = std::make_unique<SkillManagementView>(nullptr, builtInFolder());
        page->resize(900, 700);
        page->show();
        page->appear();
    }
    static QString name(int i) { return QStringLiteral("skill-%1").arg(i, 2, 10, QLatin1Char('0')); }
    [[nodiscard]] QScrollBar *bar() const { return page->scrollArea()->verticalScrollBar(); }
    // The rows the viewport holds, and one more above and below.
    [[nodiscard]] int itemsAtMost() const
    {
        const int reach = page->grid()->rowHeight() + SkillCatalogGrid::kRowSpacing;
        return 2 * (page->scrollArea()->viewport()->height() / reach + 3);
    }
    [[nodiscard]] std::vector<int> madeIndexes() const
    {
        std::vector<int> made;
        for (int i = 0; i < kSkills; ++i)
            if (page->item(name(i)))
                made.push_back(i);
        return made;
    }

    std::unique_ptr<SkillManagementView> page;
};

TEST_F(LongCatalogue, OnlyTheRowsInViewHaveItems)
{
    QTRY_VERIFY(bar()->maximum() > 0);
    ASSERT_EQ(page->sections().size(), 1);
    EXPECT_EQ(page->sections()[0]->skills().size(), size_t(kSkills));
    EXPECT_TRUE(page->item(name(0)));
    EXPECT_FALSE(page->item(name(kSkills - 1)));
    EXPECT_LE(page->grid()->madeItemCount(), itemsAtMost());
    EXPECT_EQ(page->item(name(1))->geometry().top(), page->item(name(0))->geometry().top()); // two columns
    EXPECT_GT(page->item(name(1))->geometry().left(), page->item(name(0))->geometry().right());

    bar()->setValue(bar()->maximum());
    EXPECT_TRUE(page->item(name(kSkills - 1)));
    EXPECT_FALSE(page->item(name(0)));
    EXPECT_LE(page->grid()->madeItemCount(), itemsAtMost());
    EXPECT_TRUE(page->item(name(kSkills - 1))->isVisible());
}

TEST_F(LongCatalogue, AReusedItemActsOnTheSkillItShowsNow)
{
    QTRY_VERIFY(bar()->maximum() > 0);
    // Once down and back: the widgets made then serve every later scroll.
    bar()->setValue(bar()->maximum());
    bar()->setValue(0);
    const QList<SkillCatalogItem *> widgets = page->grid()->findChildren<SkillCatalogItem *>();
    const QSet<SkillCatalogItem *> first(widgets.begin(), widgets.end());
    bar()->setValue(bar()->maximum());
    SkillCatalogItem *last = page->item(name(kSkills - 1));
    ASSERT_TRUE(last);
    EXPECT_TRUE(first.contains(last)); // a widget that showed another skill
    EXPECT_EQ(page->grid()->findChildren<SkillCatalogItem *>().size(), widgets.size());
    EXPECT_EQ(last->titleLabel()->text(), skills_page::skillDisplayName(name(kSkills - 1)));

    last->addButton()->click();
    QTRY_VERIFY(page->model().isInstalled(name(kSkills - 1)));
    EXPECT_EQ(page->model().installedNames().size(), 1);
    QTRY_VERIFY(!page->item(name(kSkills - 1))->toggle()->isHidden());
    page->item(name(kSkills - 1))->toggle()->click();
    QTRY_VERIFY(page->model().isDisabled(name(kSkills - 1)));
    EXPECT_EQ(page->model().disabledNames().size(), 1);

    QTest::mouseClick(page->item(name(kSkills - 2)), Qt::LeftButton, {}, QPoint(60, 10));
    QTRY_VERIFY(page->detailView());
    EXPECT_EQ(page->model().selectedSkillName(), name(kSkills - 2));
}

TEST_F(LongCatalogue, TabWalksTheItemsInReadingOrderIntoRowsNotYetMade)
{
    QTRY_VERIFY(bar()->maximum() > 0);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    // Down and back, so the items were reused out of their first order.
    bar()->setValue(bar()->maximum());
    bar()->setValue(0);
    const int lastMade = madeIndexes().back();
    ASSERT_LT(lastMade + 2, kSkills);
    SkillCatalogItem *from = page->item(name(lastMade - 1));
    from->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), from);
    QTest::keyClick(from, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), from->addButton());
    for (int i = lastMade; i < lastMade + 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(page->item(name(i))) << i;
        EXPECT_EQ(QApplication::focusWidget(), page->item(name(i))) << i;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), page->item(name(i))->addButton()) << i;
    }
    EXPECT_GT(bar()->value(), 0); // scrolled to the focused item
    EXPECT_TRUE(page->item(name(lastMade + 4)) || page->item(name(lastMade + 5)));

    // Space on the add button adds that skill; Return on the item opens it.
    const QString focused = name(lastMade + 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(page->model().isInstalled(focused));
    page->item(focused)->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(page->item(focused), Qt::Key_Return);
    QTRY_VERIFY(page->detailView());
    EXPECT_EQ(page->model().selectedSkillName(), focused);
}

TEST_F(LongCatalogue, TheFocusedItemKeepsItsSkillWhenScrolledAway)
{
    QTRY_VERIFY(bar()->maximum() > 0);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    SkillCatalogItem *first = page->item(name(0));
    first->addButton()->setFocus(Qt::TabFocusReason);
    bar()->setValue(bar()->maximum());
    EXPECT_EQ(page->item(name(0)), first);
    EXPECT_EQ(first->state().skill.name, name(0));
    EXPECT_EQ(QApplication::focusWidget(), first->addButton());
    EXPECT_LE(page->grid()->madeItemCount(), itemsAtMost() + 1);
}

// Program rows.
class BinRows : public SkillFolders
{
protected:
    static agent::BinRequirement shell()
    {
        agent::BinRequirement bin;
        bin.name = "sh";
        bin.searchPaths = std::vector<QString>{"/bin/sh"};
        return bin;
    }
    // A program looked for only in the test's program folder, downloaded
    // from the server.
    agent::BinRequirement installable(const QString &name)
    {
        agent::BinRequirement bin;
        bin.name = name;
        bin.searchPaths = std::vector<QString>{home.path() + "/bin/" + name};
        bin.install = agent::InstallMethod{.url = server.url("/" + name).toString()};
        return bin;
    }
    ToolResolver::InstallOptions options()
    {
        ToolResolver::InstallOptions o;
        o.allowLoopbackHttp = true;
        return o;
    }
    // The confirmation a download without a checksum asks for, once shown.
    QMessageBox *confirmation(BinRow &row)
    {
        QMessageBox *box = nullptr;
        [&] { QTRY_VERIFY_WITH_TIMEOUT((box = row.findChild<QMessageBox *>("uncheckedDownloadConfirmation")), 20000); }();
        return box;
    }
    void answer(QMessageBox *box, const QString &buttonText)
    {
        for (QAbstractButton *button : box->buttons())
            if (button->text() == buttonText) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << buttonText.toStdString();
    }
    test::ReplayServer server;
};

TEST_F(BinRows, AFoundProgramShowsItsPathAndVersionAndNoInstall)
{
    agent::BinRequirement bin = shell();
    bin.versionArgs = std::vector<QString>{"-c", "echo 5.2.1"};
    bin.install = agent::InstallMethod{.url = "https://example.org/sh"};
    BinRow row(bin, 0, options());
    EXPECT_TRUE(row.isChecking());
    QTRY_VERIFY_WITH_TIMEOUT(!row.isChecking(), 10000);
    EXPECT_EQ(row.foundPath(), "/bin/sh");
    EXPECT_EQ(row.versionLabel()->text(), "5.2.1");
    EXPECT_TRUE(row.installButton()->isHidden());
    BinRow plain(shell(), 0, options());
    QTRY_VERIFY_WITH_TIMEOUT(!plain.isChecking(), 10000);
    EXPECT_TRUE(plain.versionLabel()->isHidden());
}

TEST_F(BinRows, AMissingProgramWithoutInstallMethodOffersNothing)
{
    agent::BinRequirement bin;
    bin.name = "no-such-program-h60";
    BinRow row(bin, 0, options());
    QTRY_VERIFY_WITH_TIMEOUT(!row.isChecking(), 10000);
    EXPECT_FALSE(row.foundPath());
    EXPECT_TRUE(row.installButton()->isHidden());
}

TEST_F(BinRows, InstallingFromTheServerTurnsTheRowGreenAfterARefresh)
{
    server.enqueue(test::ReplayServer::Response::body(200, "#!/bin/sh\necho tool 1.0\n", "application/octet-stream"));
    BinRow row(installable("h60-tool"), 0, options());
    QTRY_VERIFY_WITH_TIMEOUT(!row.isChecking(), 10000);
    ASSERT_FALSE(row.installButton()->isHidden());
    QSignalSpy installed(&row, &BinRow::installed);
    row.installButton()->click();
    // Installing, or already asking (the refusal can come back at once).
    EXPECT_TRUE(row.isInstalling() || row.findChild<QMessageBox *>("uncheckedDownloadConfirmation"));
    // No checksum is pinned: the row asks first, naming the address.
    QMessageBox *box = confirmation(row);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().contains(server.url("/h60-tool").toString())) << box->text().toStdString();
    EXPECT_EQ(server.requestCount(), 0);
    answer(box, "Install Anyway");
    QTRY_VERIFY_WITH_TIMEOUT(!row.isInstalling(), 20000);
    EXPECT_EQ(installed.count(), 1);
    EXPECT_FALSE(row.installError());
    row.setRefreshToken(1);
    QTRY_VERIFY_WITH_TIMEOUT(!row.isChecking(), 10000);
    EXPECT_EQ(row.foundPath(), home.path() + "/bin/h60-tool");
}

TEST_F(BinRows, ADownloadWithoutAChecksumIsNotFetchedWhenTheUserCancels)
{
    server.enqueue(test::ReplayServer::Response::body(200, "#!/bin/sh\necho tool 1.0\n", "application/octet-stream"));
    BinRow row(installable("h60-unpinned"), 0, options());
    QTRY_VERIFY_WITH_TIMEOUT(!row.isChecking(), 10000);
    row.installButton()->click();
    QMessageBox *box = confirmation(row);
    ASSERT_TRUE(box);
    answer(box, "Cancel");
    QTRY_VERIFY_WITH_TIMEOUT(!row.findChild<QMessageBox *>("uncheckedDownloadConfirmation"), 5000);
    EXPECT_FALSE(row.isInstalling());
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/bin/h60-unpinned"));
}

TEST_F(BinRows, AFailedInstallShowsItsErrorUntilTheNextInstall)
{
    server.enqueue(test::ReplayServer::Response::body(404, "gone", "text/plain"));
    ToolResolver::InstallOptions unchecked = options();
    unchecked.allowUncheckedDownload = true;
    BinRow row(installable("h60-missing"), 0, unchecked);
    QTRY_VERIFY_WITH_TIMEOUT(!row.isChecking(), 10000);
    row.install();
    QTRY_VERIFY_WITH_TIMEOUT(!row.isInstalling(), 20000);
    ASSERT_TRUE(row.installError());
    EXPECT_TRUE(row.installError()->startsWith("Download failed"));
    EXPECT_FALSE(row.errorLabel()->isHidden());
    EXPECT_FALSE(row.installButton()->isHidden());
    row.setRefreshToken(2);
    QTRY_VERIFY_WITH_TIMEOUT(!row.isChecking(), 10000);
    EXPECT_TRUE(row.installError()); // a refresh keeps it
}

TEST_F(BinRows, AnInstallFinishingAfterItsRowClosedReachesNobody)
{
    auto response = test::ReplayServer::Response::body(200, "#!/bin/sh\n", "application/octet-stream");
    response.delay = std::chrono::milliseconds(300);
    server.enqueue(response);
    agent::BinRequirement bin;
    bin.name = "h60-late";
    bin.install = agent::InstallMethod{.url = server.url("/h60-late").toString()};
    // Allowed at once: the download itself must be under way when the row goes.
    ToolResolver::InstallOptions unchecked = options();
    unchecked.allowUncheckedDownload = true;
    auto *row = new BinRow(bin, 0, unchecked);
    row->install();
    delete row;
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.path() + "/bin/h60-late"), 20000);
    QTest::qWait(50); // the queued outcome is dropped with the row
}

// Value rows on the test keyring.
class EnvRows : public SkillFolders
{
protected:
    ~EnvRows() override
    {
        ai::KeychainService::setStore(nullptr);
        for (const char *skill : {"mine", "other"})
            ai::KeychainService::deleteSkillEnvValue(skill, "TOKEN");
    }
    static agent::EnvRequirement token(std::optional<bool> required = std::nullopt)
    {
        return {.name = "TOKEN", .description = "A token", .required = required};
    }
};

TEST_F(EnvRows, SetSaveMaskCancelAndDelete)
{
    EnvRow row("mine", token());
    row.show();
    QTRY_VERIFY_WITH_TIMEOUT(row.isLoaded(), 10000);
    EXPECT_FALSE(row.hasValue());
    EXPECT_TRUE(row.tagLabel()->isHidden()); // required when absent
    row.setButton()->click();
    ASSERT_TRUE(row.isEditing());
    row.saveButton()->click(); // empty: nothing stored, editor stays
    EXPECT_TRUE(row.isEditing());
    EXPECT_FALSE(row.isBusy());
    QTest::keyClicks(row.valueField(), "x");
    QTest::keyClick(row.valueField(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!row.isBusy(), 10000);
    EXPECT_TRUE(row.hasValue());
    EXPECT_FALSE(row.isEditing());
    EXPECT_EQ(row.maskLabel()->text(), QString(8, QChar(0x2022)));
    EXPECT_EQ(ai::KeychainService::skillEnvValue("mine", "TOKEN"), "x");
    EXPECT_FALSE(ai::KeychainService::skillEnvValue("other", "TOKEN"));

    row.editButton()->click();
    EXPECT_EQ(row.value(), ""); // never the stored value
    row.cancelButton()->click();
    EXPECT_TRUE(row.hasValue());
    EXPECT_EQ(ai::KeychainService::skillEnvValue("mine", "TOKEN"), "x");

    row.trashButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!row.isBusy(), 10000);
    EXPECT_FALSE(row.hasValue());
    EXPECT_FALSE(row.setButton()->isHidden());
    EXPECT_FALSE(ai::KeychainService::skillEnvValue("mine", "TOKEN"));
}

TEST_F(EnvRows, AnOptionalValueCarriesTheTag)
{
    EnvRow row("mine", token(false));
    EXPECT_FALSE(row.tagLabel()->isHidden());
    EXPECT_EQ(row.tagLabel()->text(), "optional");
}

TEST_F(EnvRows, ARefusedStoreKeepsTheEditorOpenWithARedLine)
{
    ai::KeychainService::setStore(std::make_shared<Refusing>());
    EnvRow row("mine", token());
    row.show();
    QTRY_VERIFY_WITH_TIMEOUT(row.isLoaded(), 10000);
    row.startEditing();
    QTest::keyClicks(row.valueField(), "secret");
    ASSERT_EQ(row.value(), "secret");
    row.save();
    QTRY_VERIFY_WITH_TIMEOUT(!row.isBusy(), 10000);
    EXPECT_FALSE(row.hasValue());
    EXPECT_TRUE(row.isEditing());
    EXPECT_EQ(row.errorLabel()->text(), "Could not store the value in the keyring.");
}

// Tiles.
struct ColourCase
{
    const char *label;
    QString name;
    QColor colour; // invalid: the accent
};

class TileColourTest : public ::testing::TestWithParam<ColourCase>
{
};

TEST_P(TileColourTest, PicksTheTableColourByExactName)
{
    const QColor expected = GetParam().colour.isValid() ? GetParam().colour : style::accent();
    EXPECT_EQ(SkillIconTile::tileColor(GetParam().name), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TileColourTest,
    ::testing::Values(ColourCase{"summarize", "summarize", QColor(0x0a, 0x84, 0xff)},
                      ColourCase{"webImport", "web-import", QColor(0x32, 0xad, 0xe6)},
                      ColourCase{"youtube", "youtube", QColor(0xff, 0x3b, 0x30)},
                      ColourCase{"latex", "latex", QColor(0x58, 0x56, 0xd6)},
                      ColourCase{"explain", "explain", QColor(0x00, 0xc7, 0xbe)},
                      ColourCase{"capitalised", "Summarize", QColor()}, ColourCase{"other", "summary", QColor()}),
    [](const auto &info) { return std::string(info.param.label); });

class Tiles : public SkillFolders
{
protected:
    static QByteArray png()
    {
        QImage image(8, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    static agent::SkillIcon icon(agent::SkillIcon::Kind kind, const QString &value) { return {kind, value}; }
    test::ReplayServer server;
};

TEST_F(Tiles, SymbolsAndMissingIconsShowAtOnce)
{
    SkillIconTile none(std::nullopt, "x", "/");
    EXPECT_EQ(none.symbolName(), "sparkles");
    SkillIconTile symbol(icon(agent::SkillIcon::Kind::symbol, "globe"), "x", "/");
    EXPECT_EQ(symbol.content(), SkillIconTile::Content::symbol);
    EXPECT_EQ(symbol.symbolName(), "globe");
    EXPECT_EQ(SkillIconTile::iconFilePath("icons/logo.png", "/A/B"), "/A/B/icons/logo.png");
    EXPECT_EQ(SkillIconTile::iconFilePath("~/logo.png", "/A/B"), "/A/B/~/logo.png");
    EXPECT_EQ(SkillIconTile::iconFilePath("/abs.png", "/A/B"), "/abs.png");
}

TEST_F(Tiles, FileIconsLoadOrFallBack)
{
    const QString folder = home.path() + "/skill";
    writeFile(folder + "/icons/logo.png", png());
    writeFile(folder + "/not.png", "text");
    SkillIconTile good(icon(agent::SkillIcon::Kind::file, "icons/logo.png"), "x", folder);
    QTRY_VERIFY_WITH_TIMEOUT(!good.isLoading(), 10000);
    EXPECT_EQ(good.content(), SkillIconTile::Content::image);
    for (const QString &path : {QString("not.png"), QString("missing.png"), QString("../../x.png")}) {
        SkillIconTile bad(icon(agent::SkillIcon::Kind::file, path), "x", folder);
        QTRY_VERIFY_WITH_TIMEOUT(!bad.isLoading(), 10000);
        EXPECT_EQ(bad.symbolName(), "sparkles") << path.toStdString();
    }
}

TEST_F(Tiles, UrlIconsComeFromTheServerOrFallBack)
{
    server.enqueue(test::ReplayServer::Response::body(200, png(), "image/png"));
    SkillIconTile tile(icon(agent::SkillIcon::Kind::url, server.url("/icon.png").toString()), "x", "/");
    QTRY_VERIFY_WITH_TIMEOUT(!tile.isLoading(), 10000);
    EXPECT_EQ(tile.content(), SkillIconTile::Content::image);
    EXPECT_EQ(tile.image().size(), QSize(8, 4));

    server.enqueue(test::ReplayServer::Response::body(500, "", "text/plain"));
    SkillIconTile failed(icon(agent::SkillIcon::Kind::url, server.url("/broken.png").toString()), "x", "/");
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isLoading(), 10000);
    EXPECT_EQ(failed.symbolName(), "sparkles");

    SkillIconTile script(icon(agent::SkillIcon::Kind::url, "javascript:alert(1)"), "x", "/");
    EXPECT_FALSE(script.isLoading());
    EXPECT_EQ(script.symbolName(), "sparkles");
}

} // namespace vesk::skills_view_test

#include "SkillsPageViewTest.moc"
