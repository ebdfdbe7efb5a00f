/*
 * Reduces menu titles to plain text and uses them to sort an action list in place into kept and
 * excluded entries. No action is changed or deleted.
 */
#include "ui/controls/MenuItemFilter.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace vesk {

QString menuTitleWithoutMnemonic(const QString &text)
{
    QString title = text.section(u'\t', 0, 0);
    QString result;
    result.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title.at(i) == u'&') {
            // A pair yields one ampersand and skips both characters, so "Save && Quit" becomes
            // "Save & Quit". A single mark is dropped, even at the end.
            if (i + 1 < title.size() && title.at(i + 1) == u'&') {
                result.append(u'&');
                ++i;
            }
            continue;
        }
        result.append(title.at(i));
    }
    return result;
}

qsizetype removeExcludedMenuItems(QList<QAction *> &items, const QSet<QString> &excluded)
{
    const auto kept = [&excluded](const QAction *action) {
        // Null entries count as excluded, so the kept part holds no null pointers.
        if (!action)
            return false;
        if (const QMenu *submenu = action->menu<QMenu *>();
            submenu && excluded.contains(menuTitleWithoutMnemonic(submenu->title())))
            return false;
        const QString title = menuTitleWithoutMnemonic(action->text());
        if (excluded.contains(title))
            return false;
        return !title.startsWith(QLatin1String("Search With")) && !title.contains(QLatin1String("Unlearn Spelling"));
    };
    const auto end = std::stable_partition(items.begin(), items.end(), kept);
    // The count is also the index of the first excluded entry: with two of five excluded it is 3.
    return qsizetype(end - items.begin());
}

} // namespace vesk
