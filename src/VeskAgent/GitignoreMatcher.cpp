#include "VeskAgent/GitignoreMatcher.h"

#include "platform/core/Text.h"

#include <QRegularExpression>

namespace vesk::agent {
namespace {

QString trimSpacesAndTabs(const QString &line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(line.at(start)))
        ++start;
    while (end > start && blank(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

} // namespace

QString GitignoreMatcher::translateGlob(const QString &pattern)
{
    static const QString special = QStringLiteral(".()+|^${}[]\\");
    QString out;
    out.reserve(pattern.size() * 2);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('*')) {
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('*')) {
                if (i + 2 < pattern.size() && pattern.at(i + 2) == QLatin1Char('/')) {
                    out += QStringLiteral("(?:.*/)?");
                    i += 2;
                } else {
                    out += QStringLiteral(".*");
                    i += 1;
                }
            } else {
                out += QStringLiteral("[^/]*");
            }
        } else if (c == QLatin1Char('?')) {
            out += QStringLiteral("[^/]");
        } else if (special.contains(c)) {
            out += QLatin1Char('\\');
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<GitignoreMatcher::Rule> GitignoreMatcher::globToRegex(const QString &line, const QString &base)
{
    QString pattern = trimSpacesAndTabs(line);
    if (pattern.isEmpty() || pattern.startsWith(QLatin1Char('#')))
        return std::nullopt;

    bool negated = false;
    if (pattern.startsWith(QLatin1Char('!'))) {
        negated = true;
        pattern.remove(0, 1);
    } else if (pattern.startsWith(QLatin1String("\\!")) || pattern.startsWith(QLatin1String("\\#"))) {
        pattern.remove(0, 1);
    }

    bool foldersOnly = false;
    if (pattern.endsWith(QLatin1Char('/'))) {
        foldersOnly = true;
        pattern.chop(1);
    }
    if (pattern.isEmpty())
        return std::nullopt;

    const bool anchored = pattern.contains(QLatin1Char('/'));
    if (pattern.startsWith(QLatin1Char('/')))
        pattern.remove(0, 1);

    const QString body = translateGlob(pattern);
    QString prefix;
    if (base.isEmpty())
        prefix = anchored ? QStringLiteral("^") : QStringLiteral("(?:^|.*/)");
    else
        prefix = QLatin1Char('^') + QRegularExpression::escape(base) + (anchored ? QString() : QStringLiteral("(?:.*/)?"));
    const QString suffix = foldersOnly ? QStringLiteral("/.*$") : QStringLiteral("(?:/.*)?$");

    QRegularExpression regex(prefix + body + suffix);
    if (!regex.isValid())
        return std::nullopt;
    regex.optimize();
    return Rule{std::move(regex), negated};
}

void GitignoreMatcher::addRules(const QString &fileText, const QString &base)
{
    // Every newline character ends a line; a CR LF pair leaves an empty
    // line between, which makes no rule.
    for (const QString &line : text::splitLines(fileText)) {
        if (auto rule = globToRegex(line, base))
            m_rules.push_back(std::move(*rule));
    }
}

bool GitignoreMatcher::isIgnored(const QString &relativePath) const
{
    bool ignored = false;
    for (const Rule &rule : m_rules) {
        if (rule.regex.match(relativePath).hasMatch())
            ignored = !rule.negated;
    }
    return ignored;
}

} // namespace vesk::agent
