// The Reference tab over a real catalogue with the real processor: what the
// preview shows and what a copy puts on the clipboard.
#include "CiteprocTestSupport.h"

#include "../citations_views/InspectorTestSupport.h"
#include "citations/engine/views/CiteprocProcessor.h"
#include "citations/views/ReferenceMetadataView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextDocument>

using namespace vesk;
using namespace inspector_test;

namespace {

// Chosen so that the styles differ: three authors become "et al." in MLA, the particle has to come
// out as "van Dam", and the page range 101-119 is written 101–119 by APA but 101–19 by MLA and
// Chicago.
const char *const kRecord = R"({"type": "article-journal", "title": "The structure of quiet rivers",
    "container-title": "Journal of Hydrology", "volume": "12", "issue": "3", "page": "101-119",
    "DOI": "10.1234/jh.2021.0042",
    "author": [{"family": "Roe", "given": "Ann B."}, {"family": "Dam", "given": "Ada", "non-dropping-particle": "van"},
               {"family": "Poe", "given": "Max"}],
    "issued": {"date-parts": [[2021, 3, 15]]}})";

class InspectorCitation : public AppFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the shared processor is swapped, and TearDown undoes
        // the two in reverse order. The processor belongs to the test environment, so the fixture
        // only lends the pointer and never deletes it.
        AppFixture::SetUp();
        previous = sharedReferenceProcessor();
        setSharedReferenceProcessor(&test::sharedTestProcessor());
    }
    void TearDown() override
    {
        setSharedReferenceProcessor(previous);
        AppFixture::TearDown();
    }
    // What the label shows, as text.
    static QString shown(const QLabel *label)
    {
        QTextDocument doc;
        doc.setHtml(label->text());
        return doc.toPlainText().simplified();
    }
    test::TempHome home;
    ReferenceProcessor *previous = nullptr;
};

TEST_F(InspectorCitation, ThePreviewShowsTheStyleAsTheProcessorFormatsIt)
{
    const LibraryItem item = addItem(ItemSpec{.cslJson = QString::fromUtf8(kRecord)});
    ReferenceMetadataView view(item, &store(), &references());
    view.resize(520, 900);
    // The view has to be shown, because isVisible() on the label below is false while a parent is
    // hidden.
    view.show();
    struct Case {
        ReferenceStyle style;
        const char *starts;
    };
    const Case cases[] = {
        {ReferenceStyle::apa, "Roe, A. B., van Dam, A., & Poe, M. (2021). The structure of quiet rivers. Journal of Hydrology, 12(3), 101–119."},
        {ReferenceStyle::mla, "Roe, Ann B., et al. “The Structure of Quiet Rivers.” Journal of Hydrology, vol. 12, no. 3, Mar. 2021, pp. 101–19, https://doi.org/10.1234/jh.2021.0042."},
        {ReferenceStyle::chicagoAuthorDate, "Roe, Ann B., Ada van Dam, and Max Poe. 2021. “The Structure of Quiet Rivers.”"},
        {ReferenceStyle::chicagoNotesBibliography, "Roe, Ann B., Ada van Dam, and Max Poe. “The Structure of Quiet Rivers.” Journal of Hydrology 12, no. 3 (March 15, 2021): 101–19."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(styleId(c.style).toStdString());
        // A new spy for each style, made before the picker changes, so an update for the previous
        // style that was already delivered is not counted.
        QSignalSpy updated(&view, &ReferenceMetadataView::previewUpdated);
        view.previewStylePicker()->setCurrentIndex(int(allReferenceStyles().indexOf(c.style)));
        // setCurrentIndex doesn't emit activated, which QComboBox keeps for a choice by the user,
        // so the test emits it itself.
        emit view.previewStylePicker()->activated(view.previewStylePicker()->currentIndex());
        // The count is looked at first because wait() only sees signals that arrive after it is
        // called; an update delivered during the emit would otherwise be waited for in vain.
        ASSERT_TRUE(updated.count() > 0 || updated.wait(60000));
        EXPECT_TRUE(shown(view.previewLabel()).startsWith(QString::fromUtf8(c.starts)))
            << shown(view.previewLabel()).toStdString();
        EXPECT_TRUE(view.previewLabel()->text().contains(QStringLiteral("<i>Journal of Hydrology</i>")));
        EXPECT_TRUE(view.previewLabel()->isVisible());
    }
}

TEST_F(InspectorCitation, CopyPutsTheStylesHTMLAndItsPlainTextOnTheClipboard)
{
    const LibraryItem item = addItem(ItemSpec{.cslJson = QString::fromUtf8(kRecord)});
    ReferenceMetadataView view(item, &store(), &references());
    for (CitationStyle style : {CitationStyle::apa, CitationStyle::mla, CitationStyle::chicago}) {
        SCOPED_TRACE(displayName(style).toStdString());
        // Overwrites what the previous style left, so a copy that puts nothing on the clipboard
        // can't pass on old content.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QSignalSpy copied(&view, &ReferenceMetadataView::citationCopied);
        view.copyCitation(style);
        ASSERT_TRUE(copied.count() > 0 || copied.wait(60000));
        // The first argument of the first signal tells whether the copy succeeded; the clipboard
        // is read only after that.
        ASSERT_TRUE(copied.front().front().toBool());
        // The clipboard owns this object, so it is read here and not kept past the next change of
        // the clipboard.
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(mime);
        EXPECT_TRUE(mime->html().contains(QStringLiteral("<i>Journal of Hydrology</i>"))) << mime->html().toStdString();
        const QString text = mime->text();
        EXPECT_TRUE(text.contains(QStringLiteral("Journal of Hydrology")));
        EXPECT_FALSE(text.contains(QLatin1Char('*'))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('<'))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("&#38;"))) << text.toStdString();
        // The shortest start that both forms of the range share, "101–119" and "101–19"; a plain
        // hyphen would fail.
        EXPECT_TRUE(text.contains(QStringLiteral("101–1"))) << "an en dash in the page range: " << text.toStdString();
    }
}

} // namespace
