#include "chat/AnswerQuizCards.h"

#include <QJsonObject>
#include <QUuid>

namespace vesk {

namespace {

std::optional<QuizContent> decodeCard(QStringView json)
{
    try {
        return QuizContent::fromJsonText(json);
    } catch (const QuizContentError &) {
        return std::nullopt;
    }
}

} // namespace

void PartialQuizCardScanner::reset()
{
    *this = PartialQuizCardScanner();
}

const QList<QuizContent> &PartialQuizCardScanner::feed(const QString &text)
{
    read(text, [this](QuizContent &&card) { m_cards.append(std::move(card)); });
    return m_cards;
}

qsizetype PartialQuizCardScanner::feedEach(const QString &text, ClosedCardSink closed)
{
    read(text, [this, &closed](QuizContent &&card) { closed(m_count, std::move(card)); });
    return m_count;
}

template <class OnCard>
void PartialQuizCardScanner::read(const QString &text, const OnCard &onCard)
{
    if (!extends(text))
        reset();
    const QStringView s(text);
    if (m_phase == Phase::findKey) {
        // The key may straddle the old end: look again from a little before.
        const qsizetype at = s.indexOf(u"\"cards\"", std::max<qsizetype>(0, m_pos - 6));
        if (at < 0) {
            m_pos = s.size();
        } else {
            m_pos = at + 7;
            m_phase = Phase::findBracket;
        }
    }
    if (m_phase == Phase::findBracket) {
        const qsizetype at = s.indexOf(u'[', m_pos);
        if (at < 0) {
            m_pos = s.size();
        } else {
            m_pos = at + 1;
            m_phase = Phase::scan;
        }
    }
    if (m_phase == Phase::scan) {
        qsizetype i = m_pos;
        const qsizetype n = s.size();
        // The object being read is every character from its opening brace
        // (taken at depth 0) to here, so it is cut from the text when it
        // closes rather than copied character by character.
        while (i < n) {
            if (m_escaped) {
                m_escaped = false;
                ++i;
                continue;
            }
            if (m_inString) {
                // Strings are most of a card's text: jump to the quote that
                // ends this one, unless a backslash comes first.
                const qsizetype quote = s.indexOf(u'"', i);
                const qsizetype end = quote < 0 ? n : quote;
                const qsizetype slash = s.sliced(i, end - i).indexOf(u'\\');
                if (slash >= 0) {
                    i += slash + 1;
                    m_escaped = true;
                } else if (quote < 0) {
                    i = n;
                } else {
                    m_inString = false;
                    i = quote + 1;
                }
                continue;
            }
            const QChar c = s[i++];
            if (c == u'\\') {
                m_escaped = true;
            } else if (c == u'"') {
                m_inString = true;
            } else if (c == u'{') {
                if (m_depth == 0)
                    m_objectStart = i - 1;
                ++m_depth;
            } else if (c == u'}') {
                --m_depth;
                if (m_depth == 0 && m_objectStart >= 0) {
                    if (auto card = decodeCard(s.sliced(m_objectStart, i - m_objectStart))) {
                        onCard(std::move(*card));
                        ++m_count;
                    }
                    m_objectStart = -1;
                    m_inString = false;
                    m_escaped = false;
                }
            } else if (c == u']' && m_depth == 0) {
                m_phase = Phase::done;
                break;
            }
        }
        m_pos = i;
    }
    // Kept in place: no allocation per update.
    m_seenLength = std::min<qsizetype>(qsizetype(m_seen.size()), m_pos);
    std::copy_n(s.utf16() + m_pos - m_seenLength, m_seenLength, m_seen.begin());
}

QList<QuizContent> parsePartialQuizCards(const QString &partial)
{
    PartialQuizCardScanner scanner;
    return scanner.feed(partial);
}

std::optional<QuizDeck> deckFromToolUse(const agent::ToolUseRecord &use, PartialQuizCardScanner *scanner)
{
    QList<QuizContent> cards;
    if (const auto array = use.input.array(QStringLiteral("cards"))) {
        for (const ai::JSONValue &element : *array) {
            // Only an object can be a card; strings, numbers, null and
            // arrays are left out.
            if (element.kind() != ai::JSONValue::Kind::Object)
                continue;
            const QJsonValue json = element.toJson();
            try {
                cards.append(QuizContent::fromJsonObject(json.toObject()));
            } catch (const QuizContentError &) {
            }
        }
    } else if (const auto partial = use.input.string(QStringLiteral("_partial"))) {
        cards = scanner ? scanner->feed(*partial) : parsePartialQuizCards(*partial);
    } else {
        return std::nullopt;
    }
    if (cards.isEmpty())
        return std::nullopt;
    return QuizDeck{QUuid::createUuid(), use.input.string(QStringLiteral("title")).value_or(QString()), cards};
}

} // namespace vesk
