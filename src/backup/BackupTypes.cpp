/*
 * Maps the backup and restore phases to their texts and back, lists the folders a backup carries,
 * and formats sizes. One table per enumeration serves both directions through the shared rawOf and
 * phaseOf, so changing a text in a table also changes what is accepted when parsing.
 */
#include "backup/BackupTypes.h"

#include <QLocale>

#include <array>
#include <utility>

namespace vesk::backup {

const QStringList &includedDirectories()
{
    static const QStringList names{QStringLiteral("storage"), QStringLiteral("notes"), QStringLiteral("chats"),
                                   QStringLiteral("agent"), QStringLiteral("deck")};
    return names;
}

} // namespace vesk::backup

namespace vesk {

namespace {

// A phase added to the enumeration needs a row here and a larger array size; without the row rawOf
// returns an empty string for it.
const std::array<std::pair<BackupPhase, const char *>, 5> kBackupPhases{{
    {BackupPhase::preparing, "Preparing backup..."},
    {BackupPhase::checkpointing, "Checkpointing database..."},
    {BackupPhase::copying, "Copying files..."},
    {BackupPhase::compressing, "Compressing archive..."},
    {BackupPhase::done, "Done"},
}};

const std::array<std::pair<RestorePhase, const char *>, 5> kRestorePhases{{
    {RestorePhase::preparing, "Preparing restore..."},
    {RestorePhase::extracting, "Extracting archive..."},
    {RestorePhase::validating, "Validating backup..."},
    {RestorePhase::replacing, "Replacing library..."},
    {RestorePhase::done, "Done"},
}};

template <class Table, class Phase>
QString rawOf(const Table &table, Phase phase)
{
    for (const auto &[p, raw] : table)
        if (p == phase)
            return QString::fromLatin1(raw);
    return {};
}

// Phase comes first so that callers can name it while Table is deduced. The match is exact: "Done"
// gives a phase, "done" gives none.
template <class Phase, class Table>
std::optional<Phase> phaseOf(const Table &table, const QString &raw)
{
    for (const auto &[p, text] : table)
        if (raw == QLatin1String(text))
            return p;
    return std::nullopt;
}

} // namespace

QString toRawValue(BackupPhase phase)
{
    return rawOf(kBackupPhases, phase);
}

QString toRawValue(RestorePhase phase)
{
    return rawOf(kRestorePhases, phase);
}

std::optional<BackupPhase> backupPhaseFromRawValue(const QString &raw)
{
    return phaseOf<BackupPhase>(kBackupPhases, raw);
}

std::optional<RestorePhase> restorePhaseFromRawValue(const QString &raw)
{
    return phaseOf<RestorePhase>(kRestorePhases, raw);
}

QString formatBackupSize(qint64 bytes)
{
    // In an English locale 1,500,000 bytes read "1.50 MB".
    return QLocale().formattedDataSize(bytes, 2, QLocale::DataSizeSIFormat);
}

} // namespace vesk
