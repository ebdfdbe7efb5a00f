/*
 * Computes an answer's thinking time, cursor looks and spoken text from the arguments alone. For
 * the cursor, a dot's index becomes a ring position, its distance behind the head a brightness,
 * and that brightness its look; lookTable gathers one turn. speechText applies replacements whose
 * order matters.
 */
#include "chat/AnswerActivity.h"

#include "platform/core/Text.h"

#include <QRegularExpression>

#include <cmath>

namespace vesk {

namespace thinking {

qint64 estimatedSeconds(const QString &thinking)
{
    const qint64 characters = text::graphemeCount(thinking);
    return characters >= 10 ? characters / 10 : 1;
}

qint64 elapsedSeconds(double startSeconds, double endSeconds)
{
    // An end before the start, or a difference that is NaN or infinite, gives 1; 12.9 - 10 gives
    // 2.
    const double seconds = std::floor(endSeconds - startSeconds);
    return std::isfinite(seconds) && seconds >= 1 ? qint64(seconds) : 1;
}

} // namespace thinking

namespace cursor {

int ringPosition(int dot)
{
    // Clockwise from the top left, so the middle row reads 7, centre, 3 and the bottom row 6, 5,
    // 4.
    static constexpr int positions[kDotCount] = {0, 1, 2, 7, -1, 3, 6, 5, 4};
    return dot >= 0 && dot < kDotCount ? positions[dot] : -1;
}

double brightness(int dot, qint64 step)
{
    const int p = ringPosition(dot);
    if (p < 0)
        return 0;
    // Steps the dot trails the head. % keeps a negative sign, hence the added turn: step 0 at
    // position 7 gives -7, then 1, so brightness 0.5.
    const qint64 d = ((step - p) % kStepsPerTurn + kStepsPerTurn) % kStepsPerTurn;
    switch (d) {
    case 0: return 1.0;
    case 1: return 0.5;
    case 2: return 0.2;
    default: return 0;
    }
}

DotLook look(int dot, qint64 step)
{
    const double b = brightness(dot, step);
    return {0.12 + 0.5 * b, 0.7 + 0.3 * b, 0.4 * b, 2.5 * b};
}

DotLook centreLook(bool pulse)
{
    return pulse ? DotLook{0.4, 1.1, 0, 0} : DotLook{0.15, 0.9, 0, 0};
}

QList<std::array<DotLook, kDotCount>> lookTable()
{
    QList<std::array<DotLook, kDotCount>> table;
    for (int step = 0; step < kStepsPerTurn; ++step) {
        std::array<DotLook, kDotCount> row;
        // The centre stays at rest in each row, because its pulse does not depend on the step.
        for (int dot = 0; dot < kDotCount; ++dot)
            row[dot] = dot == kCentreDot ? centreLook(false) : look(dot, step);
        table.append(row);
    }
    return table;
}

} // namespace cursor

QString speechText(const QString &markdown)
{
    // Unicode properties, so \s is every Unicode space as in the original
    // patterns.
    const auto re = [](const char *pattern) {
        return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::UseUnicodePropertiesOption);
    };
    static const QRegularExpression references = re("<referenced-documents>[\\s\\S]*?</referenced-documents>");
    static const QRegularExpression quizzes = re("<quiz\\s[\\s\\S]*?</quiz>");
    static const QRegularExpression fences = re("```[\\s\\S]*?```");
    static const QRegularExpression spans = re("`[^`]+`");
    static const QRegularExpression links = re("\\[([^\\]]+)\\]\\([^)]+\\)");
    static const QRegularExpression headings = re("(?m)^#{1,6}\\s+");
    static const QRegularExpression rules = re("(?m)^[-*_]{3,}\\s*$");
    static const QRegularExpression blankRuns = re("\\n{3,}");

    QString text = markdown;
    text.replace(references, QString());
    text.replace(quizzes, QString());
    text.replace(fences, QString());
    // Must follow the fences: run first, it would match from a fence's last opening backtick to
    // its first closing one and leave stray backticks.
    text.replace(spans, QString());
    text.replace(links, QStringLiteral("\\1"));
    // Longest mark first: taking "**" out of "***a***" first would leave "*a*".
    text.replace(QStringLiteral("***"), QString());
    text.replace(QStringLiteral("**"), QString());
    text.replace(QStringLiteral("__"), QString());
    text.replace(headings, QString());
    text.replace(rules, QString());
    text.replace(blankRuns, QStringLiteral("\n\n"));
    return text.trimmed();
}

} // namespace vesk
