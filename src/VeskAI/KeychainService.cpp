/*
 * Builds the store names for provider keys, sign-in tokens and skill variables, and carries reads,
 * writes and deletions by name to the current secret store. The synchronous text getters and
 * setters run through readText and writeText, which add the UTF-8 conversion and end in readItem,
 * writeItem or deleteItem; apiKeyAsync decodes in a continuation on readItemAsync instead. The
 * store override is shared by the process under a mutex held only while the pointer is copied or
 * replaced, so a slow store call does not block setStore. The last write status is kept per
 * thread.
 */
#include "VeskAI/KeychainService.h"

#include "VeskAI/QtKeychainStore.h"
#include "platform/core/AppIdentifier.h"
#include "platform/core/Files.h"


#include <QPromise>

#include <mutex>
#include <thread>

namespace vesk::ai {

namespace {

std::mutex g_storeLock;
std::shared_ptr<SecretStore> g_store; // null: the keyring
thread_local int t_lastWriteStatus = 0;

// Callers get their own shared_ptr, so a store replaced by setStore in the middle of an operation
// lives until that operation ends. For the keyring the pointer is built from an empty owner: it is
// non-null but deletes nothing when released.
std::shared_ptr<SecretStore> currentStore()
{
    std::lock_guard guard(g_storeLock);
    if (g_store)
        return g_store;
    // Not owned: the keyring store lives for the whole process.
    return std::shared_ptr<SecretStore>(std::shared_ptr<SecretStore>(), &QtKeychainStore::shared());
}

// Example: ("a.b", "c") becomes "a%2Eb.c" and ("a", "b.c") becomes "a.b%2Ec". The percent sign
// must be escaped too, or an id that literally contains "%2E" would name the same item as one with
// a dot.
QString escapePart(const QString &part)
{
    QString out;
    out.reserve(part.size());
    for (QChar c : part) {
        if (c == u'%')
            out += QLatin1String("%25");
        else if (c == u'.')
            out += QLatin1String("%2E");
        else
            out += c;
    }
    return out;
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    return files::decodeUtf8(bytes);
}

std::optional<QString> readText(const QString &name)
{
    const auto data = KeychainService::readItem(name);
    if (!data)
        return std::nullopt;
    return decodeUtf8(*data);
}

bool writeText(const QString &name, const QString &value)
{
    // Clearing a value that was never stored still succeeds, because deleteItem counts NotFound as
    // success.
    if (value.isEmpty())
        return KeychainService::deleteItem(name);
    return KeychainService::writeItem(name, value.toUtf8());
}

} // namespace

QString KeychainService::apiKeyItemName(const QString &providerId)
{
    return AppIdentifier + QLatin1String(".apikey.") + providerId;
}

QString KeychainService::skillEnvItemName(const QString &skillId, const QString &envName)
{
    return AppIdentifier + QLatin1String(".skill.env.") + escapePart(skillId) + u'.' + escapePart(envName);
}

QString KeychainService::oauthItemName(const QString &providerId)
{
    return AppIdentifier + QLatin1String(".oauth.") + providerId;
}

std::optional<QByteArray> KeychainService::readItem(const QString &name)
{
    // Every status but Ok gives the same empty result here; a caller that must tell a missing item
    // from a refusal needs readItemAsync.
    const SecretReadResult result = currentStore()->read(name);
    if (result.status != SecretStatus::Ok)
        return std::nullopt;
    return result.data;
}

QFuture<SecretReadResult> KeychainService::readItemAsync(const QString &name)
{
    const std::shared_ptr<SecretStore> store = currentStore();
    // The keyring's jobs already run on its own thread.
    if (store.get() == &QtKeychainStore::shared())
        return QtKeychainStore::shared().readAsync(name);
    // Another store (a test's): its blocking read on a thread of its own.
    auto promise = std::make_shared<QPromise<SecretReadResult>>();
    QFuture<SecretReadResult> future = promise->future();
    promise->start();
    // The thread is detached, so it holds the store and the promise by shared_ptr: both must
    // outlive this call and any setStore made meanwhile.
    std::thread([store, name, promise] {
        promise->addResult(store->read(name));
        promise->finish();
    }).detach();
    return future;
}

QFuture<KeychainService::KeyReading> KeychainService::apiKeyAsync(const QString &providerId)
{
    return readItemAsync(apiKeyItemName(providerId)).then([](const SecretReadResult &result) {
        switch (result.status) {
        case SecretStatus::Ok: {
            const std::optional<QString> text = decodeUtf8(result.data);
            // Not UTF-8: no usable key, as apiKey() says.
            return text ? KeyReading{KeyReading::Outcome::found, *text} : KeyReading{};
        }
        // Only a missing item or undecodable bytes report `none`; the statuses below leave the
        // switch and report `unreadable`.
        case SecretStatus::NotFound:
            return KeyReading{};
        case SecretStatus::Denied:
        case SecretStatus::Unavailable:
        case SecretStatus::Failed:
            break;
        }
        return KeyReading{KeyReading::Outcome::unreadable, {}};
    });
}

bool KeychainService::writeItem(const QString &name, const QByteArray &data)
{
    const SecretStatus status = currentStore()->write(name, data);
    // Recorded on success too, and not touched by deletions, so read lastWriteStatus on the same
    // thread before its next write.
    t_lastWriteStatus = int(status);
    return status == SecretStatus::Ok;
}

bool KeychainService::deleteItem(const QString &name)
{
    const SecretStatus status = currentStore()->remove(name);
    return status == SecretStatus::Ok || status == SecretStatus::NotFound;
}

int KeychainService::lastWriteStatus()
{
    return t_lastWriteStatus;
}

void KeychainService::setStore(std::shared_ptr<SecretStore> store)
{
    std::lock_guard guard(g_storeLock);
    g_store = std::move(store);
}

std::optional<QString> KeychainService::apiKey(const QString &providerId)
{
    return readText(apiKeyItemName(providerId));
}

bool KeychainService::setAPIKey(const QString &key, const QString &providerId)
{
    return writeText(apiKeyItemName(providerId), key);
}

void KeychainService::deleteAPIKey(const QString &providerId)
{
    deleteItem(apiKeyItemName(providerId));
}

std::optional<QString> KeychainService::apiKey(AIProvider provider)
{
    // The enum overloads go through the raw value, so they reach the same item as the string
    // overloads given that id.
    return apiKey(toRawValue(provider));
}

bool KeychainService::setAPIKey(const QString &key, AIProvider provider)
{
    return setAPIKey(key, toRawValue(provider));
}

void KeychainService::deleteAPIKey(AIProvider provider)
{
    deleteAPIKey(toRawValue(provider));
}

std::optional<QString> KeychainService::skillEnvValue(const QString &skillId, const QString &envName)
{
    return readText(skillEnvItemName(skillId, envName));
}

bool KeychainService::setSkillEnvValue(const QString &value, const QString &skillId, const QString &envName)
{
    return writeText(skillEnvItemName(skillId, envName), value);
}

void KeychainService::deleteSkillEnvValue(const QString &skillId, const QString &envName)
{
    deleteItem(skillEnvItemName(skillId, envName));
}

} // namespace vesk::ai
