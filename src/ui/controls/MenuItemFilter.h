#pragma once

// Trimming the standard context menu of a text editor: the entries a
// caller names by title go, along with any "Search With…" and "Unlearn
// Spelling" entries. Titles are compared without their mnemonic marks and
// without the shortcut text after a tab, exactly and case-sensitively.
// Pure over the list; main thread (actions are QObjects).

#include <QList>
#include <QSet>
#include <QString>

class QAction;

namespace vesk {

// "Cu&t\tCtrl+X" -> "Cut"; "&&" stands for one ampersand.
[[nodiscard]] QString menuTitleWithoutMnemonic(const QString &text);

// Moves the kept actions to the front, in their order, and returns how
// many there are; the excluded ones follow in no particular order for the
// caller to remove. An action is excluded when its submenu's title or its
// own title is in `excluded`, its title begins with "Search With", or it
// contains "Unlearn Spelling". Separators (empty titles) are kept.
qsizetype removeExcludedMenuItems(QList<QAction *> &items, const QSet<QString> &excluded);

} // namespace vesk
