#pragma once

// The fixed texts of the library table: the three confirmations, the
// folder-import notice and the counted menu labels. A count of 1 takes
// the single-item wording of a confirmation; counted labels put the plain
// number between their fixed pieces. Pure.

#include "library/model/LibraryItem.h"
#include "library/store/StoreServices.h"

#include <QList>
#include <QString>

namespace vesk {

struct ConfirmationTexts
{
    QString title;
    QString message;
    QString destructiveButton;
    QString cancelButton = QStringLiteral("Cancel");
    bool operator==(const ConfirmationTexts &) const = default;
};

[[nodiscard]] ConfirmationTexts moveToBinConfirmation(const QList<LibraryItem> &items);
[[nodiscard]] ConfirmationTexts deletePermanentlyConfirmation(const QList<LibraryItem> &items);
[[nodiscard]] ConfirmationTexts emptyBinConfirmation();

[[nodiscard]] QString openItemsLabel(qsizetype n);       // "Open 3 Items"
[[nodiscard]] QString shareLinksLabel(qsizetype n);      // "Share 3 Links"
[[nodiscard]] QString moveItemsToBinLabel(qsizetype n);  // "Move 3 Items to Bin"
[[nodiscard]] QString restoreItemsLabel(qsizetype n);    // "Restore 3 Items"
[[nodiscard]] QString deleteItemsLabel(qsizetype n);     // "Delete 3 Items Permanently"

// "Imported 3 items from "Papers"": the folder's last path component;
// "item" for one.
[[nodiscard]] QString folderImportNotice(int count, const QString &folderPath);
// The notice followed by the files skipped and why: the first five by
// name, the count of the rest (the log names every one).
[[nodiscard]] QString folderImportNotice(const FolderImportSummary &summary, const QString &folderPath);

} // namespace vesk
