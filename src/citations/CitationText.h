// Name and date pieces that both the reference styles and the interchange
// formats write.
#pragma once

#include "library/model/CSLItem.h"

#include <QString>

namespace vesk::citation_text {

// The family name with its non-dropping particle ("van Roe").
inline QString familyText(const CSLName &n)
{
    QString out;
    if (isSet(n.nonDroppingParticle))
        out = *n.nonDroppingParticle + QLatin1Char(' ');
    return out + n.family.value_or(QString());
}

// The issued year as digits; empty when the item has none.
inline QString yearText(const CSLItem &item)
{
    const auto y = item.year();
    return y ? QString::number(*y) : QString();
}

} // namespace vesk::citation_text
