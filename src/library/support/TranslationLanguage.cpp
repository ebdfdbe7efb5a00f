#include "library/support/TranslationLanguage.h"

#include <QHashFunctions>

#include <array>

namespace vesk {

namespace {

struct Info
{
    TranslationLanguage language;
    const char16_t *raw;
    const char16_t *english;
    const char16_t *display;
};

constexpr std::array<Info, 14> kInfo = {{
    {TranslationLanguage::autoDetect, u"auto", u"Auto", u"Auto"},
    {TranslationLanguage::en, u"en", u"English", u"English"},
    {TranslationLanguage::zhHans, u"zh-Hans", u"Simplified Chinese", u"简体中文"},
    {TranslationLanguage::zhHant, u"zh-Hant", u"Traditional Chinese", u"繁體中文"},
    {TranslationLanguage::ja, u"ja", u"Japanese", u"日本語"},
    {TranslationLanguage::ko, u"ko", u"Korean", u"한국어"},
    {TranslationLanguage::fr, u"fr", u"French", u"Français"},
    {TranslationLanguage::de, u"de", u"German", u"Deutsch"},
    {TranslationLanguage::es, u"es", u"Spanish", u"Español"},
    {TranslationLanguage::it, u"it", u"Italian", u"Italiano"},
    {TranslationLanguage::pt, u"pt", u"Portuguese", u"Português"},
    {TranslationLanguage::ru, u"ru", u"Russian", u"Русский"},
    {TranslationLanguage::ar, u"ar", u"Arabic", u"العربية"},
    {TranslationLanguage::lzh, u"lzh", u"Classical Chinese", u"文言文"},
}};

const Info &info(TranslationLanguage language)
{
    return kInfo[std::size_t(language)];
}

} // namespace

QString toRawValue(TranslationLanguage language)
{
    return QString::fromUtf16(info(language).raw);
}

template <>
QList<TranslationLanguage> allCases<TranslationLanguage>()
{
    QList<TranslationLanguage> out;
    for (const Info &i : kInfo)
        out.append(i.language);
    return out;
}

template <>
std::optional<TranslationLanguage> fromRawValue<TranslationLanguage>(const QString &raw)
{
    for (const Info &i : kInfo) {
        if (raw == QString::fromUtf16(i.raw))
            return i.language;
    }
    return std::nullopt;
}

QList<TranslationLanguage> targetLanguages()
{
    QList<TranslationLanguage> out = allCases<TranslationLanguage>();
    out.removeFirst();
    return out;
}

QString englishName(TranslationLanguage language)
{
    return QString::fromUtf16(info(language).english);
}

QString displayName(TranslationLanguage language)
{
    return QString::fromUtf16(info(language).display);
}

QString id(TranslationLanguage language)
{
    return toRawValue(language);
}

size_t qHash(TranslationLanguage language, size_t seed) noexcept
{
    return ::qHash(QStringView(info(language).raw), seed);
}

} // namespace vesk
