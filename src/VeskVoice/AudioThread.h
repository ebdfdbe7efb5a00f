#pragma once

// The one process-wide thread on which every QAudioSink and QAudioSource
// of the voice module lives, with its Qt Multimedia device lookups, so no
// audio callback runs on the window's thread.

#include <QAudioDevice>
#include <QByteArray>

#include <functional>

class QObject;

namespace vesk::voice {

// An object living on the audio thread (started on first use); queue work
// onto it with QMetaObject::invokeMethod(audioThreadContext(), ...).
[[nodiscard]] QObject *audioThreadContext();
[[nodiscard]] bool onAudioThread();
// Runs work on the audio thread and waits for it (at once when already there).
void runOnAudioThread(const std::function<void()> &work);

// Qt Multimedia's device whose id is the sink or source name; for an empty
// or unknown name the server's current default (Qt keeps the default it saw
// at start-up, so it is looked up by name). A null device when there is
// none. On the audio thread.
[[nodiscard]] QAudioDevice outputDeviceFor(const QByteArray &name);
[[nodiscard]] QAudioDevice inputDeviceFor(const QByteArray &name);

} // namespace vesk::voice
