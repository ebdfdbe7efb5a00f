#include "VeskAgent/skills/FrontmatterParser.h"

#include "platform/core/Text.h"

#include <QStringView>

namespace vesk::agent {

QString FrontmatterParser::unquote(const QString &value)
{
    if (value.size() < 2)
        return value;
    const QChar first = value.front();
    const QChar last = value.back();
    if (first == QLatin1Char('"') && last == QLatin1Char('"')) {
        QString inner = value.mid(1, value.size() - 2);
        inner.replace(QLatin1String("\\\""), QLatin1String("\""));
        inner.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        return inner;
    }
    if (first == QLatin1Char('\'') && last == QLatin1Char('\'')) {
        QString inner = value.mid(1, value.size() - 2);
        inner.replace(QLatin1String("''"), QLatin1String("'"));
        return inner;
    }
    return value;
}

namespace {

// A line break other than LF (text::isNewlineCharacter's seven less LF),
// inline: the body is scanned a character at a time.
constexpr bool isOtherLineBreak(char16_t c)
{
    return (c >= 0x0B && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Walks the lines of a text as views, cut as text::splitLines cuts them.
class FrontmatterLines
{
public:
    explicit FrontmatterLines(const QString &text) : m_text(text) {}

    // The next line, or none past the last one.
    std::optional<QStringView> next()
    {
        if (m_position > m_text.size())
            return std::nullopt;
        qsizetype end = m_position;
        while (end < m_text.size() && m_text.at(end) != QLatin1Char('\n') && !isOtherLineBreak(m_text.at(end).unicode()))
            ++end;
        const QStringView line = QStringView(m_text).mid(m_position, end - m_position);
        m_position = end + 1; // past the newline; past the end after the last line
        return line;
    }
    // Where the line after the last one returned begins.
    [[nodiscard]] qsizetype position() const { return m_position; }

private:
    const QString &m_text;
    qsizetype m_position = 0;
};

// Spaces and tabs (TAB and the Unicode space separators) off both ends;
// line breaks stay.
QStringView trimmedFrontmatterBlanks(QStringView text)
{
    auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

std::optional<FrontmatterResult> FrontmatterParser::parse(const QString &content)
{
    // The block's lines are looked at one by one as views; the body is the
    // rest of the text in one piece, its line breaks made LF (the lines
    // joined with LF), so a long body is never cut up.
    FrontmatterLines lines(content);
    const auto first = lines.next();
    if (!first || trimmedFrontmatterBlanks(*first) != QLatin1String("---"))
        return std::nullopt;

    FrontmatterResult result;
    bool closed = false;
    while (const auto line = lines.next()) {
        const QStringView trimmed = trimmedFrontmatterBlanks(*line);
        if (trimmed == QLatin1String("---")) {
            closed = true;
            break;
        }
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = trimmedFrontmatterBlanks(trimmed.left(colon)).toString().toLower();
        if (key.isEmpty())
            continue;
        result.frontmatter.insert(key, unquote(trimmedFrontmatterBlanks(trimmed.mid(colon + 1)).toString()));
    }
    if (!closed)
        return std::nullopt;

    if (lines.position() < content.size()) {
        QString body = QStringView(content).mid(lines.position()).trimmed().toString();
        // Most bodies break lines with LF alone: the text is only written
        // (and so copied) once another break is found.
        const char16_t *chars = reinterpret_cast<const char16_t *>(body.constData());
        const qsizetype size = body.size();
        qsizetype at = 0;
        while (at < size && !isOtherLineBreak(chars[at]))
            ++at;
        if (at < size) {
            QChar *out = body.data();
            for (; at < size; ++at) {
                if (isOtherLineBreak(out[at].unicode()))
                    out[at] = QLatin1Char('\n');
            }
        }
        result.body = std::move(body);
    }
    return result;
}

} // namespace vesk::agent
