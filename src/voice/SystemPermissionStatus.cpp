/*
 * Tracks whether a microphone is present by running a probe on a worker pool and signalling when
 * the answer changes. Refreshes come from construction, from the application becoming active and
 * from a timed poll, and they share one probe at a time. A generation number ties each answer to
 * its probe, so one that arrives after the time limit is ignored. The poll ends when a microphone
 * is found, when its passes run out or on request.
 */
#include "voice/SystemPermissionStatus.h"

#include "VeskVoice/AudioDeviceManager.h"

#include "library/support/LogCategory.h"
#include "platform/core/FutureWatch.h"
#include "platform/core/WorkerPool.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace vesk {

SystemPermissionStatus &SystemPermissionStatus::shared()
{
    // Lives as long as the application object; the activation link dies with it.
    static QPointer<SystemPermissionStatus> instance;
    // The pointer clears itself when the application object deletes its child, so a later call
    // builds a new instance instead of using a dead one.
    if (!instance)
        instance = new SystemPermissionStatus(defaultInputProbe(), kPollInterval, QCoreApplication::instance());
    return *instance;
}

SystemPermissionStatus::InputProbe SystemPermissionStatus::defaultInputProbe()
{
    return [] { return voice::hasAudioInputDevice(); };
}

SystemPermissionStatus::SystemPermissionStatus(InputProbe probe, std::chrono::milliseconds pollInterval,
                                               QObject *parent, std::chrono::milliseconds probeLimit)
    : QObject(parent), m_probe(std::move(probe)), m_probeLimit(probeLimit)
{
    m_pollTimer.setInterval(pollInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, &SystemPermissionStatus::pollPass);
    // The answer comes later, so until then the status holds its initial value. The poll timer is
    // only configured here; startPolling() starts it.
    refresh();
    // Coming back from the sound settings refreshes at once; the poll
    // covers the time they stay in front.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
}

void SystemPermissionStatus::refresh()
{
    // However many refreshes arrive during a probe, they add up to one further probe after it.
    if (m_probing) {
        m_askAgain = true;
        return;
    }
    startProbe();
}

void SystemPermissionStatus::startProbe()
{
    m_probing = true;
    m_askAgain = false;
    const quint64 generation = ++m_probeGeneration;
    // The probe is copied into the task, so the worker does not read this object. An empty probe
    // counts as no microphone.
    whenFinished(QtConcurrent::run(workerPool(), [probe = m_probe] { return probe ? probe() : false; }), this,
                 [this, generation](bool authorized) { probeAnswered(generation, authorized); });
    // This timer is not cancelled by an answer, so it must first check that its own probe is still
    // the one running.
    QTimer::singleShot(m_probeLimit, this, [this, generation] {
        if (!m_probing || generation != m_probeGeneration)
            return;
        // Given up: its late answer is dropped, the next refresh asks anew.
        m_probing = false;
        // Makes the late answer stale: if probe 4 times out the counter moves to 5, and an answer
        // carrying 4 no longer matches.
        ++m_probeGeneration;
        logWarning(LogCategory::voice, QStringLiteral("The sound server did not list its devices in time"));
    });
}

void SystemPermissionStatus::probeAnswered(quint64 generation, bool authorized)
{
    if (generation != m_probeGeneration)
        return;
    m_probing = false;
    // The follow-up probe starts first, but the answer in hand is still applied below.
    if (m_askAgain)
        startProbe();
    if (authorized == m_micAuthorized)
        return;
    m_micAuthorized = authorized;
    // Found by any refresh (coming back to the window, say), the microphone
    // ends the poll at once, before anyone hears of the change.
    const bool endPoll = authorized && m_pollTimer.isActive();
    if (endPoll)
        m_pollTimer.stop();
    emit changed();
    if (endPoll)
        emit pollingChanged();
}

void SystemPermissionStatus::startPolling()
{
    // Starting again during a poll resets the count, giving a full set of passes.
    m_pollTimer.stop();
    m_passesDone = 0;
    m_pollTimer.start();
    emit pollingChanged();
}

void SystemPermissionStatus::stopPolling()
{
    const bool wasRunning = m_pollTimer.isActive();
    m_pollTimer.stop();
    m_passesDone = 0;
    if (wasRunning)
        emit pollingChanged();
}

void SystemPermissionStatus::pollPass()
{
    ++m_passesDone;
    refresh();
    // The last pass still asks before the poll ends. Testing isActive() avoids a second
    // pollingChanged() if the poll has already been stopped.
    if (m_pollTimer.isActive() && (m_micAuthorized || m_passesDone >= kPollPasses)) {
        m_pollTimer.stop();
        emit pollingChanged();
    }
}

const QList<SystemPermissionStatus::SoundSettingsProgram> &SystemPermissionStatus::soundSettingsPrograms()
{
    static const QList<SoundSettingsProgram> programs{
        {QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}},
        {QStringLiteral("pavucontrol"), {}},
    };
    return programs;
}

bool SystemPermissionStatus::openMicrophoneSettings()
{
    // Tries the list in order and starts only the first program found; false also means that none
    // is installed.
    for (const SoundSettingsProgram &candidate : soundSettingsPrograms()) {
        const QString path = QStandardPaths::findExecutable(candidate.program);
        if (path.isEmpty())
            continue;
        return QProcess::startDetached(path, candidate.arguments);
    }
    return false;
}

} // namespace vesk
