#pragma once

// Quiz cards carried by an answer's "quiz_cards" tool calls: the deck of a
// call, from its parsed "cards" once the arguments are complete, or from
// the card objects already closed in the "_partial" argument text while
// they stream.
//
// The partial text only grows while one call streams (the chat engine
// appends to it), so PartialQuizCardScanner resumes where it stopped: a
// text that is shorter, or whose characters before the resume point differ
// from the ones it saw last (it checks the stretch it last read), is
// scanned again from its start. Either way the cards are those of a scan
// of the whole text. Pure; any thread.

#include "VeskAgent/ToolUseRecord.h"
#include "quiz/QuizContent.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <type_traits>

namespace vesk {

// Where PartialQuizCardScanner::feedEach hands each card: any callable
// taking (index, card), referred to rather than copied, so that an update
// allocates nothing for it. It must outlive the call.
class ClosedCardSink final
{
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, ClosedCardSink> && std::is_invocable_v<F &, qsizetype, QuizContent &&>)
    ClosedCardSink(F &&f) // NOLINT: stands for the callable
        : m_target(const_cast<void *>(static_cast<const void *>(std::addressof(f)))),
          m_call([](void *target, qsizetype index, QuizContent &&card) {
              (*static_cast<std::remove_reference_t<F> *>(target))(index, std::move(card));
          })
    {
    }
    void operator()(qsizetype index, QuizContent &&card) const { m_call(m_target, index, std::move(card)); }

private:
    void *m_target;
    void (*m_call)(void *, qsizetype, QuizContent &&);
};

class PartialQuizCardScanner final
{
public:
    // The cards of every object closed so far in the "cards" array of text.
    const QList<QuizContent> &feed(const QString &text);
    [[nodiscard]] const QList<QuizContent> &cards() const { return m_cards; }
    // Reads on as feed() does, but hands each card that closes to `closed`
    // with its index in the array instead of keeping it, for a caller that
    // keeps its own form of the cards. Returns how many cards the text
    // holds so far; after a text read again from its start the indexes
    // start again at 0. A scanner is used through one of the two.
    qsizetype feedEach(const QString &text, ClosedCardSink closed);
    // UTF-16 units read so far (tests and the benchmark).
    [[nodiscard]] qsizetype scanned() const { return m_pos; }

private:
    void reset();
    template <class OnCard>
    void read(const QString &text, const OnCard &onCard);
    [[nodiscard]] bool extends(const QString &text) const
    {
        return text.size() >= m_pos
               && std::equal(m_seen.begin(), m_seen.begin() + m_seenLength,
                             QStringView(text).utf16() + m_pos - m_seenLength);
    }

    enum class Phase { findKey, findBracket, scan, done };
    Phase m_phase = Phase::findKey;
    qsizetype m_pos = 0;
    // The last characters read, to recognise the same text.
    std::array<char16_t, 32> m_seen{};
    qsizetype m_seenLength = 0;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
    qsizetype m_objectStart = -1; // the open card object's "{"; it runs to the current position
    qsizetype m_count = 0; // cards closed so far
    QList<QuizContent> m_cards;
};

// The card objects complete in a partial "quiz_cards" argument text.
[[nodiscard]] QList<QuizContent> parsePartialQuizCards(const QString &partial);

// The deck of one "quiz_cards" call: its "cards" (elements that are not
// objects, or do not decode, skipped), else the cards of its "_partial"
// (through scanner when given, so a streaming call is read once); titled
// "title" or "". None without cards. A new random id each time.
[[nodiscard]] std::optional<QuizDeck> deckFromToolUse(const agent::ToolUseRecord &use,
                                                      PartialQuizCardScanner *scanner = nullptr);

} // namespace vesk
