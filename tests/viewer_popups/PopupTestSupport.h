#pragma once

// A PDF tab's view in a window on the offscreen platform, over a PDF the
// test writes, with the real text popup behind its coordinator, a real
// catalogue in a temporary HOME for the tabs that are in the library, the
// application's sub-model makers, and instant fades.

#include "library/store/StoreTestSupport.h"
#include "platform/pdf/PDFSelection.h"
#include "platform/pdf/TestPDFBuilder.h"

#include "viewer/VeskloreDocument.h"

#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <optional>

#include "support/QtWaits.h"

namespace vesk {

class DocumentViewModel;
class PDFTabHost;
class TextSelectionPopupHooks;
class VeskloreView;

namespace popup_test {

// Pages holding "Page <n>" and then `lines`, on every page.
[[nodiscard]] pdf::test::TestPDF textPages(int pages, const std::vector<QString> &lines = {});

class PopupFixture : public test::StoreFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the PDF in a new window; in the library with a catalogue row
    // (and that cite key) when asked.
    void open(const pdf::test::TestPDF &spec, bool inLibrary = false, std::optional<QString> citeKey = {});
    // The text of `length` characters from the first match of `text` on the
    // page; fails the test when the page has no such text.
    [[nodiscard]] pdf::PDFSelection selectText(int page, const QString &text) const;
    // Scrolls so that a page-space point of a page lies at a viewport y.
    void scrollPagePointTo(int page, QPointF pagePoint, int viewportY);
    // The point of a page in the window's coordinates.
    [[nodiscard]] QPointF windowPoint(int page, QPointF pagePoint) const;
    // Extension switches as the settings store them; restored at the end.
    void setPluginLists(const QStringList &toggled, const QStringList &disabled);

    QTemporaryDir m_dir;
    std::unique_ptr<VeskloreDocument> m_document;
    DocumentViewModel *m_model = nullptr;
    std::unique_ptr<QWidget> m_window;
    QLineEdit *m_other = nullptr;
    PDFTabHost *m_host = nullptr;
    VeskloreView *m_view = nullptr;
    std::shared_ptr<TextSelectionPopupHooks> m_popups;
    test::AddedItem m_item;
};

} // namespace popup_test
} // namespace vesk
