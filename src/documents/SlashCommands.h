#pragma once

// The sixteen Markdown snippets behind "/" at a line start in the Markdown
// editor, and the filter the typed query applies to them. Pure; any thread.

#include <QList>
#include <QString>
#include <QStringList>

namespace vesk {

struct SlashCommand
{
    QString icon;        // symbol name
    QString label;       // shown and searched
    QStringList keywords; // searched by prefix
    QString text;        // inserted
    int cursorBack = 0;  // caret this many units before the end of `text`
    bool operator==(const SlashCommand &) const = default;
};

// The fixed table, in display order.
[[nodiscard]] const QList<SlashCommand> &slashCommands();

// The commands for a lower-cased query, in table order: all for an empty
// query, else those whose lower-cased label contains it or one of whose
// keywords begins with it.
[[nodiscard]] QList<SlashCommand> filterSlashCommands(const QString &query);

} // namespace vesk
