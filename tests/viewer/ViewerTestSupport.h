#pragma once

// PDFs for the viewer's tests, written with the PDF layer's test builder,
// and a fixture with a temporary folder, the PDF view settings cleared
// before and after each test, and the application's sub-model makers.

#include "platform/pdf/TestPDFBuilder.h"

#include "library/support/Preferences.h"
#include "viewer/VeskloreDocument.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "support/QtWaits.h"

namespace vesk::test {

// A PDF of `pages` US Letter pages; page i holds the line "Page <i+1>" and
// the lines `perPage` gives (none when empty).
QString writeTextPDF(const QString &path, int pages, const QStringList &perPage = {});
// A VeskloreDocument read from a file; fails the test when it cannot.
std::unique_ptr<VeskloreDocument> readDocument(const QString &path);

class ViewerFixture : public ::testing::Test
{
protected:
    ViewerFixture();
    ~ViewerFixture() override;

    [[nodiscard]] QString path(const QString &name) const { return m_dir.filePath(name); }
    static void clearViewSettings();

    // Made before any temporary HOME so it stays on the run's settings file.
    Preferences &m_preferences = Preferences::shared();
    QTemporaryDir m_dir;
};

} // namespace vesk::test
