/*
 * Holds the editor's snippet table and narrows it by what the user has typed. The filter walks the
 * table from the top and keeps matches in that order, with no ranking, so an entry's position in
 * the table is also its position in the results.
 */
#include "documents/SlashCommands.h"

namespace vesk {

const QList<SlashCommand> &slashCommands()
{
    // Built on the first call and kept, so the returned reference stays valid. The last number of
    // an entry depends on its text and has to be recounted when the text changes. "[](url)" has 7
    // units, so 6 back puts the caret at 1, between the square brackets; the code block has 8, so
    // 4 back lands on its empty middle line.
    static const QList<SlashCommand> commands{
        {QStringLiteral("textformat.size.larger"), QStringLiteral("Heading 1"),
         {QStringLiteral("h1"), QStringLiteral("heading1"), QStringLiteral("title")}, QStringLiteral("# "), 0},
        {QStringLiteral("textformat.size"), QStringLiteral("Heading 2"),
         {QStringLiteral("h2"), QStringLiteral("heading2")}, QStringLiteral("## "), 0},
        {QStringLiteral("textformat.size.smaller"), QStringLiteral("Heading 3"),
         {QStringLiteral("h3"), QStringLiteral("heading3")}, QStringLiteral("### "), 0},
        {QStringLiteral("list.bullet"), QStringLiteral("Bullet List"),
         {QStringLiteral("bullet"), QStringLiteral("ul"), QStringLiteral("list")}, QStringLiteral("- "), 0},
        {QStringLiteral("list.number"), QStringLiteral("Numbered List"),
         {QStringLiteral("number"), QStringLiteral("ol"), QStringLiteral("ordered")}, QStringLiteral("1. "), 0},
        {QStringLiteral("checklist"), QStringLiteral("Task List"),
         {QStringLiteral("task"), QStringLiteral("todo"), QStringLiteral("check")}, QStringLiteral("- [ ] "), 0},
        {QStringLiteral("text.quote"), QStringLiteral("Quote"),
         {QStringLiteral("quote"), QStringLiteral("blockquote"), QStringLiteral("bq")}, QStringLiteral("> "), 0},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("Code Block"),
         {QStringLiteral("code"), QStringLiteral("fence")}, QStringLiteral("```\n\n```"), 4},
        {QStringLiteral("minus"), QStringLiteral("Divider"),
         {QStringLiteral("divider"), QStringLiteral("hr"), QStringLiteral("line")}, QStringLiteral("---\n"), 0},
        {QStringLiteral("link"), QStringLiteral("Link"),
         {QStringLiteral("link"), QStringLiteral("url"), QStringLiteral("href")}, QStringLiteral("[](url)"), 6},
        {QStringLiteral("photo"), QStringLiteral("Image"),
         {QStringLiteral("image"), QStringLiteral("img"), QStringLiteral("photo")}, QStringLiteral("![alt](url)"), 4},
        {QStringLiteral("tablecells"), QStringLiteral("Table"), {QStringLiteral("table")},
         QStringLiteral("| Col 1 | Col 2 |\n| --- | --- |\n| | |"), 3},
        {QStringLiteral("bold"), QStringLiteral("Bold"),
         {QStringLiteral("bold"), QStringLiteral("strong"), QStringLiteral("b")}, QStringLiteral("****"), 2},
        {QStringLiteral("italic"), QStringLiteral("Italic"),
         {QStringLiteral("italic"), QStringLiteral("em"), QStringLiteral("i")}, QStringLiteral("**"), 1},
        {QStringLiteral("strikethrough"), QStringLiteral("Strikethrough"),
         {QStringLiteral("strike"), QStringLiteral("del"), QStringLiteral("s")}, QStringLiteral("~~~~"), 2},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("Inline Code"),
         {QStringLiteral("inline"), QStringLiteral("icode")}, QStringLiteral("``"), 1},
    };
    return commands;
}

// The query must already be lower-cased: labels are lowered here but the query is not, so "H1"
// finds nothing. For example, "hr" keeps Divider and Link by the keywords "hr" and "href", and
// Strikethrough because its label contains "hr".
QList<SlashCommand> filterSlashCommands(const QString &query)
{
    if (query.isEmpty())
        return slashCommands();
    QList<SlashCommand> kept;
    for (const SlashCommand &command : slashCommands()) {
        // The label may match anywhere, keywords only at their start. Both are needed: "heading 1"
        // matches the label, "heading1" only the keyword. The keyword loop is skipped once the
        // label matches, and an entry is appended at most once.
        bool match = command.label.toLower().contains(query);
        for (qsizetype i = 0; !match && i < command.keywords.size(); ++i)
            match = command.keywords[i].startsWith(query);
        if (match)
            kept.append(command);
    }
    return kept;
}

} // namespace vesk
