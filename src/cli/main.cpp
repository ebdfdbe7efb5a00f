// The `vesk` command-line program: reads and files library items from the
// terminal and for the application's agent.

#include "cli/VeskProgram.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Only warnings and worse reach the terminal (standard error), so JSON on
// standard output stays clean and routine log lines stay out of the way.
void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    const QByteArray line = (QStringLiteral("vesk: ") + message + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(messageHandler);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vesk"));
    QByteArray out;
    QByteArray err;
    const int code = vesk::cli::VeskProgram().run(QCoreApplication::arguments().mid(1), out, err);
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    std::fwrite(err.constData(), 1, std::size_t(err.size()), stderr);
    std::fflush(stdout);
    return code;
}
