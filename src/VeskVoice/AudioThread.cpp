#include "VeskVoice/AudioThread.h"

#include "VeskVoice/PulseAudioServer.h"

#include <QCoreApplication>
#include <QMediaDevices>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace vesk::voice {

namespace {

struct AudioThreadHolder
{
    QThread thread;
    QObject *context = nullptr;

    AudioThreadHolder()
    {
        thread.setObjectName(QStringLiteral("vesk-audio"));
        context = new QObject;
        context->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, context, &QObject::deleteLater);
        thread.start();
        // The streams on the thread go while the application object and the
        // sound backend still exist, not at static destruction after them.
        qAddPostRoutine(&AudioThreadHolder::stop);
    }
    ~AudioThreadHolder() { stop(); }
    static void stop();
};

AudioThreadHolder &audioThreadHolder()
{
    static AudioThreadHolder holder;
    return holder;
}

void AudioThreadHolder::stop()
{
    static QThread *const thread = &audioThreadHolder().thread;
    thread->quit();
    thread->wait();
}

QAudioDevice findDevice(const QList<QAudioDevice> &devices, const QByteArray &name)
{
    for (const QAudioDevice &device : devices)
        if (device.id() == name)
            return device;
    return {};
}

QAudioDevice deviceFor(AudioScope scope, const QByteArray &name)
{
    const QList<QAudioDevice> devices
        = scope == AudioScope::output ? QMediaDevices::audioOutputs() : QMediaDevices::audioInputs();
    if (!name.isEmpty())
        if (QAudioDevice found = findDevice(devices, name); !found.isNull())
            return found;
    if (const std::optional<QString> current = PulseAudioServer::shared().defaultName(scope); current) {
        if (current->isEmpty())
            return {};
        if (QAudioDevice found = findDevice(devices, current->toUtf8()); !found.isNull())
            return found;
    } else {
        return {}; // no server
    }
    return scope == AudioScope::output ? QMediaDevices::defaultAudioOutput() : QMediaDevices::defaultAudioInput();
}

} // namespace

QObject *audioThreadContext()
{
    return audioThreadHolder().context;
}

bool onAudioThread()
{
    return QThread::currentThread() == &audioThreadHolder().thread;
}

void runOnAudioThread(const std::function<void()> &work)
{
    if (onAudioThread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(audioThreadContext(), [&work] { work(); }, Qt::BlockingQueuedConnection);
}

QAudioDevice outputDeviceFor(const QByteArray &name)
{
    return deviceFor(AudioScope::output, name);
}

QAudioDevice inputDeviceFor(const QByteArray &name)
{
    return deviceFor(AudioScope::input, name);
}

} // namespace vesk::voice
