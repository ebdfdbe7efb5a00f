#pragma once

// Waiting on the processor's answers and reading the sample references.

#include "citations/ReferenceProcessor.h"
#include "library/model/CSLItemJson.h"

#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

namespace vesk {
class CiteprocProcessor;
}

namespace vesk::test {

// One processor for the whole test program, as in the application; gone
// before the application object.
CiteprocProcessor &sharedTestProcessor();

// Runs the event loop until the future holds its answer (or `ms` pass).
inline std::optional<FormattedReferences> waitForAnswer(QFuture<FormattedReferences> future, int ms = 60000)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, ms))
        return std::nullopt;
    return future.result();
}

inline QJsonArray sampleReferencesJson()
{
    QFile file(QStringLiteral(VESK_CITEPROC_TESTS "/references.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).array();
}

// The samples as the library holds them: read into CSLItems.
inline QList<CSLItem> sampleReferences()
{
    QList<CSLItem> out;
    for (const QJsonValue &v : sampleReferencesJson())
        if (auto item = cslItemFromJson(v))
            out.append(*item);
    return out;
}

} // namespace vesk::test
