/*
 * Builds and takes down everything the popup tests share: a written PDF, its document and model, a
 * window around the PDF view, and the popup hooks behind the view's coordinator. SetUp brings the
 * global switches and preferences to a known state, and a test then calls open before it uses the
 * helpers for selecting, scrolling and mapping points, since they work on the view that open
 * creates. Tests that need other extension switches set them before the popup is shown. TearDown
 * releases the objects from the hooks back to the document and then restores the global state.
 */
#include "PopupTestSupport.h"

#include "app/DocumentSubModelSetup.h"
#include "ui/controls/PopupControls.h"
#include "library/support/Preferences.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/popups/TextSelectionPopup.h"
#include "viewer/views/PDFAnnotationHooks.h"
#include "viewer/views/PDFViewCoordinator.h"
#include "viewer/views/PDFTabHost.h"
#include "viewer/views/VeskloreView.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace vesk::popup_test {

pdf::test::TestPDF textPages(int pages, const std::vector<QString> &lines)
{
    pdf::test::TestPDF spec;
    for (int i = 0; i < pages; ++i) {
        // The printed number is one-based while page indexes start at 0, so the page at index 4
        // begins with "Page 5".
        std::vector<QString> page{QStringLiteral("Page %1").arg(i + 1)};
        page.insert(page.end(), lines.begin(), lines.end());
        spec.pages.push_back(pdf::test::textPage(page));
    }
    return spec;
}

void PopupFixture::SetUp()
{
    StoreFixture::SetUp();
    installDocumentSubModels();
    setPopupAnimationsEnabled(false);
    setPluginLists({}, {});
    // A stored zoom, display mode or sidebar setting would change the layout the placement tests
    // measure, so each test starts without them.
    for (const QString &key : {prefkeys::defaultZoomLevel, prefkeys::displayMode, prefkeys::showSidebar,
                               prefkeys::sidebarMode})
        Preferences::shared().remove(key);
}

void PopupFixture::TearDown()
{
    // The hooks and the window's PDF host were given the model that came from the document, so the
    // document is released last.
    m_popups.reset();
    m_window.reset();
    m_document.reset();
    // Widgets closed with a delayed delete are destroyed here, before the preferences and the
    // store are taken down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Preferences::shared().remove(prefkeys::explicitlyToggledPlugins);
    Preferences::shared().remove(prefkeys::disabledPlugins);
    setPopupAnimationsEnabled(true);
    StoreFixture::TearDown();
}

void PopupFixture::setPluginLists(const QStringList &toggled, const QStringList &disabled)
{
    Preferences::shared().setValue(prefkeys::explicitlyToggledPlugins, toggled);
    Preferences::shared().setValue(prefkeys::disabledPlugins, disabled);
}

void PopupFixture::open(const pdf::test::TestPDF &spec, bool inLibrary, std::optional<QString> citeKey)
{
    const QString file = m_dir.filePath(QStringLiteral("doc.pdf"));
    pdf::test::writePDF(file, spec);
    m_document = std::make_unique<VeskloreDocument>();
    m_document->readFromFile(file);
    m_model = m_document->documentViewModel();
    ASSERT_NE(m_model, nullptr);
    if (inLibrary) {
        test::NewItem wanted;
        wanted.citeKey = citeKey;
        m_item = addItem(wanted);
        m_model->setDatabase(catalog.get());
        m_model->setLibraryStore(&store());
        m_model->setItemStorageKey(m_item.storageKey);
        m_model->setAttachmentId(m_item.attachmentIds[0]);
        // The sync comes last, once the model has the catalogue, the store, the item key and the
        // attachment id.
        m_model->annotation()->syncWithDocument();
    }
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    // A plain line edit beside the PDF host gives tests something to click that is neither the
    // popup nor the PDF view.
    m_other = new QLineEdit(m_window.get());
    layout->addWidget(m_other);
    m_host = new PDFTabHost(m_model, m_window.get());
    layout->addWidget(m_host);
    m_window->resize(800, 600);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    m_view = m_host->view();
    PDFViewCoordinator *coordinator = m_host->coordinator();
    // The fixture keeps its own share of the hooks, so tests can ask for the current popup that
    // the coordinator opened through them.
    m_popups = std::make_shared<TextSelectionPopupHooks>(m_model);
    coordinator->setHooks(std::make_shared<PDFAnnotationHooks>(coordinator, m_popups));
    QTRY_VERIFY(m_view->pageSizesLoaded());
    QCoreApplication::processEvents();
}

pdf::PDFSelection PopupFixture::selectText(int page, const QString &text) const
{
    const auto p = m_view->document()->page(page);
    const int at = p->string().indexOf(text);
    EXPECT_GE(at, 0) << "page " << page << " has no " << text.toStdString();
    // A failed EXPECT does not stop the function, so the index is raised from -1 to 0 before it is
    // used.
    return p->selection(std::max(at, 0), int(text.size()));
}

void PopupFixture::scrollPagePointTo(int page, QPointF pagePoint, int viewportY)
{
    QScrollBar *bar = m_view->verticalScrollBar();
    const double now = m_view->viewportPointFromPage(page, pagePoint).y();
    // Moves the bar by the distance still missing: a point now at y 500 that should be at 300
    // raises the value by 200. The scroll bar limits the result to its range.
    bar->setValue(bar->value() + int(std::lround(now)) - viewportY);
}

QPointF PopupFixture::windowPoint(int page, QPointF pagePoint) const
{
    // Adds the viewport's offset inside the window, because popups are children of the window and
    // not of the viewport.
    return m_view->viewportPointFromPage(page, pagePoint)
           + QPointF(m_view->viewport()->mapTo(m_window.get(), QPoint(0, 0)));
}

} // namespace vesk::popup_test
