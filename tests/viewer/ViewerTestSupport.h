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

// QtTest's waiting checks report to QtTest's own log and return: under
// GoogleTest a condition that never came true would pass. These fail the test.
#include <QTest>
#include <gtest/gtest.h>
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) ASSERT_TRUE(QTest::qWaitFor([&]() { return bool(expr); })) << #expr
#undef QTRY_COMPARE
#define QTRY_COMPARE(actual, expected)                                                                           \
    ASSERT_TRUE(QTest::qWaitFor([&]() { return (actual) == (expected); })) << #actual " == " #expected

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
