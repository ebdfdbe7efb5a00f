#pragma once

// The values a backup export and a restore report to their sheets: the two
// phase enumerations (each raw value is also the text the sheet shows), the
// progress records and the results, and the format's constants. Plain
// copyable values; any thread.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vesk::backup {

inline const QString kCatalogFileName = QStringLiteral("library.sqlite");
inline const QString kManifestFileName = QStringLiteral("manifest.json");
inline const QString kFormatIdentifier = QStringLiteral("vesklore-backup-v1");
inline const QString kWrittenSchema = QStringLiteral("v9");
inline constexpr qint64 kHighestRestorableSchema = 9;
// The data-folder folders a backup carries, in this order. Left out on
// purpose: "logs", "skills" (programs the restore never takes from an
// archive; the previous ones are kept) and the full-text index, rebuilt.
[[nodiscard]] const QStringList &includedDirectories();

} // namespace vesk::backup

namespace vesk {

enum class BackupPhase { preparing, checkpointing, copying, compressing, done };
enum class RestorePhase { preparing, extracting, validating, replacing, done };

[[nodiscard]] QString toRawValue(BackupPhase phase);
[[nodiscard]] QString toRawValue(RestorePhase phase);
[[nodiscard]] std::optional<BackupPhase> backupPhaseFromRawValue(const QString &raw);
[[nodiscard]] std::optional<RestorePhase> restorePhaseFromRawValue(const QString &raw);

template <class Phase>
struct PhaseProgress
{
    Phase phase = Phase::preparing;
    qint64 current = 0; // 1-based item being worked on; 0 without items
    qint64 total = 0;   // items of the phase; 0 without items
    QString currentFileName;
    bool operator==(const PhaseProgress &) const = default;
};
using BackupProgress = PhaseProgress<BackupPhase>;
using RestoreProgress = PhaseProgress<RestorePhase>;

struct BackupResult
{
    qint64 fileCount = 0;   // written into the temporary copy, catalogue and manifest included
    qint64 totalSize = 0;   // bytes of the copied files as they were in the data folder
    qint64 archiveSize = 0; // 0 when no archive was written
    std::optional<QUrl> outputURL; // present exactly when the archive was written
    QStringList errors;
    bool operator==(const BackupResult &) const = default;
};

struct RestoreResult
{
    bool success = false;
    QStringList errors; // empty on success, one message on failure
    bool operator==(const RestoreResult &) const = default;
};

// Sizes as the sheets and messages show them: decimal multiples (1 KB is
// 1,000 bytes) with the unit's abbreviation.
[[nodiscard]] QString formatBackupSize(qint64 bytes);

} // namespace vesk
