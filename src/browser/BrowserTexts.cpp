#include "browser/BrowserTexts.h"


namespace vesk {

ConfirmationTexts moveToBinConfirmation(const QList<LibraryItem> &items)
{
    ConfirmationTexts t;
    t.title = QStringLiteral("Move to Bin?");
    t.destructiveButton = QStringLiteral("Move to Bin");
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

QString openItemsLabel(qsizetype n) { return QStringLiteral("Open %1 Items").arg(n); }
QString shareLinksLabel(qsizetype n) { return QStringLiteral("Share %1 Links").arg(n); }
QString moveItemsToBinLabel(qsizetype n) { return QStringLiteral("Move %1 Items to Bin").arg(n); }
QString restoreItemsLabel(qsizetype n) { return QStringLiteral("Restore %1 Items").arg(n); }
QString deleteItemsLabel(qsizetype n) { return QStringLiteral("Delete %1 Items Permanently").arg(n); }

} // namespace vesk
