/*
 * Lists the user's certificates through NSS, opening the database on the first listing and reusing
 * that context until the store is destroyed. A mutex covers both the opening and the listing, and
 * each NSS certificate is copied into a plain SigningIdentity before the NSS list is freed. A
 * process-wide pointer holds the store handed to callers, made on first request unless one was
 * installed before.
 */
#include "pdftools/IdentityStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

// NSS names a struct member "slots", which Qt defines as a keyword.
#pragma push_macro("slots")
#undef slots
#include <cert.h>
#include <nss.h>
#include <pk11pub.h>
#pragma pop_macro("slots")

namespace vesk {

namespace {

// Never prompts: a token that wants a password stays locked.
char *noPassword(PK11SlotInfo *, PRBool, void *) { return nullptr; }

QString text(const char *value) { return value ? QString::fromUtf8(value) : QString(); }

// Returned by reference so that installIdentityStore can replace the very pointer that
// installedIdentityStore reads.
std::shared_ptr<IdentityStore> &installed()
{
    static std::shared_ptr<IdentityStore> store;
    return store;
}

} // namespace

NSSIdentityStore::NSSIdentityStore(std::optional<QString> databaseDir)
    : m_dir(databaseDir ? *databaseDir : QDir::home().filePath(QStringLiteral(".pki/nssdb")))
{
}

NSSIdentityStore::~NSSIdentityStore()
{
    // No context exists if listing was never called or the open failed. The mutex is not taken
    // here, so no listing may still be running.
    if (m_context)
        NSS_ShutdownContext(static_cast<NSSInitContext *>(m_context));
}

QList<SigningIdentity> NSSIdentityStore::signingIdentities()
{
    QMutexLocker lock(&m_mutex);
    if (!m_tried) {
        // Set before the attempt, so it is made once per store: after a missing database or a
        // failed open, later calls return an empty list without trying again.
        m_tried = true;
        // NSS would create a missing database even read-only in places;
        // there is nothing to list without one.
        if (QFileInfo(m_dir).isDir() &&
            (QFileInfo::exists(m_dir + QStringLiteral("/cert9.db")) ||
             QFileInfo::exists(m_dir + QStringLiteral("/cert8.db")))) {
            const QByteArray config = (QStringLiteral("sql:") + m_dir).toUtf8();
            NSSInitParameters params{};
            // NSS reads the size from this field to know which members the caller's struct has.
            params.length = sizeof(params);
            m_context = NSS_InitContext(config.constData(), "", "", "", &params,
                                        NSS_INIT_READONLY | NSS_INIT_NOROOTINIT | NSS_INIT_OPTIMIZESPACE);
            if (m_context)
                PK11_SetPasswordFunc(noPassword);
        }
    }
    QList<SigningIdentity> out;
    if (!m_context)
        return out;
    CERTCertList *list = PK11_ListCerts(PK11CertListUser, nullptr);
    if (!list)
        return out;
    // The list is circular, so its end is recognised by comparing with the head rather than by a
    // null node.
    for (CERTCertListNode *node = CERT_LIST_HEAD(list); !CERT_LIST_END(node, list); node = CERT_LIST_NEXT(node)) {
        CERTCertificate *cert = node->cert;
        if (!cert)
            continue;
        SigningIdentity identity;
        identity.name = text(cert->nickname);
        if (identity.name.isEmpty())
            identity.name = text(cert->subjectName);
        identity.issuer = text(cert->issuerName);
        PRTime notBefore = 0;
        PRTime notAfter = 0;
        // PRTime counts microseconds and Qt wants milliseconds: 5,000,000 becomes 5,000, five
        // seconds after the epoch. If the times cannot be read, the date stays unset and the
        // identity is still listed.
        if (CERT_GetCertTimes(cert, &notBefore, &notAfter) == SECSuccess)
            identity.expirationDate = QDateTime::fromMSecsSinceEpoch(notAfter / 1000, Qt::UTC);
        out.append(identity);
    }
    // Frees the certificates too; the identities hold their own copies of the texts by now.
    CERT_DestroyCertList(list);
    return out;
}

std::shared_ptr<IdentityStore> installedIdentityStore()
{
    if (!installed())
        installed() = std::make_shared<NSSIdentityStore>();
    return installed();
}

// Callers that already hold the former store keep it alive. Installing null makes the next
// installedIdentityStore call create a fresh NSS store.
void installIdentityStore(std::shared_ptr<IdentityStore> store) { installed() = std::move(store); }

} // namespace vesk
