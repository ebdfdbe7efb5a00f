#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace vesk::ai {

// What the credential layer needs of a secret store: one item per name,
// read whole, written whole, deleted. Implementations may block the calling
// thread for as long as the store needs (see QtKeychainStore).
enum class SecretStatus {
    Ok,
    NotFound,    // no item of that name
    Denied,      // the store refused (locked and not unlocked, access denied)
    Unavailable, // no secret store is running
    Failed,      // any other failure
};

struct SecretReadResult
{
    SecretStatus status = SecretStatus::NotFound;
    QByteArray data; // Ok only
};

class SecretStore
{
public:
    virtual ~SecretStore() = default;
    [[nodiscard]] virtual SecretReadResult read(const QString &name) = 0;
    // Stores data under name. The old item, if any, is replaced only once
    // the new one is stored: a refused write leaves it as it was.
    [[nodiscard]] virtual SecretStatus write(const QString &name, const QByteArray &data) = 0;
    // NotFound when there was nothing to delete.
    [[nodiscard]] virtual SecretStatus remove(const QString &name) = 0;
};

} // namespace vesk::ai
