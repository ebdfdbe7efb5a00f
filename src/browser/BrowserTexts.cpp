/*
 * Builds the user-facing texts of the library table from counts, titles and paths, without any
 * state. The confirmations join their pieces directly, while the labels and notices fill numbered
 * placeholders. The folder notice has two forms, and the one taking a summary extends the plain
 * one with the skipped files.
 */
#include "browser/BrowserTexts.h"

#include <QStringList>

namespace vesk {

ConfirmationTexts moveToBinConfirmation(const QList<LibraryItem> &items)
{
    ConfirmationTexts t;
    t.title = QStringLiteral("Move to Bin?");
    t.destructiveButton = QStringLiteral("Move to Bin");
    // The first item is read only when there is exactly one, so an empty list is harmless here and
    // reads as "0 items".
    t.message = items.size() == 1
                    ? QStringLiteral("'") + items.front().title + QStringLiteral("' will be moved to the Bin. You can restore it later.")
                    : QString::number(items.size()) + QStringLiteral(" items will be moved to the Bin. You can restore them later.");
    return t;
}

ConfirmationTexts deletePermanentlyConfirmation(const QList<LibraryItem> &items)
{
    ConfirmationTexts t;
    t.title = QStringLiteral("Delete Permanently?");
    t.destructiveButton = QStringLiteral("Delete Permanently");
    t.message = items.size() == 1
                    ? QStringLiteral("'") + items.front().title + QStringLiteral("' will be permanently deleted. This cannot be undone.")
                    : QString::number(items.size()) + QStringLiteral(" items will be permanently deleted. This cannot be undone.");
    return t;
}

ConfirmationTexts emptyBinConfirmation()
{
    ConfirmationTexts t;
    t.title = QStringLiteral("Empty Bin?");
    t.destructiveButton = QStringLiteral("Empty Bin");
    t.message = QStringLiteral("All items in the Bin will be permanently deleted. This cannot be undone.");
    return t;
}

// The number goes in without group separators in all five labels, so 1200 gives "Open 1200 Items".
QString openItemsLabel(qsizetype n) { return QStringLiteral("Open %1 Items").arg(n); }
QString shareLinksLabel(qsizetype n) { return QStringLiteral("Share %1 Links").arg(n); }
QString moveItemsToBinLabel(qsizetype n) { return QStringLiteral("Move %1 Items to Bin").arg(n); }
QString restoreItemsLabel(qsizetype n) { return QStringLiteral("Restore %1 Items").arg(n); }
QString deleteItemsLabel(qsizetype n) { return QStringLiteral("Delete %1 Items Permanently").arg(n); }

QString folderImportNotice(int count, const QString &folderPath)
{
    QString path = folderPath;
    // Trailing slashes would leave an empty last component: "/data/Papers//" is cut to
    // "/data/Papers" and yields "Papers". The size test keeps a lone "/" from being cut to
    // nothing; its name is then empty.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    // The plural ending and the name are filled in by one call, so a percent sign followed by a
    // digit in the folder name is not taken for a placeholder.
    return QStringLiteral("Imported %1 item%2 from \"%3\"").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"), name);
}

QString folderImportNotice(const FolderImportSummary &summary, const QString &folderPath)
{
    QString text = folderImportNotice(summary.imported, folderPath);
    if (summary.skipped.isEmpty())
        return text;
    constexpr qsizetype kNamed = 5;
    QStringList named;
    // At most five files are named. With seven skipped, the notice says "skipped 7:", lists five
    // and ends in "and 2 more".
    for (qsizetype i = 0; i < summary.skipped.size() && i < kNamed; ++i) {
        const FolderImportSkip &skip = summary.skipped.at(i);
        // A path without a slash is used whole, since lastIndexOf then gives -1 and the cut starts
        // at 0.
        named << QStringLiteral("%1 (%2)").arg(skip.path.mid(skip.path.lastIndexOf(u'/') + 1), skip.reason);
    }
    text += QStringLiteral("; skipped %1: ").arg(summary.skipped.size()) + named.join(QStringLiteral(", "));
    if (summary.skipped.size() > kNamed)
        text += QStringLiteral(" and %1 more").arg(summary.skipped.size() - kNamed);
    return text;
}

} // namespace vesk
