/*
 * Supplies the smaller steps of a Zotero import: filling gaps in a web page's citation from its
 * meta tags, recognising video links, copying attachment files, turning note HTML into Markdown,
 * and looking up earlier imports and the system tags property. The HTML work runs on ICU patterns
 * through compile, replaceAll and firstCapture, which report failure by their return value, so
 * callers fall back or go without. Note conversion applies the element rules in order and finishes
 * with finishMarkdown. Enrichment and folder copying are best effort: a failed step leaves the
 * rest of the import running.
 */
#include "import/zotero/ZoteroContentHelpers.h"

#include "citations/ReferenceService.h"
#include "library/model/ReferenceMetadata.h"
#include "library/support/LogCategory.h"
#include "platform/core/Text.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::zotero {

namespace {

// Steps of ICU's match engine per find (on the order of milliseconds
// each): a crafted note cannot hold the import for long.
constexpr int32_t kRegexTimeLimit = 2000;

// Both libraries hold UTF-16, so the units are copied as they are, and the length counts code
// units, not characters.
icu::UnicodeString toICU(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

QString fromICU(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Returns null for a pattern that ICU rejects, so a caller must test the result before using it.
std::unique_ptr<icu::RegexPattern> compile(const QString &pattern, uint32_t flags = 0)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(toICU(pattern), flags, parse, status));
    if (U_FAILURE(status))
        return nullptr;
    return compiled;
}

// Every match replaced ($1, $2 for groups); false (text untouched) when the
// matcher fails or runs past its time limit.
bool replaceAll(QString &text, const icu::RegexPattern &pattern, const QString &replacement)
{
    UErrorCode status = U_ZERO_ERROR;
    // The matcher keeps a reference to its input and does not copy it, so this string must be a
    // named local that outlives the matcher.
    const icu::UnicodeString input = toICU(text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status))
        return false;
    matcher->setTimeLimit(kRegexTimeLimit, status);
    // ICU calls do nothing once status holds a failure, so the check after this call also covers
    // setTimeLimit.
    const icu::UnicodeString out = matcher->replaceAll(toICU(replacement), status);
    if (U_FAILURE(status))
        return false;
    // Assigned only after success, which keeps the caller's text whole on the failure paths.
    text = fromICU(out);
    return true;
}

// The first capture of the first match, trimmed; none on no match, an empty
// capture or a failure.
std::optional<QString> firstCapture(const QString &text, const QString &pattern)
{
    const auto compiled = compile(pattern, UREGEX_CASE_INSENSITIVE);
    if (!compiled)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = toICU(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status))
        return std::nullopt;
    matcher->setTimeLimit(kRegexTimeLimit, status);
    // A timeout shows up as a failed status, so it ends like a page without the tag.
    if (!matcher->find(status) || U_FAILURE(status))
        return std::nullopt;
    const QString value = fromICU(matcher->group(1, status)).trimmed();
    if (U_FAILURE(status) || value.isEmpty())
        return std::nullopt;
    return value;
}

