/*
 * Builds a card from its database row and derives from its content a preview line, a source page
 * link and a hash. fromRecord() replaces unreadable values instead of failing, so a damaged row
 * still yields a card that can be listed. The preview and the link search go by the decoded
 * content and not by the card's type field, because the two can differ after such a replacement.
 */
#include "quiz/QuizCard.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"

#include <QHash>
#include <QRegularExpression>

namespace vesk {

namespace {

// Replaces each gap by a blank: "{{c1::Paris::city}} is large" becomes "___ is large". A gap whose
// answer contains a closing brace does not match and stays as written.
QString clozePreview(const QString &text)
{
    // A whole gap, hint included. Bounded classes ([^}]) keep it linear
    // enough for any text a card holds. One per thread: previews are made
    // on any thread.
    thread_local const QRegularExpression gap(QStringLiteral(R"(\{\{c\d+::([^}]*?)(?:::[^}]*)?\}\})"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    QString out = text;
    out.replace(gap, QStringLiteral("___"));
    return out;
}

} // namespace

QString QuizCard::previewText() const
{
    switch (content.type()) {
    case QuizType::cloze:
        return clozePreview(content.as<ClozeContent>()->text);
    case QuizType::choice:
        return content.as<ChoiceContent>()->question;
    case QuizType::flashcard:
        return content.as<FlashcardContent>()->front;
    case QuizType::occlusion:
        return QStringLiteral("Image Occlusion");
    case QuizType::matching: {
        // A matching card without pairs is still allowed here and shows the bare prefix with the
        // ellipsis.
        const auto &pairs = content.as<MatchingContent>()->pairs;
        return QStringLiteral("Match: ") + (pairs.isEmpty() ? QString() : pairs.first().left) + QChar(0x2026);
    }
    case QuizType::ordering:
        return content.as<OrderingContent>()->prompt;
    }
    // Reached only when the type holds a value outside the cases above.
    return {};
}

namespace {

// Every text a card shows, in reading order.
QStringList cardTexts(const QuizContent &content)
{
    // as<>() serves as the type test here: a null pointer means another kind of content. An absent
    // hint or explanation adds an empty text, in which the link search finds nothing.
    if (const auto *c = content.as<ClozeContent>())
        return {c->text, c->hint.value_or(QString())};
    if (const auto *c = content.as<ChoiceContent>())
        return QStringList{c->question} + c->choices + QStringList{c->explanation.value_or(QString())};
    if (const auto *c = content.as<FlashcardContent>())
        return {c->front, c->back};
    if (const auto *c = content.as<OcclusionContent>())
        return c->labels;
    if (const auto *c = content.as<MatchingContent>()) {
        QStringList out;
        for (const auto &pair : c->pairs)
            out << pair.left << pair.right;
        return out;
    }
    if (const auto *c = content.as<OrderingContent>())
        return QStringList{c->prompt} + c->items;
    return {};
}

} // namespace

std::optional<QuizCard::SourcePage> QuizCard::sourcePage() const
{
    // "vesk://cite/<key>?page=3…" or "vesk://page/3", as answers write them.
    static const QRegularExpression link(
        QStringLiteral(R"(vesk://(?:cite/[^\s)\]?#]*\?(?:[^\s)\]#]*&)?page=(\d{1,9})[^\s)\]]*|page/(\d{1,9})))"));
    for (const QString &text : cardTexts(content)) {
        const QRegularExpressionMatch m = link.match(text);
        if (!m.hasMatch())
            continue;
        const qint64 page = (m.capturedLength(1) ? m.captured(1) : m.captured(2)).toLongLong();
        // Page 0 fits the pattern but is no page counted from 1, so the search goes on with the
        // next text.
        if (page >= 1)
            return SourcePage{m.captured(0), page};
    }
    return std::nullopt;
}

QuizCard QuizCard::fromRecord(const QuizCardRecord &record, const QuizClock &now)
{
    // "now" is taken at most once, and only when a date needs it.
    std::optional<QDateTime> nowValue;
    // Sharing one value means that a row with several unreadable dates gets the same instant for
    // all of them. An empty clock function falls back to the system time in UTC.
    auto dateOrNow = [&](const QString &text) {
        if (auto parsed = CatalogDatabase::parseDate(text))
            return *parsed;
        if (!nowValue)
            nowValue = now ? now() : QDateTime::currentDateTimeUtc();
        return *nowValue;
    };

    QuizCard card;
    const QUuid id(record.id);
    // QUuid is null both for text it cannot parse and for the nil UUID, so the nil text is
    // compared separately and keeps its id. A replaced id is random, so reading such a row twice
    // gives two different ids.
    const bool parsed = !id.isNull() || record.id.compare(u"00000000-0000-0000-0000-000000000000") == 0;
    card.id = parsed ? id : QUuid::createUuid();
    card.itemId = record.itemId;
    card.conversationId = record.conversationId;
    card.groupId = record.groupId;
    card.type = quizTypeFromRawValue(record.type).value_or(QuizType::flashcard);
    try {
        card.content = QuizContent::fromJson(record.contentJson.toUtf8());
    } catch (const QuizContentError &) {
        // Kept and shown as "?"; the row's own type column stays as it is.
        card.content = QuizContent::placeholder();
    }
    card.state = quizCardStateFromRawValue(record.state).value_or(QuizCardState::newCard);
    card.dueAt = dateOrNow(record.dueAt);
    card.stability = record.stability;
    card.difficulty = record.difficulty;
    card.elapsedDays = record.elapsedDays;
    card.scheduledDays = record.scheduledDays;
    card.reps = record.reps;
    card.lapses = record.lapses;
    // An unreadable last review stays absent: filling in the current time would claim a review
    // that never took place.
    if (record.lastReviewAt)
        card.lastReviewAt = CatalogDatabase::parseDate(*record.lastReviewAt);
    card.isSuspended = record.isSuspended;
    card.annotationId = record.annotationId;
    card.sourceText = record.sourceText;
    card.pageContext = record.pageContext;
    card.isPending = record.isPending;
    card.createdAt = dateOrNow(record.createdAt);
    card.updatedAt = dateOrNow(record.updatedAt);
    return card;
}

size_t qHash(const QuizCard &c, size_t seed)
{
    // An absent text hashes like an empty one although the two compare unequal. That costs a
    // collision at most; equal cards still hash equally, as hash containers require.
    size_t h = qHashMulti(seed, c.id, c.itemId, c.conversationId.value_or(QString()),
                          c.groupId.value_or(QString()), int(c.type));
    // The running hash goes in as the seed, which chains the content to the fields before it.
    h = qHash(c.content, h);
    h = qHashMulti(h, int(c.state), c.dueAt, c.stability, c.difficulty, c.elapsedDays,
                   c.scheduledDays, c.reps, c.lapses, c.lastReviewAt.value_or(QDateTime()),
                   c.isSuspended, c.annotationId.value_or(QString()), c.sourceText.value_or(QString()),
                   c.pageContext.value_or(QString()), c.isPending, c.createdAt, c.updatedAt);
    return h;
}

} // namespace vesk
