#include "citations/CitationText.h"

#include <QChar>

namespace vesk::citations {

QString familyText(const CSLName &n)
{
    QString out;
    if (isSet(n.nonDroppingParticle))
        out = *n.nonDroppingParticle + QLatin1Char(' ');
    return out + n.family.value_or(QString());
}

QString yearText(const CSLItem &item)
{
    const auto y = item.year();
    return y ? QString::number(*y) : QString();
}

namespace {

// Every character is of a CJK script, or of no script of its own (the
// prolonged sound mark, the katakana middle dot, combining voicing marks),
// and at least one is of a CJK script.
bool isCJKText(const QString &text)
{
    bool cjk = false;
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::script(c)) {
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Hangul:
            cjk = true;
            break;
        case QChar::Script_Common:
        case QChar::Script_Inherited:
            if (QChar::isSpace(c) || !(QChar::isMark(c) || (c >= 0x3000 && c <= 0x30FF)))
                return false;
            break;
        default:
            return false;
        }
    }
    return cjk;
}

} // namespace

bool isCJKName(const CSLName &n)
{
    if (isSet(n.literal) || !isSet(n.family) || !isSet(n.given))
        return false;
    return isCJKText(*n.family) && isCJKText(*n.given);
}

} // namespace vesk::citations
