#pragma once

// The application's log: 17 Qt logging categories named
// BundleIdentifier + "." + category word, and the three log calls every
// area uses. A log call writes the message to Qt's log (stderr / journal)
// when the category has that level enabled, and always queues it for the
// file log (LogFileWriter) with the level word "error", "warning" or
// "info". Secrets are masked (redactSecrets) before either sees the text.
// Log calls never block on the disk, never throw and may come from any thread.

#include <QString>

class QLoggingCategory;

namespace vesk {

enum class LogCategory {
    store,
    import,
    open,
    server,
    migration,
    cover,
    ui,
    chapters,
    zotero,
    voice,
    characters,
    stt,
    tts,
    fts,
    audio,
    search,
    meeting,
};

inline constexpr int LogCategoryCount = 17;

// The subsystem every category name starts with (BundleIdentifier).
[[nodiscard]] QString logSubsystem();
// The category's word ("store", ...).
[[nodiscard]] QString categoryWord(LogCategory category);
// The Qt category object, created once on first use (thread-safe).
[[nodiscard]] const QLoggingCategory &loggingCategory(LogCategory category);
// The word of one of the 17 categories; "unknown" for any other category.
[[nodiscard]] QString categoryName(const QLoggingCategory &category);

void logError(LogCategory category, const QString &message);
void logWarning(LogCategory category, const QString &message);
void logInfo(LogCategory category, const QString &message);
// The same, for any Qt category (its file-log word via categoryName()).
void logError(const QLoggingCategory &category, const QString &message);
void logWarning(const QLoggingCategory &category, const QString &message);
void logInfo(const QLoggingCategory &category, const QString &message);

// Installs a Qt message handler that also sends qCCritical/qCWarning/qCInfo
// lines of the 17 categories (written directly with the Qt macros rather
// than the calls above) to the file log, masks secrets in them, and passes
// every message on to the handler that was installed before; the file log is
// flushed when the application object is destroyed. Call once at
// start-up, on the main thread; calling it again does nothing.
void installLogMessageHandler();

} // namespace vesk
