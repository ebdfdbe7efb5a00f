// "vesk-read-document FILE TYPE [PAGES]": what the "read_document" tool
// gives for the file, for `vesk items read` (see cli/HelperPrograms.h).

#include "chat/tools/DocumentTools.h"
#include "library/model/LibraryEnums.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

#include <sys/prctl.h>

namespace {

// As in `vesk`: only warnings and worse, on standard error.
void readerMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    const QByteArray line = (QStringLiteral("vesk: ") + message + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
}

} // namespace

int main(int argc, char **argv)
{
    // Ends with the `vesk` that started it, should that be killed first.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    qInstallMessageHandler(readerMessageHandler);
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const std::optional<vesk::ContentType> type =
        arguments.size() >= 2 ? vesk::fromRawValue<vesk::ContentType>(arguments.at(1)) : std::nullopt;
    if (arguments.size() > 3 || !type) {
        std::fputs("usage: vesk-read-document FILE pdf|html|markdown|audio|link [PAGES]\n", stderr);
        return 2;
    }
    const std::optional<QString> pages = arguments.size() == 3 ? std::optional<QString>(arguments.at(2)) : std::nullopt;
    const vesk::agent::ToolOutput output = vesk::chat::documenttext::readDocumentText(arguments.at(0), *type, pages);
    const QByteArray text = output.content.toUtf8();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    if (std::fflush(stdout) != 0)
        return 2;
    return output.isError ? 1 : 0;
}
