#include "chat/AnswerQuizCards.h"

#include <QJsonObject>
#include <QUuid>

namespace vesk {

namespace {

constexpr qsizetype kSeenLength = 32;

std::optional<QuizContent> decodeCard(const QByteArray &json)
{
    try {
        return QuizContent::fromJson(json);
    } catch (const QuizContentError &) {
        return std::nullopt;
    }
}

} // namespace

void PartialQuizCardScanner::reset()
{
    *this = PartialQuizCardScanner();
}

bool PartialQuizCardScanner::extends(const QString &text) const
{
    if (text.size() < m_pos)
        return false;
    return QStringView(text).sliced(m_pos - m_seen.size(), m_seen.size()) == m_seen;
}

const QList<QuizContent> &PartialQuizCardScanner::feed(const QString &text)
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
        // The object being read is every character from its opening brace
        // (taken at depth 0) to here, so it is cut from the text when it
        // closes rather than copied character by character.
        for (; i < s.size(); ++i) {
            const QChar c = s[i];
            if (m_escaped) {
                m_escaped = false;
                continue;
            }
            if (c == u'\\') {
                m_escaped = true;
                continue;
            }
            if (c == u'"') {
                m_inString = !m_inString;
                continue;
            }
            if (m_inString)
                continue;
            if (c == u'{') {
                if (m_depth == 0)
                    m_objectStart = i;
                ++m_depth;
                continue;
            }
            if (c == u'}') {
                --m_depth;
                if (m_depth > 0)
                    continue;
                if (m_depth == 0 && m_objectStart >= 0) {
                    if (auto card = decodeCard(s.sliced(m_objectStart, i + 1 - m_objectStart).toUtf8()))
                        m_cards.append(std::move(*card));
                    m_objectStart = -1;
                    m_inString = false;
                    m_escaped = false;
                }
                continue;
            }
            if (c == u']' && m_depth == 0) {
                m_phase = Phase::done;
                ++i;
                break;
            }
        }
        m_pos = i;
    }
    // Kept in place: no allocation per update.
    const qsizetype keep = std::min(kSeenLength, m_pos);
    m_seen.resize(keep);
    std::copy_n(s.data() + m_pos - keep, keep, m_seen.data());
    return m_cards;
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
