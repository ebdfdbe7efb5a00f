// Formatted references: the CSL reference processor in the application's
// hidden page against node running the same pinned citeproc-js on the same
// style, items and locale.
//   - 1,000 references of mixed types (the sample references varied), per
//     style, after the first load: goal at most 1.5x node's time.
//   - First use: the page started and one style built, against node's own
//     start plus building the same style: goal at most 2x; and the same
//     without either engine's own start.
// Prints one line per figure with its goal and met/missed. Runs on the X
// display scripts/test-env provides (the web engine does not run pages
// under the offscreen platform).
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "citations/engine/views/CiteprocProcessor.h"
#include "library/model/CSLItemJson.h"
#include "web/views/WebApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace vesk;

namespace {

QJsonArray mixedReferences(int count)
{
    QFile file(QStringLiteral(VESK_CITEPROC_SAMPLES));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no sample references");
    const QJsonArray samples = QJsonDocument::fromJson(file.readAll()).array();
    QList<CSLItem> items;
    for (int i = 0; i < count; ++i) {
        CSLItem item = *cslItemFromJson(samples[i % samples.size()]);
        item.setField(item.title().value_or(QString()) + QStringLiteral(" part %1").arg(i), CSLFieldKey::title);
        if (auto authors = item.authors(); authors && !authors->isEmpty() && (*authors)[0].family) {
            (*authors)[0].family = *(*authors)[0].family + QString::number(i % 97);
            item.setCreators(authors, CSLCreatorRole::author);
        }
        item.issued = CSLDate::fromParts(1990 + i % 35);
        items.append(item);
    }
    return processorInput(items);
}

std::optional<FormattedReferences> wait(QFuture<FormattedReferences> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 600000))
        return std::nullopt;
    return future.result();
}

QJsonObject runNode(const QStringList &arguments)
{
    QProcess node;
    node.start(QStringLiteral(VESK_NODE), arguments);
    node.waitForFinished(600000);
    return QJsonDocument::fromJson(node.readAllStandardOutput()).object();
}

double nodeStartMs()
{
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess node;
        node.start(QStringLiteral(VESK_NODE), {QStringLiteral("-e"), QStringLiteral("0")});
        node.waitForFinished(60000);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return bench::median(times);
}

void line(const char *what, double ours, double node, double goal)
{
    bench::Goals::shared().compare(what, ours, node, "ms", goal);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    web::prepareApplication();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const int count = int(bench::size(1000, 50));
    const int runs = bench::smoke() ? 1 : 3;
    const QJsonArray items = mixedReferences(count);
    const QString itemsFile = dir.filePath(QStringLiteral("items.json"));
    {
        QFile f(itemsFile);
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(items).toJson(QJsonDocument::Compact));
    }
    const QString script = QStringLiteral(VESK_CITEPROC_BENCH "/bench-node.cjs");
    const QString packed = QStringLiteral(VESK_CITEPROC_DIR);

    // First use: a fresh processor, its page started, APA built.
    const double nodeStart = nodeStartMs();
    const QJsonObject nodeFirst = runNode({script, packed, styleId(ReferenceStyle::apa), itemsFile, QStringLiteral("0")});
    const double nodeFirstUse =
        nodeStart + nodeFirst.value(QStringLiteral("load")).toDouble() + nodeFirst.value(QStringLiteral("build")).toDouble();
    int status = 0;
    {
        QElapsedTimer t;
        t.start();
        CiteprocProcessor first;
        const auto ready = wait(first.prepare(ReferenceStyle::apa));
        const double ours = double(t.nsecsElapsed()) / 1e6;
        if (!ready || !ready->ok()) {
            std::printf("first use failed: %s\n", ready && ready->error ? qPrintable(*ready->error) : "no answer");
            return 1;
        }
        line("first use: engine started, APA built", ours, nodeFirstUse, 2.0);
        // The same less the web engine's own start (an empty page loaded in
        // a renderer of its own), against node less its process start.
        line("first use after the web engine's start", ours - double(first.pageLoadMs()),
             nodeFirstUse - nodeStart, 2.0);
    }

    CiteprocProcessor processor;
    processor.setRunLimit(std::chrono::minutes(10)); // the figure, not the limit, is measured here
    for (ReferenceStyle style : allReferenceStyles()) {
        const auto prepared = wait(processor.prepare(style));
        if (!prepared || !prepared->ok())
            return 1;
        std::vector<double> ours;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            const auto answer = wait(processor.formatJson(items, style));
            ours.push_back(double(t.nsecsElapsed()) / 1e6);
            if (!answer || !answer->ok() || answer->entries.size() != count) {
                std::printf("formatting failed in %s\n", qPrintable(styleId(style)));
                status = 1;
            }
        }
        const QJsonObject node =
            runNode({script, packed, styleId(style), itemsFile, QString::number(runs)});
        std::vector<double> nodeTimes;
        for (const QJsonValue &v : node.value(QStringLiteral("format")).toArray())
            nodeTimes.push_back(v.toDouble());
        const QByteArray what = QStringLiteral("%1 mixed references, %2").arg(count).arg(styleId(style)).toUtf8();
        line(what.constData(), bench::median(ours), bench::median(nodeTimes), 1.5);
    }
    return status;
}
