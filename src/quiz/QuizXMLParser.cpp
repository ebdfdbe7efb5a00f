/*
 * Finds quiz and deck elements in free text and turns them into content objects. The scanners
 * match by hand the patterns written above them and return spans, index ranges into the view they
 * were given; callers resume at the end of the previous match. parse() cuts the text at decks,
 * then the stretches between them at quizzes, and a body parser chosen by the quiz type builds the
 * card. Malformed input raises no error: an element that does not match stays plain text, while
 * one that matches but holds no valid card is dropped.
 */
#include "quiz/QuizXMLParser.h"

#include <QChar>
#include <QLocale>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {

namespace {

// ---- character classes -----------------------------------------------------

char32_t codePointAt(QStringView s, qsizetype i, qsizetype *length)
{
    // The caller guarantees i < s.size(). An unpaired surrogate comes back as its own value with
    // length 1, so loops that add the length still advance through broken text.
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    *length = 1;
    return c.unicode();
}

bool isWhiteSpace(char32_t c) { return QChar::isSpace(c); }

// Unicode \w: letters, marks, decimal digits, letter numbers, connector
// punctuation and the two zero-width joiners.
bool isWordCharacter(char32_t c)
{
    if (c == 0x200C || c == 0x200D)
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

// Index after the run of white space starting at i.
qsizetype skipSpace(QStringView s, qsizetype i)
{
    while (i < s.size()) {
        qsizetype len = 1;
        if (!isWhiteSpace(codePointAt(s, i, &len)))
            break;
        i += len;
    }
    return i;
}

qsizetype skipWord(QStringView s, qsizetype i)
{
    while (i < s.size()) {
        qsizetype len = 1;
        if (!isWordCharacter(codePointAt(s, i, &len)))
            break;
        i += len;
    }
    return i;
}

bool startsAt(QStringView s, qsizetype i, QStringView literal)
{
    // The range test must come first, because sliced() requires a position inside the view. A
    // position equal to the size is allowed and simply fails to match a non-empty literal.
    return i >= 0 && i <= s.size() && s.sliced(i).startsWith(literal);
}

// First occurrence of a fixed needle at or after a position, remembering
// what earlier searches learnt so that a pass over the text stays linear:
// where nothing more was found, and the last hit with where it was sought.
class Finder
{
public:
    // Both views are borrowed, so the text and the needle must outlive the finder.
    Finder(QStringView haystack, QStringView needle) : m_hay(haystack), m_needle(needle) {}

    qsizetype find(qsizetype from)
    {
        // No hit starts at or after m_noneFrom. Its initial maximum means that nothing is known
        // yet.
        if (from >= m_noneFrom)
            return -1;
        // The last search proved that no hit lies between its start and its result. After a search
        // from 10 that hit at 50, find(30) returns 50 without looking.
        if (m_lastFound >= 0 && from >= m_lastFrom && from <= m_lastFound)
            return m_lastFound;
        // Only the stretch not yet known needs a look: before the last
        // search's start (whose hit then stands), and before where nothing
        // more was found.
        const qsizetype reach = m_needle.size() - 1;
        qsizetype limit = m_hay.size();
        qsizetype fallback = -1;
        // Starts from m_lastFrom on are already settled, so the window ends `reach` characters
        // later, just enough for a needle starting right before it. With a needle of 7 characters
        // and a last search from 100 that hit at 140, find(60) looks at indexes 60 to 105 and
        // falls back to 140.
        if (m_lastFound >= 0 && from < m_lastFrom) {
            limit = m_lastFrom + reach;
            fallback = m_lastFound;
        }
        // The comparison also keeps the addition from overflowing while m_noneFrom still holds its
        // initial maximum.
        if (m_noneFrom < m_hay.size())
            limit = std::min(limit, m_noneFrom + reach);
        limit = std::min(limit, m_hay.size());
        const qsizetype hit = from < limit ? m_hay.first(limit).indexOf(m_needle, from) : -1;
        // Without a hit or a fallback, nothing starts at or after `from`. The early return above
        // ensures from < m_noneFrom, so this bound can only move down.
        if (hit < 0 && fallback < 0) {
            m_noneFrom = from;
            return -1;
        }
        m_lastFrom = from;
        m_lastFound = hit >= 0 ? hit : fallback;
        return m_lastFound;
    }

private:
    QStringView m_hay;
    QStringView m_needle;
    qsizetype m_noneFrom = std::numeric_limits<qsizetype>::max();
    qsizetype m_lastFrom = -1;
    qsizetype m_lastFound = -1;
};

// A half-open range: `end` is the index after the last character. It holds no text, so in() must
// be given the same view the range was found in.
struct Span
{
    qsizetype start = 0;
    qsizetype end = 0;
    QStringView in(QStringView s) const { return s.sliced(start, end - start); }
};

// ---- the patterns ----------------------------------------------------------

// <quiz\s+type="(\w+)"[^>]*>(.*?)</quiz>
struct QuizMatch { Span whole; Span type; Span body; };

class QuizScanner
{
public:
    explicit QuizScanner(QStringView s)
        : m_s(s), m_open(s, u"<quiz"), m_gt(s, u">"), m_close(s, u"</quiz>") {}

    std::optional<QuizMatch> next(qsizetype from)
    {
        qsizetype pos = from;
        while (true) {
            const qsizetype p = m_open.find(pos);
            if (p < 0)
                return std::nullopt;
            // Set before the checks, so that a `continue` below resumes the search just behind
            // this rejected start.
            pos = p + 1;
            qsizetype i = p + 5;
            const qsizetype afterSpace = skipSpace(m_s, i);
            // At least one white space character must follow the name, which rejects "<quizzes",
            // and type must be the first attribute.
            if (afterSpace == i || !startsAt(m_s, afterSpace, u"type=\""))
                continue;
            const qsizetype typeStart = afterSpace + 6;
            const qsizetype typeEnd = skipWord(m_s, typeStart);
            if (typeEnd == typeStart || typeEnd >= m_s.size() || m_s[typeEnd] != u'"')
                continue;
            // [^>]*> is the first '>'; a later start cannot find one either.
            const qsizetype gt = m_gt.find(typeEnd + 1);
            if (gt < 0)
                return std::nullopt;
            // The body ends at the first closing tag, with no counting of nested elements. If none
            // follows, a later start cannot find one either, so the scan ends.
            const qsizetype close = m_close.find(gt + 1);
            if (close < 0)
                return std::nullopt;
            // For <quiz type="cloze">A</quiz> at index 0, the type spans 12 to 17, '>' is at 18,
            // the body spans 19 to 20 and the whole 0 to 27, where 7 is the length of the closing
            // tag.
            return QuizMatch{{p, close + 7}, {typeStart, typeEnd}, {gt + 1, close}};
        }
    }

private:
    QStringView m_s;
    Finder m_open, m_gt, m_close;
};

// <deck(?:\s+title="([^"]*)")?\s*>(.*?)</deck>
struct DeckMatch { Span whole; std::optional<Span> title; Span body; };

class DeckScanner
{
public:
    explicit DeckScanner(QStringView s)
        : m_s(s), m_open(s, u"<deck"), m_quote(s, u"\""), m_close(s, u"</deck>") {}

    std::optional<DeckMatch> next(qsizetype from)
    {
        qsizetype pos = from;
        while (true) {
            const qsizetype p = m_open.find(pos);
            if (p < 0)
                return std::nullopt;
            pos = p + 1;
            const qsizetype i = p + 5;
            std::optional<Span> title;
            qsizetype headerEnd = -1;
            const qsizetype afterSpace = skipSpace(m_s, i);
            if (afterSpace > i && startsAt(m_s, afterSpace, u"title=\"")) {
                const qsizetype valueStart = afterSpace + 7;
                const qsizetype quote = m_quote.find(valueStart);
                if (quote >= 0) {
                    // After the title's closing quote only white space may come before '>'. With a
                    // further attribute there, headerEnd stays -1, the test for a plain tag below
                    // fails as well, and this start is skipped.
                    const qsizetype m = skipSpace(m_s, quote + 1);
                    if (m < m_s.size() && m_s[m] == u'>') {
                        title = Span{valueStart, quote};
                        headerEnd = m + 1;
                    }
                }
            }
            if (headerEnd < 0) {
                // The optional title is not there (or did not close the tag).
                if (afterSpace < m_s.size() && m_s[afterSpace] == u'>')
                    headerEnd = afterSpace + 1;
                else
                    continue;
            }
            // A title may itself hold "<deck>", so a failed search here does
            // not end the scan; the finder keeps it linear.
            const qsizetype close = m_close.find(headerEnd);
            if (close < 0)
                continue;
            return DeckMatch{{p, close + 7}, title, {headerEnd, close}};
        }
    }

private:
    QStringView m_s;
    Finder m_open, m_quote, m_close;
};

// <option(\s+correct="true")?>(.*?)</option>
struct OptionMatch { Span whole; bool marked = false; Span body; };

class OptionScanner
{
public:
    explicit OptionScanner(QStringView s) : m_s(s), m_open(s, u"<option"), m_close(s, u"</option>") {}

    std::optional<OptionMatch> next(qsizetype from)
    {
        qsizetype pos = from;
        while (true) {
            const qsizetype p = m_open.find(pos);
            if (p < 0)
                return std::nullopt;
            pos = p + 1;
            const qsizetype i = p + 7;
            bool marked = false;
            qsizetype bodyStart = -1;
            const qsizetype afterSpace = skipSpace(m_s, i);
            // The literal includes the '>', so nothing may stand between the closing quote and the
            // end of the tag. An option tag in another form, such as correct="false", does not
            // match and is passed over.
            if (afterSpace > i && startsAt(m_s, afterSpace, u"correct=\"true\">")) {
                marked = true;
                // 15 is the length of correct="true"> with its quotes and bracket.
                bodyStart = afterSpace + 15;
            } else if (i < m_s.size() && m_s[i] == u'>') {
                bodyStart = i + 1;
            } else {
                continue;
            }
            const qsizetype close = m_close.find(bodyStart);
            if (close < 0)
                return std::nullopt;
            return OptionMatch{{p, close + 9}, marked, {bodyStart, close}};
        }
    }

private:
    QStringView m_s;
    Finder m_open, m_close;
};

// <mask\s+x="([^"]+)"\s+y="([^"]+)"\s+w="([^"]+)"\s+h="([^"]+)"(?:\s+label="([^"]*)")?\s*/>
struct MaskMatch { Span whole; Span values[4]; std::optional<Span> label; };

class MaskScanner
{
public:
    explicit MaskScanner(QStringView s) : m_s(s), m_open(s, u"<mask"), m_quote(s, u"\"") {}

    std::optional<MaskMatch> next(qsizetype from)
    {
        static constexpr QStringView attributes[4] = {u"x=\"", u"y=\"", u"w=\"", u"h=\""};
        qsizetype pos = from;
        while (true) {
            const qsizetype p = m_open.find(pos);
            if (p < 0)
                return std::nullopt;
            pos = p + 1;
            MaskMatch match;
            qsizetype i = p + 5;
            bool ok = true;
            // The four attributes must come in the order x, y, w, h, each after white space. A
            // missing or swapped one rejects this start and the scan moves on to the next mask.
            for (int a = 0; a < 4 && ok; ++a) {
                const qsizetype j = skipSpace(m_s, i);
                if (j == i || !startsAt(m_s, j, attributes[a])) {
                    ok = false;
                    break;
                }
                // 3 is the length of the attribute name, the equals sign and the opening quote.
                const qsizetype valueStart = j + 3;
                const qsizetype quote = m_quote.find(valueStart);
                if (quote <= valueStart) { // no closing quote, or an empty value
                    ok = false;
                    break;
                }
                match.values[a] = {valueStart, quote};
                i = quote + 1;
            }
            if (!ok)
                continue;
            qsizetype end = -1;
            const qsizetype j = skipSpace(m_s, i);
            if (j > i && startsAt(m_s, j, u"label=\"")) {
                const qsizetype valueStart = j + 7;
                const qsizetype quote = m_quote.find(valueStart);
                if (quote >= 0) {
                    const qsizetype m = skipSpace(m_s, quote + 1);
                    if (startsAt(m_s, m, u"/>")) {
                        match.label = Span{valueStart, quote};
                        end = m + 2;
                    }
                }
            }
            // Reached with end still -1 when there is no label or when the label did not lead to
            // "/>". In the second case j points at the label itself, so the test below rejects the
            // mask.
            if (end < 0) {
                if (!startsAt(m_s, j, u"/>"))
                    continue;
                end = j + 2;
            }
            match.whole = {p, end};
            return match;
        }
    }

private:
    QStringView m_s;
    Finder m_open, m_quote;
};

// <pair>\s*<left>(.*?)</left>\s*<right>(.*?)</right>\s*</pair>
struct PairMatch { Span whole; Span left; Span right; };

class PairScanner
{
public:
    explicit PairScanner(QStringView s)
        : m_s(s), m_open(s, u"<pair>"), m_leftClose(s, u"</left>"), m_rightClose(s, u"</right>") {}

    std::optional<PairMatch> next(qsizetype from)
    {
        qsizetype pos = from;
        while (true) {
            const qsizetype p = m_open.find(pos);
            if (p < 0)
                return std::nullopt;
            pos = p + 1;
            const qsizetype i = skipSpace(m_s, p + 6);
            if (!startsAt(m_s, i, u"<left>"))
                continue;
            const qsizetype leftStart = i + 6;
            // The lazy left body ends at the first "</left>" followed by
            // white space and "<right>"; if what follows cannot close, no
            // longer left body (and no later start) can either.
            qsizetype leftEnd = -1;
            qsizetype rightStart = -1;
            // Stepping on by one after a failed candidate lets the body contain its own closing
            // tag: <left>a</left>b</left><right> gives the left text a</left>b.
            for (qsizetype at = leftStart; (at = m_leftClose.find(at)) >= 0; ++at) {
                const qsizetype j = skipSpace(m_s, at + 7);
                if (startsAt(m_s, j, u"<right>")) {
                    leftEnd = at;
                    rightStart = j + 7;
                    break;
                }
            }
            if (leftEnd < 0)
                return std::nullopt;
            // The right body follows the same rule and runs to the first "</right>" that has
            // "</pair>" after it, with white space allowed between them.
            for (qsizetype at = rightStart; (at = m_rightClose.find(at)) >= 0; ++at) {
                const qsizetype j = skipSpace(m_s, at + 8);
                if (startsAt(m_s, j, u"</pair>"))
                    return PairMatch{{p, j + 7}, {leftStart, leftEnd}, {rightStart, at}};
            }
            // The loop has tried the remaining "</right>" tags up to the end of the text, so a
            // later pair could not close either.
            return std::nullopt;
        }
    }

private:
    QStringView m_s;
    Finder m_open, m_leftClose, m_rightClose;
};

// <name>(.*?)</name> for a fixed name: every match, left to right.
class SimpleElementScanner
{
public:
    SimpleElementScanner(QStringView s, QStringView name)
        : m_s(s), m_openTag(QLatin1Char('<') + name.toString() + QLatin1Char('>')),
          m_closeTag(QStringLiteral("</") + name.toString() + QLatin1Char('>')),
          m_open(s, m_openTag), m_close(s, m_closeTag) {}

    std::optional<Span> next(qsizetype from, Span *whole = nullptr)
    {
        // The opening tag is matched literally: the name "text" finds <text>, but not <Text> or a
        // tag with attributes.
        const qsizetype p = m_open.find(from);
        if (p < 0)
            return std::nullopt;
        const qsizetype bodyStart = p + m_openTag.size();
        const qsizetype close = m_close.find(bodyStart);
        if (close < 0)
            return std::nullopt;
        // `whole` is written on a match alone. Callers that loop need its end, because the
        // returned span stops before the closing tag.
        if (whole)
            *whole = {p, close + m_closeTag.size()};
        return Span{bodyStart, close};
    }

private:
    QStringView m_s;
    // These strings must stay declared before the finders: members are initialised in declaration
    // order, and the finders keep views into them.
    QString m_openTag;
    QString m_closeTag;
    Finder m_open, m_close;
};

QString trimmed(QStringView s) { return s.trimmed().toString(); }

// A mask coordinate: the whole value must be a C-locale decimal number;
// anything else, and a value with no finite reading, is 0.
double coordinate(QStringView value)
{
    // Checked by hand because QLocale ignores white space around a number, which would let " 0.5"
    // through. The empty test comes first, as front() and back() need a character.
    if (value.isEmpty() || value.front().isSpace() || value.back().isSpace())
        return 0;
    QLocale c = QLocale::c();
    // Without this option the comma in "1,000" would pass as a group separator and give 1000; with
    // it the value reads as 0.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double d = c.toDouble(value, &ok);
    return ok && std::isfinite(d) ? d : 0;
}

// ---- card bodies -----------------------------------------------------------

std::optional<QuizContent> parseCloze(QStringView body)
{
    const std::optional<QString> text = QuizXMLParser::extractTag(u"text", body);
    // Text that is blank after trimming counts as missing. The hint is optional and does not
    // decide whether the card is valid.
    if (!text || text->isEmpty())
        return std::nullopt;
    return ClozeContent{*text, QuizXMLParser::extractTag(u"hint", body)};
}

std::optional<QuizContent> parseChoice(QStringView body)
{
    const std::optional<QString> question = QuizXMLParser::extractTag(u"question", body);
    // Only a missing tag rejects the card; an empty question element passes.
    if (!question)
        return std::nullopt;
    ChoiceContent c;
    c.question = *question;
    OptionScanner options(body);
    qsizetype at = 0;
    while (const auto match = options.next(at)) {
        // Runs before the append, so the size is the index this option is about to get: with the
        // second of three options marked it is 1. If several are marked, the last one wins.
        if (match->marked)
            c.correctIndex = c.choices.size();
        c.choices.append(trimmed(match->body.in(body)));
        at = match->whole.end;
    }
    if (c.choices.isEmpty())
        return std::nullopt;
    c.explanation = QuizXMLParser::extractTag(u"explanation", body);
    return c;
}

std::optional<QuizContent> parseFlashcard(QStringView body)
{
    // Both sides must be present, but either may be empty.
    const std::optional<QString> front = QuizXMLParser::extractTag(u"front", body);
    if (!front)
        return std::nullopt;
    const std::optional<QString> back = QuizXMLParser::extractTag(u"back", body);
    if (!back)
        return std::nullopt;
    return FlashcardContent{*front, *back};
}

std::optional<QuizContent> parseOcclusion(QStringView body)
{
    const std::optional<QString> image = QuizXMLParser::extractTag(u"image", body);
    if (!image)
        return std::nullopt;
    OcclusionContent c;
    c.imageURL = *image;
    MaskScanner masks(body);
    qsizetype at = 0;
    while (const auto match = masks.next(at)) {
        static const QString keys[4] = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("w"),
                                        QStringLiteral("h")};
        QMap<QString, double> mask;
        for (int k = 0; k < 4; ++k)
            mask.insert(keys[k], coordinate(match->values[k].in(body)));
        c.masks.append(mask);
        // A mask without a label adds an empty string, so that labels and masks keep matching by
        // index.
        c.labels.append(match->label ? match->label->in(body).toString() : QString());
        at = match->whole.end;
    }
    // Unlike choices or pairs, masks are not required: an image alone makes a card.
    return c;
}

std::optional<QuizContent> parseMatching(QStringView body)
{
    MatchingContent c;
    PairScanner pairs(body);
    qsizetype at = 0;
    while (const auto match = pairs.next(at)) {
        c.pairs.append({trimmed(match->left.in(body)), trimmed(match->right.in(body))});
        at = match->whole.end;
    }
    if (c.pairs.isEmpty())
        return std::nullopt;
    return c;
}

std::optional<QuizContent> parseOrdering(QStringView body)
{
    const std::optional<QString> prompt = QuizXMLParser::extractTag(u"prompt", body);
    if (!prompt)
        return std::nullopt;
    OrderingContent c;
    c.prompt = *prompt;
    SimpleElementScanner items(body, u"item");
    qsizetype at = 0;
    Span whole;
    while (const auto match = items.next(at, &whole)) {
        c.items.append(trimmed(match->in(body)));
        // Resumes after the closing tag; `whole` was filled by the call that produced this match.
        at = whole.end;
    }
    // Fewer than two items leave nothing to put in order.
    if (c.items.size() < 2)
        return std::nullopt;
    return c;
}

std::optional<QuizContent> parseQuizMatch(QStringView element, const QuizMatch &match)
{
    // An unknown type name gives nothing, and the callers then leave the element out.
    const std::optional<QuizType> type = quizTypeFromRawValue(match.type.in(element).toString());
    if (!type)
        return std::nullopt;
    const QStringView body = match.body.in(element);
    switch (*type) {
    case QuizType::cloze: return parseCloze(body);
    case QuizType::choice: return parseChoice(body);
    case QuizType::flashcard: return parseFlashcard(body);
    case QuizType::occlusion: return parseOcclusion(body);
    case QuizType::matching: return parseMatching(body);
    case QuizType::ordering: return parseOrdering(body);
    }
    return std::nullopt;
}

void appendText(QList<QuizXMLParser::ContentSegment> &segments, QStringView stretch)
{
    const QString text = trimmed(stretch);
    // Blank stretches, such as line breaks between two quizzes, add no segment.
    if (!text.isEmpty())
        segments.append(QuizXMLParser::ContentSegment::text(text));
}

// Splits a stretch of text outside decks at its quiz elements.
void appendQuizSegments(QStringView stretch, QList<QuizXMLParser::ContentSegment> &segments)
{
    QuizScanner quizzes(stretch);
    qsizetype cursor = 0;
    while (const auto match = quizzes.next(cursor)) {
        if (match->whole.start > cursor)
            appendText(segments, stretch.sliced(cursor, match->whole.start - cursor));
        // A quiz that yields no card is dropped with its markup, since the cursor moves past it
        // either way. The text before and after it becomes two separate segments.
        if (auto card = parseQuizMatch(stretch, *match))
            segments.append(QuizXMLParser::ContentSegment::quiz(std::move(*card)));
        cursor = match->whole.end;
    }
    if (cursor < stretch.size())
        appendText(segments, stretch.sliced(cursor));
}

std::optional<QuizDeck> deckFromMatch(QStringView element, const DeckMatch &match)
{
    QuizDeck deck;
    deck.title = match.title ? trimmed(match.title->in(element)) : QString();
    const QStringView body = match.body.in(element);
    // Scans the body rather than the element, so the spans found here count from the start of
    // `body` and must be read from it.
    QuizScanner quizzes(body);
    qsizetype at = 0;
    while (const auto quiz = quizzes.next(at)) {
        if (auto card = parseQuizMatch(body, *quiz))
            deck.cards.append(std::move(*card));
        at = quiz->whole.end;
    }
    if (deck.cards.isEmpty())
        return std::nullopt;
    // The id is new on each successful call, so parsing the same text twice gives decks with
    // different ids.
    deck.id = QUuid::createUuid();
    return deck;
}

} // namespace

