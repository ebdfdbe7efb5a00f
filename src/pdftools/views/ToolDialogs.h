#pragma once

// The platform panels the PDF tools' sheets use, as replaceable functions
// so tests can script them: a modal save panel, a modal open panel for
// files, and opening a result (a folder in the file manager, a file in its
// default application). The defaults are Qt's file dialogs, the desktop's
// file manager over D-Bus and QDesktopServices. Main thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace vesk {

struct SavePanelRequest
{
    QString title;
    QString proposedName;
    QStringList nameFilters; // "PDF document (*.pdf)"; empty: any file
    QString defaultSuffix;   // added when the typed name has none
    bool operator==(const SavePanelRequest &) const = default;
};

struct OpenPanelRequest
{
    QString title;
    QStringList mimeTypes; // "image/png", …
    bool operator==(const OpenPanelRequest &) const = default;
};

struct ToolDialogs
{
    // The chosen path, or none when cancelled.
    std::function<std::optional<QString>(QWidget *parent, const SavePanelRequest &)> save;
    // The chosen files, in the panel's order; empty when cancelled.
    std::function<QList<QUrl>(QWidget *parent, const OpenPanelRequest &)> open;
    // Shows a folder in the file manager, or opens a file.
    std::function<void(const QString &path, bool isFolder)> reveal;
};

// The real panels and openers.
[[nodiscard]] ToolDialogs defaultToolDialogs();

// What every new sheet starts with: the real ones, or what a test
// installed (an empty ToolDialogs puts the real ones back).
[[nodiscard]] ToolDialogs installedToolDialogs();
void installToolDialogs(ToolDialogs dialogs);

// The open panel's list of image types: every type Qt's image readers take.
[[nodiscard]] QStringList imageMimeTypes();

} // namespace vesk
