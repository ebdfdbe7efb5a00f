/*
 * Turns the bytes of a skill.json into a SkillManifest, and a SkillManifest back into a JSON
 * object. decode() parses the text and wraps the top-level object in a ManifestObjectReader; the
 * decodeManifest functions work on nested readers taken from it, which carry their place along so
 * that a fault can name the full key path. A fault is thrown as ManifestFault and caught in
 * decode(), so a partly filled manifest never gets out. load() puts a file read in front of
 * decode() and drops the fault text, while toJson() goes through the same fields in the opposite
 * direction.
 */
#include "VeskAgent/skills/SkillManifest.h"

#include "VeskAgent/skills/SkillFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace vesk::agent {
namespace {

// The first fault met while decoding; once set, decoding stops.
struct ManifestFault
{
    // decode() returns this unchanged, so it has to read as a message on its own.
    QString text;
};

// Reads the keys of one JSON object; `where` is the object's place in the
// file ("requires.bins[0]"), empty for the top level.
class ManifestObjectReader
{
public:
    ManifestObjectReader(const QJsonObject &object, QString where) : m_object(object), m_where(std::move(where)) {}

    // The quoted path of a key for messages: with the place "requires.bins[0]" and the key "name"
    // it gives 'requires.bins[0].name', at the top level just 'name'.
    [[nodiscard]] QString place(const QString &key) const
    {
        return QLatin1Char('\'') + (m_where.isEmpty() ? key : m_where + QLatin1Char('.') + key) + QLatin1Char('\'');
    }

    // Present and not null. One lookup a key: the value is kept.
    [[nodiscard]] static bool present(const QJsonValue &value) { return !value.isUndefined() && !value.isNull(); }

    [[nodiscard]] std::optional<QString> optionalText(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (!present(value))
            return std::nullopt;
        // Without this test toString() would quietly turn a number or an object into an empty
        // string. An empty string in the file is a value, not an absence.
        if (!value.isString())
            throw ManifestFault{place(key) + QStringLiteral(" must be a string")};
        return value.toString();
    }

    // Goes through optionalText(), so a null is reported as missing and a wrong type as a wrong
    // type. An empty string passes.
    [[nodiscard]] QString requiredText(const QString &key) const
    {
        auto text = optionalText(key);
        if (!text)
            throw ManifestFault{place(key) + QStringLiteral(" is missing")};
        // The move is spelled out because *text is a part of a local variable, which a plain
        // return would copy.
        return std::move(*text);
    }

    // Keeps absent, true and false apart. There is no conversion: 1 or "true" in the file is a
    // fault.
    [[nodiscard]] std::optional<bool> optionalBool(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (!present(value))
            return std::nullopt;
        if (!value.isBool())
            throw ManifestFault{place(key) + QStringLiteral(" must be a boolean")};
        return value.toBool();
    }

    [[nodiscard]] std::optional<ManifestObjectReader> optionalObject(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (!present(value))
            return std::nullopt;
        if (!value.isObject())
            throw ManifestFault{place(key) + QStringLiteral(" must be an object")};
        // The child's place is stored without quotes, since place() puts them around the finished
        // path; passing place(key) here would nest quotes in deeper messages.
        return ManifestObjectReader(value.toObject(), m_where.isEmpty() ? key : m_where + QLatin1Char('.') + key);
    }

    // The elements of an array of objects, each with its place.
    [[nodiscard]] std::optional<std::vector<ManifestObjectReader>> optionalObjects(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (!present(value))
            return std::nullopt;
        if (!value.isArray())
            throw ManifestFault{place(key) + QStringLiteral(" must be an array")};
        // For "bins" inside "requires" the base is "requires.bins", and the second element gets
        // the place "requires.bins[1]".
        const QString base = m_where.isEmpty() ? key : m_where + QLatin1Char('.') + key;
        std::vector<ManifestObjectReader> out;
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString at = base + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
            // A null element is a fault too: null counts as absent under a key, not in an array
            // slot.
            if (!array.at(i).isObject())
                throw ManifestFault{QLatin1Char('\'') + at + QStringLiteral("' must be an object")};
            out.emplace_back(array.at(i).toObject(), at);
        }
        // An empty array gives an empty vector, not nullopt, so toJson() can write the empty array
        // back.
        return out;
    }