// Looks at opening tags alone, so it can be true for text in which parse() finds no card, for
// example when an element is never closed. "<quiz" needs white space after it because its type is
// mandatory, while "<deck" may close at once.
bool QuizXMLParser::containsQuizMarkup(QStringView text)
{
    for (qsizetype at = 0; (at = text.indexOf(u"<quiz", at)) >= 0; ++at) {
        qsizetype len = 1;
        if (at + 5 < text.size() && isWhiteSpace(codePointAt(text, at + 5, &len)))
            return true;
    }
    for (qsizetype at = 0; (at = text.indexOf(u"<deck", at)) >= 0; ++at) {
        // Hits come from left to right, so a "<deck" that ends the text is the last one.
        if (at + 5 >= text.size())
            break;
        qsizetype len = 1;
        if (text[at + 5] == u'>' || isWhiteSpace(codePointAt(text, at + 5, &len)))
            return true;
    }
    return false;
}

QList<QuizXMLParser::ContentSegment> QuizXMLParser::parse(QStringView text)
{
    QList<ContentSegment> segments;
    // Decks are sought before quizzes, so that a quiz inside a deck goes to that deck and does not
    // also appear as a segment of its own.
    DeckScanner decks(text);
    qsizetype cursor = 0;
    while (const auto match = decks.next(cursor)) {
        // The stretch is scanned on its own, so a quiz opened before a deck cannot find its
        // closing tag inside or behind that deck.
        if (match->whole.start > cursor)
            appendQuizSegments(text.sliced(cursor, match->whole.start - cursor), segments);
        // A deck element without a valid card vanishes, text and all.
        if (auto deck = deckFromMatch(text, *match))
            segments.append(ContentSegment::deck(std::move(*deck)));
        cursor = match->whole.end;
    }
    if (cursor < text.size())
        appendQuizSegments(text.sliced(cursor), segments);
    return segments;
}

std::optional<QuizDeck> QuizXMLParser::parseDeck(QStringView element)
{
    DeckScanner decks(element);
    // Takes the first deck in the text and ignores whatever stands around it.
    const auto match = decks.next(0);
    if (!match)
        return std::nullopt;
    return deckFromMatch(element, *match);
}

std::optional<QuizContent> QuizXMLParser::parseQuiz(QStringView element)
{
    QuizScanner quizzes(element);
    const auto match = quizzes.next(0);
    if (!match)
        return std::nullopt;
    return parseQuizMatch(element, *match);
}

std::optional<QString> QuizXMLParser::extractTag(QStringView name, QStringView body)
{
    // Reads the first element of that name. Nothing means that the tag is missing, an empty string
    // that it is there but blank; the body parsers depend on this difference. Markup inside the
    // element is returned as written.
    SimpleElementScanner scanner(body, name);
    const auto match = scanner.next(0);
    if (!match)
        return std::nullopt;
    return trimmed(match->in(body));
}

} // namespace vesk
