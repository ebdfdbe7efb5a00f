#pragma once

// The file choosers and alerts of the delegate's commands, behind one
// interface so tests can answer them. Every request carries its exact
// texts; the default implementation shows Qt's file dialogs and message
// boxes modally over the main window. Main thread.

#include "app/AppState.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace vesk {

struct FileChooserRequest
{
    enum class Kind { openFiles, openFile, openFolder, saveFile };
    Kind kind = Kind::openFiles;
    QString message;       // shown as the dialog's title
    QString prompt;        // the accept button's text; empty: the dialog's own
    QStringList nameFilters;
    QString defaultName;   // save: the proposed file name
    QString defaultSuffix; // save: added when the chosen name has none
    bool operator==(const FileChooserRequest &) const = default;
};

class CommandDialogs
{
public:
    virtual ~CommandDialogs() = default;
    // The chosen paths, absolute; empty when cancelled. A save chooser asks
    // before it returns the name of an existing file.
    [[nodiscard]] virtual QStringList chooseFiles(const FileChooserRequest &request) = 0;
    // The index of the chosen button in alert.buttons; -1 when the alert
    // was closed without one.
    virtual int runAlert(const ShellAlert &alert) = 0;
};

class WidgetCommandDialogs final : public CommandDialogs
{
public:
    // `parent` gives the window the dialogs are modal over (may change).
    explicit WidgetCommandDialogs(std::function<QWidget *()> parent) : m_parent(std::move(parent)) {}
    [[nodiscard]] QStringList chooseFiles(const FileChooserRequest &request) override;
    int runAlert(const ShellAlert &alert) override;

private:
    std::function<QWidget *()> m_parent;
};

} // namespace vesk
