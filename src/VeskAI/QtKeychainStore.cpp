/*
 * Runs each keychain operation as a QtKeychain job on the worker's thread and hands its outcome
 * back through a future. An async call posts a closure to the worker; the closure starts the job,
 * and the job's finished signal fulfils the promise. The blocking calls wait on the same futures,
 * so both kinds share one path and one mapping of errors.
 */
#include "VeskAI/QtKeychainStore.h"

#include "VeskAI/SyncWait.h"

#include <qt6keychain/keychain.h>

#include <QPromise>
#include <QThread>

#include <memory>

namespace vesk::ai {

namespace {

SecretStatus statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretStatus::Ok;
    case QKeychain::EntryNotFound:
        return SecretStatus::NotFound;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return SecretStatus::Denied;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return SecretStatus::Unavailable;
    // These cases, and any code the switch does not list, end as Failed.
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
        break;
    }
    return SecretStatus::Failed;
}

// The QtKeychain service of an item. Test runs set VESK_KEYRING_SCOPE so
// that test processes sharing one keyring never see each other's items.
QString serviceOf(const QString &name)
{
    // Read once, at the first job, so the variable must be set before then; later changes have no
    // effect. With the scope "t1." the item "k" gets the service "t1.k" and the key "k".
    static const QString scope = qEnvironmentVariable("VESK_KEYRING_SCOPE");
    return scope + name;
}

} // namespace

// Lives on the store's thread; every job is created, started and finished
// there.
class QtKeychainStore::Worker final : public QObject
{
public:
    // Can be called from any thread: it only posts start to the worker's event loop and returns
    // the future at once. The promise is shared because QPromise can only be moved, while both the
    // posted closure and the job's finished handler must hold it after this call has returned.
    template <class T, class Start>
    QFuture<T> run(Start start)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        QMetaObject::invokeMethod(this, [promise, start] { start(promise); }, Qt::QueuedConnection);
        return future;
    }
};

QtKeychainStore &QtKeychainStore::shared()
{
    // Never destroyed: the thread must outlive every caller, including
    // static destructors that might still read a key.
    static auto *store = new QtKeychainStore;
    return *store;
}

QtKeychainStore::QtKeychainStore() : m_worker(new Worker)
{
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("keychain"));
    // The worker has no parent, which moveToThread() requires, and is moved by the thread that
    // created it. Calls posted before the new event loop runs are kept until it does.
    m_worker->moveToThread(thread);
    thread->start();
}

QtKeychainStore::~QtKeychainStore() = default;

QFuture<SecretReadResult> QtKeychainStore::readAsync(const QString &name)
{
    // The name is captured by value, because the closure runs after the caller's reference may be
    // gone. The job is created inside the closure so that it belongs to the worker's thread.
    return m_worker->run<SecretReadResult>([name](std::shared_ptr<QPromise<SecretReadResult>> promise) {
        auto *job = new QKeychain::ReadPasswordJob(serviceOf(name));
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(name);
        // Connected before start(), so the signal cannot be missed. The job deletes itself only
        // after finished, so reading it in the handler is valid.
        QObject::connect(job, &QKeychain::Job::finished, job, [promise, job] {
            SecretReadResult result{statusOf(job->error()), {}};
            // Data is taken on success only; with any other status it stays empty.
            if (result.status == SecretStatus::Ok)
                result.data = job->binaryData();
            promise->addResult(result);
            promise->finish();
        });
        job->start();
    });
}

QFuture<SecretStatus> QtKeychainStore::writeAsync(const QString &name, const QByteArray &data)
{
    return m_worker->run<SecretStatus>([name, data](std::shared_ptr<QPromise<SecretStatus>> promise) {
        auto *job = new QKeychain::WritePasswordJob(serviceOf(name));
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(name);
        job->setBinaryData(data);
        QObject::connect(job, &QKeychain::Job::finished, job, [promise, job] {
            promise->addResult(statusOf(job->error()));
            promise->finish();
        });
        job->start();
    });
}

QFuture<SecretStatus> QtKeychainStore::removeAsync(const QString &name)
{
    return m_worker->run<SecretStatus>([name](std::shared_ptr<QPromise<SecretStatus>> promise) {
        auto *job = new QKeychain::DeletePasswordJob(serviceOf(name));
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(name);
        QObject::connect(job, &QKeychain::Job::finished, job, [promise, job] {
            promise->addResult(statusOf(job->error()));
            promise->finish();
        });
        job->start();
    });
}

SecretReadResult QtKeychainStore::read(const QString &name)
{
    // Must not be called on the keychain thread: it would block the very event loop that has to
    // run the job. The same holds for write() and remove().
    return waitForResult(readAsync(name), SecretReadResult{SecretStatus::Unavailable, {}});
}

SecretStatus QtKeychainStore::write(const QString &name, const QByteArray &data)
{
    return waitForResult(writeAsync(name, data), SecretStatus::Unavailable);
}

SecretStatus QtKeychainStore::remove(const QString &name)
{
    return waitForResult(removeAsync(name), SecretStatus::Unavailable);
}

} // namespace vesk::ai
