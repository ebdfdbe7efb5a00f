/*
 * Sends each voice message down two independent paths, Qt's log and the application's file
 * handler. The six public calls differ only in category, Qt level and level word, and
 * writeVoiceLine() does the work for them. The handler is a global guarded by a mutex, and readers
 * get a copy of it.
 */
#include "VeskVoice/VoiceAgentLog.h"

#include <QLoggingCategory>
#include <QMessageLogger>

#include <mutex>

namespace vesk::voice {

namespace {

Q_LOGGING_CATEGORY(lcVoiceSTT, "VeskVoice.stt", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVoiceTTS, "VeskVoice.tts", QtInfoMsg)

std::mutex g_voiceLogHandlerMutex;
VoiceAgentLog::FileLogHandler g_voiceLogHandler;

void writeVoiceLine(const QLoggingCategory &category, QtMsgType type, const QString &levelWord,
                    const QString &categoryWord, const QString &message)
{
    // The category's filter governs only Qt's log; the file handler below gets the message even
    // when the category is switched off.
    if (category.isEnabled(type)) {
        const QMessageLogger logger(nullptr, 0, nullptr, category.categoryName());
        // The message is passed as an argument, not as the format, so a percent sign in it is
        // printed as it stands.
        if (type == QtInfoMsg)
            logger.info("%s", qUtf8Printable(message));
        else
            logger.critical("%s", qUtf8Printable(message));
    }
    // The copy is called with the lock already released, so a handler may itself read or replace
    // the installed one without deadlock. An empty function means none is installed.
    if (const VoiceAgentLog::FileLogHandler handler = VoiceAgentLog::fileLogHandler())
        handler(levelWord, categoryWord, message);
}

} // namespace

void VoiceAgentLog::setFileLogHandler(FileLogHandler handler)
{
    const std::lock_guard lock(g_voiceLogHandlerMutex);
    g_voiceLogHandler = std::move(handler);
}

VoiceAgentLog::FileLogHandler VoiceAgentLog::fileLogHandler()
{
    const std::lock_guard lock(g_voiceLogHandlerMutex);
    return g_voiceLogHandler;
}

const QLoggingCategory &VoiceAgentLog::stt()
{
    return lcVoiceSTT();
}

const QLoggingCategory &VoiceAgentLog::tts()
{
    return lcVoiceTTS();
}

void VoiceAgentLog::sttInfo(const QString &message)
{
    writeVoiceLine(stt(), QtInfoMsg, QStringLiteral("info"), QStringLiteral("stt"), message);
}

void VoiceAgentLog::sttWarning(const QString &message)
{
    // Qt sees the same critical level as for an error; only the word given to the file handler
    // tells the two apart.
    writeVoiceLine(stt(), QtCriticalMsg, QStringLiteral("warning"), QStringLiteral("stt"), message);
}

void VoiceAgentLog::sttError(const QString &message)
{
    writeVoiceLine(stt(), QtCriticalMsg, QStringLiteral("error"), QStringLiteral("stt"), message);
}

void VoiceAgentLog::ttsInfo(const QString &message)
{
    writeVoiceLine(tts(), QtInfoMsg, QStringLiteral("info"), QStringLiteral("tts"), message);
}

void VoiceAgentLog::ttsWarning(const QString &message)
{
    writeVoiceLine(tts(), QtCriticalMsg, QStringLiteral("warning"), QStringLiteral("tts"), message);
}

void VoiceAgentLog::ttsError(const QString &message)
{
    writeVoiceLine(tts(), QtCriticalMsg, QStringLiteral("error"), QStringLiteral("tts"), message);
}

} // namespace vesk::voice
