#include "library/support/LogCategory.h"

#include "library/support/LogFileWriter.h"
#include "library/support/SecretRedactor.h"
#include "platform/core/AppIdentifier.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMessageLogger>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace vesk {

namespace {

constexpr std::array<const char *, LogCategoryCount> kWords = {
    "store", "import", "open", "server", "migration", "cover", "ui", "chapters", "zotero",
    "voice", "characters", "stt", "tts", "fts", "audio", "search", "meeting",
};

struct Categories
{
    // QLoggingCategory keeps the name pointer, so the names live as long.
    std::array<QByteArray, LogCategoryCount> names;
    std::array<std::unique_ptr<QLoggingCategory>, LogCategoryCount> categories;

    Categories()
    {
        const QByteArray prefix = BundleIdentifier.toUtf8() + '.';
        for (int i = 0; i < LogCategoryCount; ++i) {
            names[i] = prefix + kWords[i];
            // Debug lines are off by default; info and above are on.
            categories[i] = std::make_unique<QLoggingCategory>(names[i].constData(), QtInfoMsg);
        }
    }
};

const Categories &categories()
{
    static const Categories c; // thread-safe initialisation
    return c;
}

// Set while a log call hands its own line to Qt, so the message handler
// does not write it to the file a second time.
thread_local bool t_insideLogCall = false;

void emitLine(const QLoggingCategory &category, QtMsgType qtLevel, const QString &levelWord, const QString &message)
{
    const QString text = redactSecrets(message);
    if (category.isEnabled(qtLevel)) {
        t_insideLogCall = true;
        QMessageLogger logger(nullptr, 0, nullptr, category.categoryName());
        if (qtLevel == QtInfoMsg)
            logger.info("%s", qUtf8Printable(text));
        else
            logger.critical("%s", qUtf8Printable(text));
        t_insideLogCall = false;
    }
    LogFileWriter::shared().write(levelWord, categoryName(category), text);
}

QtMessageHandler g_previousHandler = nullptr;
std::once_flag g_installOnce;

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray name = context.category ? QByteArray(context.category) : QByteArray();
    const QByteArray prefix = BundleIdentifier.toUtf8() + '.';
    if (!name.startsWith(prefix)) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        return;
    }
    // A line of our own log calls was masked before it was handed to Qt.
    const QString text = t_insideLogCall ? message : redactSecrets(message);
    if (!t_insideLogCall) {
        QString level;
        switch (type) {
        case QtCriticalMsg:
        case QtFatalMsg: level = QStringLiteral("error"); break;
        case QtWarningMsg: level = QStringLiteral("warning"); break;
        case QtInfoMsg: level = QStringLiteral("info"); break;
        case QtDebugMsg: break;
        }
        if (!level.isEmpty()) {
            QString word = QStringLiteral("unknown");
            const Categories &c = categories();
            for (int i = 0; i < LogCategoryCount; ++i) {
                if (c.names[i] == name) {
                    word = QString::fromLatin1(kWords[i]);
                    break;
                }
            }
            LogFileWriter::shared().write(level, word, text);
        }
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

} // namespace

QString logSubsystem()
{
    return BundleIdentifier;
}

QString categoryWord(LogCategory category)
{
    return QString::fromLatin1(kWords[int(category)]);
}

const QLoggingCategory &loggingCategory(LogCategory category)
{
    return *categories().categories[int(category)];
}

QString categoryName(const QLoggingCategory &category)
{
    // Compared by value (the category's name), in the fixed order.
    const Categories &c = categories();
    const char *name = category.categoryName();
    for (int i = 0; i < LogCategoryCount; ++i) {
        if (c.categories[i].get() == &category || (name && c.names[i] == name))
            return QString::fromLatin1(kWords[i]);
    }
    return QStringLiteral("unknown");
}

void logError(const QLoggingCategory &category, const QString &message)
{
    emitLine(category, QtCriticalMsg, QStringLiteral("error"), message);
}

void logWarning(const QLoggingCategory &category, const QString &message)
{
    // Errors and warnings share Qt's critical level; the file keeps the word.
    emitLine(category, QtCriticalMsg, QStringLiteral("warning"), message);
}

void logInfo(const QLoggingCategory &category, const QString &message)
{
    emitLine(category, QtInfoMsg, QStringLiteral("info"), message);
}

void logError(LogCategory category, const QString &message) { logError(loggingCategory(category), message); }
void logWarning(LogCategory category, const QString &message) { logWarning(loggingCategory(category), message); }
void logInfo(LogCategory category, const QString &message) { logInfo(loggingCategory(category), message); }

void installLogMessageHandler()
{
    std::call_once(g_installOnce, [] {
        g_previousHandler = qInstallMessageHandler(messageHandler);
        // Lines still queued when the application object goes away are written.
        qAddPostRoutine([] { LogFileWriter::shared().flush(); });
    });
}

} // namespace vesk
