/*
 * Supplies what the PDF tests share: opening a built document from memory, comparing rectangles,
 * running mutool as an independent reader, and turning a thrown PDFError into a code to compare.
 * The process and file helpers report trouble as an empty result, so callers compare with content
 * they expect to be there.
 */
#pragma once

#include "TestPDFBuilder.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace vesk::pdf::test {

inline std::shared_ptr<PDFDocument> openSpec(const TestPDF &spec)
{
    return PDFDocument::fromData(buildPDF(spec));
}

// Helvetica at 12 pt: cap height about 8.6 pt, descender about 2.5 pt.
inline void expectNear(const QRectF &actual, const QRectF &expected, double tolerance)
{
    EXPECT_NEAR(actual.left(), expected.left(), tolerance) << "left";
    EXPECT_NEAR(actual.top(), expected.top(), tolerance) << "min y";
    EXPECT_NEAR(actual.right(), expected.right(), tolerance) << "right";
    EXPECT_NEAR(actual.bottom(), expected.bottom(), tolerance) << "max y";
}

inline bool hasMutool()
{
    return !QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty();
}

// mutool's standard output for `arguments`; empty when it fails.
inline QString runMutool(const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess mutool;
    mutool.start(QStringLiteral("mutool"), arguments);
    // Also reached when the program cannot be started. exitCode is then left as the caller set it.
    if (!mutool.waitForFinished(60000))
        return {};
    if (exitCode)
        *exitCode = mutool.exitCode();
    return QString::fromUtf8(mutool.readAllStandardOutput());
}

// The page's text as mutool extracts it (1-based page number).
inline QString mutoolText(const QString &path, int pageNumber, const QString &password = {})
{
    QStringList args{QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("txt"),
                     QStringLiteral("-o"), QStringLiteral("-")};
    if (!password.isEmpty())
        args << QStringLiteral("-p") << password;
    args << path << QString::number(pageNumber);
    return runMutool(args);
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing file reads as empty, so comparing it with the expected bytes fails as it should.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <class F>
PDFErrorCode errorCodeOf(F &&f)
{
    // Only PDFError is caught; any other exception goes on to the test framework.
    try {
        f();
    } catch (const PDFError &e) {
        return e.code();
    }
    // Fails the test even if the caller happens to expect the code returned below.
    ADD_FAILURE() << "no PDFError thrown";
    return PDFErrorCode::cancelled;
}

} // namespace vesk::pdf::test
