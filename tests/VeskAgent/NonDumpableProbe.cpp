// Helper of the local operations test: stands in for the application.
// Makes itself non-dumpable as the application does at start (unless given
// "--dumpable"), then runs one shell-tool command that tries to read this
// process's environment, and prints the command's standard output, a line
// "--", and its standard error. Exits with the command's exit code, or 125
// when the protection fails.
#include "VeskAgent/LocalOperations.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!QCoreApplication::arguments().contains(QStringLiteral("--dumpable"))
        && !vesk::agent::makeProcessNonDumpable())
        return 125;
    const vesk::agent::LocalBashOperations operations;
    const vesk::agent::BashResult result = QCoro::waitFor(
        operations.runCommand(QStringLiteral("tr '\\0' '\\n' < /proc/$PPID/environ"), QStringLiteral("/"), 60.0));
    std::fputs(result.stdoutText.toUtf8().constData(), stdout);
    std::fputs("--\n", stdout);
    std::fputs(result.stderrText.toUtf8().constData(), stdout);
    return result.exitCode;
}
