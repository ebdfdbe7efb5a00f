// Stores and reads back a secret through QtKeychain on the test session's
// keyring, so a broken test environment fails loudly here first.
#include <gtest/gtest.h>

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QUuid>
#include "support/TestServices.h"

namespace {

// Takes one secret through its whole life in the keyring: write, read back, delete, and a last
// read that must find nothing. QtKeychain jobs are asynchronous, so each is run inside a local
// event loop that ends when the job reports it has finished.
template <class Job>
void runJob(Job &job)
{
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

TEST(KeychainSmoke, StoresAndReadsBackASecret)
{
    VESK_REQUIRE_SERVICE(vesk::test::keyringAvailable(), "the Secret Service keyring");

    const QString service = QStringLiteral("org.vesklore.tests.smoke");
    // A new key for each run keeps entries left by an earlier run out of the result.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);

    QKeychain::WritePasswordJob write(service);
    // The job lives on the stack and is asked for its error after it finishes, so it must not
    // delete itself.
    write.setAutoDelete(false);
    write.setKey(key);
    write.setTextData(QStringLiteral("sëcret-valüe"));
    runJob(write);
    ASSERT_EQ(write.error(), QKeychain::NoError) << write.errorString().toStdString();

    QKeychain::ReadPasswordJob read(service);
    read.setAutoDelete(false);
    read.setKey(key);
    runJob(read);
    ASSERT_EQ(read.error(), QKeychain::NoError) << read.errorString().toStdString();
    EXPECT_EQ(read.textData(), QStringLiteral("sëcret-valüe"));

    QKeychain::DeletePasswordJob del(service);
    del.setAutoDelete(false);
    del.setKey(key);
    runJob(del);
    EXPECT_EQ(del.error(), QKeychain::NoError);

    // EntryNotFound, unlike any other error, shows that the keyring answered and the entry is
    // gone.
    QKeychain::ReadPasswordJob gone(service);
    gone.setAutoDelete(false);
    gone.setKey(key);
    runJob(gone);
    EXPECT_EQ(gone.error(), QKeychain::EntryNotFound);
}

} // namespace
