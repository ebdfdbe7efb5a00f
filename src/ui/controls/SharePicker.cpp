/*
 * Offers share actions for a list of URLs and carries them out through the clipboard, external
 * programs, D-Bus and the desktop's URL handlers. showSharingServicePicker() finds a window and
 * pops up the menu from makeMenu(), which holds one action for each entry of servicesFor();
 * triggering an action calls perform(). The xdg-email and xdg-open launches go through one
 * replaceable starter function, while opening with the default application uses QDesktopServices
 * directly.
 */
#include "ui/controls/SharePicker.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QProcess>

#include "ui/SymbolMap.h"
#include "ui/controls/Symbols.h"
#include "ui/VeskStyle.h"

namespace vesk {

namespace {
Q_LOGGING_CATEGORY(lcShare, "org.vesklore.Vesklore.ui")

share::ProcessStarter &starter()
{
    // One instance for the whole process, returned by reference so that setProcessStarter() can
    // replace it.
    static share::ProcessStarter s = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return s;
}

bool allLocalFiles(const QList<QUrl> &items)
{
    for (const QUrl &url : items)
        if (!url.isLocalFile())
            return false;
    // An empty list counts as not local, though the loop found nothing against it.
    return !items.isEmpty();
}

} // namespace

namespace share {

void setProcessStarter(ProcessStarter s) { starter() = std::move(s); }

QList<Service> servicesFor(const QList<QUrl> &items)
{
    if (items.isEmpty())
        return {};
    QList<Service> services{Service::copy, Service::email};
    if (allLocalFiles(items))
        services.append(Service::showInFileManager);
    services.append(Service::openWithDefaultApp);
    return services;
}

QString title(Service service)
{
    switch (service) {
    case Service::copy: return QStringLiteral("Copy");
    case Service::email: return QStringLiteral("Email");
    case Service::showInFileManager: return QStringLiteral("Show in File Manager");
    case Service::openWithDefaultApp: return QStringLiteral("Open with Default Application");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new service lacks a case here.
    return {};
}

QString symbol(Service service)
{
    switch (service) {
    case Service::copy: return namedSymbol(u"doc.on.doc");
    case Service::email: return namedSymbol(u"envelope");
    case Service::showInFileManager: return namedSymbol(u"folder.badge.gearshape");
    case Service::openWithDefaultApp: return namedSymbol(u"arrow.up.forward.app");
    }
    return {};
}

QStringList emailArguments(const QList<QUrl> &items)
{
    // Two files and two links give seven arguments: this one, an --attach and path pair for each
    // file, then one --body with both links on separate lines. URLs that are neither local nor
    // valid are left out.
    QStringList args{QStringLiteral("--utf8")};
    QStringList links;
    for (const QUrl &url : items) {
        if (url.isLocalFile()) {
            // Absolute paths start with "/", so none reads as an option.
            args << QStringLiteral("--attach") << QFileInfo(url.toLocalFile()).absoluteFilePath();
        } else if (url.isValid()) {
            links << url.toString(QUrl::FullyEncoded);
        }
    }
    if (!links.isEmpty())
        args << QStringLiteral("--body") << links.join(u'\n');
    return args;
}

bool perform(Service service, const QList<QUrl> &items)
{
    if (items.isEmpty())
        return false;
    switch (service) {
    case Service::copy: {
        auto *mime = new QMimeData;
        mime->setUrls(items);
        QStringList texts;
        // The plain text is for targets that take no URLs: local files appear as paths and other
        // items as their address, one per line.
        for (const QUrl &url : items)
            texts << (url.isLocalFile() ? url.toLocalFile() : url.toString());
        mime->setText(texts.join(u'\n'));
        // The clipboard takes ownership of the data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(mime);
        return true;
    }
    case Service::email:
        if (!starter()(QStringLiteral("xdg-email"), emailArguments(items))) {
            qCWarning(lcShare) << "Could not start xdg-email";
            return false;
        }
        return true;
    case Service::showInFileManager: {
        QStringList uris;
        QStringList folders;
        for (const QUrl &url : items) {
            uris << url.toString(QUrl::FullyEncoded);
            // Relies on local items, since toLocalFile() is empty for other URLs; servicesFor()
            // offers this service only when all of them are local.
            const QString folder = QFileInfo(url.toLocalFile()).absolutePath();
            // Several files in one folder open that folder once in the fallback.
            if (!folders.contains(folder))
                folders << folder;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << uris << QString();
        // Many desktops have no file-manager service: when none answers,
        // the folders open in the desktop's default program for folders.
        // Asked without waiting, so the window never holds for the bus.
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), qApp);
        // The folders are captured by value because perform() has returned by the time the reply
        // comes. The watcher deletes itself once it has finished.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folders] {
            watcher->deleteLater();
            if (!watcher->isError())
                return;
            qCInfo(lcShare) << "No file manager answered on the session bus:" << watcher->error().name();
            for (const QString &folder : folders)
                if (!starter()(QStringLiteral("xdg-open"), {folder}))
                    qCWarning(lcShare) << "Could not start xdg-open";
        });
        // Means only that the request was sent; a failure that comes later is logged and not
        // returned.
        return true;
    }
    case Service::openWithDefaultApp: {
        bool ok = true;
        // openUrl() stands before the && so that one failure does not keep the remaining items
        // from being opened.
        for (const QUrl &url : items)
            ok = QDesktopServices::openUrl(url) && ok;
        return ok;
    }
    }
    return false;
}

QMenu *makeMenu(const QList<QUrl> &items, QWidget *parent)
{
    if (items.isEmpty())
        return nullptr;
    auto *menu = new QMenu(parent);
    // The menu frees itself when closed, so a caller that keeps the returned pointer must not use
    // it after that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (Service service : servicesFor(items)) {
        QAction *action = menu->addAction(symbols::icon(symbol(service), style::primary(0.85), 16), title(service));
        // The lambda holds its own copy of the items, as the caller's list may be gone when the
        // user chooses.
        QObject::connect(action, &QAction::triggered, menu, [service, items] { perform(service, items); });
    }
    return menu;
}

} // namespace share

QMenu *showSharingServicePicker(const QList<QUrl> &items, QWidget *mainWindow)
{
    if (items.isEmpty())
        return nullptr;
    QWidget *window = QApplication::activeWindow();
    if (!window)
        window = mainWindow ? mainWindow->window() : nullptr;
    if (!window)
        return nullptr;
    QMenu *menu = share::makeMenu(items, window);
    if (!menu)
        return nullptr;
    // popup() returns at once, without waiting for a choice, so the caller gets the menu while it
    // is still open.
    menu->popup(QCursor::pos());
    return menu;
}

} // namespace vesk
