#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vesk::agent {

// Rules of ignore files in the style of ".gitignore", compiled to regular
// expressions. Paths asked about are relative to the scan root, segments
// joined by "/", with a trailing "/" for a folder. The last matching rule
// decides; a negated rule ("!") takes a path back out. Bracket expressions
// are not supported ("[" and "]" match themselves). Immutable once built;
// safe to share between threads.
class GitignoreMatcher final
{
public:
    struct Rule
    {
        QRegularExpression regex;
        bool negated = false;
    };

    GitignoreMatcher() = default;
    explicit GitignoreMatcher(std::vector<Rule> rules) : m_rules(std::move(rules)) {}

    // One rule from one line of an ignore file; base is the folder holding
    // the file relative to the scan root plus "/", or empty for the root.
    // None for blank lines, comments, lines with nothing left after their
    // markers, and patterns that do not compile.
    [[nodiscard]] static std::optional<Rule> globToRegex(const QString &line, const QString &base);
    // The regular-expression text of a glob pattern.
    [[nodiscard]] static QString translateGlob(const QString &pattern);

    // Appends the rules of every line of an ignore file's text.
    void addRules(const QString &fileText, const QString &base);
    void addRule(Rule rule) { m_rules.push_back(std::move(rule)); }

    [[nodiscard]] bool isIgnored(const QString &relativePath) const;
    [[nodiscard]] const std::vector<Rule> &rules() const { return m_rules; }

private:
    std::vector<Rule> m_rules;
};

} // namespace vesk::agent
