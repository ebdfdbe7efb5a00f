/*
 * Builds text PDFs, reads them back as documents and keeps view settings from leaking between
 * tests. The fixture's constructor installs the sub-model makers and clears the settings before a
 * test body opens a document, and its destructor clears them again.
 */
#include "ViewerTestSupport.h"

#include "app/DocumentSubModelSetup.h"

namespace vesk::test {

QString writeTextPDF(const QString &path, int pages, const QStringList &perPage)
{
    pdf::test::TestPDF spec;
    for (int i = 0; i < pages; ++i) {
        std::vector<QString> lines{QStringLiteral("Page %1").arg(i + 1)};
        for (const QString &line : perPage)
            lines.push_back(line);
        spec.pages.push_back(pdf::test::textPage(lines));
    }
    pdf::test::writePDF(path, spec);
    return path;
}

std::unique_ptr<VeskloreDocument> readDocument(const QString &path)
{
    auto document = std::make_unique<VeskloreDocument>();
    try {
        document->readFromFile(path);
    } catch (const std::exception &error) {
        // Recorded as a non-fatal failure, since a fatal one cannot be used in a function that
        // returns a value. The caller still gets a document, never null, and the test goes on.
        ADD_FAILURE() << "cannot read " << path.toStdString() << ": " << error.what();
    }
    return document;
}

ViewerFixture::ViewerFixture()
{
    installDocumentSubModels();
    clearViewSettings();
}

ViewerFixture::~ViewerFixture() { clearViewSettings(); }

void ViewerFixture::clearViewSettings()
{
    for (const QString &key : {prefkeys::defaultZoomLevel, prefkeys::displayMode, prefkeys::showSidebar,
                               prefkeys::sidebarMode})
        Preferences::shared().remove(key);
}

} // namespace vesk::test
