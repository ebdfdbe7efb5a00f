/*
 * Converts document actions to and from their text names through one table, and provides the
 * shared notification object. Both conversions and the list of cases read that table, so they
 * can't disagree with each other.
 */
#include "ui/DocumentAction.h"

#include <array>
#include <utility>

namespace vesk {

namespace {

using A = DocumentAction;
// The order here is the order allCases returns. A new action needs a row and a larger size;
// without a row, toRawValue gives an empty string and the name isn't recognised.
constexpr std::array<std::pair<A, const char *>, 22> kRawValues{{
    {A::toggleSidebar, "toggleSidebar"},
    {A::toggleInspector, "toggleInspector"},
    {A::zoomIn, "zoomIn"},
    {A::zoomOut, "zoomOut"},
    {A::zoomToFit, "zoomToFit"},
    {A::displaySingle, "displaySingle"},
    {A::displaySingleContinuous, "displaySingleContinuous"},
    {A::displayTwoUp, "displayTwoUp"},
    {A::displayTwoUpContinuous, "displayTwoUpContinuous"},
    {A::find, "find"},
    {A::accessibilityCheck, "accessibilityCheck"},
    {A::rotateRight, "rotateRight"},
    {A::rotateLeft, "rotateLeft"},
    {A::exportImages, "exportImages"},
    {A::snapshot, "snapshot"},
    {A::navigateBack, "navigateBack"},
    {A::previousPage, "previousPage"},
    {A::nextPage, "nextPage"},
    {A::firstPage, "firstPage"},
    {A::lastPage, "lastPage"},
    {A::toggleZenMode, "toggleZenMode"},
    {A::togglePresentationMode, "togglePresentationMode"},
}};

} // namespace

QString toRawValue(DocumentAction action)
{
    for (const auto &[value, raw] : kRawValues)
        if (value == action)
            return QString::fromLatin1(raw);
    return {};
}

template<> std::optional<DocumentAction> fromRawValue<DocumentAction>(const QString &raw)
{
    for (const auto &[value, text] : kRawValues)
        if (raw == QLatin1String(text))
            return value;
    return std::nullopt;
}

template<> QList<DocumentAction> allCases<DocumentAction>()
{
    QList<DocumentAction> cases;
    for (const auto &entry : kRawValues)
        cases.append(entry.first);
    return cases;
}

DocumentNotifications &DocumentNotifications::shared()
{
    // Created on first use and never deleted, so it stays usable for code that runs during program
    // exit.
    static DocumentNotifications *centre = new DocumentNotifications;
    return *centre;
}

} // namespace vesk
