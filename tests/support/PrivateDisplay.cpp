/*
 * Forks an Xvfb child and learns its display number through a pipe. The parent blocks until the
 * number arrives, then exports it as DISPLAY. An exit handler stops and reaps the server.
 */
#include "support/PrivateDisplay.h"

#include <QByteArray>
#include <QtGlobal>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::test {

namespace {

// Zero means no server, which makes stopServer() harmless when it runs again at exit after a
// failed start.
pid_t g_server = 0;

void stopServer()
{
    if (g_server > 0) {
        ::kill(g_server, SIGTERM);
        ::waitpid(g_server, nullptr, 0);
        g_server = 0;
    }
}

} // namespace

QString startPrivateDisplay()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("no pipe for Xvfb's display number");
    // Taken before the fork so the child can notice a parent that died before the death signal was
    // set up.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return QStringLiteral("could not start Xvfb");
    }
    if (child == 0) {
        // Ends with the test process, however that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
        ::close(fds[0]);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, STDIN_FILENO);
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
        }
        const QByteArray fd = QByteArray::number(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1512x982x24", "-nolisten", "tcp",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    g_server = child;
    std::atexit(stopServer);
    // Xvfb writes the display's number once it listens.
    QByteArray number;
    // Each wait lasts up to 15 seconds. If Xvfb exits or cannot be executed, the pipe closes and
    // read() returns 0, ending the loop early. "99" and a newline give DISPLAY ":99".
    pollfd wait{fds[0], POLLIN, 0};
    while (::poll(&wait, 1, 15000) > 0) {
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number.append(c);
    }
    ::close(fds[0]);
    if (number.isEmpty()) {
        stopServer();
        return QStringLiteral("Xvfb did not start (is the xvfb package installed?)");
    }
    qputenv("DISPLAY", ":" + number);
    return {};
}

} // namespace vesk::test
