#pragma once

#include "VeskAI/SecretStore.h"

#include <QFuture>

namespace vesk::ai {

// The secret store of the desktop session: QtKeychain over the Secret
// Service (gnome-keyring, KWallet's Secret Service, KeePassXC...).
//
// QtKeychain's jobs are asynchronous and report through the event loop of
// the thread that runs them. All jobs of this store run on one dedicated
// thread, in the order they were asked for; the synchronous calls below
// hand a job to that thread and wait for its result with waitForResult()
// (SyncWait.h): on the main thread inside a local event loop without user
// input, so a slow keyring (an unlock prompt, a service being started)
// never freezes the window; elsewhere by blocking. The async variants
// return a future instead.
//
// Items: the QtKeychain service and key are both the item's name, so one
// name addresses exactly one item (the service is prefixed by the
// environment's VESK_KEYRING_SCOPE when set: test runs set it per process). No insecure fallback: with no Secret
// Service running, every operation reports Unavailable and nothing is
// written anywhere else. A write is one replacing store call, so the old
// item is replaced only once the new one is stored.
class QtKeychainStore final : public SecretStore
{
public:
    // The store of the process; its thread starts on first use.
    [[nodiscard]] static QtKeychainStore &shared();

    [[nodiscard]] SecretReadResult read(const QString &name) override;
    [[nodiscard]] SecretStatus write(const QString &name, const QByteArray &data) override;
    [[nodiscard]] SecretStatus remove(const QString &name) override;

    [[nodiscard]] QFuture<SecretReadResult> readAsync(const QString &name);
    [[nodiscard]] QFuture<SecretStatus> writeAsync(const QString &name, const QByteArray &data);
    [[nodiscard]] QFuture<SecretStatus> removeAsync(const QString &name);

private:
    QtKeychainStore();
    ~QtKeychainStore() override;
    class Worker;
    Worker *m_worker;
};

} // namespace vesk::ai