// A text that matches itself inside an ICU pattern.
QString escapePattern(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // Letters and digits stay bare because a backslash gives some of them a special meaning,
        // as in \d. "og:site_name" becomes "og\:site\_name".
        if (!c.isLetterOrNumber())
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// HTML does not fix the order of attributes, so there is one pattern with the key before content
// and one with it after. The key is escaped; attribute goes into the pattern as it is and must be
// plain text.
std::optional<QString> metaContent(const QString &html, const QString &attribute, const QString &key)
{
    const QString k = escapePattern(key);
    const QString attributeFirst = QStringLiteral("<meta[^>]+") + attribute + QStringLiteral("=[\"']") + k
                                   + QStringLiteral("[\"'][^>]+content=[\"']([^\"']*)[\"']");
    const QString contentFirst = QStringLiteral("<meta[^>]+content=[\"']([^\"']*)[\"'][^>]+") + attribute
                                 + QStringLiteral("=[\"']") + k + QStringLiteral("[\"']");
    // The first pattern searches the whole page before the second is tried, so its match wins even
    // when the other form stands earlier. An empty content value counts as no match and also leads
    // to the second pattern.
    for (const QString &pattern : {attributeFirst, contentFirst}) {
        if (auto value = firstCapture(html, pattern))
            return value;
    }
    return std::nullopt;
}

// Exactly what "<[^>]+>" replaced by nothing does, in one pass: a "<" with
// no ">" after it ends the matching.
QString stripTags(const QString &text)
{
    // For example, "a<b>c<d" gives "ac<d": "<b>" is dropped, and the unclosed "<d" is kept as
    // text.
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == QLatin1Char('<')) {
            const qsizetype close = text.indexOf(QLatin1Char('>'), i + 1);
            if (close < 0) {
                out += QStringView(text).mid(i);
                break;
            }
            // The pattern needs at least one character between the brackets, so "<>" is not a tag
            // and is copied.
            if (close > i + 1) {
                i = close + 1;
                continue;
            }
        }
        out += text[i];
        ++i;
    }
    return out;
}

// One rewriting step; $1 and $2 in the replacement stand for the groups captured by the pattern.
struct Rule
{
    const char *pattern;
    const char *replacement;
};

