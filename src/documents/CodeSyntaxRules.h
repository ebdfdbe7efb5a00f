#pragma once

// The native colouring of fenced code in the Markdown editor: keywords,
// types, literals, strings, numbers, comments and preprocessor or
// decorator lines of common languages, found by the fence's language
// (aliases such as "js", "py", "c++"), and generic rules (strings, numbers,
// "//" and "#" comments) for any other or no language. Lines are coloured
// one at a time: a comment or string spanning lines is coloured on the
// line it opens only.
//
// Colours come from the two highlight.js themes, read when the program is
// built: "atom-one-light" for a light appearance, "tomorrow-night-blue" for
// a dark one. Pure; any thread.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

namespace vesk {

enum class CodeTokenKind { keyword, builtIn, literal, string, number, comment, meta, title };

struct CodeToken
{
    int start = 0;
    int length = 0;
    CodeTokenKind kind = CodeTokenKind::keyword;
    bool operator==(const CodeToken &) const = default;
};

// The canonical language of a fence word ("JS" -> "javascript"), empty for
// one the rules do not know (which then get the generic rules).
[[nodiscard]] QString canonicalCodeLanguage(const QString &fenceLanguage);

// The tokens of one line of code in `language` (a fence word), in order,
// not overlapping.
[[nodiscard]] QList<CodeToken> tokenizeCodeLine(QStringView line, const QString &language);

// A code theme: one colour per token kind.
class CodeTheme final
{
public:
    // "atom-one-light" or "tomorrow-night-blue"; any other name gives the
    // light theme.
    [[nodiscard]] static const CodeTheme &named(const QString &name);
    // The theme for the appearance.
    [[nodiscard]] static const CodeTheme &forAppearance(bool dark);

    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] QColor color(CodeTokenKind kind) const;
    [[nodiscard]] QColor plain() const { return m_plain; }

private:
    CodeTheme(QString name, QColor plain, QList<QColor> colors);
    QString m_name;
    QColor m_plain;
    QList<QColor> m_colors;
};

} // namespace vesk
