#pragma once

// The notice by which the `vesk` tool tells the running application that it
// changed the library: a D-Bus signal on the session bus named
// AppIdentifier + ".library.didChange" (interface AppIdentifier +
// ".library", member "didChange") with one a{sv} argument, the user info:
//   "source"     acted upon only when it is exactly "vesk-cli"
//   "message"    shown as the import notice; "Library updated from vesk"
//                when absent or not a text
//   "operation"  only logged; "unknown" when absent or not a text
// Posted by the `vesk` program, observed by the application, so both ends
// live here, below either of them. The observer runs on the main thread.

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vesk {

struct LibraryChange
{
    QString message;
    QString operation;
    bool operator==(const LibraryChange &) const = default;
};

namespace librarychange {
inline const QString objectPath = QStringLiteral("/org/vesklore/library");
[[nodiscard]] QString interfaceName();     // AppIdentifier + ".library"
[[nodiscard]] QString notificationName();  // AppIdentifier + ".library.didChange"
inline const QString member = QStringLiteral("didChange");
inline const QString acceptedSource = QStringLiteral("vesk-cli");
inline const QString defaultMessage = QStringLiteral("Library updated from vesk");
} // namespace librarychange

// What a notice asks for; none when it is not from the tool.
[[nodiscard]] std::optional<LibraryChange> interpretLibraryChange(const QVariantMap &userInfo);

// Sends the notice on the session bus (what the tool does); false when
// there is no bus.
bool postLibraryChange(const QVariantMap &userInfo);

// Listens for the notice from any sender; start() registers, stop()
// removes the registration (also on destruction).
class LibraryChangeObserver final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~LibraryChangeObserver() override;

    bool start();
    void stop();
    [[nodiscard]] bool isObserving() const { return m_observing; }

signals:
    // Every notice, whatever its source; queued onto the main thread.
    void noticeReceived(const QVariantMap &userInfo);

private slots:
    void onSignal(const QVariantMap &userInfo);

private:
    bool m_observing = false;
};

} // namespace vesk
