#pragma once

// Installs the vesk program that ships beside the application as a
// symbolic link: system-wide at /usr/local/bin/vesk through pkexec (the
// desktop asks for an administrator's password), or for this user at
// ~/.local/bin/vesk without one.
//
// Flow of run(): no program -> "CLI Binary Not Found"; either location
// already being the program (a link naming it, or the program itself when
// it runs from that folder) -> "Already Installed"; else the confirmation
// (Install, Install for This User, Cancel). Install runs
//   pkexec /bin/sh -c 'mkdir -p /usr/local/bin && <nothing but a link in the way> && ln -sfT "$1" /usr/local/bin/vesk' sh <program>
// through the runner without blocking the window: the program's path is an
// argument of the script, never part of its text. Install for This User
// makes the folder and swaps the link in with a rename. Neither ever
// replaces what is not a link of ours (a regular file, a folder, a link to
// another program): that ends in "Installation Failed" naming it. Every end
// but Cancel is one alert. finished() follows the last alert.
//
// Main thread.

#include "app/AppState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// How a program run ended.
struct CommandRunResult
{
    bool started = false; // false: it could not be started at all
    int exitCode = 0;
    QString errorText;    // why it could not start, or what it wrote to stderr
    bool operator==(const CommandRunResult &) const = default;
};

// Runs a program with arguments (no shell) and reports once, on the main
// thread, while `context` lives.
class CommandRunner
{
public:
    virtual ~CommandRunner() = default;
    virtual void run(const QString &program, const QStringList &arguments, QObject *context,
                     std::function<void(const CommandRunResult &)> done) = 0;
};

// Through QProcess, asynchronously.
class ProcessCommandRunner final : public CommandRunner
{
public:
    void run(const QString &program, const QStringList &arguments, QObject *context,
             std::function<void(const CommandRunResult &)> done) override;
};

struct ToolInstallLocations
{
    QString programPath;  // the vesk program beside the application
    QString systemFolder; // /usr/local/bin
    QString userFolder;   // ~/.local/bin
    QString pathVariable; // $PATH, to tell whether userFolder is on it

    // The application's folder, the two standard folders and this $PATH.
    [[nodiscard]] static ToolInstallLocations standard();
    [[nodiscard]] QString systemLink() const { return systemFolder + QStringLiteral("/vesk"); }
    [[nodiscard]] QString userLink() const { return userFolder + QStringLiteral("/vesk"); }
    [[nodiscard]] bool userFolderOnPath() const;
};

class CommandLineToolInstaller final : public QObject
{
    Q_OBJECT
public:
    // Answers an alert with the index of the button chosen (-1: none).
    using AlertRunner = std::function<int(const ShellAlert &)>;

    CommandLineToolInstaller(ToolInstallLocations locations, std::shared_ptr<CommandRunner> runner, AlertRunner alerts,
                             QObject *parent = nullptr);

    // Starts the flow; returns once the confirmation is answered (the
    // system-wide link is made afterwards).
    void run();
    [[nodiscard]] bool isRunning() const { return m_running; }

    // The link a symbolic link holds, as written (not resolved); none for
    // no link there.
    [[nodiscard]] static std::optional<QString> readLink(const QString &linkPath);
    // The pkexec arguments for linking `programPath` into `folder`.
    [[nodiscard]] static QStringList privilegedArguments(const QString &programPath, const QString &folder);
    // Makes `folder` and points folder/vesk at the program; the reason it
    // could not, or none.
    [[nodiscard]] static std::optional<QString> installLink(const QString &programPath, const QString &folder);
    // Why the link may not be made at linkPath: a folder there, a regular
    // file, or a link to some other program; none when nothing is there or
    // a link of ours (to a program named vesk) is.
    [[nodiscard]] static std::optional<QString> refusalAt(const QString &linkPath);
    // Whether linkPath, links followed, is the program's own file.
    [[nodiscard]] static bool isProgramItself(const QString &linkPath, const QString &programPath);

    // The alerts, with their exact texts.
    [[nodiscard]] static ShellAlert notFoundAlert(const QString &programPath);
    [[nodiscard]] static ShellAlert alreadyInstalledAlert(const QString &linkPath);
    [[nodiscard]] ShellAlert confirmationAlert() const;
    [[nodiscard]] static ShellAlert failedAlert(const QString &message);
    [[nodiscard]] ShellAlert succeededAlert(const QString &linkPath, bool forUser) const;

signals:
    void finished();

private:
    void end(const ShellAlert &alert);

    ToolInstallLocations m_locations;
    std::shared_ptr<CommandRunner> m_runner;
    AlertRunner m_alerts;
    bool m_running = false;
};

} // namespace vesk
