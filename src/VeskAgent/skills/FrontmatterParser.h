#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace vesk::agent {

// What a SKILL.md holds: the front-matter block as a flat map (keys
// lowercased) and the body after it, trimmed.
struct FrontmatterResult
{
    QMap<QString, QString> frontmatter;
    QString body;

    bool operator==(const FrontmatterResult &) const = default;
};

// The front matter of SKILL.md files: a "---" line, key: value lines, a
// closing "---" line, then the body. Not YAML: one flat map of texts; list
// items and lines without a colon are dropped, indentation means nothing,
// a later key wins. Pure functions; no file access, no errors, no logging.
namespace FrontmatterParser {

// None when the first line (blanks trimmed) is not "---" or no later line
// closes the block. Lines end at any of the seven newline characters.
[[nodiscard]] std::optional<FrontmatterResult> parse(const QString &content);

// One trimmed value unquoted: "..." loses its quotes, \" becomes " and
// then \\ becomes \ (nothing else is an escape); '...' loses its quotes
// and '' becomes '. Anything else is returned as it is.
[[nodiscard]] QString unquote(const QString &value);

} // namespace FrontmatterParser
} // namespace vesk::agent
