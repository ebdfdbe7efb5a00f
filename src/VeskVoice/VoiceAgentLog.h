#pragma once

// The voice module's log. Each of the six calls writes its message to Qt's
// log under the category "VeskVoice.stt" or "VeskVoice.tts" (info at info
// level; warnings and errors at critical level, as the application's own
// log does) and then, when the application has installed one, hands the
// level word ("info", "warning" or "error"), the category word ("stt" or
// "tts") and the message to the file-log handler, on the calling thread.
// The module itself never sets the handler; the application sets it once
// at launch. Every call may come from any thread, audio callbacks included,
// and never throws. Never log a key or a URL that carries one.

#include <QString>

#include <functional>

class QLoggingCategory;

namespace vesk::voice {

class VoiceAgentLog final
{
public:
    using FileLogHandler = std::function<void(const QString &level, const QString &category, const QString &message)>;

    VoiceAgentLog() = delete;

    // The handler, which must itself be callable from any thread. Read
    // and written under a lock.
    static void setFileLogHandler(FileLogHandler handler);
    [[nodiscard]] static FileLogHandler fileLogHandler();

    static void sttInfo(const QString &message);
    static void sttWarning(const QString &message);
    static void sttError(const QString &message);
    static void ttsInfo(const QString &message);
    static void ttsWarning(const QString &message);
    static void ttsError(const QString &message);

    // The two Qt categories, each made once on first use.
    [[nodiscard]] static const QLoggingCategory &stt();
    [[nodiscard]] static const QLoggingCategory &tts();
};

} // namespace vesk::voice
