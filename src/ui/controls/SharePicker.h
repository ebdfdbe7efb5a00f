#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QMenu;
class QWidget;

namespace vesk {

// What this desktop offers for sharing files or links: copy, e-mail through
// `xdg-email`, show in the file manager (org.freedesktop.FileManager1 over
// the session bus) and open with the default application. Main thread.
namespace share {

enum class Service { copy, email, showInFileManager, openWithDefaultApp };

// The services that apply to the items, in menu order. Showing in the file
// manager needs every item to be a local file.
[[nodiscard]] QList<Service> servicesFor(const QList<QUrl> &items);
[[nodiscard]] QString title(Service service);
[[nodiscard]] QString symbol(Service service);

// Arguments for xdg-email: local files attached by absolute path, web
// addresses in the body. Never starts with an option-looking item.
[[nodiscard]] QStringList emailArguments(const QList<QUrl> &items);

// Runs a service; false when it could not be started (the reason logged).
// Showing in the file manager opens the items' folders with xdg-open when
// no file-manager service answers.
bool perform(Service service, const QList<QUrl> &items);

// The menu of services for the items (empty items: no menu).
[[nodiscard]] QMenu *makeMenu(const QList<QUrl> &items, QWidget *parent);

// Starts a detached program; replaced in tests so nothing is launched.
using ProcessStarter = std::function<bool(const QString &program, const QStringList &arguments)>;
void setProcessStarter(ProcessStarter starter);

} // namespace share

// Opens the share menu for the items at the mouse pointer, in the active
// window, else in `mainWindow`; nothing when the list is empty or there is no
// window. Returns the menu shown (owned by the window), or none.
QMenu *showSharingServicePicker(const QList<QUrl> &items, QWidget *mainWindow = nullptr);

} // namespace vesk
