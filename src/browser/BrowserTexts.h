#pragma once

// The fixed texts of the library table: the three confirmations, the
// folder-import notice and the counted menu labels. A count of 1 takes
// the single-item wording of a confirmation; counted labels put the plain
// number between their fixed pieces. Pure.

#include "library/model/LibraryItem.h"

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

} // namespace vesk
