/*
 * Links the vesk program into a folder on the user's PATH, either directly or through a privileged
 * shell script, and reports the outcome as an alert. run() drives it: it checks the program, looks
 * for an existing installation, asks where to install, then takes the direct or the privileged
 * road. The direct road finishes inside run(); the privileged one returns at once and finishes in
 * the runner's callback. m_running spans both, so a second run() does nothing until finished() is
 * due. Helpers return a reason on failure and an empty optional on success.
 */
#include "app/CommandLineToolInstaller.h"

#include "platform/core/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <stdio.h>
#include <unistd.h>

namespace vesk {

namespace {

const QString kTitleNotFound = QStringLiteral("CLI Binary Not Found");
const QString kTitleFailed = QStringLiteral("Installation Failed");

// A word the shell reads as itself; anything else goes single-quoted.
QString shellWord(const QString &text)
{
    // An empty text does not match either, because of the +, and so becomes '' and still counts as
    // one word.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    QString quoted = text;
    // A single quote cannot be escaped inside single quotes, so each one closes the quoting, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString shown(const QString &path) { return text::escapeControlCharacters(path); }

QString systemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

// Two signals can end a run: errorOccurred when the program never started, finished when it did.
// Both go through one report closure, which passes on the first result and drops later ones.
void ProcessCommandRunner::run(const QString &program, const QStringList &arguments, QObject *context,
                               std::function<void(const CommandRunResult &)> done)
{
    auto *process = new QProcess(context);
    process->setProgram(program);
    process->setArguments(arguments);
    // Standard error stays apart from standard output, so the error text read at the end holds
    // nothing else.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    QPointer<QObject> guard(context);
    // Shared on the heap because each connected lambda holds its own copy of report; a plain
    // captured bool would be separate in each copy.
    auto reported = std::make_shared<bool>(false);
    auto report = [process, done, reported, guard](const CommandRunResult &result) {
        if (*reported)
            return;
        *reported = true;
        // Deferred, since this runs inside one of the process's own signals and the callers still
        // read from it.
        process->deleteLater();
        if (guard && done)
            done(result);
    };
    QObject::connect(process, &QProcess::errorOccurred, context, [process, report](QProcess::ProcessError error) {
        // Other errors are left out here: after a crash QProcess also emits finished, which
        // carries the result.
        if (error == QProcess::FailedToStart)
            report(CommandRunResult{false, -1, process->errorString()});
    });
    QObject::connect(process, &QProcess::finished, context,
                     [process, report](int exitCode, QProcess::ExitStatus status) {
                         QString err = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
                         // A crashed program often writes nothing, so Qt's own description stands
                         // in and the alert has something to say.
                         if (status == QProcess::CrashExit && err.isEmpty())
                             err = process->errorString();
                         // The exit code means nothing after a crash; -1 makes sure the caller's
                         // test for zero fails.
                         report(CommandRunResult{true, status == QProcess::CrashExit ? -1 : exitCode, err});
                     });
    process->start();
}

ToolInstallLocations ToolInstallLocations::standard()
{
    ToolInstallLocations out;
    // applicationDirPath() needs an application object. Without one the path stays empty and run()
    // ends in the not-found alert.
    if (QCoreApplication::instance())
        out.programPath = QCoreApplication::applicationDirPath() + QStringLiteral("/vesk");
    out.systemFolder = QStringLiteral("/usr/local/bin");
    out.userFolder = QDir::homePath() + QStringLiteral("/.local/bin");
    out.pathVariable = qEnvironmentVariable("PATH");
    return out;
}

bool ToolInstallLocations::userFolderOnPath() const
{
    // Both sides are cleaned, so an entry "/home/u/.local/bin/" matches "/home/u/.local/bin". The
    // comparison is of text only: symbolic links are not resolved.
    const QString wanted = QDir::cleanPath(userFolder);
    for (const QString &entry : pathVariable.split(u':', Qt::SkipEmptyParts))
        if (QDir::cleanPath(entry) == wanted)
            return true;
    return false;
}

CommandLineToolInstaller::CommandLineToolInstaller(ToolInstallLocations locations,
                                                   std::shared_ptr<CommandRunner> runner, AlertRunner alerts,
                                                   QObject *parent)
    : QObject(parent), m_locations(std::move(locations)), m_runner(std::move(runner)), m_alerts(std::move(alerts))
{
}

std::optional<QString> CommandLineToolInstaller::readLink(const QString &linkPath)
{
    const QByteArray path = QFile::encodeName(linkPath);
    QByteArray buffer(4096, '\0');
    const ssize_t length = ::readlink(path.constData(), buffer.data(), size_t(buffer.size()));
    // readlink cuts a long target silently, so a completely filled buffer may hold only part of it
    // and counts as unreadable.
    if (length < 0 || length >= buffer.size())
        return std::nullopt;
    // readlink writes no terminator; the returned length is the only mark of where the target
    // ends.
    buffer.truncate(qsizetype(length));
    return QFile::decodeName(buffer);
}

QStringList CommandLineToolInstaller::privilegedArguments(const QString &programPath, const QString &folder)
{
    // The folder is ours; the program's path, which may hold any character,
    // reaches ln as "$1" and is never read as shell text.
    const QString dir = shellWord(folder);
    const QString link = shellWord(folder + QStringLiteral("/vesk"));
    // The link goes over nothing but a link: checked here again, as root,
    // in case a file appeared since the application looked.
    const QString script =
        QStringLiteral("mkdir -p %1 && { [ ! -e %2 ] || [ -L %2 ] || { echo 'A file that is not a link is in the "
                       "way; it was left as it is.' >&2; exit 3; }; } && ln -sfT \"$1\" %2")
            .arg(dir, link);
    // After -c and the script, the shell takes "sh" as $0 and the program's path as $1. In the
    // script, -T makes ln treat the link name as the entry itself; without it, a link to a folder
    // could be followed and the new link made inside. The script's message on stderr comes back as
    // the run's errorText.
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), programPath};
}

// Works with the user's own rights and stops at the first obstacle.
std::optional<QString> CommandLineToolInstaller::installLink(const QString &programPath, const QString &folder)
{
    const QFileInfo folderInfo(folder);
    if (folderInfo.exists() && !folderInfo.isDir())
        return QStringLiteral("%1 is not a folder.").arg(shown(folder));
    // mkpath also succeeds when the folder is already there, so installing again passes this step.
    if (!QDir().mkpath(folder))
        return QStringLiteral("The folder %1 could not be created.").arg(shown(folder));
    const QString link = folder + QStringLiteral("/vesk");
    if (std::optional<QString> refusal = refusalAt(link))
        return refusal;
    // Made beside it, then renamed over it: the old file stays until the
    // new link is complete.
    const QString staging = folder + QStringLiteral("/.vesk-") + QUuid::createUuid().toString(QUuid::Id128);
    const QByteArray target = QFile::encodeName(programPath);
    const QByteArray stagingName = QFile::encodeName(staging);
    // symlink fails if the name exists, which is why the staging name is random. It lies in the
    // same folder because rename cannot cross file systems.
    if (::symlink(target.constData(), stagingName.constData()) != 0)
        return systemErrorText(errno);
    if (::rename(stagingName.constData(), QFile::encodeName(link).constData()) != 0) {
        // Saved first, as the unlink that clears the staging link may overwrite errno.
        const int error = errno;
        ::unlink(stagingName.constData());
        return systemErrorText(error);
    }
    return std::nullopt;
}

std::optional<QString> CommandLineToolInstaller::refusalAt(const QString &linkPath)
{
    const QFileInfo info(linkPath);
    // Asked before exists(), which follows links: a link whose target is gone would look like
    // nothing there and skip the ownership test.
    if (info.isSymLink()) {
        // Ours: a link to a program named vesk (this copy or an older one,
        // moved or gone). Anything else is some other program's.
        const std::optional<QString> target = readLink(linkPath);
        // Only the last part of the stored target counts and it need not exist: /opt/old/vesk may
        // be replaced, /usr/bin/other may not.
        if (target && QFileInfo(*target).fileName() == QLatin1String("vesk"))
            return std::nullopt;
        return QStringLiteral("%1 is a link to %2, not to Vesklore's vesk; it was left as it is.")
            .arg(shown(linkPath), shown(target.value_or(QString())));
    }
    if (!info.exists())
        return std::nullopt;
    if (info.isDir())
        return QStringLiteral("There is a folder at %1.").arg(shown(linkPath));
    return QStringLiteral("%1 is a file that is not a link to Vesklore's vesk; it was left as it is.")
        .arg(shown(linkPath));
}

bool CommandLineToolInstaller::isProgramItself(const QString &linkPath, const QString &programPath)
{
    const QString there = QFileInfo(linkPath).canonicalFilePath();
    // canonicalFilePath() is empty for a missing file; without the first test two missing files
    // would compare as the same one.
    return !there.isEmpty() && there == QFileInfo(programPath).canonicalFilePath();
}

ShellAlert CommandLineToolInstaller::notFoundAlert(const QString &programPath)
{
    if (programPath.isEmpty())
        return ShellAlert{AlertStyle::critical, kTitleNotFound,
                          QStringLiteral("The vesk command-line tool was not found inside the application bundle.")};
    return ShellAlert{AlertStyle::critical, kTitleNotFound,
                      QStringLiteral("The vesk command-line tool was not found at:\n") + shown(programPath)};
}

ShellAlert CommandLineToolInstaller::alreadyInstalledAlert(const QString &linkPath)
{
    return ShellAlert{AlertStyle::informational, QStringLiteral("Already Installed"),
                      QStringLiteral("The vesk command-line tool is already installed at ") + shown(linkPath) +
                          u'.'};
}

ShellAlert CommandLineToolInstaller::confirmationAlert() const
{
    QString text = QStringLiteral("This will create a symlink at ") + shown(m_locations.systemLink()) +
                   QStringLiteral(" pointing to the vesk program installed with Vesklore.\n\n"
                                  "Administrator privileges are required.\n\n"
                                  "\"Install for This User\" creates ") +
                   shown(m_locations.userLink()) + QStringLiteral(" instead, without a password.");
    if (!m_locations.userFolderOnPath())
        text += QStringLiteral(" ") + shown(m_locations.userFolder) + QStringLiteral(" is not on your PATH.");
    // run() acts on the button's index: 0 is the system-wide install, 1 the install for this user.
    // Reordering the buttons means changing run() too.
    return ShellAlert{AlertStyle::informational, QStringLiteral("Install Command Line Tools"), text,
                      {QStringLiteral("Install"), QStringLiteral("Install for This User"), QStringLiteral("Cancel")}};
}

ShellAlert CommandLineToolInstaller::failedAlert(const QString &message)
{
    // A failed program may have written nothing, or only blanks, to stderr.
    const QString text = message.trimmed().isEmpty() ? QStringLiteral("Unknown error") : message.trimmed();
    return ShellAlert{AlertStyle::critical, kTitleFailed, text::escapeControlCharacters(text)};
}

ShellAlert CommandLineToolInstaller::succeededAlert(const QString &linkPath, bool forUser) const
{
    QString text = QStringLiteral("The vesk command-line tool has been installed at ") + shown(linkPath) +
                   QStringLiteral(".\n\n");
    // The system-wide link never gets the PATH hint; only userFolder is checked against PATH.
    if (forUser && !m_locations.userFolderOnPath())
        text += shown(m_locations.userFolder) + QStringLiteral(" is not on your PATH: add it to use 'vesk' from your terminal.");
    else
        text += QStringLiteral("You can now use 'vesk' from your terminal.");
    return ShellAlert{AlertStyle::informational, QStringLiteral("Installation Successful"), text};
}

// The flag falls only after the alert is answered, so a run() triggered while the alert is up is
// ignored. finished() comes last, when a new run() is possible.
void CommandLineToolInstaller::end(const ShellAlert &alert)
{
    if (m_alerts)
        (void)m_alerts(alert);
    m_running = false;
    emit finished();
}

void CommandLineToolInstaller::run()
{
    if (m_running)
        return;
    m_running = true;
    const QString program = m_locations.programPath;
    if (program.isEmpty() || !QFileInfo(program).isFile()) {
        end(notFoundAlert(program));
        return;
    }
    // A location that already is the program (a link to it, or the program
    // itself, run from that folder) is installed; nothing is written there.
    for (const QString &link : {m_locations.systemLink(), m_locations.userLink()}) {
        // The first test compares the link's text and the second the resolved files, so a relative
        // link or a chain of links to the program is recognised too.
        if (readLink(link) == program || isProgramItself(link, program)) {
            end(alreadyInstalledAlert(link));
            return;
        }
    }
    // With no alert runner the answer is -1, which takes the same quiet way out as Cancel.
    const int choice = m_alerts ? m_alerts(confirmationAlert()) : -1;
    if (choice == 1) {
        if (const std::optional<QString> failure = installLink(program, m_locations.userFolder))
            end(failedAlert(*failure));
        else
            end(succeededAlert(m_locations.userLink(), true));
        return;
    }
    // No alert here, so end() is bypassed and its two closing steps are done by hand.
    if (choice != 0 || !m_runner) {
        m_running = false;
        emit finished();
        return;
    }
    // Checked before pkexec starts, so nobody is asked for a password for an install that would be
    // refused.
    if (const std::optional<QString> refusal = refusalAt(m_locations.systemLink())) {
        end(failedAlert(*refusal));
        return;
    }
    QPointer<CommandLineToolInstaller> self(this);
    m_runner->run(QStringLiteral("pkexec"), privilegedArguments(program, m_locations.systemFolder), this,
                  [self](const CommandRunResult &result) {
                      if (!self)
                          return;
                      // A declined password prompt lands here as well, since pkexec then exits
                      // with a nonzero code.
                      if (!result.started || result.exitCode != 0)
                          self->end(failedAlert(result.errorText));
                      else
                          self->end(self->succeededAlert(self->m_locations.systemLink(), false));
                  });
}

} // namespace vesk