// "(?=[\s/>])" after an element's name: <b> is not <br>, <blockquote> or
// <body>; <i> is not <img>; <p> is not <pre>.
const Rule kElementRules[] = {
    {R"re(<\?xml[^>]*\?>)re", ""},
    {R"re(<!DOCTYPE[^>]*>)re", ""},
    {R"re(<h1(?=[\s/>])[^>]*>(.*?)</h1>)re", "# $1\n"},
    {R"re(<h2(?=[\s/>])[^>]*>(.*?)</h2>)re", "## $1\n"},
    {R"re(<h3(?=[\s/>])[^>]*>(.*?)</h3>)re", "### $1\n"},
    {R"re(<h4(?=[\s/>])[^>]*>(.*?)</h4>)re", "#### $1\n"},
    {R"re(<strong(?=[\s/>])[^>]*>(.*?)</strong>)re", "**$1**"},
    {R"re(<b(?=[\s/>])[^>]*>(.*?)</b>)re", "**$1**"},
    {R"re(<em(?=[\s/>])[^>]*>(.*?)</em>)re", "*$1*"},
    {R"re(<i(?=[\s/>])[^>]*>(.*?)</i>)re", "*$1*"},
    {R"re(<code(?=[\s/>])[^>]*>(.*?)</code>)re", "`$1`"},
    {R"re(<blockquote(?=[\s/>])[^>]*>(.*?)</blockquote>)re", "> $1\n"},
    {R"re(<li(?=[\s/>])[^>]*>(.*?)</li>)re", "- $1\n"},
    {R"re(<br\s*/?>)re", "\n"},
    {R"re(<p(?=[\s/>])[^>]*>(.*?)</p>)re", "$1\n\n"},
    {R"re(<div(?=[\s/>])[^>]*>(.*?)</div>)re", "$1\n"},
    {R"re(<a(?=[\s/>])[^>]*href="([^"]*)"[^>]*>(.*?)</a>)re", "[$2]($1)"},
};

// Compiled once and shared by later calls. No flags are set, so tag names match in the case
// written, and (.*?) does not cross a line break; elements left over lose their tags in
// finishMarkdown.
const QList<std::shared_ptr<icu::RegexPattern>> &elementPatterns()
{
    static const QList<std::shared_ptr<icu::RegexPattern>> patterns = [] {
        QList<std::shared_ptr<icu::RegexPattern>> out;
        // A pattern that fails to compile is stored as null, not left out, because
        // noteHTMLToMarkdown pairs patterns and replacements by index.
        for (const Rule &rule : kElementRules)
            out.append(std::shared_ptr<icu::RegexPattern>(compile(QString::fromUtf8(rule.pattern)).release()));
        return out;
    }();
    return patterns;
}

// Rules 18 to 25: remaining tags, the six entities, blank-line runs.
QString finishMarkdown(QString text)
{
    static const std::shared_ptr<icu::RegexPattern> anyTag(compile(QStringLiteral("<[^>]+>")).release());
    // Tags go before the entities are decoded: "&lt;b&gt;" is text the writer meant to show, and
    // decoded earlier it would be removed as a tag. stripTags takes over when the pattern is
    // missing or runs out of time.
    if (!anyTag || !replaceAll(text, *anyTag, QString()))
        text = stripTags(text);
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    static const std::shared_ptr<icu::RegexPattern> blankRuns(compile(QStringLiteral("\\n{3,}")).release());
    if (!blankRuns || !replaceAll(text, *blankRuns, QStringLiteral("\n\n"))) {
        // One pass may not be enough: four line breaks become three, and the next pass makes them
        // two.
        while (text.contains(QStringLiteral("\n\n\n")))
            text.replace(QStringLiteral("\n\n\n"), QStringLiteral("\n\n"));
    }
    return text.trimmed();
}

bool isDigitsOnly(const QString &piece)
{
    // One leading sign is allowed, so "+5" passes, while an empty piece, a lone sign and "04T" do
    // not.
    int start = piece.startsWith(QLatin1Char('+')) || piece.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (piece.size() <= start)
        return false;
    for (int i = start; i < piece.size(); ++i) {
        if (piece[i] < QLatin1Char('0') || piece[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

std::optional<QString> metaPropertyContent(const QString &html, const QString &property)
{
    return metaContent(html, QStringLiteral("property"), property);
}

std::optional<QString> metaNameContent(const QString &html, const QString &name)
{
    return metaContent(html, QStringLiteral("name"), name);
}

// Reads the page and the stored citation, fills only what the citation lacks, and saves once at
// the end. An unreadable file, a missing row or metadata that cannot be parsed ends it quietly,
// since the import does not depend on this extra data.
void enrichHTMLMetadata(const QString &htmlPath, const QString &itemId, const ReferenceService &references)
{
    QFile file(htmlPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString html = QString::fromUtf8(file.readAll());
    file.close();

    std::optional<ReferenceMetadata> metadata;
    // Database and parsing exceptions stop here, so the caller goes on as if the page had nothing
    // to add.
    try {
        const std::optional<QVariant> json = references.catalog().read([&](db::Database &db) {
            return db.fetchScalar(QStringLiteral("SELECT csl_json FROM citations WHERE item_id = ?"), {itemId});
        });
        if (!json)
            return;
        metadata = ReferenceMetadata::fromCSLJSON(json->toString());
    } catch (const std::exception &) {
        return;
    }
    if (!metadata)
        return;
    CSLItem &item = metadata->cslItem;
    // Set by each branch that fills a gap; without it, the item would be saved again even when the
    // page offered nothing.
    bool changed = false;

    if (!isSet(item.containerTitle())) {
        if (const auto site = metaPropertyContent(html, QStringLiteral("og:site_name"))) {
            item.setField(*site, CSLFieldKey::containerTitle);
            changed = true;
        }
    }
    if (item.authors().value_or(QList<CSLName>{}).isEmpty()) {
        // The plain author tag comes first, the article property second.
        auto author = metaNameContent(html, QStringLiteral("author"));
        if (!author)
            author = metaPropertyContent(html, QStringLiteral("article:author"));
        if (author) {
            CSLName name;
            // The tag gives one unsplit text, so the whole of it is stored as both the family name
            // and the literal name.
            name.family = *author;
            name.literal = *author;
            item.setCreators(QList<CSLName>{name}, CSLCreatorRole::author);
            changed = true;
        }
    }
    if (!item.issued) {
        if (const auto published = metaPropertyContent(html, QStringLiteral("article:published_time"))) {
            QList<qint64> numbers;
            // The first ten characters hold the date part: "2021-03-04T08:00:00Z" is cut to
            // "2021-03-04" and gives 2021, 3, 4. A piece with other characters is skipped.
            for (const QString &piece : published->left(10).split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
                if (isDigitsOnly(piece))
                    numbers.append(piece.toLongLong());
            }
            if (!numbers.isEmpty()) {
                item.issued = CSLDate::fromParts(numbers[0],
                                                 numbers.size() > 1 ? std::optional<qint64>(numbers[1]) : std::nullopt,
                                                 numbers.size() > 2 ? std::optional<qint64>(numbers[2]) : std::nullopt);
                changed = true;
            }
        }
    }
    if (!isSet(item.abstract())) {
        // The Open Graph description is preferred, and the ordinary description is the fallback.
        auto description = metaPropertyContent(html, QStringLiteral("og:description"));
        if (!description)
            description = metaNameContent(html, QStringLiteral("description"));
        if (description) {
            item.setField(*description, CSLFieldKey::abstract);
            changed = true;
        }
    }
    if (!changed)
        return;
    // A failed save is logged and not passed on; the stored citation is merely left without the
    // additions.
    try {
        references.saveMetadata(item, itemId);
    } catch (const std::exception &error) {
        logError(LogCategory::zotero, QStringLiteral("Failed to enrich HTML metadata: ") + QString::fromUtf8(error.what()));
    }
}

const QStringList &embedHosts()
{
    static const QStringList hosts{QStringLiteral("youtube.com"), QStringLiteral("youtu.be"),
                                   QStringLiteral("bilibili.com"), QStringLiteral("b23.tv")};
    return hosts;
}

bool isEmbedURL(const QString &url)
{
    // Strict parsing makes a malformed address invalid, where the tolerant mode would try to
    // repair it.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString host = parsed.host().toLower();
    // A relative address or a local path has no host and cannot be an embed.
    if (host.isEmpty())
        return false;
    for (const QString &known : embedHosts()) {
        if (host == known || host.endsWith(QLatin1Char('.') + known))
            return true;
    }
    return false;
}

bool isHTMLContentType(const std::optional<QString> &contentType)
{
    return contentType
           && (*contentType == QLatin1String("text/html") || *contentType == QLatin1String("application/xhtml+xml"));
}

// Copies through an open descriptor into a temporary file that takes the target's name only on
// commit, so a failed copy leaves no partial target. Returns false with the reason in error when
// that pointer is given.
bool copyRegularFile(const QString &source, const QString &target, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // exists() follows links and is false for a dangling one, so the link itself is tested as
    // well.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return fail(QStringLiteral("The file “%1” exists already.").arg(QFileInfo(target).fileName()));
    // Without waiting: a FIFO would block an ordinary open until a writer
    // came. Only a regular file goes on.
    const QByteArray path = QFile::encodeName(source);
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(systemError(errno));
    struct stat info {};
    // The check is made on the open descriptor, not on the path, so the file examined is the one
    // that is read even if the path changes meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("“%1” is not a regular file.").arg(QFileInfo(source).fileName()));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile in;
    // After a successful open, QFile owns the descriptor and closes it; on failure it is still
    // ours and must be closed here.
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(in.errorString());
    }
    QSaveFile out(target);
    // Without the fallback, opening fails in a folder that allows no temporary file, and the
    // target is not written directly.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            out.cancelWriting();
            return fail(in.errorString());
        }
        // Zero bytes mean the end of the file; errors are negative and were handled above.
        if (n == 0)
            break;
        // A short write counts as a failure, so a full disk cannot pass for a finished copy.
        if (out.write(buffer.constData(), n) != n) {
            out.cancelWriting();
            return fail(out.errorString());
        }
    }
    if (!out.commit())
        return fail(out.errorString());
    return true;
}

// Copies a folder's contents into an existing destination and calls itself for subfolders.
// Failures on single entries are skipped without notice, and the name to leave out applies to the
// top folder only.
void copySupportingFiles(const QString &sourceFolder, const QString &destinationFolder, const QString &leaveOut)
{
    const QDir source(sourceFolder);
    if (!source.exists())
        return;
    // Hidden and system entries are asked for explicitly, as they would otherwise be missing from
    // the list.
    const QFileInfoList entries =
        source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        // Links are not followed, so the copy cannot leave the source folder or run in a circle.
        if (entry.fileName() == leaveOut || entry.isSymLink())
            continue;
        const QString target = destinationFolder + QLatin1Char('/') + entry.fileName();
        // What the destination already holds stays as it is; a subfolder that exists there is
        // skipped with its contents.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        if (entry.isDir()) {
            // mkdir makes a single level, so the parent must exist. Recursion goes on only when
            // the folder was made.
            if (QDir().mkdir(target))
                copySupportingFiles(entry.filePath(), target, QString());
        } else if (entry.isFile()) {
            (void)copyRegularFile(entry.filePath(), target);
        }
    }
}

// Each rule works on the result of the one before it: "<p>Hi <b>x</b></p>" first becomes "<p>Hi
// **x**</p>", then "Hi **x**" with two line breaks, which the final trim removes.
QString noteHTMLToMarkdown(const QString &html)
{
    QString text = html;
    const auto &patterns = elementPatterns();
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        // The fallback starts again from the original html, so the result does not mix converted
        // and unconverted parts.
        if (!patterns[i] || !replaceAll(text, *patterns[i], QString::fromUtf8(kElementRules[i].replacement))) {
            // Past the time limit (or a failed matcher): this note keeps its
            // text with the tags taken out.
            return finishMarkdown(html);
        }
    }
    return finishMarkdown(std::move(text));
}

// Uses the first line after any leading line breaks, without its heading marks: "## Results" gives
// "Results".
QString noteTitle(const QString &markdown)
{
    qsizetype start = 0;
    while (start < markdown.size() && markdown[start] == QLatin1Char('\n'))
        ++start;
    const qsizetype end = markdown.indexOf(QLatin1Char('\n'), start);
    // A length of -1 takes the rest of the text when no further line break exists.
    QString line = markdown.mid(start, end < 0 ? -1 : end - start);
    qsizetype hashes = 0;
    while (hashes < line.size() && line[hashes] == QLatin1Char('#'))
        ++hashes;
    if (hashes > 0) {
        qsizetype after = hashes;
        while (after < line.size() && line[after].isSpace())
            ++after;
        line = line.mid(after);
    }
    line = line.trimmed();
    // A line of blanks or of heading marks alone leaves nothing, so the fixed title is used.
    if (line.isEmpty())
        return QStringLiteral("Zotero Note");
    // Cuts by graphemes, not code units, so an emoji or a letter with combining marks is not split
    // at the limit.
    return text::leftGraphemes(line, 100);
}

bool isAlreadyImported(db::DatabaseQueue &catalog, const QString &source, const QString &sourceKey)
{
    try {
        const std::optional<QVariant> count = catalog.read(
            [&](db::Database &db) { return db.fetchScalar(kAlreadyImportedSQL, {source, sourceKey}); });
        // A missing value counts as not imported, and one match is enough for true.
        return count && count->toLongLong() >= 1;
    } catch (const std::exception &) {
        // A failed lookup gives the same answer as no match, so false does not prove that the
        // source is new.
        return false;
    }
}

std::optional<PropertyDefinition> systemTagsProperty(const QList<PropertyDefinition> &properties)
{
    for (const PropertyDefinition &property : properties) {
        // Both conditions are needed: a property named "Tags" that is not a system one must not be
        // taken for it.
        if (property.isSystem && property.name == QLatin1String("Tags"))
            return property;
    }
    return std::nullopt;
}

} // namespace vesk::zotero
