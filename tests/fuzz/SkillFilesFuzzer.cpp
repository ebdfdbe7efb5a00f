// Fuzz target for skill folder files: the same bytes as a SKILL.md (strict
// UTF-8, then the front matter), as a skill.json (the strict decoder) and
// as an ignore file (each line a rule). Nothing may throw or crash; a
// decoded manifest must encode and decode back to itself.
#include "VeskAgent/GitignoreMatcher.h"
#include "VeskAgent/skills/FrontmatterParser.h"
#include "VeskAgent/skills/SkillFiles.h"
#include "VeskAgent/skills/SkillLoader.h"
#include "VeskAgent/skills/SkillManifest.h"
#include "platform/core/Text.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vesk::agent;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto text = skillfiles::decodeUtf8(bytes)) {
        if (const auto parsed = FrontmatterParser::parse(*text)) {
            // The body is trimmed and its lines end in LF only.
            if (parsed->body != parsed->body.trimmed() || parsed->body.contains(QLatin1Char('\r')))
                std::abort();
            for (auto it = parsed->frontmatter.cbegin(); it != parsed->frontmatter.cend(); ++it) {
                if (it.key().isEmpty() || it.key() != it.key().toLower())
                    std::abort();
            }
            (void)SkillLoader::isValidSkillName(parsed->frontmatter.value(QStringLiteral("name")));
        }
        for (const QString &line : vesk::text::splitLines(*text)) {
            if (auto rule = GitignoreMatcher::globToRegex(line, QStringLiteral("sub/")))
                (void)rule->regex.match(QStringLiteral("sub/a/b.md")).hasMatch();
        }
    }
    const auto decoded = SkillManifest::decode(bytes);
    if (const auto *manifest = std::get_if<SkillManifest>(&decoded)) {
        const auto again = SkillManifest::decode(QJsonDocument(manifest->toJson()).toJson());
        if (!std::holds_alternative<SkillManifest>(again) || !(std::get<SkillManifest>(again) == *manifest))
            std::abort();
    }
    return 0;
}
