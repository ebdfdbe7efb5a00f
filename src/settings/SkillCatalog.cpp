/*
 * Holds the rules behind the skills page that keep no page state: filter names, display names and
 * their sort order, version comparison, and the probes of disk, programs and keyring. Sorting
 * builds on the display names, and reading a filter back from text builds on the filter list and
 * its raw values. No probe result is kept here, so each call asks again.
 */
#include "settings/SkillCatalog.h"

#include "VeskAI/KeychainService.h"
#include "VeskAgent/skills/ToolResolver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace vesk::skills_page {

QString toRawValue(SkillListFilter filter)
{
    switch (filter) {
    case SkillListFilter::all: return QStringLiteral("all");
    case SkillListFilter::installed: return QStringLiteral("installed");
    case SkillListFilter::available: return QStringLiteral("available");
    case SkillListFilter::needsSetup: return QStringLiteral("needsSetup");
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // warn when a new filter is not handled.
    return QStringLiteral("all");
}

std::optional<SkillListFilter> skillListFilterFromRawValue(const QString &text)
{
    // Searching through toRawValue() keeps both directions in step, but a new filter can be read
    // back only once allFilters() lists it.
    for (SkillListFilter filter : allFilters()) {
        if (toRawValue(filter) == text)
            return filter;
    }
    return std::nullopt;
}

QString title(SkillListFilter filter)
{
    switch (filter) {
    case SkillListFilter::all: return QStringLiteral("All");
    case SkillListFilter::installed: return QStringLiteral("Added");
    case SkillListFilter::available: return QStringLiteral("Available");
    case SkillListFilter::needsSetup: return QStringLiteral("Needs Setup");
    }
    return {};
}

const std::vector<SkillListFilter> &allFilters()
{
    static const std::vector<SkillListFilter> filters{SkillListFilter::all, SkillListFilter::installed,
                                                      SkillListFilter::available, SkillListFilter::needsSetup};
    return filters;
}

const QSet<QString> &recommendedSkillNames()
{
    static const QSet<QString> names{QStringLiteral("summarize"), QStringLiteral("web-import"),
                                     QStringLiteral("youtube")};
    return names;
}

namespace {

// First letter of each blank-separated word upper case, the rest lower.
QString capitalised(const QString &piece)
{
    QString out;
    out.reserve(piece.size());
    bool wordStart = true;
    for (qsizetype i = 0; i < piece.size();) {
        // A surrogate pair is taken as one unit so that letters outside the basic plane change
        // case whole; a lone high surrogate at the end stands by itself.
        const qsizetype length = (piece.at(i).isHighSurrogate() && i + 1 < piece.size()) ? 2 : 1;
        const QString unit = piece.mid(i, length);
        if (unit.at(0).isSpace()) {
            out += unit;
            wordStart = true;
        } else {
            // Case is changed on a string, not a QChar, because one letter can become several: "ß"
            // turns into "SS".
            out += wordStart ? unit.toUpper() : unit.toLower();
            wordStart = false;
        }
        i += length;
    }
    return out;
}

std::optional<qint64> wholeNumber(const QString &piece)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(piece).hasMatch())
        return std::nullopt;
    // Digits too many for a qint64 pass the pattern but fail here, and so give none.
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Dropped pieces leave no gap: "1.beta.3" gives {1, 3}, so the 3 is then compared as the second
// number.
std::vector<qint64> versionNumbers(const QString &version)
{
    std::vector<qint64> numbers;
    for (const QString &piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        if (const auto value = wholeNumber(piece))
            numbers.push_back(*value);
    }
    return numbers;
}

} // namespace

QString skillDisplayName(const QString &name)
{
    QStringList pieces;
    for (const QString &piece : name.split(QLatin1Char('-'), Qt::SkipEmptyParts))
        pieces << capitalised(piece);
    return pieces.join(QLatin1Char(' '));
}

void sortSkills(std::vector<agent::AgentSkill> &skills)
{
    // The sort runs on pairs of key and original index, so each display name is built only once.
    // The comparison looks at the key alone, which leaves equal names in their old order.
    std::vector<std::pair<QList<uint>, qsizetype>> keys;
    keys.reserve(skills.size());
    // UTF-32 gives true code point order; comparing UTF-16 units would put characters above U+FFFF
    // before those from U+E000 to U+FFFF.
    for (qsizetype i = 0; i < qsizetype(skills.size()); ++i)
        keys.emplace_back(skillDisplayName(skills[size_t(i)].name).normalized(QString::NormalizationForm_C).toUcs4(),
                          i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<agent::AgentSkill> sorted;
    sorted.reserve(skills.size());
    for (const auto &key : keys)
        sorted.push_back(std::move(skills[size_t(key.second)]));
    skills = std::move(sorted);
}

bool isNewerVersion(const QString &a, const QString &b)
{
    const std::vector<qint64> x = versionNumbers(a);
    const std::vector<qint64> y = versionNumbers(b);
    const size_t length = std::max(x.size(), y.size());
    // The first differing position decides: 1.10 against 1.9 ends at 10 > 9. "2" and "2.0" are
    // equal after padding, so neither is newer.
    for (size_t i = 0; i < length; ++i) {
        const qint64 left = i < x.size() ? x[i] : 0;
        const qint64 right = i < y.size() ? y[i] : 0;
        if (left != right)
            return left > right;
    }
    return false;
}

QSet<QString> installedSkillNames(const QString &folder)
{
    QSet<QString> names;
    // QDir takes an empty path as the current directory, whose folders would then pass for skills.
    if (folder.isEmpty())
        return names;
    const QDir dir(folder);
    // Dirs without Hidden: hidden entries stay out; links to folders count.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        names.insert(entry.fileName());
    return names;
}

bool skillNeedsSetup(const agent::AgentSkill &skill)
{
    if (!skill.requirements)
        return false;
    if (skill.requirements->bins) {
        for (const agent::BinRequirement &bin : *skill.requirements->bins) {
            if (!ToolResolver::findBinary(bin))
                return true;
        }
    }
    if (skill.requirements->env) {
        for (const agent::EnvRequirement &env : *skill.requirements->env) {
            // An optional value is skipped before the keyring is asked; only a required one can
            // make the skill need setup.
            if (env.isRequired() && !ai::KeychainService::skillEnvValue(skill.name, env.name))
                return true;
        }
    }
    return false;
}

QString builtInSkillsDirectory()
{
    // Relative to the executable's folder: a program in /usr/bin looks in
    // /usr/share/vesklore/skills. A QCoreApplication must exist by now.
    const QString beside =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vesklore/skills"));
    if (QFileInfo(beside).isDir())
        return beside;
#ifdef VESK_SOURCE_SKILLS_DIR
    const QString source = QStringLiteral(VESK_SOURCE_SKILLS_DIR);
    if (QFileInfo(source).isDir())
        return source;
#endif
    return {};
}

// Accepted names can be appended to a folder and stay directly inside it; "../x" fails on the
// slash. A leading dot is allowed, so ".x" passes.
bool isPlainFolderName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

} // namespace vesk::skills_page