    [[nodiscard]] std::optional<std::vector<QString>> optionalTexts(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (!present(value))
            return std::nullopt;
        if (!value.isArray())
            throw ManifestFault{place(key) + QStringLiteral(" must be an array")};
        std::vector<QString> out;
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            // The message points at the element: a number in the second slot of searchPaths of the
            // first program gives 'requires.bins[0].searchPaths[1]' must be a string.
            if (!array.at(i).isString())
                throw ManifestFault{QLatin1Char('\'') + (m_where.isEmpty() ? key : m_where + QLatin1Char('.') + key) +
                                    QLatin1Char('[') + QString::number(i) + QStringLiteral("]' must be a string")};
            out.push_back(array.at(i).toString());
        }
        return out;
    }

private:
    // Held by value, so a reader stays valid after the QJsonValue or array it came from is gone;
    // the copy is cheap because Qt shares the data.
    QJsonObject m_object;
    QString m_where;
};

// Both keys are read before the type is judged, so an unknown type without a value is reported as
// 'icon.value' is missing. The comparison is case-sensitive: "URL" is refused.
SkillIcon decodeManifestIcon(const ManifestObjectReader &in)
{
    const QString type = in.requiredText(QStringLiteral("type"));
    SkillIcon icon;
    icon.value = in.requiredText(QStringLiteral("value"));
    if (type == QLatin1String("symbol"))
        icon.kind = SkillIcon::Kind::symbol;
    else if (type == QLatin1String("url"))
        icon.kind = SkillIcon::Kind::url;
    else if (type == QLatin1String("file"))
        icon.kind = SkillIcon::Kind::file;
    else
        throw ManifestFault{QStringLiteral("Unknown icon type '") + type +
                            QStringLiteral("'. Expected symbol, url, or file.")};
    return icon;
}

// Once an author object is present its name is mandatory, and a missing one fails the whole
// manifest, not just the author.
SkillAuthor decodeManifestAuthor(const ManifestObjectReader &in)
{
    SkillAuthor author;
    author.name = in.requiredText(QStringLiteral("name"));
    author.bio = in.optionalText(QStringLiteral("bio"));
    if (auto links = in.optionalObject(QStringLiteral("links"))) {
        SkillAuthorLinks out;
        out.x = links->optionalText(QStringLiteral("x"));
        out.github = links->optionalText(QStringLiteral("github"));
        out.linkedin = links->optionalText(QStringLiteral("linkedin"));
        out.reddit = links->optionalText(QStringLiteral("reddit"));
        out.youtube = links->optionalText(QStringLiteral("youtube"));
        // Set even when none of the five keys was there, so an empty links object remains distinct
        // from an absent one.
        author.links = std::move(out);
    }
    return author;
}

