#pragma once

// The signing identities (a certificate with its private key) the user
// holds, for the digital signature sheet. The real store reads the user's
// NSS database (~/.pki/nssdb, the one browsers and mail clients on this
// desktop share) read-only and never asks for its password: identities
// whose keys sit behind a password are not listed. No database, or one
// that does not open, gives an empty list. Listing blocks: call it on a
// worker. Any thread, one listing at a time per store.

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

namespace vesk {

struct SigningIdentity
{
    QString name;   // the certificate's nickname
    QString issuer; // the issuer's distinguished name
    std::optional<QDateTime> expirationDate; // the end of the certificate's validity
    bool operator==(const SigningIdentity &) const = default;
};

class IdentityStore
{
public:
    virtual ~IdentityStore() = default;
    [[nodiscard]] virtual QList<SigningIdentity> signingIdentities() = 0;
};

class NSSIdentityStore final : public IdentityStore
{
public:
    // `databaseDir` defaults to ~/.pki/nssdb.
    explicit NSSIdentityStore(std::optional<QString> databaseDir = std::nullopt);
    ~NSSIdentityStore() override;
    NSSIdentityStore(const NSSIdentityStore &) = delete;
    NSSIdentityStore &operator=(const NSSIdentityStore &) = delete;

    // Opens the database on first use and keeps it open.
    [[nodiscard]] QList<SigningIdentity> signingIdentities() override;

private:
    QString m_dir;
    QMutex m_mutex;
    void *m_context = nullptr; // NSSInitContext
    bool m_tried = false;
};

// What new signature sheets list from: the NSS store unless a test
// installed another. Main thread.
[[nodiscard]] std::shared_ptr<IdentityStore> installedIdentityStore();
void installIdentityStore(std::shared_ptr<IdentityStore> store);

} // namespace vesk
