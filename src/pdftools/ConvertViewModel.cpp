/*
 * Turns image formats into lower-case text and back; the reverse direction searches the listed
 * cases, so the spellings live only in the switch.
 */
#include "pdftools/ConvertViewModel.h"

namespace vesk {

QString toRawValue(ConvertViewModel::ExportImageFormat format)
{
    using F = ConvertViewModel::ExportImageFormat;
    switch (format) {
    case F::png: return QStringLiteral("png");
    case F::jpeg: return QStringLiteral("jpeg");
    case F::tiff: return QStringLiteral("tiff");
    }
    return {};
}

template<>
std::optional<ConvertViewModel::ExportImageFormat> fromRawValue<ConvertViewModel::ExportImageFormat>(const QString &raw)
{
    // A format missing from allCases is not found here, even with a name in the switch; "PNG"
    // gives no value, since case counts.
    for (ConvertViewModel::ExportImageFormat f : allCases<ConvertViewModel::ExportImageFormat>())
        if (toRawValue(f) == raw)
            return f;
    return std::nullopt;
}

template<> QList<ConvertViewModel::ExportImageFormat> allCases<ConvertViewModel::ExportImageFormat>()
{
    using F = ConvertViewModel::ExportImageFormat;
    return {F::png, F::jpeg, F::tiff};
}

} // namespace vesk