// One bad element in either array fails the whole decode, because the fault passes straight
// through these loops.
SkillRequirements decodeManifestRequirements(const ManifestObjectReader &in)
{
    SkillRequirements requirements;
    if (auto env = in.optionalObjects(QStringLiteral("env"))) {
        std::vector<EnvRequirement> list;
        for (const ManifestObjectReader &element : *env) {
            EnvRequirement requirement;
            requirement.name = element.requiredText(QStringLiteral("name"));
            requirement.description = element.optionalText(QStringLiteral("description"));
            // Kept as read instead of being resolved to true, so toJson() can leave it out again;
            // isRequired() applies the default.
            requirement.required = element.optionalBool(QStringLiteral("required"));
            list.push_back(std::move(requirement));
        }
        requirements.env = std::move(list);
    }
    if (auto bins = in.optionalObjects(QStringLiteral("bins"))) {
        std::vector<BinRequirement> list;
        for (const ManifestObjectReader &element : *bins) {
            BinRequirement requirement;
            requirement.name = element.requiredText(QStringLiteral("name"));
            requirement.description = element.optionalText(QStringLiteral("description"));
            requirement.searchPaths = element.optionalTexts(QStringLiteral("searchPaths"));
            // No key inside install is mandatory and none is checked against another: a sha256
            // without a url decodes without a fault.
            if (auto install = element.optionalObject(QStringLiteral("install"))) {
                InstallMethod method;
                method.brew = install->optionalText(QStringLiteral("brew"));
                method.npm = install->optionalText(QStringLiteral("npm"));
                method.pip = install->optionalText(QStringLiteral("pip"));
                method.url = install->optionalText(QStringLiteral("url"));
                method.sha256 = install->optionalText(QStringLiteral("sha256"));
                method.arch = install->optionalText(QStringLiteral("arch"));
                requirement.install = std::move(method);
            }
            requirement.versionArgs = element.optionalTexts(QStringLiteral("versionArgs"));
            list.push_back(std::move(requirement));
        }
        requirements.bins = std::move(list);
    }
    return requirements;
}

