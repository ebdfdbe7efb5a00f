#include "VeskAgent/OutputTruncation.h"

#include "platform/core/Text.h"

namespace vesk::agent {

QString OutputTruncation::truncate(const QString &text, qsizetype limit)
{
    if (limit < 0)
        limit = 0;
    // A cluster is at least one UTF-16 unit: a short text cannot be over.
    if (text.size() <= limit)
        return text;
    const qsizetype cut = text::graphemeOffset(text, limit);
    if (cut >= text.size())
        return text;
    return text.left(cut) + QStringLiteral("\n\n[Truncated at ") + QString::number(limit)
        + QStringLiteral(" characters]");
}

} // namespace vesk::agent
