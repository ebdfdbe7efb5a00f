#include "quiz/QuizCard.h"

#include <QHash>
#include <QRegularExpression>

namespace vesk {

namespace {

QString clozePreview(const QString &text)
{
    // A whole gap, hint included. Bounded classes ([^}]) keep it linear
    // enough for any text a card holds.
    static const QRegularExpression gap(QStringLiteral(R"(\{\{c\d+::([^}]*?)(?:::[^}]*)?\}\})"),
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
        const auto &pairs = content.as<MatchingContent>()->pairs;
        return QStringLiteral("Match: ") + (pairs.isEmpty() ? QString() : pairs.first().left) + QChar(0x2026);
    }
    case QuizType::ordering:
        return content.as<OrderingContent>()->prompt;
    }
    return {};
}

size_t qHash(const QuizCard &c, size_t seed)
{
    size_t h = qHashMulti(seed, c.id, c.itemId, c.conversationId.value_or(QString()),
                          c.groupId.value_or(QString()), int(c.type));
    h = qHash(c.content, h);
    h = qHashMulti(h, int(c.state), c.dueAt, c.stability, c.difficulty, c.elapsedDays,
                   c.scheduledDays, c.reps, c.lapses, c.lastReviewAt.value_or(QDateTime()),
                   c.isSuspended, c.annotationId.value_or(QString()), c.sourceText.value_or(QString()),
                   c.pageContext.value_or(QString()), c.isPending, c.createdAt, c.updatedAt);
    return h;
}

} // namespace vesk