// Tests whether a value is present, not whether it has content, so an empty string is written.
void insertManifestText(QJsonObject &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

// An absent list leaves the key out, while an empty one is written as an empty array, which
// optionalTexts() reads back as an empty vector.
void insertManifestTexts(QJsonObject &object, const char *key, const std::optional<std::vector<QString>> &values)
{
    if (!values)
        return;
    QJsonArray array;
    for (const QString &value : *values)
        array.append(value);
    object.insert(QLatin1String(key), array);
}

// The inverse of the comparison in decodeManifestIcon(). A new kind needs its word in both places,
// or a written manifest will not decode to the same icon.
QString manifestIconTypeWord(SkillIcon::Kind kind)
{
    switch (kind) {
    case SkillIcon::Kind::symbol:
        return QStringLiteral("symbol");
    case SkillIcon::Kind::url:
        return QStringLiteral("url");
    case SkillIcon::Kind::file:
        return QStringLiteral("file");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that checks enum switches can point out a forgotten kind.
    return QStringLiteral("symbol");
}

} // namespace

// Syntax and top-level type are settled by plain returns, the fields by exceptions. The order of
// the reads decides which of several faults is reported: with a number for both name and version,
// the result speaks of 'name' alone.
std::variant<SkillManifest, QString> SkillManifest::decode(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("not valid JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset);
    // An array such as [] is valid JSON but stops here. Without this check document.object() would
    // be empty and the file would pass as a manifest with no fields set.
    if (!document.isObject())
        return QStringLiteral("the top level must be an object");

    try {
        const ManifestObjectReader in(document.object(), QString());
        SkillManifest manifest;
        manifest.name = in.optionalText(QStringLiteral("name"));
        manifest.description = in.optionalText(QStringLiteral("description"));
        if (auto icon = in.optionalObject(QStringLiteral("icon")))
            manifest.icon = decodeManifestIcon(*icon);
        if (auto author = in.optionalObject(QStringLiteral("author")))
            manifest.author = decodeManifestAuthor(*author);
        manifest.contextMode = in.optionalText(QStringLiteral("contextMode"));
        manifest.disableModelInvocation = in.optionalBool(QStringLiteral("disableModelInvocation"));
        // The word requires is a C++20 keyword, so the member has another name; the reader, and
        // with it the fault paths, keeps the JSON key.
        if (auto requirements = in.optionalObject(QStringLiteral("requires")))
            manifest.requirements = decodeManifestRequirements(*requirements);
        manifest.version = in.optionalText(QStringLiteral("version"));
        manifest.enabled = in.optionalBool(QStringLiteral("enabled"));
        return manifest;
    } catch (const ManifestFault &fault) {
        return fault.text;
    }
}

// A failed read and a decode fault both end as nullopt; a caller that needs the reason has to call
// decode() on the bytes itself.
std::optional<SkillManifest> SkillManifest::load(const QString &skillFolder)
{
    const auto bytes = skillfiles::readFileInFolder(skillFolder, QLatin1String(FileName));
    if (!bytes)
        return std::nullopt;
    auto decoded = decode(*bytes);
    // The pointer leads into the local, non-const variant, which is what allows the manifest to be
    // moved out instead of copied.
    if (auto *manifest = std::get_if<SkillManifest>(&decoded))
        return std::move(*manifest);
    return std::nullopt;
}

// Keys that decode() ignored are not part of the manifest, so writing this object over its file
// would drop them, along with explicit nulls.
QJsonObject SkillManifest::toJson() const
{
    QJsonObject object;
    insertManifestText(object, "name", name);
    insertManifestText(object, "description", description);
    if (icon)
        object.insert(QStringLiteral("icon"), QJsonObject{{QStringLiteral("type"), manifestIconTypeWord(icon->kind)},
                                                          {QStringLiteral("value"), icon->value}});
    if (author) {
        // The name goes in untested, even when empty, because decodeManifestAuthor() refuses an
        // author without one.
        QJsonObject out{{QStringLiteral("name"), author->name}};
        insertManifestText(out, "bio", author->bio);
        if (author->links) {
            QJsonObject links;
            insertManifestText(links, "x", author->links->x);
            insertManifestText(links, "github", author->links->github);
            insertManifestText(links, "linkedin", author->links->linkedin);
            insertManifestText(links, "reddit", author->links->reddit);
            insertManifestText(links, "youtube", author->links->youtube);
            // insert() stores the object as it is now, so links must be filled before this line,
            // just as out must be before it goes into object.
            out.insert(QStringLiteral("links"), links);
        }
        object.insert(QStringLiteral("author"), out);
    }
    insertManifestText(object, "contextMode", contextMode);
    if (disableModelInvocation)
        object.insert(QStringLiteral("disableModelInvocation"), *disableModelInvocation);
    // Built from the inside out for the same reason. Present but empty requirements give an empty
    // "requires" object, not a missing key.
    if (requirements) {
        QJsonObject out;
        if (requirements->env) {
            QJsonArray env;
            for (const EnvRequirement &requirement : *requirements->env) {
                QJsonObject element{{QStringLiteral("name"), requirement.name}};
                insertManifestText(element, "description", requirement.description);
                // Tests for presence, then writes the value: an explicit false must not be
                // skipped, since an absent key counts as required.
                if (requirement.required)
                    element.insert(QStringLiteral("required"), *requirement.required);
                env.append(element);
            }
            out.insert(QStringLiteral("env"), env);
        }
        if (requirements->bins) {
            QJsonArray bins;
            for (const BinRequirement &requirement : *requirements->bins) {
                QJsonObject element{{QStringLiteral("name"), requirement.name}};
                insertManifestText(element, "description", requirement.description);
                insertManifestTexts(element, "searchPaths", requirement.searchPaths);
                if (requirement.install) {
                    QJsonObject install;
                    insertManifestText(install, "brew", requirement.install->brew);
                    insertManifestText(install, "npm", requirement.install->npm);
                    insertManifestText(install, "pip", requirement.install->pip);
                    insertManifestText(install, "url", requirement.install->url);
                    insertManifestText(install, "sha256", requirement.install->sha256);
                    insertManifestText(install, "arch", requirement.install->arch);
                    element.insert(QStringLiteral("install"), install);
                }
                insertManifestTexts(element, "versionArgs", requirement.versionArgs);
                bins.append(element);
            }
            out.insert(QStringLiteral("bins"), bins);
        }
        object.insert(QStringLiteral("requires"), out);
    }
    insertManifestText(object, "version", version);
    // An explicit true is written as well, although it means the same as leaving the key out.
    if (enabled)
        object.insert(QStringLiteral("enabled"), *enabled);
    return object;
}

} // namespace vesk::agent
