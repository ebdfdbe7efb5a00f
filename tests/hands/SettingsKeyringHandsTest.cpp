// Settings ▸ AI opened by hand while the desktop's keyring does not answer
// (test-env's gnome-keyring-daemon stopped with SIGSTOP): the pane shows at
// once, says its keys are being read, answers a click, and fills in the
// stored key once the keyring runs again.
#include "HandsSupport.h"

#include "VeskAI/KeychainService.h"
#include "library/support/Preferences.h"
#include "settings/views/AddProviderSheet.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <sys/types.h>

namespace vesk::test {
namespace {

// The gnome-keyring-daemon serving this process's session bus.
std::optional<pid_t> keyringDaemon()
{
    const QByteArray bus = "DBUS_SESSION_BUS_ADDRESS=" + qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus.endsWith('='))
        return std::nullopt;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("gnome-keyring-d"))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(bus))
            return pid;
    }
    return std::nullopt;
}

// Stops the daemon for as long as it lives, and never longer than
// kLongest: a thread of its own lets it run again then even while the main
// thread is stuck (other test programs share the daemon).
class PausedKeyring
{
public:
    static constexpr std::chrono::seconds kLongest{8};

    explicit PausedKeyring(pid_t pid) : m_pid(pid)
    {
        m_stopped = ::kill(m_pid, SIGSTOP) == 0;
        if (m_stopped)
            m_watchdog = std::thread([this] {
                std::unique_lock lock(m_lock);
                m_wake.wait_for(lock, kLongest, [this] { return m_resumed; });
                (void)::kill(m_pid, SIGCONT);
            });
    }
    ~PausedKeyring() { resume(); }
    [[nodiscard]] bool stopped() const { return m_stopped; }
    void resume()
    {
        {
            std::lock_guard lock(m_lock);
            m_resumed = true;
        }
        m_wake.notify_all();
        if (m_watchdog.joinable())
            m_watchdog.join();
    }

private:
    pid_t m_pid;
    bool m_stopped = false;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_resumed = false;
    std::thread m_watchdog;
};

const QString kReading = QStringLiteral("Reading the key from the keyring…");

TEST(SettingsKeyringHands, TheAIPaneAnswersWhileTheKeyringIsStopped)
{
    const std::optional<pid_t> daemon = keyringDaemon();
    if (!daemon)
        GTEST_SKIP() << "needs test-env's gnome-keyring on this session bus";
    ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("fish-key"), QStringLiteral("fishaudio")));
    HandsOptions options;
    // Text-to-Speech shows the Fish Audio key's field.
    options.beforeLaunch = [] {
        Preferences::shared().setValue(QStringLiteral("voiceTTSProvider"), QStringLiteral("fishaudio"));
    };
    HandsApp app(options);

    PausedKeyring paused(*daemon);
    ASSERT_TRUE(paused.stopped());
    app.key(Qt::CTRL | Qt::Key_Comma);
    QListWidget *sidebar = nullptr;
    ASSERT_TRUE(app.waitFor([&] { return (sidebar = app.find<QListWidget>(QStringLiteral("settingsSidebar"))); }))
        << "Settings did not open";
    const QList<QListWidgetItem *> ai = sidebar->findItems(QStringLiteral("AI"), Qt::MatchExactly);
    ASSERT_EQ(ai.size(), 1);

    const auto clicked = std::chrono::steady_clock::now();
    app.click(sidebar->viewport(), sidebar->visualItemRect(ai.front()).center());
    const bool shown = app.waitFor([&] { return app.find<QLabel>(kReading) != nullptr; }, 5000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked);
    ASSERT_TRUE(shown) << "the AI pane does not say its keys are being read";
    EXPECT_LT(took.count(), 3000) << "the pane waited for the keyring";
    auto *field = app.find<QLineEdit>(QStringLiteral("fishAudioKeyField"));
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isEnabled()) << "a key not read yet takes edits";

    // A click on the pane is answered meanwhile.
    auto *add = app.find<QPushButton>(QStringLiteral("addProviderButton"));
    ASSERT_NE(add, nullptr);
    const auto pressed = std::chrono::steady_clock::now();
    app.click(add);
    EXPECT_TRUE(app.waitFor([&] { return app.find<AddProviderSheet>(QStringLiteral("addProviderSheet")) != nullptr; },
                            3000))
        << "the click on Add Provider was not answered";
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed).count(),
              3000);
    if (app.find<AddProviderSheet>(QStringLiteral("addProviderSheet")))
        app.click(app.find<QPushButton>(QStringLiteral("cancelButton")));

    // The keyring runs again: the stored key fills the field.
    paused.resume();
    EXPECT_TRUE(app.waitFor([&] {
        auto *shownField = app.find<QLineEdit>(QStringLiteral("fishAudioKeyField"));
        return shownField && shownField->isEnabled() && shownField->text() == QLatin1String("fish-key");
    }, 30000));
    EXPECT_EQ(app.find<QLabel>(kReading), nullptr);
    ai::KeychainService::deleteAPIKey(QStringLiteral("fishaudio"));
}

} // namespace
} // namespace vesk::test
